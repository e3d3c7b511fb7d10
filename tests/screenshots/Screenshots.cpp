// Takes a picture of every window of the program on a real X server, for a person to look at:
// the main window with its Tools menu open, each dialog and box once, the Extract window after a copy
// over an unreadable block, the Merge window after a concatenation, the Checksum window after a
// CRC-32, the hex editor in both modes with its popup menu, the Map window on the map of that copy and on
// a rescue under way (also alone, as tessevo-map.png), following a real copy of a failing medium while it
// runs (also alone, as tessevo-map-live.png), and the help window. Run by scripts/screenshots.sh, which starts the X server and the window
// manager; each picture is the whole screen, taken with ImageMagick's import.
//
// Use: tessevo_screenshots <folder>   (QT_QPA_PLATFORM=xcb, DISPLAY set)

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/ModalDriver.h"
#include "support/ReadRecorder.h"

#include "app/Form1.h"
#include "app/Startup.h"
#include "core/DialogServices.h"
#include "hexedit/Form2.h"
#include "platform/FileDialogs.h"
#include "platform/QtDialogServices.h"
#include "platform/hexeditor/THexEditor.h"
#include "platform/MapView.h"
#include "platform/ToolLoop.h"
#include "tools/Extract.h"
#include "tools/Form3.h"
#include "tools/MapWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QScrollBar>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <cstdio>

using namespace tessevo;
using namespace tessevo::test;

namespace {

QString g_folder;
QStringList g_taken;
bool g_failed = false;

// Lets the windows paint and the window manager catch up, then takes the screen, or the part of it
// given (a window's frame).
void Shot(const QString& name, QRect part = {})
{
    QTest::qWait(500);
    const QString file = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    QStringList arguments{"-window", "root"};
    if (part.isValid())
        arguments << "-crop" << QStringLiteral("%1x%2+%3+%4").arg(part.width()).arg(part.height()).arg(part.x()).arg(part.y());
    if (QProcess::execute(QStringLiteral("import"), arguments << file) != 0) {
        std::fprintf(stderr, "import failed for %s\n", qPrintable(file));
        g_failed = true;
        return;
    }
    g_taken << file;
}

// A step that takes the picture of the dialog, then goes on as the given step.
ModalDriver::Step ShootThen(const QString& name, ModalDriver::Step then)
{
    return [name, then](QWidget* modal) {
        Shot(name);
        then(modal);
    };
}

bool Finish(ModalDriver& driver, const char* command)
{
    if (driver.Done() && driver.unexpected.isEmpty())
        return true;
    std::fprintf(stderr, "%s: the dialogs went otherwise: %s / unexpected: %s\n", command,
                 qPrintable(driver.log.join(" | ")), qPrintable(driver.unexpected.join(" | ")));
    g_failed = true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);

    AppFixture app;   // the five windows as start-up makes them, and a folder for the files
    app.SetUp();
    SetUpApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    QtDialogServices real;
    SetDialogs(&real);
    const QString disk = app.WriteFile("disk.img", PatternBytes(1 << 20));
    const QString header = app.WriteFile("header.bin", PatternBytes(4096, 7));
    const QString body = app.WriteFile("body.bin", PatternBytes(300000, 3));
    const QString patch = app.WriteFile("patch.bin", PatternBytes(512, 9));
    OpenDialog1->InitialDir = app.Path(QString());
    SaveDialog1->InitialDir = app.Path(QString());
    ShowMainWindow();
    (void)QTest::qWaitForWindowExposed(Form1);

    // ---- The main window with its Tools menu open ----
    QMenuBar* bar = Form1->MenuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(Form1->Outils1->menuAction()).center());
    (void)QTest::qWaitForWindowExposed(Form1->Outils1);
    Shot(QStringLiteral("01-main-window-tools-menu"));
    Form1->Outils1->hide();
    QTest::qWait(100);

    // ---- Extract bytes over an unreadable block, through every one of its dialogs ----
    {
        FaultySystem medium;
        medium.FailReads(disk, 400000, 1);   // one bad sector: its 32 KiB block is filled
        ModalDriver driver;
        driver.Then(ShootThen("02-open-dialog", ModalDriver::TypeFileName(disk)))
            .Then(ShootThen("03-prompt-byte-debut", ModalDriver::TypeAndConfirm("0")))
            .Then(ShootThen("04-prompt-byte-fin", ModalDriver::TypeAndConfirm("0")))
            .Then(ShootThen("05-save-dialog", ModalDriver::TypeFileName(app.Path("rescued.img"))));
        driver.Start();
        Form1->Extract1->trigger();
        if (Finish(driver, "Extract bytes")) {
            Form3->Extract1->trigger();
            Shot(QStringLiteral("06-extract-window-after-a-damaged-block"));
        }
    }

    // ---- Concat 2 files ----
    {
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(header))
            .Then(ModalDriver::TypeFileName(body))
            .Then(ModalDriver::TypeFileName(app.Path("joined.bin")));
        driver.Start();
        Form1->Concat1->trigger();
        if (Finish(driver, "Concat 2 files"))
            Shot(QStringLiteral("07-merge-window-after-a-concatenation"));
    }

    // ---- CRC32 ----
    {
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(app.Path("joined.bin")));
        driver.Start();
        Form1->Checksum1->trigger();
        if (Finish(driver, "CRC32"))
            Shot(QStringLiteral("08-checksum-window-after-a-crc"));
    }

    // ---- Merge into: its position prompt and the message at the end ----
    {
        QStringList texts;
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(patch))
            .Then(ModalDriver::TypeFileName(app.Path("joined.bin")))
            .Then(ShootThen("09-prompt-merge-position", ModalDriver::TypeAndConfirm("$1000")))
            .Then(ShootThen("10-message-box-merge-done", ModalDriver::ReadAndConfirm(&texts)));
        driver.Start();
        Form1->Mergeinto1->trigger();
        Finish(driver, "Merge into");
    }

    // ---- The error box: a position that is not a number ----
    {
        QStringList texts;
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(patch))
            .Then(ModalDriver::TypeFileName(app.Path("joined.bin")))
            .Then(ModalDriver::TypeAndConfirm("12 bytes"))
            .Then(ShootThen("11-error-box", ModalDriver::ReadAndConfirm(&texts)));
        driver.Start();
        Form1->Mergeinto1->trigger();
        Finish(driver, "Merge into, a wrong position");
    }

    // ---- HexaEdit: a sector of a file with an edit written back, then the whole file ----
    {
        const QString big = app.SparseFile("big.img", 10000001);
        Form2->CheckBox1->setChecked(true);
        {
            ModalDriver sector;
            sector.Then(ModalDriver::TypeFileName(disk));
            sector.Start();
            Form1->HexaEdit1->trigger();
            if (Finish(sector, "HexaEdit, sector mode")) {
                Form2->ScrollBar1->setValue(2);
                Form2->HexEditor1->setFocus();
                Form2->HexEditor1->SeekCursor(0x25);
                QTest::keyClicks(Form2->HexEditor1, QStringLiteral("c0ffee"));
                QTest::mouseClick(Form2->HexEditor1, Qt::LeftButton, {}, QPoint(200, 60));
                Shot(QStringLiteral("12-hex-editor-sector-mode"));
            }
        }
        Form1->Hexaeditmodenormal1->trigger();   // normal mode from now on
        {
            ModalDriver large;
            large.Then(ModalDriver::TypeFileName(big))
                .Then(ShootThen("13-confirmation-box", ModalDriver::ClickButton("Annuler")));
            large.Start();
            Form1->HexaEdit1->trigger();
            Finish(large, "HexaEdit, a large file in normal mode");
        }
        ModalDriver whole;
        whole.Then(ModalDriver::TypeFileName(header));
        whole.Start();
        Form1->HexaEdit1->trigger();
        if (Finish(whole, "HexaEdit, normal mode")) {
            Form2->HexEditor1->SeekCursor(0x40);
            Form2->HexEditor1->SetSelEnd(0x4F);
            Shot(QStringLiteral("14-hex-editor-normal-mode"));
            Form2->PopupMenu1->popup(Form2->HexEditor1->mapToGlobal(QPoint(300, 200)));
            (void)QTest::qWaitForWindowExposed(Form2->PopupMenu1);
            Shot(QStringLiteral("15-hex-editor-popup-menu"));
            Form2->PopupMenu1->hide();
        }
        Form2->hide();
    }

    // ---- The map of the extraction above, opened from the Map window's menu ----
    {
        Form3->Map1->trigger();
        (void)QTest::qWaitForWindowExposed(Form3->MapWindow());
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(MapFileName(app.Path("rescued.img"))));
        driver.Start();
        Form3->MapWindow()->Openmap1->trigger();
        if (Finish(driver, "Open map"))
            Shot(QStringLiteral("17-map-window-of-an-extraction"));
    }

    // ---- The map of a rescue under way: a disk of 256 MiB read up to 150 MiB ----
    {
        constexpr std::int64_t MiB = std::int64_t(1) << 20;
        RescueMap map(256 * MiB, AreaStatus::NotTried);
        map.Set(0, 150 * MiB, AreaStatus::Rescued);
        for (std::int64_t at : {3 * MiB + 4096, 17 * MiB, 41 * MiB + 512, 88 * MiB, 97 * MiB + 65536, 131 * MiB})
            map.Set(at, 4096, AreaStatus::BadSector);
        map.Set(60 * MiB, 4 * MiB, AreaStatus::NotTrimmed);   // a bad zone the first pass went round
        map.Set(60 * MiB + 64 * 1024, 1536 * 1024, AreaStatus::NotScraped);
        map.Set(60 * MiB + 512 * 1024, 256 * 1024, AreaStatus::BadSector);
        TMapWindow* window = Form3->MapWindow();
        window->FollowRescue(&map, 0, 256 * MiB);
        window->ShowReading(150 * MiB);
        window->ShowInFront();
        TMapView* view = window->MapView1;
        QTest::mouseMove(view, view->CellRect(view->Grid().CellOf(60 * MiB + 600 * 1024)).center());
        QTest::qWait(1000);   // the cell's tooltip comes up
        Shot(QStringLiteral("18-map-window-during-a-rescue"));
        QToolTip::hideText();   // the picture of the README shows the line under the grid alone
        Shot(QStringLiteral("tessevo-map"), window->frameGeometry());
        window->EndRescue();
        window->hide();
    }

    // ---- A copy under way, followed by the Map window: 64 MiB with scattered unreadable sectors and a
    // bad zone that Skip ahead goes round, taken once the copy has read 40 MiB ----
    {
        constexpr std::int64_t MiB = std::int64_t(1) << 20;
        const QString failing = app.SparseFile("failing.img", 64 * MiB);
        FaultySystem medium;
        for (std::int64_t at : {2 * MiB + 4096, 7 * MiB, 11 * MiB + 512, 30 * MiB, 33 * MiB + 65536, 37 * MiB})
            medium.FailReads(failing, at, 4096);
        medium.FailReads(failing, 16 * MiB, 6 * MiB);   // the bad zone
        medium.ShortReads(failing, 64 * 1024);
        ReadRecorder slow;
        slow.SlowDown(failing, 0, 64 * MiB, 2);
        Form3->Skipahead1->setChecked(true);
        OpenDialog1->FileName = failing;
        SaveDialog1->FileName = app.Path("failing-copy.img");
        StartByte = 0;
        EndByte = 0;
        Form3->ShowInFront();
        TMapWindow* window = Form3->MapWindow();
        window->ShowInFront();
        (void)QTest::qWaitForWindowExposed(window);
        bool taken = false;
        QTimer looker;
        QObject::connect(&looker, &QTimer::timeout, [&] {
            const RescueMap* map = CurrentRescueMap();
            if (taken || !ToolLoopRunning() || !map || map->Total(AreaStatus::Rescued) < 40 * MiB)
                return;
            taken = true;
            Shot(QStringLiteral("19-map-window-following-a-copy"));
            Shot(QStringLiteral("tessevo-map-live"), window->frameGeometry());
        });
        looker.start(20);
        Form3->Extract1->trigger();
        looker.stop();
        if (!taken) {
            std::fprintf(stderr, "the copy ended before its picture was taken\n");
            g_failed = true;
        }
        Form3->Skipahead1->setChecked(false);
        window->hide();
    }

    // ---- "About" ----
    Form1->About1->trigger();
    Shot(QStringLiteral("16-help-window"));

    SetDialogs(nullptr);
    app.TearDown();
    for (const QString& file : g_taken)
        std::printf("%s\n", qPrintable(file));
    return g_failed ? 1 : 0;
}
