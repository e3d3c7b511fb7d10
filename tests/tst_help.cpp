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
#include "core/IoStatus.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "hexedit/PageView.h"
#include "platform/Application.h"
#include "platform/HelpViewer.h"
#include "platform/MapView.h"
#include "platform/hexeditor/THexEditor.h"
#include "platform/ProgressBar.h"
#include "platform/ScrollBar.h"
#include "platform/ToolLoop.h"
#include "platform/ToolWindow.h"
#include "platform/UpDown.h"
#include "tools/Form3.h"
#include "tools/Form4.h"
#include "tools/Form5.h"
#include "tools/MapWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// Stands in for the desktop's viewer: notes every address handed to it, by scheme.
class ViewerStandIn : public QObject {
    Q_OBJECT
public:
    // Registers this object with QDesktopServices for each scheme given. The registration is
    // process-wide, so the object has to exist before the action under test runs, and an address
    // with a scheme outside the list goes past it unrecorded.
    explicit ViewerStandIn(QStringList schemes) : schemes_(std::move(schemes))
    {
        // Qt finds the receiving method by the name "open" at run time. Renaming the slot or
        // changing its parameter would still compile, yet no address would arrive.
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Takes the handlers back, so that no later QDesktopServices call reaches an object that is
    // gone.
    ~ViewerStandIn() override
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Addresses in the order they arrived. Tests compare the whole list or ask for it to be empty,
    // so one call too many fails as surely as a wrong address.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    // Kept after construction because the destructor has to unregister the same schemes.
    QStringList schemes_;
};

// The help page beside the running program, where the program looks for it first.
QString HelpPageBesideProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/tessevo.html"); }

// Picks the help windows out of the application's top-level widgets by type. Hidden ones are
// listed too, which lets a caller tell a window that was put away and reused from a second one
// created beside it.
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
    // The search gives a cursor that selects the first occurrence, so a link's text must not
    // appear earlier on the page as plain text. A null cursor means the text is absent, and the
    // caller sees false instead of a click somewhere else.
    const QTextCursor found = browser->document()->find(text);
    if (found.isNull())
        return false;
    QTextCursor middle = found;
    // Moves position and anchor together to one character past the start of the text. The
    // rectangle taken from this cursor then lies inside the link and not on its edge.
    middle.setPosition(found.selectionStart() + 1);
    browser->ensureCursorVisible();
    // cursorRect gives viewport coordinates, which is why the click goes to the viewport and not
    // to the browser widget itself.
    const QPoint point = browser->cursorRect(middle).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, point);
    return true;
}

// The help page as the help window shows it, its blanks and line breaks made single spaces.
QString PageText()
{
    // Looks the page up from the test's source folder, so the shipped page is read whether or not
    // a copy lies beside the program.
    QFile page(QFINDTESTDATA("../doc/tessevo.html"));
    // An empty text contains none of the quoted sentences, so a page that cannot be opened makes
    // PageSays fail instead of letting a test pass.
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QTextDocument document;
    // Going through a text document drops the tags and resolves the entities, so quotes are
    // compared with what a reader sees and not with the markup.
    document.setHtml(QString::fromUtf8(page.readAll()));
    return document.toPlainText().simplified();
}

// Whether the page says this, word for word (blanks and line breaks aside).
bool PageSays(const QString& sentence) { return PageText().contains(sentence.simplified()); }

// A menu item's caption as shown, without the mark of its keyboard mnemonic.
QString Caption(const QAction* item) { return QString(item->text()).remove(QRegularExpression(QStringLiteral("&(?!&)"))); }

// The tool windows on screen.
QList<ToolWindow*> VisibleToolWindows()
{
    QList<ToolWindow*> shown;
    // The four globals have different types, and the braced list needs one common type, hence the
    // casts to the base class.
    for (ToolWindow* window : {static_cast<ToolWindow*>(Form2), static_cast<ToolWindow*>(Form3),
                               static_cast<ToolWindow*>(Form4), static_cast<ToolWindow*>(Form5)}) {
        if (window->isVisible())
            shown << window;
    }
    return shown;
}

}  // namespace

// Drives the program through its real forms while the fixture answers the dialogs. Answers are
// queued in the order the tool will ask for them and before the action is triggered, because
// trigger() returns only after the command's handler has run. Tests of the help page first check
// that the page contains a sentence, then carry it out, so changing either the wording or the
// behaviour alone makes them fail.
class tst_Help : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    // Runs before every test function and again before every data row, so rows do not inherit each
    // other's forms, files or queued answers.
    void init()
    {
        app.SetUp();
        // The page lies in the program's own folder, where a run that was broken off may have left
        // it. A leftover would make the QFile::copy calls fail, since copy does not overwrite, and
        // would spoil the test that needs the page to be missing.
        QFile::remove(HelpPageBesideProgram());
    }
    // Runs after a failed check too, because QVERIFY and QCOMPARE merely return from the test
    // function.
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
        // Copied to the place where the program looks first, so the window's source can be
        // compared with a known path further down.
        QVERIFY(QFile::copy(shipped, HelpPageBesideProgram()));
        // Installed before the menu item is triggered, and for "file" as well as the web schemes,
        // so that handing the page to an outside viewer would be noticed.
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
        // The expected path is cleaned first because URLs are compared by their spelling: a
        // doubled slash or a "." in the program's folder would otherwise count as a difference.
        QCOMPARE(help->source(), QUrl::fromLocalFile(QDir::cleanPath(HelpPageBesideProgram())));
        QCOMPARE(help->windowTitle(), help->documentTitle());
        // Without this check the comparison above would also hold for two empty titles.
        QVERIFY(!help->windowTitle().isEmpty());
        // The captions are taken from the live menu, so a tool that is added or renamed without a
        // word on the help page fails here.
        for (QAction* item : Form1->Outils1->actions())
            QVERIFY2(help->toPlainText().contains(item->text().remove(u'&')), qPrintable(item->text()));
        QVERIFY(viewer.opened.isEmpty());   // no outside viewer was asked
        QVERIFY(app.dialogs.shown.isEmpty());
        // It is sizable, unlike the tool windows: a page is read at the size the reader likes.
        QVERIFY(help->minimumSize() != help->maximumSize());
    }

    // In the Escape row both flags are true. The test looks at byEscape first, so closedBetween
    // decides between closing and leaving open only in the other two rows.
    void aboutAgainBringsTheSameWindowBack_data()
    {
        QTest::addColumn<bool>("closedBetween");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("still open behind the main window") << false << false;
        QTest::newRow("closed by the reader") << true << false;
        QTest::newRow("put away with Escape") << true << true;
    }
    // Uses the scroll position as a witness: it is set once, and finding it unchanged after the
    // second About shows that the page was not loaded again. The pointer comparison shows that the
    // window is the same object and not a fresh one.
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
        // Half of the range differs from 0, where a freshly loaded page starts, provided the page
        // is longer than the window.
        help->verticalScrollBar()->setValue(help->verticalScrollBar()->maximum() / 2);
        const int place = help->verticalScrollBar()->value();
        if (byEscape) {
            QTest::keyClick(help, Qt::Key_Escape);
            QVERIFY(!help->isVisible());
        } else if (closedBetween) {
            QVERIFY(help->close());
        }
        // The main window has to take the focus first. Otherwise, in the row where the help window
        // stays open, it would still be active and the later wait would prove nothing.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));

        Form1->About1->trigger();
        QCOMPARE(HelpWindows(), QList<HelpWindow*>{help});
        QVERIFY(help->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(help));   // raised and active again
        QCOMPARE(help->verticalScrollBar()->value(), place);   // not reloaded: the reader's place holds
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // init() has removed the page, so About finds none beside the program. Silence is checked on
    // four sides: no help window, no outside viewer, no dialog and no new top-level widget.
    void aboutWithoutThePageReportsNothing()
    {
        ViewerStandIn viewer({"file", "http", "https"});
        ShowMainWindow();
        // Taken after the main window is shown and before About. The count also catches a new
        // window of a type that HelpWindows() does not look for.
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
        // The link on the page is the relative "other.html", so the expected address is that name
        // resolved against the folder of the page.
        QTest::newRow("another file beside the page")
            << "another file" << QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/other.html");
    }
    void linksOutOfThePageGoToTheDesktopViewer()
    {
        QFETCH(QString, linkText);
        QFETCH(QUrl, opened);
        // The placeholder is filled with nothing here, which keeps the page short and the links at
        // its top within view for the click.
        app.WriteFile(HelpPageBesideProgram(), QString::fromUtf8(kLinkPage).arg(QString()).toUtf8());
        ViewerStandIn viewer({"file", "https", "mailto"});
        Form1->About1->trigger();
        HelpWindow* help = HelpWindows().value(0);
        QVERIFY(help);
        // The click point comes from the laid-out text, so the window has to be on screen before
        // the link is located.
        QVERIFY(QTest::qWaitForWindowExposed(help));
        const QUrl page = help->source();

        QVERIFY(ClickLink(help, linkText));
        // Comparing the whole list also proves that one click hands over exactly one address.
        QCOMPARE(viewer.opened, QList<QUrl>{opened});
        QCOMPARE(help->source(), page);   // the help window stays on its page
    }

    void aLinkInsideThePageScrollsToItsPlace()
    {
        QString filler;
        // Two hundred paragraphs push the target far below the visible part. On a page that fits
        // in the window the jump would leave the scroll bar at 0 and could not be seen.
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
        // The jump stays within the document: handing "#far" over as a file address would have
        // reached the handler for "file".
        QVERIFY(viewer.opened.isEmpty());
    }

    // ---- The help page ----

    void helpPageCoversWhatAPersonNeeds_data()
    {
        // Each row is a single term the page has to contain. The terms are split over rows, so one
        // run names each term that is missing instead of stopping at the first.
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
                                 "page.tmp", "1 TiB", ".map", "Retry!", "Passes", "Skip ahead",
                                 "To go on with GNU ddrescue:"})
            QTest::addRow("item %s", item) << QString::fromLatin1(item);
    }
    // Searches the plain text without joining blanks, unlike PageSays, so a term must not be
    // broken by a line break in the rendered page.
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
    // Finds the menu item by the name the page uses, queues the answers that tool asks for, and
    // then compares the windows and boxes left on screen. For Merge into, which shows no window,
    // it also looks at the screen between reads.
    void eachToolShowsWhatThePageSays()
    {
        QFETCH(QString, tool);
        QFETCH(QString, window);
        QFETCH(QStringList, boxes);
        QVERIFY(PageSays("Every tool starts from the Tools menu of the main window and asks for its files in the "
                         "usual file dialogs and for its numbers in small prompts. Extract bytes, Concat 2 files "
                         "and CRC32 show their counters in a small window of their own, HexaEdit shows the file "
                         "in the hex editor window, and Merge into shows only a box when it is done."));
        // At 32768 bytes a block, 70000 bytes take three blocks (32768, 32768 and 4464), so the
        // larger file cannot be dealt with in one read.
        const QString first = app.WriteFile("first.bin", PatternBytes(70000));
        const QString second = app.WriteFile("second.bin", PatternBytes(300, 1));
        QList<ToolWindow*> seenDuringTheCopy;
        ReadRecorder recorder;   // looks at the screen between two blocks
        // Each read replaces the list, so it ends up holding what was visible just before the last
        // read.
        recorder.beforeRead = [&](const RecordedRead&) { seenDuringTheCopy = VisibleToolWindows(); };
        QAction* item = nullptr;
        for (QAction* action : Form1->Outils1->actions()) {
            if (Caption(action) == tool)
                item = action;
        }
        // Stops here when no menu item carries the name the page uses, before the pointer is used
        // below.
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
            // Merge asks for the file to write first and the file written into second, so the
            // 300-byte file is the source and the 70000-byte one the destination.
            app.dialogs.AnswerFile(second);
            app.dialogs.AnswerFile(first);
            app.dialogs.AnswerPrompt("10");
        } else {
            app.dialogs.AnswerFile(first);
        }
        item->trigger();
        // A leftover answer would mean that the tool asked fewer questions than the page
        // describes.
        QVERIFY(app.dialogs.ScriptUsedUp());
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join(" | ")));
        QCOMPARE(app.dialogs.Messages(), boxes);
        const QList<ToolWindow*> shown = VisibleToolWindows();
        if (window.isEmpty()) {
            QVERIFY(shown.isEmpty());
            // Checked before the next line, because the list of windows seen is also empty when
            // the hook was not called at all.
            QVERIFY(!recorder.Reads().isEmpty());
            QVERIFY(seenDuringTheCopy.isEmpty());   // nothing while it copies either
            // The prompt was answered with 10, so the 300 source bytes are expected at offsets 10
            // to 309 of the destination.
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
        // Two empty fields would compare as equal after the window is shown again, so both have to
        // hold figures first.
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
    // Shows what a cancelled prompt returns by what the command does next. An empty text ends
    // Merge with an error box that quotes it, while a returned "0" lets Extract go on and copy the
    // whole file.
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
            // The pair of quotes with nothing between them is the text the prompt gave back, and
            // the untouched destination shows that the command ended before writing.
            QCOMPARE(app.dialogs.Errors(), QStringList{"'' n'est pas une valeur entière correcte."});
            QCOMPARE(app.ReadFile("into.bin"), destination);
            return;
        }
        // The prompt that is not cancelled is answered with 0, the same value cancelling should
        // give, so both rows must lead to the same copy.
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
        // The main window's item only gathers files and numbers; this one, in the Extract window,
        // does the copying.
        Form3->Extract1->trigger();
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.ReadFile("out.dmp"), PatternBytes(1000));   // 0 to 0: the whole file
    }

    // Clicks the arrows twice, once before the copy and once between two of its blocks, and reads
    // the effect from the sizes of the recorded reads. The first setting must be dropped and the
    // second must take hold from the next block on.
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
            // The hook runs when the size of the second read is already settled, so that read
            // still asks for 32768 bytes and the third is the first with the new size. From 32768
            // one step reaches 65536; the other clicks check that the arrows stop at the top.
            if (++blocks == 2) {   // in the middle of the copy: up to the top, 65536
                for (int i = 0; i < 20; ++i)
                    QTest::mouseClick(Form3->UpDown1->UpButton(), Qt::LeftButton);
            }
        };
        Form3->Extract1->trigger();
        const QList<std::int64_t> counts = recorder.CountsOf(QFileInfo(source).canonicalFilePath());
        // Guards the three indexes below. After two blocks 300000 - 65536 = 234464 bytes remain,
        // enough for the third read to ask for a full 65536.
        QVERIFY(counts.size() >= 3);
        QCOMPARE(counts[0], 32768);
        QCOMPARE(counts[1], 32768);
        QCOMPARE(counts[2], 65536);
        QCOMPARE(Form3->Edit8->text(), QString("65536"));
        QCOMPARE(app.ReadFile("copy.dmp"), PatternBytes(300000));
    }

    // Fails ten bytes inside one block and expects the whole block to be given up, its start to be
    // shown and everything behind it to be copied at its own offset.
    void anUnreadableBlockIsShownWhereItStarts()
    {
        QVERIFY(PageSays("Error offset where the last unreadable block starts."));
        QVERIFY(PageSays("Bytes filled how many bytes were replaced by the filler in all."));
        QVERIFY(PageSays("When a block cannot be read (a bad sector), Tessevo writes a run of 0 characters (the byte "
                         "0x30) of the same length in its place, shows it under Error offset and Bytes filled, and "
                         "goes on behind it. The filler keeps every offset"));
        const QString source = app.WriteFile("bad.img", PatternBytes(100000));
        FaultySystem medium;
        medium.FailReads(source, 40000, 10);   // a bad spot inside the second block
        app.dialogs.AnswerFile(source);
        app.dialogs.AnswerPrompt("0");
        app.dialogs.AnswerPrompt("0");
        app.dialogs.AnswerFile(app.Path("copy.dmp"));
        Form1->Extract1->trigger();
        Form3->Extract1->trigger();
        // The bad bytes start at 40000, but the field shows where their block starts: the second
        // block covers 32768 to 65535. The filled count is the full block as well, not the ten bad
        // bytes.
        QCOMPARE(Form3->Edit12->text(), QString("32768"));
        QCOMPARE(Form3->Edit13->text(), QString("32768"));
        QByteArray expected = PatternBytes(100000);
        // The filler is the character '0', not a zero byte, and has the length of what it
        // replaces, so the bytes behind it keep their offsets.
        expected.replace(32768, 32768, QByteArray(32768, '0'));
        QCOMPARE(app.ReadFile("copy.dmp"), expected);
    }

    // The map is kept as the page says, a cut rescue goes on from it after the question, and Skip
    // ahead leaves what it skips not tried.
    void theRescueAsThePageSays()
    {
        QVERIFY(PageSays("While the copy runs, a map of it is kept beside the copy, under its name with .map added "
                         "(copy.dmp.map), in GNU ddrescue's format: what was read (+), the blocks that failed as a "
                         "whole (*, not trimmed) and what was not tried yet (?)."));
        QVERIFY(PageSays("A copy that read every byte of the range removes its map, and the map an earlier copy "
                         "left there; there is no map beside a destination that is not a plain file (/dev/null, a "
                         "device)."));
        QVERIFY(PageSays("OK reads only the positions the map says were never tried (?) and writes them in place "
                         "into the existing copy"));
        QVERIFY(PageSays("The blocks that failed (*, /, -) are left for Retry!"));
        QVERIFY(PageSays("With Skip ahead checked in the Extract window's Options menu (it is off until you check it)"));
        QVERIFY(PageSays("A skipped area is filled with 0 characters and counted under Bytes filled like an "
                         "unreadable block, and the map marks it not tried (?)"));
        // The file is long enough to leave readable data far behind the damaged stretch, which is
        // where the last comparison looks.
        const QByteArray bytes = PatternBytes(400000, 2);
        const QString source = app.WriteFile("bad.img", bytes);
        {
            // The faults last until the closing brace. After it the same file reads normally,
            // which plays a medium that has recovered before the copy is resumed.
            FaultySystem medium;
            medium.FailReads(source, 40000, 10);
            // A stretch of 100000 bad bytes covers several blocks of 32768 in a row, which gives
            // Skip ahead something to jump over. The single spot above spoils just one block.
            medium.FailReads(source, 100000, 100000);
            Form3->Skipahead1->setChecked(true);
            app.dialogs.AnswerFile(source);
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerFile(app.Path("copy.dmp"));
            Form1->Extract1->trigger();
            Form3->Extract1->trigger();
        }
        QCOMPARE(Form3->Edit2->text(), "Carte des blocs illisibles : " + app.Path("copy.dmp.map"));
        const QByteArray map = app.ReadFile("copy.dmp.map");
        // Looks for each status sign at the end of a map line. One copy has to leave all three
        // kinds: failed blocks, skipped areas and data that was read.
        QVERIFY2(map.contains("  *\n") && map.contains("  ?\n") && map.contains("  +\n"), map.constData());
        // The medium reads again: OK to the question reads what was skipped, and the copy is whole but
        // for the blocks that failed.
        Form3->Skipahead1->setChecked(false);
        // Queued before the trigger because the question comes up inside it. The Extract window
        // still has the source, range and destination, so the main window's item is not run again.
        app.dialogs.AnswerConfirm(true);
        Form3->Extract1->trigger();
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 1);
        QVERIFY(app.dialogs.OfKind(ShownBox::Kind::Confirm)[0].text.startsWith("Reprendre le sauvetage dans "));
        const QByteArray copy = app.ReadFile("copy.dmp");
        // The resumed copy writes into the existing file, which must therefore neither grow nor
        // shrink.
        QCOMPARE(copy.size(), bytes.size());
        // With the medium readable again nothing may stay untried. Failed blocks may still be
        // listed, since resuming leaves them for Retry!
        QVERIFY(!app.ReadFile("copy.dmp.map").contains("  ?\n"));
        // The damage ends at 200000, inside the block from 196608 to 229375, so from 300000 on the
        // source was readable all along. What was skipped there has to be in the copy now.
        QVERIFY(copy.mid(300000) == bytes.mid(300000));
    }

    // Goes through three states of one medium: two bad spots in the first pass, one at the first
    // retry and none at the second. The map has to outlive the first retry and disappear after the
    // second.
    void retryRescuesWhatReadsAsThePageSays()
    {
        QVERIFY(PageSays("Every sector that reads is written into the destination at its place; the others keep "
                         "their filler. While it runs, Bytes To read shows the bytes not rescued when it started, "
                         "Current offset where it reads, Bytes written the bytes it rescued and Bytes filled the "
                         "bytes still unreadable"));
        QVERIFY(PageSays("When nothing is left unreadable, the map is removed."));
        const QString source = app.WriteFile("bad.img", PatternBytes(100000));
        {
            // Offset 40000 lies in the block 32768 to 65535 and offset 70000 in the block 65536 to
            // 98303, so the first pass gives up two whole blocks.
            FaultySystem medium;
            medium.FailReads(source, 40000, 10);   // fails the first pass, reads at the retry
            medium.FailReads(source, 70000, 1);    // fails for ever
            app.dialogs.AnswerFile(source);
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerFile(app.Path("copy.dmp"));
            Form1->Extract1->trigger();
            Form3->Extract1->trigger();
        }
        {
            // A new set of faults with just the spot at 70000. The one at 40000 reads from here
            // on.
            FaultySystem medium;
            medium.FailReads(source, 70000, 1);
            Form3->Retry1->trigger();
            QVERIFY(app.dialogs.Messages().isEmpty());
            QCOMPARE(Form3->Edit9->text(), QString("65536"));    // two blocks of 32768 not rescued
            // The retry works in sectors of 512 bytes, so of the 65536 bytes not rescued a single
            // sector stays bad: 65536 - 512 = 65024.
            QCOMPARE(Form3->Edit11->text(), QString("65024"));   // all but the one bad sector
            QCOMPARE(Form3->Edit13->text(), QString("512"));
            QByteArray expected = PatternBytes(100000);
            // Byte 70000 lies in sector 136, which starts at 136 * 512 = 69632. That sector alone
            // keeps its filler.
            expected.replace(69632, 512, QByteArray(512, '0'));
            QCOMPARE(app.ReadFile("copy.dmp"), expected);
            QVERIFY(app.Exists("copy.dmp.map"));
        }
        Form3->Retry1->trigger();   // the bad sector reads at last
        // The filler is now replaced by the source's bytes, and as nothing is left to retry the
        // map has to go as well.
        QCOMPARE(app.ReadFile("copy.dmp"), PatternBytes(100000));
        QVERIFY(!app.Exists("copy.dmp.map"));
    }

    // The Map window opened in the middle of a copy follows it, and keeps its map once it is done.
    void theMapWindowFollowsTheRescueAsThePageSays()
    {
        QVERIFY(PageSays("While Extract! or Retry! runs, the Map window follows that rescue: it shows its map as it "
                         "changes and the square being read now, also when it is opened in the middle of the rescue, "
                         "and its top line says Sauvetage en cours."));
        QVERIFY(PageSays("When the rescue ends, done, on an error box or because a window was closed, the window "
                         "keeps the map as the rescue left it, under the line Carte du dernier sauvetage."));
        // One MiB is 32 blocks of 32768 bytes. Together with the short, slowed reads below it
        // gives the timer time to fire while the copy is still running.
        const QByteArray bytes = PatternBytes(1 << 20, 3);
        const QString source = app.WriteFile("bad.img", bytes);
        FaultySystem medium;
        medium.FailReads(source, 300000, 10);
        // With at most 4096 bytes per read, 1048576 bytes take at least 256 reads.
        medium.ShortReads(source, 4096);   // many reads: the copy takes a while
        ReadRecorder slow;
        slow.SlowDown(source, 0, bytes.size(), 1);
        app.dialogs.AnswerFile(source);
        app.dialogs.AnswerPrompt("0");
        app.dialogs.AnswerPrompt("0");
        app.dialogs.AnswerFile(app.Path("copy.dmp"));
        Form1->Extract1->trigger();
        // Holds the first line of the window's label as seen in the middle of the copy. Being
        // filled also marks that the window was opened, so later ticks leave it alone.
        QString during;
        QTimer opener;
        connect(&opener, &QTimer::timeout, [&] {
            // The trigger below returns only after the copy, so this tick has to come from the
            // events the copy handles between blocks. Ticks outside a running copy, or after the
            // text was caught, do nothing.
            if (!ToolLoopRunning() || !during.isEmpty())
                return;
            Form3->Map1->trigger();
            // The label has several lines; section() cuts out the part before the first line
            // break.
            during = Form3->MapWindow()->Label1->text().section('\n', 0, 0);
        });
        opener.start(5);
        Form3->Extract1->trigger();
        // Still empty if the timer did not fire during the copy, so a copy that was too quick or
        // blocked events fails here.
        QCOMPARE(during, QString("Sauvetage en cours"));
        TMapWindow* window = Form3->MapWindow();
        QVERIFY(window->isVisible());
        QCOMPARE(window->Label1->text().section('\n', 0, 0), QString("Carte du dernier sauvetage"));
        // The whole copy: read but for the block that failed.
        const TMapView& view = *window->MapView1;
        QVERIFY(view.Bytes(AreaStatus::NotTrimmed) > 0);
        // Rescued and failed bytes have to add up to the file, which leaves nothing untried. The
        // bad spot at 300000 costs the block from 294912 to 327679.
        QCOMPARE(view.Bytes(AreaStatus::Rescued) + view.Bytes(AreaStatus::NotTrimmed), std::int64_t(bytes.size()));
    }

    // Pages count from 0, so scroll position 11 is the twelfth page, bytes 5632 to 6143. Eleven
    // also is the smallest step past 10, where the hexadecimal "$B" can no longer be taken for a
    // decimal number.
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

    // The two sizes sit on either side of the limit: exactly 10000000 bytes opens without a
    // question, and one byte more asks.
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
        // A sparse file has the size without the data on disk, which is enough here since the size
        // decides.
        const QString path = app.SparseFile("big.img", size);
        // The last argument scripts the confirmation: 0 declines it, and -1 is passed where no
        // question is expected.
        OpenInHexEditor(app, path, kNormalMode, asks ? 0 : -1);   // "Annuler" when it asks
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), asks ? 1 : 0);
        // Declining must leave the editor window closed, while the smaller file opens without
        // being asked about.
        QCOMPARE(Form2->isVisible(), !asks);
    }

    // The order of the three openings is the test: sector mode leaves the two searches greyed,
    // normal mode enables them, and going back to sector mode does not grey them again.
    void findIsOfferedFromTheFirstNormalOpeningOn()
    {
        QVERIFY(PageSays("Find hexa and Find text (search forward from the cursor; offered from the first opening "
                         "in normal mode on;"));
        // Needs forms that start afresh, since tests that ran earlier in this process have already
        // opened files in normal mode.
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
    // Names a file both as source and as destination, expects one box, and then reads both files
    // again to see that neither was emptied or changed before the refusal.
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
            // The second source is chosen as the destination. Opening it for writing before the
            // comparison would already have emptied it.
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
        // CBF43926 is the published check value of the common CRC-32 for these nine digits, so the
        // expected result does not come from the program itself.
        QTest::newRow("the standard check text") << QByteArray("123456789") << "$CBF43926";
        // The CRC of no data is 0, which has to be padded to eight digits and not shown as a
        // single one.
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

    // The flag tells whether the tool needs to write to the locked file. "Merge destination" is no
    // menu caption, just a key that makes the test swap the parts the two files play.
    void readOnlySourcesAreReadAsTheyAre_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("refused");
        QTest::newRow("Extract bytes") << "Extract bytes" << false;
        QTest::newRow("Concat 2 files") << "Concat 2 files" << false;
        QTest::newRow("Merge into, its source") << "Merge into" << false;
        QTest::newRow("Merge into, its destination") << "Merge destination" << true;
        QTest::newRow("CRC32") << "CRC32" << false;
        QTest::newRow("HexaEdit") << "HexaEdit" << true;
    }
    void readOnlySourcesAreReadAsTheyAre()
    {
        QFETCH(QString, tool);
        QFETCH(bool, refused);
        QVERIFY(PageSays("Files that a tool only reads are opened for reading only, so a read-only file, a "
                         "write-protected card or a read-only mount can be copied, joined and checksummed as they "
                         "are; the destination of Merge into and a file to edit in the hex editor must be writable."));
        QVERIFY(PageSays("The file is only read: a read-only file is checksummed as it is."));
        const QString locked = app.WriteFile("locked.bin", PatternBytes(4000));
        const QString other = app.WriteFile("other.bin", PatternBytes(100, 1));
        // Takes the write permission from owner, group and others. The system does not hold root
        // to these bits, so the rows that expect a refusal need an ordinary user.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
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
        } else if (tool.startsWith("Merge")) {
            // One flag decides both answers: the locked file is either what is written or what is
            // written into, and the writable file takes the other part.
            const bool intoLocked = tool == "Merge destination";
            app.dialogs.AnswerFile(intoLocked ? other : locked);
            app.dialogs.AnswerFile(intoLocked ? locked : app.WriteFile("into.bin", QByteArray(10, 'i')));
            app.dialogs.AnswerPrompt("0");
            Form1->Mergeinto1->trigger();
        } else if (tool == "CRC32") {
            app.dialogs.AnswerFile(locked);
            Form1->Checksum1->trigger();
        } else {
            OpenInHexEditor(app, locked, kSectorMode);
        }
        // A refusal is one error box with this exact text; the reading tools have to finish
        // without an error.
        if (refused)
            QCOMPARE(app.dialogs.Errors(), QStringList{"Accès au fichier refusé."});
        else
            QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join(" | ")));
        // The tool must not have made the file writable to get its way. Masking with the owner's
        // write bit has to leave nothing.
        QCOMPARE(QFileInfo(locked).permissions() & QFile::WriteOwner, QFile::Permissions{});   // left read-only
        QCOMPARE(app.ReadFile("locked.bin"), PatternBytes(4000));
        // Concat appends the 100 bytes of the second file, so only the first 4000 bytes are
        // compared in both cases.
        if (tool == "Extract bytes" || tool == "Concat 2 files")
            QCOMPARE(app.ReadFile("out.dmp").left(4000), PatternBytes(4000));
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
    // Brings about one failure per row and compares the box with its exact text. The numeric
    // failure goes through Merge into because Concat asks for no number; the other three go
    // through Concat.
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
        // The disk fills at 50000, inside the second block of the first file (32768 to 65535). The
        // file must then keep the part of that block that fitted and not end on a block boundary.
        if (failure == "full")
            medium.DiskFullAt(out, 50000);
        // EIO is the system's code for a failed read or write. The expected box shows it as number
        // 23.
        if (failure == "other")
            medium.FailOpen(second, EIO);
        if (failure == "number") {
            app.dialogs.AnswerFile(first);
            app.dialogs.AnswerFile(second);
            app.dialogs.AnswerPrompt("abc");
            Form1->Mergeinto1->trigger();
        } else {
            app.dialogs.AnswerFile(first);
            // "gone.bin" was not created by this test, so the second source is the one that is
            // missing.
            app.dialogs.AnswerFile(failure == "missing" ? app.Path("gone.bin") : second);
            app.dialogs.AnswerFile(out);
            Form1->Concat1->trigger();
        }
        QCOMPARE(app.dialogs.Errors(), QStringList{box});
        if (failure == "full")
            QCOMPARE(app.ReadFile("out.dmp"), PatternBytes(50000));   // what fitted stays
        QCOMPARE(app.ReadFile("second.bin"), PatternBytes(1000, 1));
    }

    // The refused numbers include 9223372036854775808, which is 2 to the power 63 and one more
    // than the largest position the page promises.
    void aPromptReadsNumbersAsThePageSays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("position");   // where Merge into writes; -1: refused as no number
        QTest::newRow("decimal") << "12" << 12;
        QTest::newRow("$ and hexadecimal") << "$C" << 12;
        QTest::newRow("x and hexadecimal") << "xc" << 12;
        QTest::newRow("0x and hexadecimal") << "0x0C" << 12;
        QTest::newRow("blanks before") << "   12" << 12;
        QTest::newRow("a blank after") << "12 " << -1;
        QTest::newRow("letters") << "douze" << -1;
        QTest::newRow("more than 63 bits") << "9223372036854775808" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    // Merge into serves as the measuring tool: the place where "ABC" turns up in a row of 'd'
    // tells which number the prompt understood.
    void aPromptReadsNumbersAsThePageSays()
    {
        QFETCH(QString, typed);
        QFETCH(int, position);
        QVERIFY(PageSays("A prompt takes a whole number, in decimal (1000, -5) or in hexadecimal after $, x or 0x "
                         "($3E8, 0x3e8). A position or a size (byte debut, byte fin, Position to start in file 2, "
                         "Goto) may be as large as 9223372036854775807; the conversions take at most 32 bits. "
                         "Blanks before the number are allowed, nothing after it "
                         "(not even a blank). In the prompts of the tools (byte debut, byte fin, Position to start "
                         "in file 2) a text that is not a number shows an error box and ends the command before "
                         "anything is written"));
        const QByteArray destination(20, 'd');
        app.dialogs.AnswerFile(app.WriteFile("one.bin", "ABC"));
        app.dialogs.AnswerFile(app.WriteFile("into.bin", destination));
        app.dialogs.AnswerPrompt(typed);
        Form1->Mergeinto1->trigger();
        if (position < 0) {
            // The box quotes the text as it was typed, blanks included, so "12 " must appear with
            // its blank.
            QCOMPARE(app.dialogs.Errors(), QStringList{QString("'%1' n'est pas une valeur entière correcte.").arg(typed)});
            QCOMPARE(app.ReadFile("into.bin"), destination);
            return;
        }
        QVERIFY(app.dialogs.Errors().isEmpty());
        QByteArray expected = destination;
        // Position 12 puts the three bytes at 12 to 14 of 20, well inside, so the destination
        // keeps its size.
        expected.replace(position, 3, "ABC");
        QCOMPARE(app.ReadFile("into.bin"), expected);
    }

    // The same bad text goes to two commands that treat it differently from the tools: both answer
    // with a plain message and no error box appears.
    void theHexEditorTakesANumberThatIsNoneAsThePageSays()
    {
        QVERIFY(PageSays("in the hex editor, Goto then says \"Invalid position\" and Hexa to dec gives -1."));
        OpenInHexEditor(app, app.WriteFile("a.bin", PatternBytes(3000)), kNormalMode);
        app.dialogs.AnswerPrompt("douze");
        Form2->Goto1->trigger();
        app.dialogs.AnswerPrompt("douze");
        Form2->Hexatodec1->trigger();
        QCOMPARE(app.dialogs.Messages(), (QStringList{"Invalid position", "douze=-1 set to clipboard"}));
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    void extractCopiesTheRangeAsThePageSays_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // The range is given as numbers of its own because the typed end may be 0, which stands
        // for the file's size of 5000. A from of -1 marks the row in which no copy takes place.
        QTest::addColumn<int>("from");    // the range copied; from -1: the command ends without a word
        QTest::addColumn<int>("to");
        QTest::newRow("a range: the end byte is not copied") << "100" << "250" << 100 << 250;
        QTest::newRow("an end of 0: to the end of the file") << "1000" << "0" << 1000 << 5000;
        QTest::newRow("an end before the start") << "300" << "200" << -1 << -1;
    }
    void extractCopiesTheRangeAsThePageSays()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, from);
        QFETCH(int, to);
        QVERIFY(PageSays("byte fin: the offset where the copy stops; that byte is not copied. 0 means the end of the "
                         "file. An end before the start ends the command without a word."));
        QVERIFY(PageSays("Select destination file: the new file. A name typed without an extension gets .dmp; an "
                         "existing file of that name is replaced without a question, unless the map of a cut rescue lies "
                         "beside it (see below)."));
        QVERIFY(PageSays("The Extract window comes up. Choose Extract! in it to start the copy."));
        QVERIFY(PageSays("Bytes To read the number of bytes in the range. Current offset where in the source the "
                         "copy stands. Bytes written the bytes written to the destination so far."));
        QVERIFY(PageSays("The progress bar below shows the part of the range done."));
        const QByteArray bytes = PatternBytes(5000, 5);
        // The old file is longer than any range in the rows, so bytes left over from it would show
        // behind the copied part.
        app.WriteFile("out.dmp", QByteArray(9000, 'x'));   // replaced
        app.dialogs.AnswerFile(app.WriteFile("disk.img", bytes));
        app.dialogs.AnswerPrompt(start);
        app.dialogs.AnswerPrompt(end);
        // The destination is asked for only when the range makes sense. Queuing an answer in the
        // other row would leave it unused and fail ScriptUsedUp().
        if (from >= 0)
            app.dialogs.AnswerFile(app.Path("out.dmp"));
        Form1->Extract1->trigger();
        QVERIFY(app.dialogs.ScriptUsedUp());
        if (from < 0) {
            // The single file dialog was the one for the source, so the command ended before
            // asking for a destination.
            QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::FileDialog).size(), 1);   // no destination asked
            QVERIFY(VisibleToolWindows().isEmpty());
            QCOMPARE(app.dialogs.Messages().size() + app.dialogs.Errors().size(), 0);
            return;
        }
        const ShownBox save = app.dialogs.OfKind(ShownBox::Kind::FileDialog).last();
        QCOMPARE(save.caption, QString("Select destination file"));
        QCOMPARE(save.value, QString("dmp"));   // the extension a bare name gets
        QVERIFY(Form3->isVisible());
        QCOMPARE(app.ReadFile("out.dmp"), QByteArray(9000, 'x'));   // nothing before "Extract!"
        Form3->Extract1->trigger();
        // For 100 to 250 this is 150 bytes, 100 to 249. The byte at 250 is left out.
        QCOMPARE(app.ReadFile("out.dmp"), bytes.mid(from, to - from));
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 0);
        QCOMPARE(Form3->Edit9->text(), QString::number(to - from));    // Bytes To read
        // Current offset is a position in the source and not a count. For 100 to 250 it ends on
        // 250, while the two byte counts show 150.
        QCOMPARE(Form3->Edit10->text(), QString::number(to));          // Current offset
        QCOMPARE(Form3->Edit11->text(), QString::number(to - from));   // Bytes written
        // The bar's range is the length of the part copied, not the size of the file, so it is
        // full at the end of any range.
        QCOMPARE(Form3->ProgressBar1->Max(), to - from);
        QCOMPARE(Form3->ProgressBar1->Position(), to - from);
    }

    void concatWritesOneFileAfterTheOther()
    {
        QVERIFY(PageSays("Writes file 1 followed by file 2 into a new file: Open file 1, open file 2, then Select "
                         "destination file."));
        QVERIFY(PageSays("The window titled Merge shows bytes to write (the two sizes together), Bytes written so "
                         "far and the progress bar."));
        // Different sizes and different seeds, so files joined in the wrong order could not pass
        // for the right result.
        const QByteArray one = PatternBytes(40000, 1), two = PatternBytes(30000, 2);
        app.dialogs.AnswerFile(app.WriteFile("one.bin", one));
        app.dialogs.AnswerFile(app.WriteFile("two.bin", two));
        app.dialogs.AnswerFile(app.Path("both.bin"));
        Form1->Concat1->trigger();
        QStringList titles;
        for (const ShownBox& shown : app.dialogs.OfKind(ShownBox::Kind::FileDialog))
            titles << shown.caption;
        QCOMPARE(titles, (QStringList{"Open file 1", "open file 2", "Select destination file"}));
        QCOMPARE(app.ReadFile("both.bin"), one + two);
        QCOMPARE(Form5->windowTitle(), QString("Merge"));
        // 40000 + 30000 = 70000: the total was computed from both files, and the written count has
        // to reach it.
        QCOMPARE(Form5->Edit2->text(), QString("70000"));
        QCOMPARE(Form5->Edit4->text(), QString("70000"));
        QCOMPARE(Form5->ProgressBar1->Max(), 70000);
        QCOMPARE(Form5->ProgressBar1->Position(), 70000);
    }

    void mergeWritesInPlaceAsThePageSays_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArray>("after");
        // The destination is ten zero bytes, so in the expected results the three bytes 01 02 03
        // stand out at the place they were written.
        const QByteArray zeros(10, '\0');
        QTest::newRow("inside: the size stays") << 4 << QByteArray::fromHex("00000000010203000000");
        // Writing three bytes at 8 covers 8 and 9 and adds one more, so ten bytes become eleven.
        QTest::newRow("over the end: it grows") << 8 << QByteArray::fromHex("0000000000000000010203");
        QTest::newRow("at the end: appended") << 10 << zeros + QByteArray::fromHex("010203");
    }
    void mergeWritesInPlaceAsThePageSays()
    {
        QFETCH(int, position);
        QFETCH(QByteArray, after);
        QVERIFY(PageSays("Writes a whole file into another, existing file, in place: Open file 1 (what is written), "
                         "Select destination file (where), then Position to start in file 2, the offset in the "
                         "destination where the first byte goes. The bytes there are overwritten; the rest of the "
                         "destination stays as it was, and it grows when the written part passes its end."));
        app.dialogs.AnswerFile(app.WriteFile("one.bin", QByteArray::fromHex("010203")));
        app.dialogs.AnswerFile(app.WriteFile("into.bin", QByteArray(10, '\0')));
        app.dialogs.AnswerPrompt(QString::number(position));
        Form1->Mergeinto1->trigger();
        QStringList titles;
        for (const ShownBox& shown : app.dialogs.OfKind(ShownBox::Kind::FileDialog))
            titles << shown.caption;
        QCOMPARE(titles, (QStringList{"Open file 1", "Select destination file"}));
        // value(0) gives an empty record when no prompt was shown, so the comparison fails cleanly
        // instead of indexing an empty list.
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Prompt).value(0).text, QString("Position to start in file 2"));
        QCOMPARE(app.ReadFile("into.bin"), after);
        QCOMPARE(app.ReadFile("one.bin"), QByteArray::fromHex("010203"));
    }

    void theToolsTakeAnySize_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("Merge into, at 5 GiB") << "Merge into";
        QTest::newRow("CRC32 of 2 GiB") << "CRC32";
        QTest::newRow("HexaEdit, normal mode, 4 GiB") << "HexaEdit";
        QTest::newRow("HexaEdit, sector mode, 8 TiB") << "HexaEdit sectors";
    }
    // Each row goes past a limit of 32-bit arithmetic: a position of 5 GiB, a file of 2 to the
    // power 31 bytes, one of 2 to the power 32, and a page number that needs 34 bits.
    void theToolsTakeAnySize()
    {
        QFETCH(QString, tool);
        QVERIFY(PageSays("The tools and both modes of the hex editor take files and disks of any size. In sector "
                         "mode the scroll bar's position is the page up to 1 TiB (1099511627776 bytes); past that "
                         "the scroll bar shows the page scaled, its arrows, track clicks and Page keys still move "
                         "one page, and Goto reaches any page."));
        const QString small = app.WriteFile("small.bin", PatternBytes(100));
        if (tool == "Merge into") {
            app.dialogs.AnswerFile(small);
            app.dialogs.AnswerFile(app.WriteFile("into.bin", QByteArray(10, 'i')));
            // 5368709120 is 5 * 2^30, far behind the ten bytes of the destination, which has to
            // grow up to there before the small file is written.
            app.dialogs.AnswerPrompt("5368709120");
            Form1->Mergeinto1->trigger();
            QCOMPARE(app.dialogs.Messages(), QStringList{"Merge done"});
            QFile into(app.Path("into.bin"));
            // The cast comes before the shift because 5 << 30 does not fit into an int.
            QVERIFY(into.open(QIODevice::ReadOnly) && into.seek(qint64(5) << 30));
            QCOMPARE(into.read(100), PatternBytes(100));
        } else if (tool == "CRC32") {
            app.dialogs.AnswerFile(app.SparseFile("huge.img", 2147483648LL));
            Form1->Checksum1->trigger();
            // The checksum's value is left open here; the length shows that the whole file was
            // summed and a result displayed.
            QCOMPARE(Form4->Edit4->text().size(), 9);   // "$" and eight digits
        } else if (tool == "HexaEdit sectors") {
            OpenInHexEditor(app, app.SparseFile("huge.img", qint64(8) << 40), kSectorMode);
            // 8 TiB are 8796093022208 bytes, and divided by 512 they make 17179869184 sectors,
            // which is 2 to the power 34.
            QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=8796093022208 / sectors=17179869184"));
            app.dialogs.AnswerPrompt("8796093022207");   // the last byte, through Goto
            Form2->Goto1->trigger();
            // The last byte lies on page 2^34 - 1, which is 3 followed by eight Fs in hexadecimal.
            // A page number cut to 32 bits would lose the 3.
            QCOMPARE(Form2->Edit2->text(), QString("$3FFFFFFFF"));
        } else {
            // The size is over 10 MB, so normal mode asks first and the last argument accepts.
            OpenInHexEditor(app, app.SparseFile("huge.img", qint64(4) << 30), kNormalMode, 1);
            QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=4294967296"));
        }
        QCOMPARE(app.dialogs.Errors(), QStringList());
    }

    void theHexEditorShowsAndKeepsTheFileAsThePageSays_data()
    {
        QTest::addColumn<std::uint8_t>("mode");
        QTest::newRow("sector mode") << kSectorMode;
        QTest::newRow("normal mode") << kNormalMode;
    }
    // Types digit by digit and reads the file after each step, because the two modes write
    // different things at the same moment: one completed byte, or the whole content with a
    // half-typed byte in it.
    void theHexEditorShowsAndKeepsTheFileAsThePageSays()
    {
        QFETCH(std::uint8_t, mode);
        QVERIFY(PageSays("Each row shows its offset, sixteen bytes in hexadecimal and the same bytes as characters. "
                         "Bytes are overwritten in place; none can be inserted or removed, so the file keeps its "
                         "size."));
        QVERIFY(PageSays("Edits stay in the editor until the box Write to file is ticked. With it ticked, each key "
                         "you release writes into the file at once: in sector mode the byte before the cursor (the "
                         "byte just completed), in normal mode the whole file, as far as it changed."));
        QVERIFY(PageSays("the file is shown one 512-byte page (a sector) at a time"));
        QVERIFY(PageSays("Hexaedit mode : normal: the editor holds the whole file."));
        const QByteArray bytes = PatternBytes(3000, 6);
        const QString path = app.WriteFile("patch.bin", bytes);
        OpenInHexEditor(app, path, mode);
        QCOMPARE(Form2->HexEditor1->BytesPerLine(), 16);
        QCOMPARE(EditorBytes(), mode == kSectorMode ? bytes.left(512) : bytes);

        // Two hexadecimal digits make one byte, so "AB" completes byte 0 and leaves the cursor on
        // byte 1.
        TypeInEditor("AB");   // not ticked: the editor only
        QCOMPARE(EditorBytes().at(0), char(0xAB));
        QCOMPARE(app.ReadFile("patch.bin"), bytes);

        Form2->CheckBox1->setChecked(true);
        TypeInEditor("C");   // sector mode: the byte before the cursor, byte 0, goes to the file
        QCOMPARE(app.ReadFile("patch.bin").at(0), char(0xAB));
        // Only the first digit of byte 1 is typed. Sector mode has not written that byte yet,
        // whereas normal mode has written it as it stands in the editor.
        QCOMPARE(app.ReadFile("patch.bin").at(1), mode == kSectorMode ? bytes.at(1) : EditorBytes().at(1));
        TypeInEditor("D");   // byte 1 completed, the cursor on byte 2: byte 1 goes
        QByteArray onDisk = app.ReadFile("patch.bin");
        QCOMPARE(onDisk.at(1), char(0xCD));
        // In sector mode the bytes behind the typed ones must still be the original ones on disk,
        // so neither the page nor the rest of the file was disturbed.
        if (mode == kSectorMode)
            QCOMPARE(onDisk.mid(2), bytes.mid(2));
        else
            QCOMPARE(onDisk, EditorBytes());   // the whole file
        // No key inserts or removes a byte.
        for (const int key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Insert})
            KeyInEditor(key);
        // More typing after those keys triggers another write-back, so a length changed in the
        // editor would now reach the file.
        TypeInEditor("EF");
        onDisk = app.ReadFile("patch.bin");
        QCOMPARE(onDisk.size(), bytes.size());
        QCOMPARE(EditorBytes().size(), mode == kSectorMode ? 512 : bytes.size());
    }

    void theCurrentOffsetAndGotoSpeakFilePositions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("decimal") << "1000";
        QTest::newRow("0x") << "0x3E8";
        QTest::newRow("$") << "$3E8";
    }
    // Checks first what Goto leaves alone, then what a click updates. The three spellings all mean
    // 1000, so every row has to end on the same byte.
    void theCurrentOffsetAndGotoSpeakFilePositions()
    {
        QFETCH(QString, typed);
        QVERIFY(PageSays("Current offset shows where the cursor is in the file, as $ and hexadecimal, as it stands "
                         "after a click in the editor, while an arrow key is held down, after a page change and "
                         "after a find; typing and Goto leave it as it was."));
        QVERIFY(PageSays("Goto (a file position, decimal or with 0x or $)"));
        const QByteArray bytes = PatternBytes(3000, 7);
        OpenInHexEditor(app, app.WriteFile("a.bin", bytes), kSectorMode);
        app.dialogs.AnswerPrompt(typed);
        Form2->Goto1->trigger();
        QCOMPARE(Form2->ScrollBar1->value(), 1);   // page 1 holds byte 1000
        // Byte 1000 is on page 1, which covers 512 to 1023, so within the editor it is at 1000 -
        // 512 = 488.
        QCOMPARE(Form2->HexEditor1->SelStart(), 1000 - 512);
        QCOMPARE(Form2->HexEditor1->GetMemory(Form2->HexEditor1->SelStart()), std::uint8_t(bytes.at(1000)));
        // The page change showed the page's place; Goto itself did not refresh the field.
        QCOMPARE(Form2->Edit1->text(), QString("$200"));
        TypeInEditor("1");
        QCOMPARE(Form2->Edit1->text(), QString("$200"));
        // A click shows where the cursor now is.
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QTest::mouseClick(Form2->HexEditor1, Qt::LeftButton, {}, Form2->HexEditor1->rect().center());
        // The editor counts within its page, so the page's start of 512 is added to get the
        // position in the file. The expected text is derived from where the click landed and not
        // from a fixed place.
        const qint64 place = 512 + Form2->HexEditor1->SelStart();
        QCOMPARE(Form2->Edit1->text(), "$" + QString::number(place, 16).toUpper());
        // A click on the first byte would give $200, the text that was already there, and the
        // comparison above could pass without any refresh.
        QVERIFY(place != 512);
    }

    void theConversionsGoToTheClipboard_data()
    {
        // Holds the object name of the menu action, by which the test looks it up in the editor
        // window.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("Hexa to dec") << "Hexatodec1" << "$3E8" << "1000";
        QTest::newRow("Decimal to hexa") << "Decimaltohexa1" << "1000" << "3E8";
        // The codes of 'A' and 'B' are 41 and 42 in hexadecimal, written one after the other.
        QTest::newRow("Text to hexa") << "Texttohexa1" << "AB" << "4142";
    }
    void theConversionsGoToTheClipboard()
    {
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QVERIFY(PageSays("the number conversions Hexa to dec (a number written with $, x or 0x), Decimal to hexa "
                         "and Text to hexa (the result goes to the clipboard and is shown in a box)"));
        // Puts a known text on the clipboard, so a result left there by an earlier row cannot pass
        // as this one's.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        app.dialogs.AnswerPrompt(typed);
        Form2->findChild<QAction*>(item)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), result);
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QVERIFY2(app.dialogs.Messages()[0].contains(result), qPrintable(app.dialogs.Messages()[0]));
    }

    // Opens a sparse file of 2 to the power 31, less one, bytes and judges the speed by the
    // largest read and not by a clock, which keeps the test independent of the machine.
    void aSectorModeOpeningTakesAnySizeAtOnce()
    {
        QVERIFY(PageSays("Files of any size up to the limits open at once."));
        const QString path = app.SparseFile("large.img", 2147483647LL);
        ReadRecorder recorder;
        OpenInHexEditor(app, path, kSectorMode);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(Form2->isVisible());
        QCOMPARE(EditorBytes().size(), 512);
        QVERIFY(recorder.Largest() <= 512);   // one page read, not the file
    }

    void thePageFileIsKeptInAPrivateFolder_data()
    {
        QTest::addColumn<bool>("runtimeDir");
        QTest::newRow("with XDG_RUNTIME_DIR") << true;
        QTest::newRow("without: ~/.cache") << false;
    }
    // Points the environment at folders inside the test's own directory, so both places the page
    // names can be tried without touching the user's. The variables belong to the whole process
    // and are put back at the end.
    void thePageFileIsKeptInAPrivateFolder()
    {
        QFETCH(bool, runtimeDir);
        QVERIFY(PageSays("In sector mode the page on show is held in a file of its own, page.tmp, kept in "
                         "$XDG_RUNTIME_DIR/tessevo/ (else in ~/.cache/tessevo/), a folder only you can read. It is "
                         "written again at every page change and left in place."));
        const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR"), homeBefore = qgetenv("HOME"),
                         cacheBefore = qgetenv("XDG_CACHE_HOME");
        const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        const QString pageFolderBefore = HexEditModule.PageFolder;
        // Cleared so that the folder is worked out from the environment, which the comparison with
        // PageFolderPath() then confirms.
        HexEditModule.PageFolder.clear();
        QString folder;
        if (runtimeDir) {
            QVERIFY(QDir().mkpath(app.Path("run")));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(app.Path("run")));
            folder = app.Path("run/tessevo");
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
            // With XDG_CACHE_HOME set, the cache folder need not lie below HOME, and the expected
            // ~/.cache path would not apply.
            qunsetenv("XDG_CACHE_HOME");
            qputenv("HOME", QFile::encodeName(app.Path("home")));
            folder = app.Path("home/.cache/tessevo");
        }
        // A scope guard puts the settings back on every way out after this point, including the
        // early return of a failed check.
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtimeBefore);
            // qgetenv gives an empty value both for an empty and for an unset variable. Putting it
            // back would leave it set but empty, so it is removed instead.
            if (runtimeBefore.isEmpty())
                qunsetenv("XDG_RUNTIME_DIR");
            qputenv("HOME", homeBefore);
            if (hadCache)
                qputenv("XDG_CACHE_HOME", cacheBefore);
            HexEditModule.PageFolder = pageFolderBefore;
        });
        QCOMPARE(PageFolderPath(), folder);
        const QByteArray bytes = PatternBytes(3000, 8);
        OpenInHexEditor(app, app.WriteFile("disk.img", bytes), kSectorMode);
        const QString page = folder + QStringLiteral("/page.tmp");
        QCOMPARE(app.ReadFile(page), bytes.left(512));
        // The mask holds the group's and the others' rights, and none of them may be left on the
        // folder.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup |
                                                    QFile::ExeOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        Form2->ScrollBar1->setValue(3);
        // Page 3 covers bytes 1536 to 2047 and has to have replaced the first page in the file,
        // not been added behind it.
        QCOMPARE(app.ReadFile(page), bytes.mid(3 * 512, 512));
        QVERIFY(Form2->close());
        QVERIFY(QFile::exists(page));
    }

    // The backup, Ctrl+S and the question, as the page says them.
    void theBackupHoldsTheFileAsItWasOpened()
    {
        QVERIFY(PageSays("The .bak is made at the first write-back after the first change since the opening, by a "
                         "released key or by Ctrl+S alike, and no later write-back of the same opening replaces it, "
                         "so it holds the file as it was when it was opened. A new opening starts again."));
        QVERIFY(PageSays("Ctrl+S writes the changes back whether or not Write to file is ticked. Closing the window "
                         "or opening another file while changes are not written asks first."));
        const QByteArray bytes = PatternBytes(3000, 2);
        const QString path = app.WriteFile("disk.img", bytes);
        OpenInHexEditor(app, path, kNormalMode);
        Form2->show();
        // The shortcut Ctrl+S belongs to a window's menu and needs that window to be active before
        // the key is sent.
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        TypeInEditor("11");
        QCOMPARE(app.ReadFile("disk.img"), bytes);   // not ticked: nothing written yet
        QTest::keyClick(Form2->HexEditor1, Qt::Key_S, Qt::ControlModifier);
        QByteArray first = bytes;
        first[0] = char(0x11);
        QCOMPARE(app.ReadFile("disk.img"), first);
        // The backup takes the file's name with its extension replaced, disk.img giving disk.bak.
        QCOMPARE(app.ReadFile("disk.bak"), bytes);
        Form2->CheckBox1->setChecked(true);
        TypeInEditor("22");   // a released key: written, the backup as it was
        QByteArray second = first;
        // The cursor moved on after "11", so "22" falls on byte 1. The backup must not take up the
        // change to byte 0 that was already written.
        second[1] = char(0x22);
        QCOMPARE(app.ReadFile("disk.img"), second);
        QCOMPARE(app.ReadFile("disk.bak"), bytes);

        // Write to file is still ticked, so the key typed next is written at once, and the cursor
        // is back on byte 0.
        OpenInHexEditor(app, path, kNormalMode);   // a new opening starts again
        TypeInEditor("33");
        QByteArray third = second;
        third[0] = char(0x33);
        QCOMPARE(app.ReadFile("disk.img"), third);
        QCOMPARE(app.ReadFile("disk.bak"), second);

        // Unticked so that "44" stays in the editor and closing the window has something to ask
        // about.
        Form2->CheckBox1->setChecked(false);
        TypeInEditor("44");
        app.dialogs.AnswerSaveQuestion(DialogServices::SaveChoice::Cancel);
        Form2->close();
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::SaveQuestion).size(), 1);
        QVERIFY(Form2->isVisible());
    }

    void anotherProgramsChangeIsNeverWrittenOver()
    {
        QVERIFY(PageSays("If another program changes the file while it is open in normal mode, a write-back writes "
                         "nothing and a box says so; parts of the file not shown yet stay ??. Open the file again to "
                         "see it as it is now. In sector mode each page is read afresh, but nothing is written at or "
                         "past the end of a file that became shorter."));
        const QString path = app.WriteFile("disk.img", PatternBytes(3000, 2));
        OpenInHexEditor(app, path, kNormalMode);
        Form2->CheckBox1->setChecked(true);
        const QByteArray theirs = PatternBytes(3000, 9);
        // The new content has the same size as the old, so the size cannot give the change away.
        // The pause keeps the two writes apart in time.
        QTest::qSleep(20);
        app.WriteFile("disk.img", theirs);
        TypeInEditor("1");
        QCOMPARE(app.dialogs.Errors(), QStringList{ErrorBoxText(IoErrorMessage(IoCode::ChangedElsewhere))});
        // Write to file is ticked, so releasing the key starts a write-back, which has to end in
        // this box with the other program's bytes untouched.
        QCOMPARE(app.ReadFile("disk.img"), theirs);

        // Drops the boxes of the first half, so the error looked at below comes from sector mode.
        app.dialogs.Clear();
        OpenInHexEditor(app, path, kSectorMode);
        Form2->ScrollBar1->setValue(5);   // bytes 2560 to 2999
        // The file now ends at 2600, inside the page on show, which was read when it still reached
        // to the file's old end at 3000.
        QVERIFY(QFile::resize(path, 2600));
        Form2->HexEditor1->SetSelStart(100);   // file position 2660, past the new end
        TypeInEditor("77");
        // Typing two digits releases two keys and may bring the box up more than once, so only the
        // first error is compared.
        QCOMPARE(app.dialogs.Errors().value(0), ErrorBoxText(IoErrorMessage(IoCode::CutElsewhere)));
        // Writing at 2660 would have made the file longer again; its length and content have to
        // stay as they were cut.
        QCOMPARE(app.ReadFile("disk.img"), theirs.left(2600));
    }

    void aWriteBackCutShortKeepsItsBackup()
    {
        QVERIFY(PageSays("While a write-back runs, a hidden mark stands beside the backup (.disk.bak.unfinished). If "
                         "the program is stopped in the middle, the next opening of the file says so, and the backup "
                         "is kept as it is, never replaced, while that mark is there: copy what you need from the "
                         "backup, then delete the mark."));
        const QString path = app.WriteFile("disk.img", PatternBytes(3000, 2));
        app.WriteFile("disk.bak", QByteArray("as it was"));
        // Recreates what an interrupted write-back leaves behind: a mark beside the backup that
        // holds the path of the file and a line break.
        app.WriteFile(".disk.bak.unfinished", QFile::encodeName(path) + '\n');
        OpenInHexEditor(app, path, kNormalMode);
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QVERIFY(app.dialogs.Messages().value(0).contains(".disk.bak.unfinished"));
        Form2->CheckBox1->setChecked(true);
        TypeInEditor("11");
        // The change was typed with Write to file ticked, and still the old backup keeps its nine
        // bytes because the mark is there.
        QCOMPARE(app.ReadFile("disk.bak"), QByteArray("as it was"));
        QFile::remove(app.Path(".disk.bak.unfinished"));
        app.dialogs.Clear();
        OpenInHexEditor(app, path, kNormalMode);
        QVERIFY(app.dialogs.Messages().isEmpty());
        TypeInEditor("22");
        // The old backup had nine bytes, so a size of 3000 shows that a copy of the whole file has
        // taken its place.
        QCOMPARE(app.ReadFile("disk.bak").size(), 3000);   // a new backup, once the mark is gone
    }

    void anUnreadableSectorShowsAsQuestionMarks()
    {
        QVERIFY(PageSays("A sector that cannot be read (a damaged disk) shows as ?? in grey: it cannot be typed over "
                         "and is never written."));
        QVERIFY(PageSays("Only what is shown, searched or copied is read, so a large file opens at once."));
        const QString path = app.WriteFile("damaged.img", PatternBytes(3000, 2));
        FaultySystem system;
        // One bad byte at 1100 spoils its whole sector, 1024 to 1535. The check below takes the
        // first and the last byte of that sector.
        system.FailReads(path, 1100, 1);
        OpenInHexEditor(app, path, kNormalMode);
        QVERIFY(Form2->HexEditor1->IsUnreadable(1024) && Form2->HexEditor1->IsUnreadable(1535));
        Form2->HexEditor1->SetSelStart(1030);
        TypeInEditor("ab");
        // Typing at 1030, inside the bad sector, must not even mark the content as changed, or a
        // later write-back would have something to write there.
        QVERIFY(!Form2->HexEditor1->Modified());
    }

    void aLongSearchStopsOnEscape()
    {
        QVERIFY(PageSays("a long search shows how far it got, and Escape stops it"));
        OpenInHexEditor(app, app.SparseFile("large.bin", qint64(256) << 20), kNormalMode, 1);
        // Set once the progress box has been seen. It makes the hook send Escape a single time and
        // afterwards proves that the box was there.
        bool shown = false;
        ReadRecorder reads;
        reads.beforeRead = [&](const RecordedRead&) {
            if (shown)
                return;
            // Holds up the reads until the search has lasted long enough for its progress box to
            // come up.
            QTest::qSleep(40);
            if (auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                QTest::keyClick(box, Qt::Key_Escape);
            }
        };
        // The file is sparse and reads as zeros, so these three bytes do not occur and the search
        // would run through all 256 MiB if Escape did not end it.
        app.dialogs.AnswerPrompt("123456");
        Form2->Find1->trigger();
        QVERIFY(shown);
        QVERIFY(app.dialogs.Messages().isEmpty());   // stopped: no "Data not found."
        // A search that was stopped leaves the cursor where it started.
        QCOMPARE(Form2->HexEditor1->SelStart(), qint64(0));
    }

    void closingTheMainWindowEndsTheProgram()
    {
        QVERIFY(PageSays("Closing the main window ends the program."));
        ShowMainWindow();
        // With a second window left open, Qt's own rule of quitting after the last window closes
        // does not apply, so the end has to come from closing the main window.
        Form4->show();
        QVERIFY(!ApplicationTerminated());
        QVERIFY(Form1->close());
        QVERIFY(ApplicationTerminated());   // the message loop is told to end, tool windows open or not
    }

    // Samples the menu before each read of a copy of two files, and checks it before and after as
    // well, so a menu that stays greyed when the copy is over fails too.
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
        // Without a recorded read the next check would hold for an empty list.
        QVERIFY(!enabledDuring.isEmpty());
        QVERIFY(!enabledDuring.contains(true));
        QVERIFY(Form1->Outils1->isEnabled());
        QVERIFY(app.dialogs.Errors().isEmpty());
    }
};

// Creates the QApplication that the forms need and then runs the tests. The include that follows
// brings in the generated code for both Q_OBJECT classes, which are declared in this source and
// not in a header.
QTEST_MAIN(tst_Help)
#include "tst_help.moc"
