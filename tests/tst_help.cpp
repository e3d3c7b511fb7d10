// "About": the help page in a help window of the program's own, non-modal, brought to the front when
// asked again, with links out of the page going to the desktop's viewer; a missing page reports
// nothing. And the help page itself: one section per tool with what a person needs to use it, and its
// sentences held against the program: each test below quotes what the page says, then does it.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/HexEditSupport.h"
#include "support/ReadRecorder.h"

#include "app/Form1.h"
#include "app/Startup.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "platform/HelpViewer.h"
#include "platform/ScrollBar.h"
#include "platform/ToolWindow.h"
#include "platform/UpDown.h"
#include "tools/Form3.h"
#include "tools/Form4.h"
#include "tools/Form5.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// Stands in for the desktop's viewer: notes every address handed to it, by scheme.
class ViewerStandIn : public QObject {
    Q_OBJECT
public:
    explicit ViewerStandIn(QStringList schemes) : schemes_(std::move(schemes))
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~ViewerStandIn() override
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList schemes_;
};

// The help page beside the running program, where the program looks for it first.
QString HelpPageBesideProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/tessevo.html"); }

QList<HelpWindow*> HelpWindows()
{
    QList<HelpWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* help = qobject_cast<HelpWindow*>(widget))
            windows << help;
    }
    return windows;
}

// A page of its own for the link tests: a place further down, links to it and out of the page.
const char* const kLinkPage =
    "<html><head><title>Links</title></head><body>\n"
    "<p><a href='#far'>down the page</a> <a href='https://example.org/crc'>outside</a>\n"
    "<a href='mailto:someone@example.org'>mail</a> <a href='other.html'>another file</a></p>\n"
    "%1\n"
    "<h2 id='far'>Far down</h2><p>the end</p>\n"
    "</body></html>\n";

// Clicks the link whose text is given, where it is drawn, as a person would.
bool ClickLink(QTextBrowser* browser, const QString& text)
{
    const QTextCursor found = browser->document()->find(text);
    if (found.isNull())
        return false;
    QTextCursor middle = found;
    middle.setPosition(found.selectionStart() + 1);
    browser->ensureCursorVisible();
    const QPoint point = browser->cursorRect(middle).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, point);
    return true;
}

// The help page as the help window shows it, its blanks and line breaks made single spaces.
QString PageText()
{
    QFile page(QFINDTESTDATA("../doc/tessevo.html"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QTextDocument document;
    document.setHtml(QString::fromUtf8(page.readAll()));
    return document.toPlainText().simplified();
}

// Whether the page says this, word for word (blanks and line breaks aside).
bool PageSays(const QString& sentence) { return PageText().contains(sentence.simplified()); }

// The tool windows on screen.
QList<ToolWindow*> VisibleToolWindows()
{
    QList<ToolWindow*> shown;
    for (ToolWindow* window : {static_cast<ToolWindow*>(Form2), static_cast<ToolWindow*>(Form3),
                               static_cast<ToolWindow*>(Form4), static_cast<ToolWindow*>(Form5)}) {
        if (window->isVisible())
            shown << window;
    }
    return shown;
}

}  // namespace

class tst_Help : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    void init()
    {
        app.SetUp();
        QFile::remove(HelpPageBesideProgram());
    }
    void cleanup()
    {
        QFile::remove(HelpPageBesideProgram());
        app.TearDown();
    }

    // ---- The help window ----

    void aboutShowsThePageInAWindowOfItsOwn()
    {
        const QString shipped = QFINDTESTDATA("../doc/tessevo.html");
        QVERIFY2(!shipped.isEmpty(), "the help page that ships with the program");
        QVERIFY(QFile::copy(shipped, HelpPageBesideProgram()));
        ViewerStandIn viewer({"file", "http", "https"});
        ShowMainWindow();

        Form1->About1->trigger();
        const QList<HelpWindow*> windows = HelpWindows();
        QCOMPARE(windows.size(), 1);
        HelpWindow* help = windows[0];
        QVERIFY(help->isVisible());
        QVERIFY(help->isWindow());
        QCOMPARE(help->windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());   // the main window and its menu stay usable
        QCOMPARE(help->source(), QUrl::fromLocalFile(QDir::cleanPath(HelpPageBesideProgram())));
        QCOMPARE(help->windowTitle(), help->documentTitle());
        QVERIFY(!help->windowTitle().isEmpty());
        for (QAction* item : Form1->Outils1->actions())
            QVERIFY2(help->toPlainText().contains(item->text()), qPrintable(item->text()));
        QVERIFY(viewer.opened.isEmpty());   // no outside viewer was asked
        QVERIFY(app.dialogs.shown.isEmpty());
        // It is sizable, unlike the tool windows: a page is read at the size the reader likes.
        QVERIFY(help->minimumSize() != help->maximumSize());
    }

    void aboutAgainBringsTheSameWindowBack_data()
    {
        QTest::addColumn<bool>("closedBetween");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("still open behind the main window") << false << false;
        QTest::newRow("closed by the reader") << true << false;
        QTest::newRow("put away with Escape") << true << true;
    }
    void aboutAgainBringsTheSameWindowBack()
    {
        QFETCH(bool, closedBetween);
        QFETCH(bool, byEscape);
        QVERIFY(QFile::copy(QFINDTESTDATA("../doc/tessevo.html"), HelpPageBesideProgram()));
        ShowMainWindow();
        Form1->About1->trigger();
        QCOMPARE(HelpWindows().size(), 1);
        HelpWindow* help = HelpWindows()[0];
        QVERIFY(QTest::qWaitForWindowActive(help));
        help->verticalScrollBar()->setValue(help->verticalScrollBar()->maximum() / 2);
        const int place = help->verticalScrollBar()->value();
        if (byEscape) {
            QTest::keyClick(help, Qt::Key_Escape);
            QVERIFY(!help->isVisible());
        } else if (closedBetween) {
            QVERIFY(help->close());
        }
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));

        Form1->About1->trigger();
        QCOMPARE(HelpWindows(), QList<HelpWindow*>{help});
        QVERIFY(help->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(help));   // raised and active again
        QCOMPARE(help->verticalScrollBar()->value(), place);   // not reloaded: the reader's place holds
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void aboutWithoutThePageReportsNothing()
    {
        ViewerStandIn viewer({"file", "http", "https"});
        ShowMainWindow();
        const QWidgetList before = QApplication::topLevelWidgets();

        Form1->About1->trigger();
        QVERIFY(HelpWindows().isEmpty());
        QVERIFY(viewer.opened.isEmpty());
        QVERIFY(app.dialogs.shown.isEmpty());
        QCOMPARE(QApplication::topLevelWidgets().size(), before.size());
        QVERIFY(Form1->isVisible());
    }

    void linksOutOfThePageGoToTheDesktopViewer_data()
    {
        QTest::addColumn<QString>("linkText");
        QTest::addColumn<QUrl>("opened");
        QTest::newRow("a web address") << "outside" << QUrl("https://example.org/crc");
        QTest::newRow("a mail address") << "mail" << QUrl("mailto:someone@example.org");
        QTest::newRow("another file beside the page")
            << "another file" << QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/other.html");
    }
    void linksOutOfThePageGoToTheDesktopViewer()
    {
        QFETCH(QString, linkText);
        QFETCH(QUrl, opened);
        app.WriteFile(HelpPageBesideProgram(), QString::fromUtf8(kLinkPage).arg(QString()).toUtf8());
        ViewerStandIn viewer({"file", "https", "mailto"});
        Form1->About1->trigger();
        HelpWindow* help = HelpWindows().value(0);
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        const QUrl page = help->source();

        QVERIFY(ClickLink(help, linkText));
        QCOMPARE(viewer.opened, QList<QUrl>{opened});
        QCOMPARE(help->source(), page);   // the help window stays on its page
    }

    void aLinkInsideThePageScrollsToItsPlace()
    {
        QString filler;
        for (int i = 0; i < 200; ++i)
            filler += QStringLiteral("<p>line %1</p>\n").arg(i);
        app.WriteFile(HelpPageBesideProgram(), QString::fromUtf8(kLinkPage).arg(filler).toUtf8());
        ViewerStandIn viewer({"file", "https", "mailto"});
        Form1->About1->trigger();
        HelpWindow* help = HelpWindows().value(0);
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QCOMPARE(help->verticalScrollBar()->value(), 0);

        QVERIFY(ClickLink(help, "down the page"));
        QVERIFY(help->verticalScrollBar()->value() > 0);
        QVERIFY(viewer.opened.isEmpty());
    }

    // ---- The help page ----

    void helpPageCoversWhatAPersonNeeds_data()
    {
        QTest::addColumn<QString>("text");
        // One section per tool.
        for (const char* tool : {"Extract bytes", "HexaEdit", "Concat 2 files", "CRC32", "Merge into"})
            QTest::addRow("tool %s", tool) << QString::fromLatin1(tool);
        // Each prompt, and what a number may look like.
        for (const char* prompt : {"byte debut", "byte fin", "Position to start in file 2", "0x", "$"})
            QTest::addRow("prompt or number %s", prompt) << QString::fromLatin1(prompt);
        // The counters and the bar, the unreadable block, the arrows.
        for (const char* counter : {"Bytes To read", "Current offset", "Bytes written", "Error offset",
                                    "Bytes filled", "bytes to write", "progress bar", "arrows"})
            QTest::addRow("counter %s", counter) << QString::fromLatin1(counter);
        // The hex editor's modes, the write-back, the backup and the page file; the limits.
        for (const char* item : {"Hexaedit mode : sector", "Hexaedit mode : normal", "Write to file", ".bak",
                                 "page.tmp", "2 GiB"})
            QTest::addRow("item %s", item) << QString::fromLatin1(item);
    }
    void helpPageCoversWhatAPersonNeeds()
    {
        QFETCH(QString, text);
        QFile page(QFINDTESTDATA("../doc/tessevo.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QTextDocument document;
        document.setHtml(QString::fromUtf8(page.readAll()));   // as the help window shows it
        QVERIFY2(document.toPlainText().contains(text), qPrintable(text));
    }

    // ---- What the page says, done ----

    void eachToolShowsWhatThePageSays_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("window");   // the window it brings up; empty: none
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("Extract bytes") << "Extract bytes" << "Form3" << QStringList{};
        QTest::newRow("Concat 2 files") << "Concat 2 files" << "Form5" << QStringList{};
        QTest::newRow("CRC32") << "CRC32" << "Form4" << QStringList{};
        QTest::newRow("HexaEdit") << "HexaEdit" << "Form2" << QStringList{};
        QTest::newRow("Merge into") << "Merge into" << "" << QStringList{"Merge done"};
    }
    void eachToolShowsWhatThePageSays()
    {
        QFETCH(QString, tool);
        QFETCH(QString, window);
        QFETCH(QStringList, boxes);
        QVERIFY(PageSays("Every tool starts from the Tools menu of the main window and asks for its files in the "
                         "usual file dialogs and for its numbers in small prompts. Extract bytes, Concat 2 files "
                         "and CRC32 show their counters in a small window of their own, HexaEdit shows the file "
                         "in the hex editor window, and Merge into shows only a box when it is done."));
        const QString first = app.WriteFile("first.bin", PatternBytes(70000));
        const QString second = app.WriteFile("second.bin", PatternBytes(300, 1));
        QList<ToolWindow*> seenDuringTheCopy;
        ReadRecorder recorder;   // looks at the screen between two blocks
        recorder.beforeRead = [&](const RecordedRead&) { seenDuringTheCopy = VisibleToolWindows(); };
        QAction* item = nullptr;
        for (QAction* action : Form1->Outils1->actions()) {
            if (action->text() == tool)
                item = action;
        }
        QVERIFY(item);
        if (tool == "Extract bytes") {
            app.dialogs.AnswerFile(first);
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerFile(app.Path("out.dmp"));
        } else if (tool == "Concat 2 files") {
            app.dialogs.AnswerFile(first);
            app.dialogs.AnswerFile(second);
            app.dialogs.AnswerFile(app.Path("out.dmp"));
        } else if (tool == "Merge into") {
            app.dialogs.AnswerFile(second);
            app.dialogs.AnswerFile(first);
            app.dialogs.AnswerPrompt("10");
        } else {
            app.dialogs.AnswerFile(first);
        }
        item->trigger();
        QVERIFY(app.dialogs.ScriptUsedUp());
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join(" | ")));
        QCOMPARE(app.dialogs.Messages(), boxes);
        const QList<ToolWindow*> shown = VisibleToolWindows();
        if (window.isEmpty()) {
            QVERIFY(shown.isEmpty());
            QVERIFY(!recorder.Reads().isEmpty());
            QVERIFY(seenDuringTheCopy.isEmpty());   // nothing while it copies either
            QCOMPARE(app.ReadFile("first.bin").mid(10, 300), PatternBytes(300, 1));
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0]->objectName(), window);
        }
    }

    void closingAToolWindowKeepsItsFigures()
    {
        QVERIFY(PageSays("Closing one of these windows only hides it; it keeps its last figures."));
        app.dialogs.AnswerFile(app.WriteFile("sum.bin", PatternBytes(5000)));
        Form1->Checksum1->trigger();
        QVERIFY(Form4->isVisible());
        const QString crc = Form4->Edit4->text();
        const QString offset = Form4->Edit2->text();
        QVERIFY(!crc.isEmpty() && !offset.isEmpty());
        QVERIFY(Form4->close());
        QVERIFY(!Form4->isVisible());
        QVERIFY(Form4->parent() == nullptr && Form4 != nullptr);   // the same window, hidden
        Form4->show();
        QCOMPARE(Form4->Edit4->text(), crc);
        QCOMPARE(Form4->Edit2->text(), offset);
    }

    void annulerGivesBackTheOpeningText_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("byte debut") << "byte debut";
        QTest::newRow("byte fin") << "byte fin";
        QTest::newRow("Position to start in file 2") << "Position to start in file 2";
    }
    void annulerGivesBackTheOpeningText()
    {
        QFETCH(QString, prompt);
        QVERIFY(PageSays("Annuler on a prompt gives back the text it was opened with: 0 for byte debut and byte "
                         "fin, nothing for Position to start in file 2, which is then no number."));
        const QByteArray destination = PatternBytes(100, 2);
        const QString source = app.WriteFile("source.bin", PatternBytes(1000));
        const QString into = app.WriteFile("into.bin", destination);
        if (prompt == "Position to start in file 2") {
            app.dialogs.AnswerFile(source);
            app.dialogs.AnswerFile(into);
            app.dialogs.CancelPrompt();
            Form1->Mergeinto1->trigger();
            QCOMPARE(app.dialogs.Errors(), QStringList{"'' n'est pas une valeur entière correcte."});
            QCOMPARE(app.ReadFile("into.bin"), destination);
            return;
        }
        app.dialogs.AnswerFile(source);
        if (prompt == "byte debut") {
            app.dialogs.CancelPrompt();
            app.dialogs.AnswerPrompt("0");
        } else {
            app.dialogs.AnswerPrompt("0");
            app.dialogs.CancelPrompt();
        }
        app.dialogs.AnswerFile(app.Path("out.dmp"));
        Form1->Extract1->trigger();
        const QList<ShownBox> prompts = app.dialogs.OfKind(ShownBox::Kind::Prompt);
        QCOMPARE(prompts.size(), 2);
        for (const ShownBox& shown : prompts)
            QCOMPARE(shown.value, QString("0"));   // what each was opened with
        Form3->Extract1->trigger();
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.ReadFile("out.dmp"), PatternBytes(1000));   // 0 to 0: the whole file
    }

    void theArrowsSetTheBlockSizeOfTheRunningCopy()
    {
        QVERIFY(PageSays("Every copy starts reading 32768 bytes at a time, fewer near the end of the range. While "
                         "it runs, the arrows beside the number set the block size to a power of two, from 1 to "
                         "65536 bytes, for the blocks still to come."));
        const QString source = app.WriteFile("disk.img", PatternBytes(300000));
        app.dialogs.AnswerFile(source);
        app.dialogs.AnswerPrompt("0");
        app.dialogs.AnswerPrompt("0");
        app.dialogs.AnswerFile(app.Path("copy.dmp"));
        Form1->Extract1->trigger();
        // Set before the copy, the arrows do not carry into it.
        for (int i = 0; i < 9; ++i)
            QTest::mouseClick(Form3->UpDown1->UpButton(), Qt::LeftButton);
        QCOMPARE(Form3->Edit8->text(), QString("512"));
        QCOMPARE(ChunkSize, 512);
        ReadRecorder recorder;
        int blocks = 0;
        recorder.beforeRead = [&](const RecordedRead&) {
            if (++blocks == 2) {   // in the middle of the copy: up to the top, 65536
                for (int i = 0; i < 20; ++i)
                    QTest::mouseClick(Form3->UpDown1->UpButton(), Qt::LeftButton);
            }
        };
        Form3->Extract1->trigger();
        const QList<std::int64_t> counts = recorder.CountsOf(QFileInfo(source).canonicalFilePath());
        QVERIFY(counts.size() >= 3);
        QCOMPARE(counts[0], 32768);
        QCOMPARE(counts[1], 32768);
        QCOMPARE(counts[2], 65536);
        QCOMPARE(Form3->Edit8->text(), QString("65536"));
        QCOMPARE(app.ReadFile("copy.dmp"), PatternBytes(300000));
    }

    void anUnreadableBlockIsShownWhereItStarts()
    {
        QVERIFY(PageSays("Error offset where the last unreadable block starts."));
        QVERIFY(PageSays("Bytes filled how many bytes were replaced by the filler in all."));
        const QString source = app.WriteFile("bad.img", PatternBytes(100000));
        FaultySystem medium;
        medium.FailReads(source, 40000, 10);   // a bad spot inside the second block
        app.dialogs.AnswerFile(source);
        app.dialogs.AnswerPrompt("0");
        app.dialogs.AnswerPrompt("0");
        app.dialogs.AnswerFile(app.Path("copy.dmp"));
        Form1->Extract1->trigger();
        Form3->Extract1->trigger();
        QCOMPARE(Form3->Edit12->text(), QString("32768"));
        QCOMPARE(Form3->Edit13->text(), QString("32768"));
        QByteArray expected = PatternBytes(100000);
        expected.replace(32768, 32768, QByteArray(32768, '0'));
        QCOMPARE(app.ReadFile("copy.dmp"), expected);
    }

    void theSectorFieldShowsThePageInHexadecimal()
    {
        QVERIFY(PageSays("the scroll bar at the right chooses the page, and the Sector field shows its number as $ "
                         "and hexadecimal."));
        const QByteArray bytes = PatternBytes(512 * 20, 4);
        OpenInHexEditor(app, app.WriteFile("disk.img", bytes), kSectorMode);
        Form2->ScrollBar1->setValue(11);
        QCOMPARE(Form2->Edit2->text(), QString("$B"));
        QCOMPARE(EditorBytes(), bytes.mid(512 * 11, 512));
    }

    void aLargeFileAsksBeforeANormalOpening_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("asks");
        QTest::newRow("10000000 bytes") << qint64(10000000) << false;
        QTest::newRow("10000001 bytes") << qint64(10000001) << true;
    }
    void aLargeFileAsksBeforeANormalOpening()
    {
        QFETCH(qint64, size);
        QFETCH(bool, asks);
        QVERIFY(PageSays("A file over 10 MB (10000000 bytes) asks for a confirmation first."));
        const QString path = app.SparseFile("big.img", size);
        OpenInHexEditor(app, path, kNormalMode, asks ? 0 : -1);   // "Annuler" when it asks
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), asks ? 1 : 0);
        QCOMPARE(Form2->isVisible(), !asks);
    }

    void findIsOfferedFromTheFirstNormalOpeningOn()
    {
        QVERIFY(PageSays("Find hexa and Find text (search forward from the cursor; offered from the first opening "
                         "in normal mode on)"));
        QVERIFY(!Form2->Find1->isEnabled() && !Form2->Findtext1->isEnabled());
        OpenInHexEditor(app, app.WriteFile("a.bin", PatternBytes(3000)), kSectorMode);
        QVERIFY(!Form2->Find1->isEnabled() && !Form2->Findtext1->isEnabled());
        OpenInHexEditor(app, app.WriteFile("b.bin", PatternBytes(3000)), kNormalMode);
        QVERIFY(Form2->Find1->isEnabled() && Form2->Findtext1->isEnabled());
        OpenInHexEditor(app, app.WriteFile("c.bin", PatternBytes(3000)), kSectorMode);
        QVERIFY(Form2->Find1->isEnabled() && Form2->Findtext1->isEnabled());
    }

    void aDestinationThatIsASourceIsRefused_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("Concat 2 files, file 2")
            << "Concat 2 files"
            << "The destination must be a file other than both sources: if it is not, a box says so and nothing "
               "is written.";
        QTest::newRow("Merge into") << "Merge into" << "The destination must be a file other than file 1.";
    }
    void aDestinationThatIsASourceIsRefused()
    {
        QFETCH(QString, tool);
        QFETCH(QString, sentence);
        QVERIFY(PageSays(sentence));
        const QString one = app.WriteFile("one.bin", PatternBytes(700));
        const QString two = app.WriteFile("two.bin", PatternBytes(900, 1));
        if (tool == "Concat 2 files") {
            app.dialogs.AnswerFile(one);
            app.dialogs.AnswerFile(two);
            app.dialogs.AnswerFile(two);
            Form1->Concat1->trigger();
        } else {
            app.dialogs.AnswerFile(one);
            app.dialogs.AnswerFile(one);
            app.dialogs.AnswerPrompt("5");
            Form1->Mergeinto1->trigger();
        }
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QVERIFY2(app.dialogs.Messages()[0].startsWith("La destination est aussi un fichier source"),
                 qPrintable(app.dialogs.Messages()[0]));
        QCOMPARE(app.ReadFile("one.bin"), PatternBytes(700));
        QCOMPARE(app.ReadFile("two.bin"), PatternBytes(900, 1));
    }

    void theChecksumIsShownWithEightDigits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the standard check text") << QByteArray("123456789") << "$CBF43926";
        QTest::newRow("an empty file: the zeros are shown") << QByteArray() << "$00000000";
    }
    void theChecksumIsShownWithEightDigits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QVERIFY(PageSays("then the CRC32 as $ and eight hexadecimal digits."));
        app.dialogs.AnswerFile(app.WriteFile("sum.bin", bytes));
        Form1->Checksum1->trigger();
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(Form4->Edit4->text(), shown);
    }

    void readOnlyFilesAreRefusedButByCrc_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("refused");
        QTest::newRow("Extract bytes") << "Extract bytes" << true;
        QTest::newRow("Concat 2 files") << "Concat 2 files" << true;
        QTest::newRow("Merge into") << "Merge into" << true;
        QTest::newRow("CRC32") << "CRC32" << false;
        QTest::newRow("HexaEdit") << "HexaEdit" << true;
    }
    void readOnlyFilesAreRefusedButByCrc()
    {
        QFETCH(QString, tool);
        QFETCH(bool, refused);
        QVERIFY(PageSays("Files that a tool reads are opened for reading and writing, so read-only files are refused, "
                         "by the hex editor too, except by CRC32, which clears the read-only state first."));
        const QString locked = app.WriteFile("locked.bin", PatternBytes(4000));
        const QString other = app.WriteFile("other.bin", PatternBytes(100, 1));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (QFileInfo(locked).isWritable())
            QSKIP("run as a user whom read-only files do not stop (root)");
        if (tool == "Extract bytes") {
            app.dialogs.AnswerFile(locked);
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerFile(app.Path("out.dmp"));
            Form1->Extract1->trigger();
            Form3->Extract1->trigger();
        } else if (tool == "Concat 2 files") {
            app.dialogs.AnswerFile(locked);
            app.dialogs.AnswerFile(other);
            app.dialogs.AnswerFile(app.Path("out.dmp"));
            Form1->Concat1->trigger();
        } else if (tool == "Merge into") {
            app.dialogs.AnswerFile(locked);
            app.dialogs.AnswerFile(other);
            app.dialogs.AnswerPrompt("0");
            Form1->Mergeinto1->trigger();
        } else if (tool == "CRC32") {
            app.dialogs.AnswerFile(locked);
            Form1->Checksum1->trigger();
        } else {
            OpenInHexEditor(app, locked, kSectorMode);
        }
        if (refused) {
            QCOMPARE(app.dialogs.Errors(), QStringList{"Accès au fichier refusé."});
            QVERIFY(!QFileInfo(locked).isWritable());
            QVERIFY(VisibleToolWindows().isEmpty() || tool == "Extract bytes");
        } else {
            QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join(" | ")));
            QVERIFY(QFileInfo(locked).isWritable());   // cleared for good
        }
        QCOMPARE(app.ReadFile("other.bin"), PatternBytes(100, 1));
    }

    void aFailureNamesItselfAndKeepsWhatWasWritten_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("box");
        QTest::newRow("a missing file") << "missing" << "Fichier introuvable.";
        QTest::newRow("a full disk") << "full" << "Erreur E/S 112.";
        QTest::newRow("a number that cannot be read") << "number" << "'abc' n'est pas une valeur entière correcte.";
        QTest::newRow("an unreadable medium") << "other" << "Erreur E/S 23.";
    }
    void aFailureNamesItselfAndKeepsWhatWasWritten()
    {
        QFETCH(QString, failure);
        QFETCH(QString, box);
        QVERIFY(PageSays("A failure (a missing file, a full disk, a number that cannot be read) shows an error box "
                         "and ends the command; what was written up to there stays written. The box names the "
                         "failure: \"Fichier introuvable\" for a missing file, \"'abc' n'est pas une valeur "
                         "entière correcte\" for a number that cannot be read, and for most others \"Erreur E/S\" "
                         "and the error's number (112 for a full disk, 23 for an unreadable medium)."));
        const QString first = app.WriteFile("first.bin", PatternBytes(100000));
        const QString second = app.WriteFile("second.bin", PatternBytes(1000, 1));
        const QString out = app.Path("out.dmp");
        FaultySystem medium;
        if (failure == "full")
            medium.DiskFullAt(out, 50000);
        if (failure == "other")
            medium.FailOpen(second, EIO);
        if (failure == "number") {
            app.dialogs.AnswerFile(first);
            app.dialogs.AnswerFile(second);
            app.dialogs.AnswerPrompt("abc");
            Form1->Mergeinto1->trigger();
        } else {
            app.dialogs.AnswerFile(first);
            app.dialogs.AnswerFile(failure == "missing" ? app.Path("gone.bin") : second);
            app.dialogs.AnswerFile(out);
            Form1->Concat1->trigger();
        }
        QCOMPARE(app.dialogs.Errors(), QStringList{box});
        if (failure == "full")
            QCOMPARE(app.ReadFile("out.dmp"), PatternBytes(50000));   // what fitted stays
        QCOMPARE(app.ReadFile("second.bin"), PatternBytes(1000, 1));
    }

    void theToolsMenuIsGreyWhileACopyRuns()
    {
        QVERIFY(PageSays("While a copy runs, the Tools menu is greyed: one tool at a time."));
        app.dialogs.AnswerFile(app.WriteFile("first.bin", PatternBytes(200000)));
        app.dialogs.AnswerFile(app.WriteFile("second.bin", PatternBytes(200000, 1)));
        app.dialogs.AnswerFile(app.Path("out.dmp"));
        QList<bool> enabledDuring;
        ReadRecorder recorder;
        recorder.beforeRead = [&](const RecordedRead&) { enabledDuring << Form1->Outils1->isEnabled(); };
        QVERIFY(Form1->Outils1->isEnabled());
        Form1->Concat1->trigger();
        QVERIFY(!enabledDuring.isEmpty());
        QVERIFY(!enabledDuring.contains(true));
        QVERIFY(Form1->Outils1->isEnabled());
        QVERIFY(app.dialogs.Errors().isEmpty());
    }
};

QTEST_MAIN(tst_Help)
#include "tst_help.moc"
