// "About": the help page in a help window of the program's own, non-modal, brought to the front when
// asked again, with links out of the page going to the desktop's viewer; a missing page reports
// nothing. And the help page itself: one section per tool with what a person needs to use it.

#include "support/AppFixture.h"

#include "app/Form1.h"
#include "app/Startup.h"
#include "platform/HelpViewer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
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
            QVERIFY2(help->toPlainText().contains(item->text().remove(u'&')), qPrintable(item->text()));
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
};

QTEST_MAIN(tst_Help)
#include "tst_help.moc"
