// Start-up and the main window: the five windows and their order, the main window's look and menu,
// the hex-edit mode item, the two shared file dialogs, closing the main window, and the
// "Tools" menu while a tool loop runs.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/ReadRecorder.h"

#include "app/Form1.h"
#include "app/Startup.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "platform/ToolLoop.h"
#include "tools/Extract.h"
#include "tools/Form3.h"
#include "tools/Form4.h"
#include "tools/Form5.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// Notes the caption of every window as it is given one, in the order the windows are built.
class CaptionOrder : public QObject {
public:
    // Captions in the order the windows first received one. A later change of title adds nothing,
    // so the list can be compared with the expected order as it stands.
    QStringList captions;

protected:
    // Installed on qApp, the filter sees the events of the application's objects before they do.
    // It returns false so that each event still reaches its receiver; returning true would swallow
    // the event and change the start-up being observed.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::WindowTitleChange) {
            auto* widget = qobject_cast<QWidget*>(object);
            // Child widgets can carry a title as well, so isWindow() keeps the list to top-level
            // windows. The seen_ test counts a window once, even if its caption is set again
            // during creation.
            if (widget && widget->isWindow() && !seen_.contains(widget)) {
                seen_ << widget;
                captions << widget->windowTitle();
            }
        }
        return false;
    }

private:
    // Pointers kept for comparison alone: they are not owned and not dereferenced, so it does no
    // harm if a window is destroyed while the filter still lists it.
    QList<QWidget*> seen_;
};

}  // namespace

// The tests work on program-wide objects: the windows Form1 to Form5, the two shared file dialogs,
// and the extraction's files fromf and tof. The fixture sets these up around each test and
// replaces the dialogs with app.dialogs, which records the boxes that would have been shown. A
// test can therefore demand that a command stayed silent by checking that app.dialogs.shown is
// empty.
class tst_MainWindow : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    // Qt Test calls init() before each test function and again before each data row, with
    // cleanup() after it even when a check has failed. A row therefore doesn't inherit what the
    // row before it did to the menus, the dialogs or the mode.
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    // ---- Start-up ----

    void startUpCreatesTheFiveWindowsInOrder()
    {
        // The fixture has already built the windows, so their captions were given before a filter
        // could see them. They are destroyed and built again with the filter in place.
        DestroyForms();
        CaptionOrder order;
        qApp->installEventFilter(&order);
        CreateForms();
        qApp->removeEventFilter(&order);
        // The parentheses around the list are needed: without them the preprocessor would take the
        // commas inside the braces for separators between the macro's arguments.
        QCOMPARE(order.captions,
                 (QStringList{"Tessevo v1.5 - Dunmarro", "hexaeditor", "Extract", "Checksum", "Merge"}));
        QCOMPARE(ChunkSize, 32768);   // set by the main window's creation handler

        ShowMainWindow();
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form2->isVisible());
        QVERIFY(!Form3->isVisible());
        QVERIFY(!Form4->isVisible());
        QVERIFY(!Form5->isVisible());
        // availableGeometry() leaves out panels and task bars, and frameGeometry() includes the
        // title bar, so the window as a whole is what must be centred. One pixel of difference is
        // allowed because QRect::center() works in whole pixels: a width of 100 starting at 0 has
        // its centre at 49, a width of 101 at 50.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(qAbs(Form1->frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(Form1->frameGeometry().center().y() - screen.center().y()) <= 1);
    }

    void windows_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Form1") << "tessevo::TForm1" << "Form1"
                               << "Tessevo v1.5 - Dunmarro";
        QTest::newRow("Form2") << "tessevo::TForm2" << "Form2" << "hexaeditor";
        QTest::newRow("Form3") << "tessevo::TForm3" << "Form3" << "Extract";
        QTest::newRow("Form4") << "tessevo::TForm4" << "Form4" << "Checksum";
        QTest::newRow("Form5") << "tessevo::TForm5" << "Form5" << "Merge";
    }
    void windows()
    {
        // The windows exist only once the fixture has run, so a row names the global to look at.
        QFETCH(QString, className);
        QFETCH(QString, objectName);
        QFETCH(QString, caption);
        const QHash<QString, QWidget*> globals{
            {"Form1", Form1}, {"Form2", Form2}, {"Form3", Form3}, {"Form4", Form4}, {"Form5", Form5}};
        // value() gives a null pointer for a name that isn't in the table, so a mistyped row fails
        // at the next check instead of crashing on the dereference.
        QWidget* window = globals.value(objectName);
        QVERIFY(window);
        QCOMPARE(QString(window->metaObject()->className()), className);
        QCOMPARE(window->objectName(), objectName);
        QCOMPARE(window->windowTitle(), caption);
        QVERIFY(window->isWindow());
        QVERIFY(!window->isVisible());   // created hidden
        // Window types share bits, so the type is masked out and compared whole. Qt::Tool contains
        // the bits of Qt::Dialog and Qt::Popup, and testFlag() would answer yes for those too.
        QCOMPARE(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    }

    // ---- The main window ----

    void mainWindowLook()
    {
        ShowMainWindow();
        // The window system decides on the final geometry when it maps the window, so sizes and
        // positions are read after the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        const Qt::WindowFlags flags = Form1->windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        // CustomizeWindowHint switches off the default title bar buttons, which leaves those asked
        // for by name: the close button is there, minimize and maximize are not.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(Form1->Client()->size(), QSize(387, 161));
        QCOMPARE(Form1->minimumSize(), Form1->maximumSize());   // not sizable
        QCOMPARE(Form1->font().pointSize(), 8);
        // No controls: the client area is empty.
        QVERIFY(Form1->Client()->findChildren<QWidget*>().isEmpty());
        QVERIFY(Form1->MenuBar()->isVisible());
        // geometry() is relative to the bar's parent, while mapTo() expresses the client area's
        // top in Form1's coordinates. bottom() is the last row of pixels inside the bar, so a
        // strict "less than" also accepts a client area that starts right under it.
        QVERIFY(Form1->MenuBar()->geometry().bottom() < Form1->Client()->mapTo(Form1, QPoint(0, 0)).y());
        // It carries the program's icon, in the sizes a desktop asks for.
        QVERIFY(!Form1->windowIcon().isNull());
        // QIcon doesn't enlarge a picture to the size requested; it returns a smaller one. Getting
        // 32 x 32 back shows that the icon really has a picture large enough.
        QCOMPARE(Form1->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    }

    void menuBar_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("menuName");
        QTest::addColumn<QString>("menuCaption");
        QTest::addColumn<QStringList>("itemNames");
        QTest::addColumn<QStringList>("itemCaptions");
        // For "Tools" the string "TEHCRM" reads T for the title, then E, H, C, R and M for the
        // five items. "CRC32" goes by its R because "Concat 2 files" in the same menu already has
        // the C.
        QTest::addColumn<QString>("mnemonics");   // the title's letter, then the items' letters
        QTest::newRow("Tools") << 0 << "Outils1" << "Tools"
                               << QStringList{"Extract1", "HexaEdit1", "Concat1", "Checksum1", "Mergeinto1"}
                               << QStringList{"Extract bytes", "HexaEdit", "Concat 2 files", "CRC32", "Merge into"}
                               << "TEHCRM";
        QTest::newRow("Options") << 1 << "Options1" << "Options" << QStringList{"Hexaeditmodenormal1"}
                                 << QStringList{"Hexaedit mode : sector"} << "OH";
        QTest::newRow("?") << 2 << "N1" << "?" << QStringList{"About1"} << QStringList{"About"} << "?A";
    }
    void menuBar()
    {
        QFETCH(int, index);
        QFETCH(QString, menuName);
        QFETCH(QString, menuCaption);
        QFETCH(QStringList, itemNames);
        QFETCH(QStringList, itemCaptions);
        QFETCH(QString, mnemonics);
        const QList<QAction*> menus = Form1->MenuBar()->actions();
        // The count is checked first, and a failed check leaves the function, so the index of 0 to
        // 2 taken from the row is within the list below.
        QCOMPARE(menus.size(), 3);
        QMenu* menu = menus[index]->menu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), menuName);
        // Found by its name as the menu, and as the item of the bar.
        QCOMPARE(Form1->findChild<QMenu*>(menuName), menu);
        QCOMPARE(Form1->findChild<QAction*>(menuName), menus[index]);
        // The captions as they are, with only the mnemonic marker added: one "&" before the letter.
        const auto shown = [](const QString& text) { return QString(text).remove(u'&'); };
        // Gives the letter after the single "&", in upper case: "C&RC32" would give "R". A text
        // without a mnemonic, or with more than one "&", gives an empty string, which shortens the
        // collected letters and makes the comparison with the row fail.
        const auto letter = [](const QString& text) {
            return QKeySequence::mnemonic(text).isEmpty() || text.count(u'&') != 1
                       ? QString()
                       : QString(text.at(text.indexOf(u'&') + 1)).toUpper();
        };
        QCOMPARE(shown(menu->title()), menuCaption);
        QStringList names, captions;
        QString letters = letter(menu->title());
        for (QAction* item : menu->actions()) {
            names << item->objectName();
            captions << shown(item->text());
            letters += letter(item->text());
            QVERIFY(item->shortcut().isEmpty());   // mnemonics only, no shortcuts
        }
        QCOMPARE(names, itemNames);
        QCOMPARE(captions, itemCaptions);
        QCOMPARE(letters, mnemonics);
        // The title's letter is left out because it opens the menu from the bar, while the others
        // work inside the open menu, so the two can't clash. For "TEHCRM" the set holds 5 letters,
        // which is 6 - 1. The comparison above has already ruled out an empty string, so begin() +
        // 1 is valid.
        QCOMPARE(QSet<QChar>(letters.begin() + 1, letters.end()).size(), letters.size() - 1);   // none twice
    }

    void menuTitlesHaveLettersOfTheirOwn()
    {
        QSet<QString> letters;
        for (QAction* title : Form1->MenuBar()->actions())
            letters << QKeySequence::mnemonic(title->text()).toString();
        // Two titles with the same letter would merge in the set and make it smaller than 3. One
        // title without a letter would still count as one entry, the empty string, hence the
        // second check.
        QCOMPARE(letters.size(), 3);
        QVERIFY(!letters.contains(QString()));
    }

    // The item toggles, so the mode follows the parity of the clicks: 0 and 2 clicks give sector
    // (0), 1 and 3 give normal (1). The third click shows that the way back leaves the item able
    // to switch again.
    void modeItem_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("mode");
        QTest::newRow("at start") << 0 << "Hexaedit mode : sector" << 0;
        QTest::newRow("one click") << 1 << "Hexaedit mode : normal" << 1;
        QTest::newRow("two clicks") << 2 << "Hexaedit mode : sector" << 0;
        QTest::newRow("three clicks") << 3 << "Hexaedit mode : normal" << 1;
    }
    void modeItem()
    {
        QFETCH(int, clicks);
        QFETCH(QString, caption);
        QFETCH(int, mode);
        for (int i = 0; i < clicks; ++i)
            Form1->Hexaeditmodenormal1->trigger();
        QCOMPARE(Form1->Hexaeditmodenormal1->text().remove(u'&'), caption);
        // The item's caption is rewritten when the mode changes, and the new text must bring its
        // "&" along, or Alt+H would be lost after the first click.
        QCOMPARE(QKeySequence::mnemonic(Form1->Hexaeditmodenormal1->text()), QKeySequence(Qt::ALT | Qt::Key_H));
        // The mode is kept in three places: the window's tag member, the action's "Tag" property
        // and the shared HexaEditMode. A click has to change them together, so all three are
        // compared with the row.
        QCOMPARE(Form1->Hexaeditmodenormal1Tag, mode);
        QCOMPARE(Form1->findChild<QAction*>("Hexaeditmodenormal1")->property("Tag"), QVariant(mode));
        QCOMPARE(int(HexaEditMode), mode);
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void fileDialogsAtStart()
    {
        QVERIFY(OpenDialog1);
        QVERIFY(SaveDialog1);
        QCOMPARE(OpenDialog1->InitialDir, QDir::homePath());
        QVERIFY(OpenDialog1->DefaultExt.isEmpty());
        QVERIFY(OpenDialog1->FileName.isEmpty());
        QVERIFY(OpenDialog1->Title.isEmpty());
        QCOMPARE(SaveDialog1->InitialDir, QDir::homePath());
        // The extension is held without a dot and apart from the name, so "dump" and "dmp" are two
        // separate values here.
        QCOMPARE(SaveDialog1->DefaultExt, QString("dmp"));
        QCOMPARE(SaveDialog1->FileName, QString("dump"));
        QVERIFY(SaveDialog1->Title.isEmpty());
    }

    // The menu bar and the dialogs under the window's own names, the same objects the commands use.
    void menuBarAndDialogsOfTheWindow()
    {
        // The pointer is checked by itself first, since two null pointers would also compare equal
        // in the next line.
        QVERIFY(Form1->MainMenu1);
        QCOMPARE(Form1->MainMenu1, Form1->MenuBar());
        QCOMPARE(Form1->findChild<QMenuBar*>("MainMenu1"), Form1->MainMenu1);
        QCOMPARE(Form1->MainMenu1->actions().size(), 3);
        QCOMPARE(Form1->OpenDialog1, OpenDialog1);
        QCOMPARE(Form1->SaveDialog1, SaveDialog1);
        // "Extract!" copies between the names the window's dialogs hold.
        const QByteArray bytes = PatternBytes(300);
        Form1->OpenDialog1->FileName = app.WriteFile("src.bin", bytes);
        Form1->SaveDialog1->FileName = app.Path("out.bin");
        // EndByte is exclusive: 10 and 20 copy the bytes 10 to 19, ten in all, which is what
        // mid(10, 10) cuts from the pattern. The names go in through Form1's members while the
        // command sits on Form3, so a right result proves that both use the same dialogs.
        StartByte = 10;
        EndByte = 20;
        Form3->Extract1->trigger();
        QCOMPARE(app.ReadFile("out.bin"), bytes.mid(10, 10));
    }

    // ---- Closing the main window ----

    void closingWithNoExtractionEndsTheProgram()
    {
        ShowMainWindow();
        QVERIFY(Form1->close());
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY(ApplicationTerminated());
        QVERIFY(!Form1->isVisible());
    }

    void closingEndsTheMessageLoop_data()
    {
        QTest::addColumn<bool>("duringACopy");
        QTest::newRow("nothing running") << false;
        QTest::newRow("during a copy") << true;
    }
    void closingEndsTheMessageLoop()
    {
        QFETCH(bool, duringACopy);
        // 8 << 20 is 8388608 bytes, enough for the slowed copy to be still running when the close
        // comes 5 ms after the start.
        const QByteArray bytes = PatternBytes(8 << 20);
        OpenDialog1->FileName = app.WriteFile("src.bin", bytes);
        SaveDialog1->FileName = app.Path("out.bin");
        ShowMainWindow();
        bool closed = false;
        bool copyReturned = false;
        ReadRecorder probe;
        probe.beforeRead = [&](const RecordedRead&) {
            if (!closed)
                QThread::usleep(300);   // slow until the window is closed, so the close meets the copy
        };
        if (duringACopy) {
            // A zero timer starts the command from inside exec(), as a click would. The close's
            // timer can then fire while trigger() is still on the stack, because the copy lets
            // events through as it runs.
            QTimer::singleShot(0, [&] {
                Form3->Extract1->trigger();
                copyReturned = true;
            });
        }
        QTimer::singleShot(duringACopy ? 5 : 0, [&] {
            closed = true;
            Form1->close();
        });
        QObject guard;   // the safety exit dies with the test
        // The exit code 99 differs from the 0 expected of a normal end, so a loop that had to be
        // stopped by this timer fails the comparison below instead of hanging the run.
        QTimer::singleShot(10000, &guard, [] { QCoreApplication::exit(99); });   // the loop would never end

        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(closed);
        QVERIFY(ApplicationTerminated());
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        if (duringACopy) {
            QVERIFY(copyReturned);   // the loop ended once the running command had returned
            // A shorter output shows that the close cut the copy off. A copy that had first run to
            // its end would have written as many bytes as the source holds.
            QVERIFY(app.ReadFile("out.bin").size() < bytes.size());
        }
    }

    void closingClosesTheExtractionsFiles()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(100000));
        const QString destination = app.Path("out.bin");
        FaultySystem system;
        // The disk fills up at 40000 bytes, well inside the 100000 of the source, so the copy
        // fails after it has opened both files and written a part.
        system.DiskFullAt(destination, 40000);
        ShowMainWindow();
        OpenDialog1->FileName = source;
        SaveDialog1->FileName = destination;
        Form3->Extract1->trigger();
        QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 112."});
        // A failed copy closes its files before its box: a card can be pulled out then.
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        QCOMPARE(system.OpenFiles(), 0);
        // Handles left open another way are closed by the main window's close.
        fromf.Bind(source);
        fromf.OpenReadOnly();
        tof.Bind(destination);
        tof.OpenExisting();
        // Counting two open files here gives the later zero its meaning: without it the test would
        // also pass if the handles had not been opened at all.
        QCOMPARE(system.OpenFiles(), 2);

        // The box of the failed copy is still on record. Forgetting it lets the check at the end
        // speak of the close alone.
        app.dialogs.Clear();
        QVERIFY(Form1->close());
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        QCOMPARE(system.OpenFiles(), 0);
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY(ApplicationTerminated());
    }

    void closingDuringAnotherLoopClosesTheExtractionsFiles()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(100000));
        const QString destination = app.Path("out.bin");
        FaultySystem system;
        system.DiskFullAt(destination, 40000);
        OpenDialog1->FileName = source;
        SaveDialog1->FileName = destination;
        Form3->Extract1->trigger();
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        fromf.Bind(source);
        fromf.OpenReadOnly();
        tof.Bind(destination);
        tof.OpenExisting();

        ToolLoopScope otherTool;   // a checksum, say, is running when the main window closes
        app.dialogs.Clear();
        // otherTool is still in scope, so the loop counts as running while the checks below are
        // made. The files must be closed by close() itself, not by the end of that loop, which is
        // merely asked to stop.
        QVERIFY(Form1->close());
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        QCOMPARE(system.OpenFiles(), 0);
        QVERIFY(ToolLoopStopRequested());
        QVERIFY(ApplicationTerminated());
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // ---- While a tool loop runs ----

    void toolsMenuIsDisabledWhileALoopRuns()
    {
        QAction* tools = Form1->Outils1->menuAction();
        QVERIFY(tools->isEnabled());
        {
            // The scopes nest: the menu goes off with the first and comes back when the outermost
            // ends. Depth 1, 2 and 1 again must all leave it disabled; if the inner scope
            // re-enabled it, a second tool could be started over the one still running.
            ToolLoopScope outer;
            QVERIFY(!tools->isEnabled());
            QVERIFY(!Form3->Extract1->isEnabled());
            {
                ToolLoopScope inner;
                QVERIFY(!tools->isEnabled());
            }
            QVERIFY(!tools->isEnabled());   // the outer loop still runs
            // The other menus stay usable.
            QVERIFY(Form1->Options1->menuAction()->isEnabled());
            QVERIFY(Form1->N1->menuAction()->isEnabled());
        }
        QVERIFY(tools->isEnabled());
        QVERIFY(Form3->Extract1->isEnabled());
    }
};

// QTEST_MAIN creates the application object that widgets need before it runs the slots. The
// generated .moc file is included here because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
