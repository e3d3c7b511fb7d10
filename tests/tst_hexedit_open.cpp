// The "HexaEdit" command and the opening of a file in the hex editor window: the dialog, the size check
// and the 10,000,000-byte confirmation, the captions and the layout of both modes, the page file in its
// private folder, the page change (also one that arrives during a page load), and what a failure leaves.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/LoopDevice.h"
#include "support/HexEditSupport.h"

#include "app/Form1.h"
#include "core/IoStatus.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "hexedit/PageView.h"
#include "platform/FileDialogs.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator ends the program when memory cannot be had; the opening wants the refusal
// the system gives.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

const QString kConfirmText = QStringLiteral("file is over 10 mb, are you sure you want to edit it in normal mode?");

int ModeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// The bytes of address space the test program holds now.
qint64 AddressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

class tst_HexEditOpen : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    void dialogTitleAndCancel()
    {
        SaveDialog1->Title = QStringLiteral("left over");
        app.dialogs.CancelFile();
        Form1->HexaEdit1->trigger();
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::FileDialog).size(), 1);
        QCOMPARE(app.dialogs.shown.first().caption, QString("Open file for Hexaedit"));
        QCOMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(OpenDialog1->Title.isEmpty());
        QVERIFY(SaveDialog1->Title.isEmpty());
        QVERIFY(!Form2->isVisible());
        QCOMPARE(Form2->windowTitle(), QString("hexaeditor"));
    }

    void confirmation_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("answer");   // -1: no box expected
        QTest::addColumn<bool>("opened");
        QTest::newRow("normal, exactly 10,000,000") << qint64(10000000) << 1 << -1 << true;
        QTest::newRow("normal, 10,000,001, OK") << qint64(10000001) << 1 << 1 << true;
        QTest::newRow("normal, 10,000,001, Annuler") << qint64(10000001) << 1 << 0 << false;
        QTest::newRow("sector, 10,000,001") << qint64(10000001) << 0 << -1 << true;
    }
    void confirmation()
    {
        QFETCH(qint64, size);
        QFETCH(int, mode);
        QFETCH(int, answer);
        QFETCH(bool, opened);
        const QString path = app.SparseFile("big.bin", size);
        OpenInHexEditor(app, path, std::uint8_t(mode), answer);
        const QList<ShownBox> confirms = app.dialogs.OfKind(ShownBox::Kind::Confirm);
        QCOMPARE(confirms.size(), answer < 0 ? 0 : 1);
        if (answer >= 0) {
            QCOMPARE(confirms.first().text, kConfirmText);
            QCOMPARE(confirms.first().caption, QString("Confirmation"));
            QCOMPARE(confirms.first().icon, QString("question"));
        }
        QVERIFY(app.dialogs.ScriptUsedUp());
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(Form2->isVisible(), opened);
        const qint64 held = opened ? (mode == 1 ? size : 512) : 0;
        QCOMPARE(Form2->HexEditor1->ByteCount(), held);
        QCOMPARE(Form2->windowTitle() == "hexaeditor", !opened);
    }

    void captions_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<int>("lastPageBytes");
        QTest::newRow("sector, 1536") << 1536 << 0 << "HexaEditor - size=1536 / sectors=3" << 3 << 0;
        QTest::newRow("sector, 1000") << 1000 << 0 << "HexaEditor - size=1000 / sectors=1" << 1 << 488;
        QTest::newRow("sector, empty") << 0 << 0 << "HexaEditor - size=0 / sectors=0" << 0 << 0;
        QTest::newRow("normal, 1536") << 1536 << 1 << "HexaEditor - size=1536" << -1 << 1536;
        QTest::newRow("normal, empty") << 0 << 1 << "HexaEditor - size=0" << -1 << 0;
    }
    void captions()
    {
        QFETCH(int, size);
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(int, lastPage);
        QFETCH(int, lastPageBytes);
        const QByteArray bytes = PatternBytes(size, 7);
        OpenInHexEditor(app, app.WriteFile("file.bin", bytes), std::uint8_t(mode));
        QCOMPARE(Form2->windowTitle(), caption);
        QVERIFY(app.dialogs.Errors().isEmpty());
        if (mode == 1) {
            QCOMPARE(EditorBytes(), bytes);
            return;
        }
        QCOMPARE(EditorBytes(), bytes.left(512));
        QCOMPARE(Form2->ScrollBar1->maximum(), lastPage);
        Form2->ScrollBar1->setValue(lastPage);
        QCOMPARE(Form2->ScrollBar1->value(), lastPage);
        QCOMPARE(EditorBytes(), bytes.mid(512 * lastPage));
        QCOMPARE(Form2->HexEditor1->ByteCount(), qint64(lastPageBytes));
        Form2->ScrollBar1->setValue(lastPage + 1);   // beyond the last page the scroll bar does not go
        QCOMPARE(Form2->ScrollBar1->value(), lastPage);
    }

    void sizeCheckFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "missing" << "Fichier introuvable.";
        QTest::newRow("read-only") << "read-only" << "Accès au fichier refusé.";
    }
    void sizeCheckFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QString path = app.Path("file.bin");
        if (kind == "read-only") {
            app.WriteFile(path, "abc");
            QFile::setPermissions(path, QFile::ReadOwner);
        }
        OpenInHexEditor(app, path, 0);
        QCOMPARE(app.dialogs.Errors(), QStringList{error});
        QVERIFY(!Form2->isVisible());
        QCOMPARE(Form2->windowTitle(), QString("hexaeditor"));
        QVERIFY(EditFileName.isEmpty());
        QVERIFY(!app.Exists("pages/page.tmp"));
        if (kind == "read-only")
            QCOMPARE(QFileInfo(path).permissions() & QFile::WriteOwner, QFile::Permissions{});
    }

    // Files past 2 GiB, in both modes: the caption, the last page reached by Goto with a 64-bit
    // position, a byte typed there written where it belongs, and in normal mode the sparse backup.
    void filesPast2GiB_data()
    {
        QTest::addColumn<std::uint8_t>("mode");
        QTest::newRow("sector mode") << kSectorMode;
        QTest::newRow("normal mode") << kNormalMode;
    }
    void filesPast2GiB()
    {
        QFETCH(std::uint8_t, mode);
        constexpr qint64 kSize = (qint64(4) << 30) + 1;
        const QString path = app.SparseFile("big.img", kSize);
        Form2->show();
        OpenInHexEditor(app, path, mode, mode == kNormalMode ? 1 : -1);   // normal mode: over 10,000,000 bytes
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QVERIFY(app.dialogs.ScriptUsedUp());
        QCOMPARE(Form2->windowTitle(), mode == kSectorMode ? QString("HexaEditor - size=4294967297 / sectors=8388608")
                                                           : QString("HexaEditor - size=4294967297"));
        app.dialogs.AnswerPrompt("$100000000");   // 4294967296, the last byte
        Form2->Goto1->trigger();
        QCOMPARE(app.dialogs.Messages(), QStringList());
        const qint64 index = mode == kSectorMode ? 0 : kSize - 1;
        QCOMPARE(Form2->HexEditor1->SelStart(), index);
        if (mode == kSectorMode) {
            QCOMPARE(Form2->ScrollBar1->value(), 8388608);
            QCOMPARE(Form2->Edit2->text(), QString("$800000"));
        }
        Form2->CheckBox1->setChecked(true);
        TypeInEditor("9a");   // the last byte: the cursor cannot move past it
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(kSize - 1));
        QCOMPARE(file.read(1), QByteArray(1, char(0x9A)));
        QCOMPARE(file.size(), kSize);
        if (mode == kNormalMode) {
            QFileInfo backup(app.Path("big.bak"));
            QCOMPARE(backup.size(), kSize);
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(backup.filePath()).constData(), &info), 0);
            QVERIFY(info.st_blocks * 512 < (qint64(1) << 20));   // its holes kept
        }
    }

    // Sector mode past 2^31 - 1 pages: the caption, Goto to the last page and to a page past 2^31, the
    // Sector field, a byte typed there written at its 64-bit offset, the scroll bar showing the page
    // scaled and its single steps (arrows, track clicks, its Page keys) moving one page.
    void sectorModePast1TiB_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("caption");
        QTest::newRow("1 TiB + 1000") << (qint64(1) << 40) + 1000
                                      << QString("HexaEditor - size=1099511628776 / sectors=2147483649");
        QTest::newRow("8 TiB") << (qint64(8) << 40) << QString("HexaEditor - size=8796093022208 / sectors=17179869184");
    }
    void sectorModePast1TiB()
    {
        QFETCH(qint64, size);
        QFETCH(QString, caption);
        const qint64 last = size / 512;
        const auto scaled = [last](qint64 page) { return int(__int128(page) * 2147483647 / last); };
        const QString path = app.SparseFile("huge.img", size);
        Form2->show();
        OpenInHexEditor(app, path, kSectorMode);
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(Form2->windowTitle(), caption);
        QCOMPARE(Form2->ScrollBar1->maximum(), 2147483647);
        QCOMPARE(Form2->ScrollBar1->value(), 0);

        // Goto the last byte: the last page, named in the Sector field, the bar at its end.
        app.dialogs.AnswerPrompt(QString::number(size - 1));
        Form2->Goto1->trigger();
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(Form2->PageIndex(), (size - 1) / 512);
        QCOMPARE(Form2->Edit2->text(), QStringLiteral("$") + QString::number((size - 1) / 512, 16).toUpper());
        QCOMPARE(Form2->ScrollBar1->value(), scaled((size - 1) / 512));

        // Goto a page past 2^31, given in hex, and a byte typed there.
        const qint64 page = qint64(1) << 31;   // within the last whole page of both files
        const qint64 position = page * 512 + 7;
        app.dialogs.AnswerPrompt(QStringLiteral("$") + QString::number(position, 16));
        Form2->Goto1->trigger();
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(Form2->PageIndex(), page);
        QCOMPARE(Form2->Edit2->text(), QString("$80000000"));
        QCOMPARE(Form2->HexEditor1->SelStart(), qint64(7));
        QCOMPARE(Form2->ScrollBar1->value(), scaled(page));
        Form2->CheckBox1->setChecked(true);
        TypeInEditor("5c");
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(position - 1));
        QCOMPARE(file.read(3), QByteArray("\0\x5c\0", 3));
        QCOMPARE(file.size(), size);
        Form2->HexEditor1->SetSelStart(8);
        Form2->HexEditor1Click();
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$") + QString::number(page * 512 + 8, 16).toUpper());

        // Single steps of the scaled bar move one page each, the bar placed for the page.
        Form2->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(Form2->PageIndex(), page + 1);
        QCOMPARE(Form2->ScrollBar1->value(), scaled(page + 1));
        QCOMPARE(Form2->Edit2->text(), QString("$80000001"));
        Form2->ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepSub);   // a track click above the thumb
        Form2->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(Form2->PageIndex(), page - 1);
        QCOMPARE(Form2->ScrollBar1->value(), scaled(page - 1));
        // Its own Page keys when it has the focus.
        Form2->ScrollBar1->setFocus();
        QTest::keyClick(Form2->ScrollBar1, Qt::Key_PageDown);
        QTest::keyClick(Form2->ScrollBar1, Qt::Key_PageDown);
        QCOMPARE(Form2->PageIndex(), page + 1);
        QCOMPARE(Form2->Edit2->text(), QString("$80000001"));
        QCOMPARE(qint64(EditorBytes().size()), std::min<qint64>(512, size - (page + 1) * 512));
        // A drag to the bar's end is the last page; a drag to its start the first.
        Form2->ScrollBar1->setValue(2147483647);
        QCOMPARE(Form2->PageIndex(), last);
        QCOMPARE(Form2->windowTitle(), caption);
        Form2->ScrollBar1->setValue(0);
        QCOMPARE(Form2->PageIndex(), qint64(0));
        QCOMPARE(Form2->Edit2->text(), QString("$0"));
        // A step up from the first page stays there.
        Form2->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(Form2->PageIndex(), qint64(0));
        // A click of the mouse on its lower arrow: the next page, not the next position.
        QTest::mouseClick(Form2->ScrollBar1, Qt::LeftButton, {}, QPoint(8, Form2->ScrollBar1->height() - 8));
        QCOMPARE(Form2->PageIndex(), qint64(1));
        QCOMPARE(Form2->ScrollBar1->value(), scaled(1));
        QCOMPARE(Form2->Edit2->text(), QString("$1"));

        // A file under 1 TiB opened next: the bar's position is the page again.
        const QString small = app.SparseFile("small.img", qint64(1) << 30);
        OpenInHexEditor(app, small, kSectorMode);
        QCOMPARE(Form2->ScrollBar1->maximum(), 2097152);
        app.dialogs.AnswerPrompt("1073741000");
        Form2->Goto1->trigger();
        QCOMPARE(Form2->ScrollBar1->value(), 2097150);
        QCOMPARE(Form2->PageIndex(), qint64(2097150));
        Form2->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(Form2->ScrollBar1->value(), 2097151);
        QCOMPARE(Form2->Edit2->text(), QString("$1FFFFF"));
    }

    // A disk (a block device) opens in normal mode at its device's size; no backup can be made of it,
    // so its first write-back asks once, and then writes the bytes straight to it.
    void aDiskAsksBeforeItsFirstWriteBack()
    {
        const QByteArray bytes = PatternBytes(1 << 20, 3);
        const QString path = app.WriteFile("disk", bytes);
        FaultySystem system;
        system.AsBlockDevice(path, bytes.size());
        Form2->show();
        OpenInHexEditor(app, path, kNormalMode);
        QCOMPARE(Form2->HexEditor1->ByteCount(), qint64(bytes.size()));
        Form2->CheckBox1->setChecked(true);
        app.dialogs.AnswerConfirm(false);
        Form2->HexEditor1->SetSelStart(100);
        TypeInEditor("1");   // asked, refused: nothing written
        QCOMPARE(app.ReadFile("disk"), bytes);
        const QList<ShownBox> asked = app.dialogs.OfKind(ShownBox::Kind::Confirm);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QString("Aucune copie de sauvegarde ne peut être faite d'un disque (%1) : les octets "
                                        "changés y seront écrits directement. Écrire sur ce disque ?").arg(path));
        app.dialogs.AnswerConfirm(true);
        TypeInEditor("2");   // asked again, agreed
        TypeInEditor("34");  // not asked any more
        QByteArray expected = bytes;
        expected[100] = char(0x12);
        expected[101] = char(0x34);
        QCOMPARE(app.ReadFile("disk"), expected);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 2);
        QVERIFY(!app.Exists("disk.bak"));
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.dialogs.ScriptUsedUp());
    }

    // A disk's caption names its device's size in both modes (stat gives a disk no size).
    void aDisksCaptionNamesItsSize_data()
    {
        QTest::addColumn<std::uint8_t>("mode");
        QTest::addColumn<QString>("caption");
        QTest::newRow("normal mode") << kNormalMode << QString("HexaEditor - size=1048576");
        QTest::newRow("sector mode") << kSectorMode << QString("HexaEditor - size=1048576 / sectors=2048");
    }
    void aDisksCaptionNamesItsSize()
    {
        QFETCH(std::uint8_t, mode);
        QFETCH(QString, caption);
        const QString path = app.WriteFile("disk", PatternBytes(1 << 20, 3));
        FaultySystem system;
        system.AsBlockDevice(path, 1 << 20);
        Form2->show();
        OpenInHexEditor(app, path, mode);
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(Form2->windowTitle(), caption);
    }

    // What is no file nor disk, opened in either mode: /dev/zero and a fifo get the tools' refusals,
    // before anything is opened or shown; a socket, a loop of links and a name over the system's 255
    // bytes get a box that names the cause, never a bare system code. The window and what it held
    // stay as they were.
    void whatIsNoFileNorDiskIsNamed_data()
    {
        QTest::addColumn<std::uint8_t>("mode");
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("refusal");   // the tools' plain box, else the error box
        QTest::addColumn<QString>("text");
        for (const std::uint8_t mode : {kNormalMode, kSectorMode}) {
            const char* in = mode == kNormalMode ? "normal mode" : "sector mode";
            QTest::addRow("%s, /dev/zero", in)
                << mode << "/dev/zero" << true << "La source est un périphérique sans fin, ni fichier ni disque : %1";
            QTest::addRow("%s, a fifo", in) << mode << "fifo" << true << "La source est un tube (fifo), sans taille ni fin : %1";
            QTest::addRow("%s, a socket", in) << mode << "socket" << false << ErrorBoxText(IoErrorMessage(HostErrorCode(ENXIO)));
            QTest::addRow("%s, a loop of links", in) << mode << "loop" << false << ErrorBoxText(IoErrorMessage(HostErrorCode(ELOOP)));
            QTest::addRow("%s, a name of 256 bytes", in)
                << mode << "long" << false << ErrorBoxText(IoErrorMessage(IoCode::NameTooLong));
        }
    }
    void whatIsNoFileNorDiskIsNamed()
    {
        QFETCH(std::uint8_t, mode);
        QFETCH(QString, what);
        QFETCH(bool, refusal);
        QFETCH(QString, text);
        QString path;
        if (what.startsWith('/')) {
            if (!QFile::exists(what))
                QSKIP("no such device here");
            path = what;
        } else if (what == "fifo") {
            path = app.Path("pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (what == "socket") {
            path = app.Path("socket");
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            if (std::size_t(name.size()) >= sizeof(address.sun_path))
                QSKIP("the test's folder has too long a name for a socket");
            std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
            ::close(fd);
        } else if (what == "loop") {
            path = app.Path("one");
            QVERIFY(QFile::link(app.Path("two"), path));
            QVERIFY(QFile::link(path, app.Path("two")));
        } else {
            path = app.Path(QString(256, u'n'));
        }
        // What the window holds before: a file of its own, opened in the other mode.
        const QByteArray held = PatternBytes(1000);
        OpenInHexEditor(app, app.WriteFile("held.bin", held), mode == kNormalMode ? kSectorMode : kNormalMode);
        const QString caption = Form2->windowTitle();
        const int width = Form2->Client()->width();
        HexaEditMode = mode;
        app.dialogs.AnswerFile(path);
        Form1->HexaEdit1->trigger();   // a fifo must not be waited at: the test would hang here
        if (refusal) {
            QCOMPARE(app.dialogs.Messages(), QStringList{text.arg(path)});
            QCOMPARE(app.dialogs.Errors(), QStringList());
        } else {
            QCOMPARE(app.dialogs.Errors(), QStringList{text});
            QVERIFY2(!text.contains("Erreur E/S"), qPrintable(text));
            QCOMPARE(app.dialogs.Messages(), QStringList());
        }
        QCOMPARE(Form2->windowTitle(), caption);
        QCOMPARE(Form2->Client()->width(), width);
        QCOMPARE(EditorBytes(), mode == kNormalMode ? held.left(512) : held);
    }

    // A real disk: a loop device over an image. Normal mode shows its device's size and writes a typed
    // byte through to the image once asked; sector mode reads and writes its pages as a file's.
    void aLoopDeviceAsTheDisk_data()
    {
        QTest::addColumn<std::uint8_t>("mode");
        QTest::newRow("normal mode") << kNormalMode;
        QTest::newRow("sector mode") << kSectorMode;
    }
    void aLoopDeviceAsTheDisk()
    {
        QFETCH(std::uint8_t, mode);
        const QByteArray bytes = PatternBytes(1 << 20, 5);
        const QString image = app.WriteFile("card.img", bytes);
        const LoopDevice loop(image);
        if (!loop.Attached())
            QSKIP(qPrintable(loop.Refusal()));
        const QString device = loop.Device();
        Form2->show();
        OpenInHexEditor(app, device, mode);
        QCOMPARE(app.dialogs.Errors(), QStringList());
        if (mode == kNormalMode) {
            QCOMPARE(Form2->HexEditor1->ByteCount(), qint64(bytes.size()));
            QVERIFY(Form2->HexEditor1->IsDevice());
        } else {
            QCOMPARE(Form2->ScrollBar1->maximum(), 2048);
            Form2->ScrollBar1->setValue(3);
        }
        Form2->CheckBox1->setChecked(true);
        if (mode == kNormalMode)
            app.dialogs.AnswerConfirm(true);   // no backup of a disk: asked once
        Form2->HexEditor1->SetSelStart(mode == kNormalMode ? 3 * 512 + 7 : 7);
        TypeInEditor("c3");
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QVERIFY(app.dialogs.ScriptUsedUp());
        QByteArray expected = bytes;
        expected[3 * 512 + 7] = char(0xC3);
        QFile direct(device);
        QVERIFY(direct.open(QIODevice::ReadOnly) && direct.seek(3 * 512));
        QCOMPARE(direct.read(512), expected.mid(3 * 512, 512));
    }

    void normalOpenNarrowsTheWindowUntilASectorOpen()
    {
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QCOMPARE(Form2->Client()->size(), QSize(672, 611));
        QVERIFY(!Form2->Find1->isEnabled() && !Form2->Findtext1->isEnabled() && !Form2->Goto1->isEnabled());
        OpenInHexEditor(app, app.WriteFile("whole.bin", PatternBytes(3000)), 1);
        QCOMPARE(Form2->Client()->width(), 649);
        QVERIFY(Form2->Edit2->isHidden() && Form2->ScrollBar1->isHidden() && Form2->Label2->isHidden());
        QVERIFY(!Form2->Edit1->isHidden() && !Form2->Label1->isHidden() && !Form2->CheckBox1->isHidden());
        QVERIFY(Form2->Find1->isEnabled() && Form2->Findtext1->isEnabled() && Form2->Goto1->isEnabled());
        QCOMPARE(Form2->Edit1->text(), QString("0"));   // an opening does not refresh the field

        // A later sector-mode opening brings the page controls back, with the window's own width, so
        // the pages are reached by the scroll bar again.
        OpenInHexEditor(app, app.WriteFile("sector.bin", PatternBytes(3000, 1)), 0);
        QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=3000 / sectors=5"));
        QCOMPARE(EditorBytes(), PatternBytes(512, 1));
        QCOMPARE(Form2->Client()->size(), QSize(672, 611));
        QVERIFY(!Form2->ScrollBar1->isHidden() && !Form2->Edit2->isHidden() && !Form2->Label2->isHidden());
        QVERIFY(Form2->ScrollBar1->isVisible() && Form2->Edit2->isVisible() && Form2->Label2->isVisible());
        QTRY_COMPARE(Form2->width(), 672);
        // The scroll bar chooses the page, and the sector field names it.
        QTest::mouseClick(Form2->ScrollBar1, Qt::LeftButton, {}, QPoint(8, Form2->ScrollBar1->height() - 8));
        QCOMPARE(Form2->ScrollBar1->value(), 1);
        QCOMPARE(EditorBytes(), PatternBytes(3000, 1).mid(512, 512));
        QCOMPARE(Form2->Edit2->text(), QString("$1"));
        // The searches a normal-mode opening enabled stay enabled.
        QVERIFY(Form2->Find1->isEnabled() && Form2->Findtext1->isEnabled() && Form2->Goto1->isEnabled());
    }

    // Offsets of more than eight digits (a file past 4 GiB in hex, past 100,000,000 bytes in decimal)
    // widen the editor and the window by what the longer offsets take, so every row keeps its blanks
    // (after the offset, between the groups, before the characters) and the margin on its right. At
    // eight digits or fewer the window keeps its own sizes, and a sector-mode opening (offsets within a
    // page) has them again.
    void longOffsetsWidenTheWindow_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<int>("digits");
        const qint64 gib = qint64(1) << 30, tib = qint64(1) << 40;
        QTest::newRow("1 MiB") << qint64(1) << false << 8;
        QTest::newRow("4 GiB, last offset FFFFFFFF") << 4 * gib << false << 8;
        QTest::newRow("4 GiB + 1") << 4 * gib + 1 << false << 9;
        QTest::newRow("1 TiB") << tib << false << 10;
        QTest::newRow("1 TiB + 1") << tib + 1 << false << 11;
        QTest::newRow("8 EiB - 1") << std::numeric_limits<qint64>::max() << false << 16;
        QTest::newRow("100,000,000 bytes, decimal") << qint64(100000000) << true << 8;
        QTest::newRow("100,000,001 bytes, decimal") << qint64(100000001) << true << 9;
        QTest::newRow("4 GiB + 1, decimal") << 4 * gib + 1 << true << 10;
        QTest::newRow("8 EiB - 1, decimal") << std::numeric_limits<qint64>::max() << true << 19;
    }
    void longOffsetsWidenTheWindow()
    {
        QFETCH(qint64, size);
        QFETCH(bool, decimal);
        QFETCH(int, digits);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        FaultySystem system;
        QString path;
        if (size == std::numeric_limits<qint64>::max()) {
            // No file system here holds a file of 8 EiB - 1: a disk of that size stands in.
            path = app.WriteFile("huge", PatternBytes(4096));
            system.AsBlockDevice(path, size);
        } else {
            path = app.SparseFile("big.img", size == 1 ? 1 << 20 : size);
        }
        OpenInHexEditor(app, path, kNormalMode, 1);
        QCOMPARE(app.dialogs.Errors(), QStringList());
        if (decimal)
            Form2->Offsetmode1->trigger();
        THexEditor* editor = Form2->HexEditor1;
        const HexLayout& layout = editor->Layout();
        QCOMPARE(layout.offsetDigits, digits);
        const int widening = int(std::ceil((digits - 8) * layout.charWidth));
        QCOMPARE(editor->geometry(), QRect(0, 0, 649 + widening, 577));
        QCOMPARE(Form2->Client()->size(), QSize(649 + widening, 611));
        // The whole row with its blanks, and the same room on its right as at eight digits.
        QCOMPARE(layout.separatorBlankCells, 1);
        QCOMPARE(layout.charGapCells, 1);
        QCOMPARE(layout.groupGapCells, 1);
        HexLayout eightDigits = layout;
        eightDigits.offsetDigits = 8;
        QVERIFY2(std::abs((editor->width() - layout.Width()) - (649 - eightDigits.Width())) <= 1,
                 qPrintable(QStringLiteral("%1 of %2").arg(layout.Width()).arg(editor->width())));
        // "Write to file" keeps its right edge under the editor's.
        QCOMPARE(Form2->CheckBox1->geometry().right(), editor->geometry().right());
        QTRY_COMPARE(Form2->width(), Form2->Client()->width());

        // Back to hexadecimal offsets, then a sector-mode opening: the window's own sizes.
        if (decimal)
            Form2->Offsetmode1->trigger();
        OpenInHexEditor(app, path, kSectorMode);
        QCOMPARE(layout.offsetDigits, 8);
        QCOMPARE(editor->geometry(), QRect(0, 0, 649, 577));
        QCOMPARE(Form2->ScrollBar1->geometry(), QRect(653, 0, 16, 577));
        QCOMPARE(Form2->Client()->size(), QSize(672, 611));
        QCOMPARE(Form2->CheckBox1->geometry().right(), 648);
    }

    void sectorOpenEnablesGotoOnly()
    {
        OpenInHexEditor(app, app.WriteFile("sector.bin", PatternBytes(3000)), 0);
        QVERIFY(Form2->Goto1->isEnabled());
        QVERIFY(!Form2->Find1->isEnabled() && !Form2->Findtext1->isEnabled());
        QCOMPARE(Form2->Client()->size(), QSize(672, 611));
        QVERIFY(!Form2->ScrollBar1->isHidden());
    }

    void pageChangeShowsTheNamedPage()
    {
        const QByteArray bytes = PatternBytes(5000, 3);
        OpenInHexEditor(app, app.WriteFile("file.bin", bytes), 0);
        Form2->HexEditor1->SetSelStart(7);
        QTest::mouseClick(Form2->ScrollBar1, Qt::LeftButton, {}, QPoint(8, 570));   // the arrow at the bottom
        QCOMPARE(Form2->ScrollBar1->value(), 1);
        QCOMPARE(EditorBytes(), bytes.mid(512, 512));
        QCOMPARE(Form2->Edit2->text(), QString("$1"));
        // The field is written with the cursor still on the page shown before.
        QCOMPARE(Form2->Edit1->text(), QString("$207"));
        QCOMPARE(Form2->HexEditor1->SelStart(), qint64(0));
        QCOMPARE(app.ReadFile("pages/page.tmp"), bytes.mid(512, 512));
        Form2->ScrollBar1->setValue(9);
        QCOMPARE(Form2->ScrollBar1->value(), 9);
        QCOMPARE(Form2->Edit2->text(), QString("$9"));
        QCOMPARE(Form2->HexEditor1->ByteCount(), qint64(392));
        QCOMPARE(EditorBytes(), bytes.mid(9 * 512));
    }

    void editsNotWrittenBackAreDroppedByAPageChange()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        Form2->HexEditor1->SetSelStart(3);
        TypeInEditor("ff");
        QCOMPARE(quint8(Form2->HexEditor1->GetMemory(3)), quint8(0xFF));
        Form2->ScrollBar1->setValue(1);
        Form2->ScrollBar1->setValue(0);
        QCOMPARE(EditorBytes(), bytes.left(512));
        QCOMPARE(app.ReadFile(path), bytes);
    }

    void secondFileAfterPage10ShowsPage0()
    {
        const QByteArray first = PatternBytes(512 * 20, 1);
        const QByteArray second = PatternBytes(512 * 20, 2);
        OpenInHexEditor(app, app.WriteFile("first.bin", first), 0);
        Form2->ScrollBar1->setValue(10);
        QCOMPARE(EditorBytes(), first.mid(5120, 512));
        const QString path = app.WriteFile("second.bin", second);
        OpenInHexEditor(app, path, 0);
        QCOMPARE(Form2->ScrollBar1->value(), 0);
        QCOMPARE(Form2->Edit2->text(), QString("$0"));
        QCOMPARE(EditorBytes(), second.left(512));
        QCOMPARE(EditFileName, path);

        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(4);
        TypeInEditor("ab");
        QByteArray expected = second;
        expected[4] = char(0xAB);
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(app.ReadFile("first.bin"), first);
    }

    void modeToggledWhileAFileIsOpen()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("disk.img", bytes);
        OpenInHexEditor(app, path, 0);
        Form1->Hexaeditmodenormal1->trigger();
        QCOMPARE(HexaEditMode, std::uint8_t(1));
        QCOMPARE(ActiveEditMode, std::uint8_t(0));
        Form2->ScrollBar1->setValue(2);
        QCOMPARE(EditorBytes(), bytes.mid(1024, 512));
        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(0);
        TypeInEditor("12");
        QByteArray expected = bytes;
        expected[1024] = char(0x12);
        QCOMPARE(app.ReadFile(path), expected);
        QVERIFY(!app.Exists("disk.bak"));   // byte by byte, not a whole-file save
        QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=2048 / sectors=4"));
    }

    void pendingStatusAbandonsThePageChange()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        SetIoStatus(IoCode::AccessDenied);
        Form2->ScrollBar1->setValue(1);
        QCOMPARE(app.dialogs.Messages(), QStringList{"5 Erreur sur: " + path});
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(PeekIoStatus(), 0);
        QCOMPARE(EditorBytes(), bytes.left(512));   // the editor keeps what it held
        // The write-back still goes where the bytes came from: page 0.
        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(1);
        TypeInEditor("ee");
        QByteArray expected = bytes;
        expected[1] = char(0xEE);
        QCOMPARE(app.ReadFile(path), expected);
        // The next change loads again.
        Form2->ScrollBar1->setValue(2);
        QCOMPARE(EditorBytes(), expected.mid(1024, 512));
    }

    // A position the source cannot be moved to: the plain message, both files closed, and an empty page
    // file the caller goes on to show.
    void failedSeekLeavesAnEmptyPage()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        FaultySystem system;
        QVERIFY(LoadPage(path, PageFilePath(), -512));
        QCOMPARE(app.dialogs.Messages(), QStringList{"erreur sur seek fromf1"});
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(system.OpenFiles(), 0);
        QVERIFY(app.Exists("pages/page.tmp"));
        QVERIFY(app.ReadFile("pages/page.tmp").isEmpty());
        QCOMPARE(PeekIoStatus(), 0);
    }

    // The page load clears the file's read-only state before it opens it (the archive attribute alone).
    void pageLoadClearsReadOnly()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
        Form2->ScrollBar1->setValue(2);
        QVERIFY(app.dialogs.shown.size() == 1);   // the file dialog alone
        QCOMPARE(EditorBytes(), bytes.mid(1024, 512));
        QCOMPARE(QFileInfo(path).permissions() & (QFile::WriteOwner | QFile::ReadGroup),
                 QFile::WriteOwner | QFile::ReadGroup);
    }

    void vanishedFileEndsThePageChange()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        QFile::remove(path);
        Form2->ScrollBar1->setValue(1);
        QCOMPARE(app.dialogs.Errors(), QStringList{"Fichier introuvable."});
        QCOMPARE(EditorBytes(), bytes.left(512));
        QCOMPARE(PeekIoStatus(), 0);
    }

    // A page load that fails after the page file was made anew (the page unreadable, the page file's disk
    // full, the page file not readable back): the error box, the editor keeps the page it held, both
    // files are closed, nothing of a failed read reaches the page file, and a write-back still goes to
    // the page the editor holds.
    void failedPageLoadKeepsThePage_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("pageFileSize");   // what the page file holds afterwards
        QTest::newRow("unreadable page") << "read" << "Erreur E/S 23." << 0;
        QTest::newRow("page file's disk full") << "full" << "Erreur E/S 112." << 100;
        QTest::newRow("page file written, not read back") << "page read" << "Erreur E/S 23." << 512;
    }
    void failedPageLoadKeepsThePage()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QFETCH(int, pageFileSize);
        const QByteArray bytes = PatternBytes(2048, 6);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        Form2->ScrollBar1->setValue(1);
        FaultySystem system;
        if (fault == "read")
            system.FailReads(path, 2 * 512 + 100, 1);
        else if (fault == "page read")
            system.FailReads(PageFilePath(), 0, 1);
        else
            system.DiskFullAt(PageFilePath(), 100);
        Form2->ScrollBar1->setValue(2);
        QCOMPARE(app.dialogs.Errors(), QStringList{error});
        QCOMPARE(EditorBytes(), bytes.mid(512, 512));
        QCOMPARE(app.ReadFile("pages/page.tmp").size(), pageFileSize);
        QCOMPARE(system.OpenFiles(), 0);
        QCOMPARE(PeekIoStatus(), 0);
        QVERIFY(!HexEditModule.Loading);

        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(7);
        TypeInEditor("9d");
        QByteArray expected = bytes;
        expected[512 + 7] = char(0x9D);
        QCOMPARE(app.ReadFile(path), expected);
    }

    void pageFileInAPrivateFolder()
    {
        const QByteArray bytes = PatternBytes(1000);
        OpenInHexEditor(app, app.WriteFile("file.bin", bytes), 0);
        QCOMPARE(PageFile, app.Path("pages/page.tmp"));
        QCOMPARE(ModeOf(app.Path("pages")), 0700);
        QCOMPARE(app.ReadFile("pages/page.tmp"), bytes.left(512));

        // A folder above it that is missing (the cache folder of a fresh account) is made first.
        HexEditModule.PageFolder = app.Path("home/.cache/tessevo");
        Form2->ScrollBar1->setValue(1);
        QCOMPARE(app.ReadFile("home/.cache/tessevo/page.tmp"), bytes.mid(512));
        QCOMPARE(ModeOf(app.Path("home/.cache/tessevo")), 0700);
        QVERIFY(app.dialogs.Errors().isEmpty());

        // Without a folder of its own given, the page file lies in the user's runtime folder.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        HexEditModule.PageFolder.clear();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(app.Path("run")));
        const QString inRuntime = PageFilePath();
        qputenv("XDG_RUNTIME_DIR", "relative/run");
        const QString relativeRefused = PageFilePath();
        runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
        QCOMPARE(inRuntime, app.Path("run/tessevo/page.tmp"));
        QVERIFY(relativeRefused.endsWith("/.cache/tessevo/page.tmp") || relativeRefused.contains("/tessevo/page.tmp"));
        QVERIFY(!relativeRefused.startsWith("relative"));
    }

    void pageFileNeverWrittenThroughALink_data()
    {
        QTest::addColumn<bool>("folderIsLink");
        QTest::newRow("page file is a link") << false;
        QTest::newRow("folder is a link") << true;
    }
    void pageFileNeverWrittenThroughALink()
    {
        QFETCH(bool, folderIsLink);
        const QByteArray victim = "not to be touched";
        const QString target = app.WriteFile("victim.txt", victim);
        if (folderIsLink) {
            QVERIFY(QDir().mkpath(app.Path("elsewhere")));
            app.WriteFile("elsewhere/page.tmp", victim);
            QVERIFY(QFile::link(app.Path("elsewhere"), app.Path("pages")));
        } else {
            QVERIFY(QDir().mkpath(app.Path("pages")));
            QFile::setPermissions(app.Path("pages"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QVERIFY(QFile::link(target, app.Path("pages/page.tmp")));
        }
        const QByteArray bytes = PatternBytes(1000);
        OpenInHexEditor(app, app.WriteFile("file.bin", bytes), 0);
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QCOMPARE(app.ReadFile(target), victim);
        QCOMPARE(app.ReadFile("elsewhere/page.tmp"), folderIsLink ? victim : QByteArray());
        QCOMPARE(Form2->HexEditor1->ByteCount(), qint64(0));   // the editor keeps what it held: nothing
        QCOMPARE(PeekIoStatus(), 0);
    }

    // A page change that arrives while a page loads (from the events the load lets run) is kept and
    // applied once the load ends: the editor ends on the page the scroll bar names.
    void pageChangeDuringAPageLoad_data()
    {
        QTest::addColumn<int>("firstTarget");
        QTest::addColumn<int>("steps");
        QTest::newRow("one step during the load") << 3 << 1;
        QTest::newRow("three steps during the load") << 3 << 3;
        QTest::newRow("a step back") << 2 << -1;
    }
    void pageChangeDuringAPageLoad()
    {
        QFETCH(int, firstTarget);
        QFETCH(int, steps);
        const QByteArray bytes = PatternBytes(512 * 10, 5);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        Form2->ScrollBar1->setValue(1);
        int fired = 0;
        const QAbstractSlider::SliderAction action =
            steps > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub;
        for (int i = 0; i < std::abs(steps); ++i)
            QTimer::singleShot(0, Form2, [&] {
                ++fired;
                QVERIFY(HexEditModule.Loading);
                Form2->ScrollBar1->triggerAction(action);
            });
        Form2->ScrollBar1->setValue(firstTarget);
        QCOMPARE(fired, std::abs(steps));
        const int named = firstTarget + steps;
        QCOMPARE(Form2->ScrollBar1->value(), named);
        QVERIFY(!HexEditModule.Loading);
        QCOMPARE(EditorBytes(), bytes.mid(512 * named, 512));
        QCOMPARE(Form2->Edit2->text(), "$" + QString::number(named));
        QCOMPARE(app.ReadFile("pages/page.tmp"), bytes.mid(512 * named, 512));

        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(5);
        TypeInEditor("c3");
        QByteArray expected = bytes;
        expected[512 * named + 5] = char(0xC3);
        QCOMPARE(app.ReadFile(path), expected);
    }

    // A file cut shorter by another program: the load lowers the scroll bar's maximum below its position,
    // which changes the page from within the load; the editor ends on the page the scroll bar names.
    void shorterFileMovesToItsLastPage()
    {
        const QByteArray bytes = PatternBytes(4000, 3);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        Form2->ScrollBar1->setValue(7);
        QVERIFY(QFile::resize(path, 1000));
        Form2->ScrollBar1->setValue(6);
        QCOMPARE(Form2->ScrollBar1->maximum(), 1);
        QCOMPARE(Form2->ScrollBar1->value(), 1);
        QCOMPARE(Form2->Edit2->text(), QString("$1"));
        QCOMPARE(EditorBytes(), bytes.mid(512, 488));
        QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=1000 / sectors=1"));
        QVERIFY(app.dialogs.shown.size() == 1);
    }

    // A key released during a load writes the byte back where it came from, on the page still held.
    void writeBackDuringAPageLoad()
    {
        const QByteArray bytes = PatternBytes(512 * 10, 5);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        Form2->ScrollBar1->setValue(2);
        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(3);
        bool typed = false;
        QTimer::singleShot(0, Form2, [&] {
            typed = HexEditModule.Loading;
            TypeInEditor("5a");
        });
        Form2->ScrollBar1->setValue(6);
        QVERIFY(typed);
        QByteArray expected = bytes;
        expected[2 * 512 + 3] = char(0x5A);
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(EditorBytes(), expected.mid(6 * 512, 512));
    }

    // Another running copy of the program shares the page file: when it writes its own page there while
    // this load lets events run, the page is loaded again; when that keeps happening the page is refused.
    // Either way the other file's bytes never reach this file.
    void pageFileChangedByAnotherCopy_data()
    {
        QTest::addColumn<bool>("always");
        QTest::newRow("once: loaded again") << false;
        QTest::newRow("every time: refused") << true;
    }
    void pageFileChangedByAnotherCopy()
    {
        QFETCH(bool, always);
        const QByteArray bytes = PatternBytes(512 * 4, 5);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, 0);
        const QByteArray page = bytes.mid(2 * 512, 512);
        const QByteArray foreign = PatternBytes(512, 9);
        const QString pageFile = PageFilePath();
        int changes = 0;
        QTimer other;   // runs in every pass of events the load lets run
        other.setInterval(0);
        connect(&other, &QTimer::timeout, [&] {
            // Once this load has written its page, the other copy writes its own over it.
            if ((always || changes == 0) && app.ReadFile(pageFile) == page) {
                app.WriteFile(pageFile, foreign);
                ++changes;
            }
        });
        other.start();
        Form2->ScrollBar1->setValue(2);
        other.stop();
        QVERIFY(changes >= 1);
        if (!always)
            QCOMPARE(EditorBytes(), page);

        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(3);
        TypeInEditor("5a");
        QByteArray expected = bytes;
        if (!always) {
            QVERIFY(app.dialogs.Errors().isEmpty());
            expected[2 * 512 + 3] = char(0x5A);
        } else {
            QCOMPARE(app.dialogs.Errors(), QStringList{ErrorBoxText(IoErrorMessage(IoCode::SharingViolation))});
        }
        QCOMPARE(app.ReadFile(path), expected);
    }

    // The page file itself chosen as the file to edit in sector mode: the page load would empty its own
    // source. Refused with the error box; the page file keeps its bytes and the editor its page.
    void pageFileItselfIsRefused()
    {
        const QByteArray bytes = PatternBytes(2048, 4);
        OpenInHexEditor(app, app.WriteFile("file.bin", bytes), 0);
        const QString pageFile = PageFilePath();
        QCOMPARE(app.ReadFile(pageFile), bytes.mid(0, 512));
        OpenInHexEditor(app, pageFile, 0);
        QCOMPARE(app.dialogs.Errors(), QStringList{ErrorBoxText(IoErrorMessage(IoCode::AccessDenied))});
        QCOMPARE(app.ReadFile(pageFile), bytes.mid(0, 512));
        QCOMPARE(EditorBytes(), bytes.mid(0, 512));
        QVERIFY(!HexEditModule.Loading);
    }

    // A new opening during a page load: the editor ends with the new file.
    void openingDuringAPageLoad()
    {
        const QByteArray first = PatternBytes(512 * 10, 1);
        const QByteArray second = PatternBytes(3000, 2);
        OpenInHexEditor(app, app.WriteFile("first.bin", first), 0);
        const QString path = app.WriteFile("second.bin", second);
        QTimer::singleShot(0, Form2, [&] { OpenInHexEditor(app, path, 1); });
        Form2->ScrollBar1->setValue(4);
        QCOMPARE(EditorBytes(), second);
        QCOMPARE(Form2->HexEditor1->DataFileName(), path);
        QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=3000"));
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    // An editor that cannot get the memory for the whole file says so and keeps what it held; the window
    // and the open file stay as they were.
    // A named pipe with nobody at its other end is no file to edit: it is refused as the tools refuse
    // it, and a key release writes nothing, without the program waiting for a writer or a reader that
    // never comes. A helper thread stands in for the one that would come: after two seconds it looks for
    // a reader waiting at the pipe and releases it.
    void namedPipeNeverHangs()
    {
        const QString path = app.Path("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        std::atomic<bool> released = false;
        std::thread rescuer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {   // someone holds it open for reading: the program was waiting
                released = true;
                ::close(fd);
            }
        });
        OpenInHexEditor(app, path, 1);
        rescuer.join();
        QVERIFY(!released);
        QCOMPARE(Form2->HexEditor1->ByteCount(), qint64(0));
        QCOMPARE(app.dialogs.Messages(), QStringList{"La source est un tube (fifo), sans taille ni fin : " + path});
        QCOMPARE(app.dialogs.Errors(), QStringList());
        Form2->CheckBox1->setChecked(true);
        KeyInEditor(Qt::Key_Home);   // nothing was loaded, so nothing is written back
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(PeekIoStatus(), 0);
    }

    // A normal-mode opening of a file that gives nothing to read at its start, or of a device, says so
    // with the error box and leaves the window as it was: the bytes, the caption and the open file of
    // before, so a write-back goes where the window says. It once kept the old bytes under the new
    // file's caption and saved them into the old file.
    void unreadableFileKeepsTheWindowAsItWas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("badOffset");   // -1: no read fault (a device)
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("plain");         // said in the plain box (the tools' refusal)
        const QString medium = ErrorBoxText(IoErrorMessage(IoCode::MediumError));
        QTest::newRow("nothing readable at its start") << QString() << qint64(0) << medium << false;
        QTest::newRow("a device") << QString("/dev/zero") << qint64(-1)
                                  << "La source est un périphérique sans fin, ni fichier ni disque : /dev/zero" << true;
    }
    void unreadableFileKeepsTheWindowAsItWas()
    {
        QFETCH(QString, file);
        QFETCH(qint64, badOffset);
        QFETCH(QString, error);
        QFETCH(bool, plain);
        const QByteArray first = PatternBytes(3000, 1);
        const QString firstPath = app.WriteFile("first.img", first);
        OpenInHexEditor(app, firstPath, 1);
        const QByteArray damaged = PatternBytes(10000, 2);
        if (file.isEmpty())
            file = app.WriteFile("damaged.img", damaged);
        FaultySystem system;
        if (badOffset >= 0)
            system.FailReads(file, badOffset, damaged.size());
        OpenInHexEditor(app, file, 1);
        QCOMPARE(plain ? app.dialogs.Messages() : app.dialogs.Errors(), QStringList{error});
        QCOMPARE(EditorBytes(), first);
        QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=3000"));
        QCOMPARE(EditFileName, firstPath);
        QCOMPARE(system.OpenFiles(), 0);

        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(0);
        TypeInEditor("ab");
        QCOMPARE(app.dialogs.Errors().size(), plain ? 0 : 1);
        QCOMPARE(quint8(app.ReadFile("first.img")[0]), quint8(0xAB));
        if (badOffset >= 0) {
            QCOMPARE(app.ReadFile("damaged.img"), damaged);
            QVERIFY(!app.Exists("damaged.bak"));
        }
    }

    // A sector-mode opening whose first page cannot be shown (unreadable, or the page file itself chosen)
    // ends at the error box with the editor still showing the page of the file held before. What is
    // typed over those bytes reaches neither that other file nor the new one; once a page of the new
    // file is chosen, the write-back goes to it. The typed bytes once went into the file held before.
    void failedSectorOpeningWritesNowhereElse_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("firstMode");
        QTest::newRow("first page unreadable, after a sector opening") << "unreadable" << 0;
        QTest::newRow("first page unreadable, after a normal opening") << "unreadable" << 1;
        QTest::newRow("page file chosen, after a sector opening") << "page file" << 0;
    }
    void failedSectorOpeningWritesNowhereElse()
    {
        QFETCH(QString, fault);
        QFETCH(int, firstMode);
        const QByteArray first = PatternBytes(3000, 1);
        const QString firstPath = app.WriteFile("first.img", first);
        OpenInHexEditor(app, firstPath, std::uint8_t(firstMode));
        if (firstMode == 0)
            Form2->ScrollBar1->setValue(1);
        const QByteArray second = PatternBytes(2048, 2);
        const QString secondPath = fault == "page file" ? PageFilePath() : app.WriteFile("second.img", second);
        const QByteArray pageFileBefore = app.ReadFile("pages/page.tmp");
        const QByteArray shown = EditorBytes();
        {
            FaultySystem system;
            if (fault == "unreadable")
                system.FailReads(secondPath, 0, 1);
            OpenInHexEditor(app, secondPath, 0);
            QCOMPARE(app.dialogs.Errors().size(), 1);
            QCOMPARE(EditorBytes(), shown);

            Form2->CheckBox1->setChecked(true);
            Form2->HexEditor1->SetSelStart(3);
            TypeInEditor("ab");
            KeyInEditor(Qt::Key_Home);
            QCOMPARE(app.dialogs.Errors().size(), 1);
            QCOMPARE(app.ReadFile("first.img"), first);
            QVERIFY(!app.Exists("first.bak"));
            if (fault == "unreadable")
                QCOMPARE(app.ReadFile("second.img"), second);
            else
                QCOMPARE(app.ReadFile("pages/page.tmp"), pageFileBefore);
        }
        if (fault != "unreadable")
            return;
        Form2->ScrollBar1->setValue(1);   // the new file's next page can be read
        QCOMPARE(EditorBytes(), second.mid(512, 512));
        Form2->HexEditor1->SetSelStart(3);
        TypeInEditor("cd");
        QByteArray expected = second;
        expected[512 + 3] = char(0xCD);
        QCOMPARE(app.ReadFile("second.img"), expected);
        QCOMPARE(app.ReadFile("first.img"), first);
    }

    // A damaged file opens in normal mode with what can be read: a sector that cannot be read shows as
    // unreadable ("??", in a colour of its own), is copied as "??", cannot be typed over and is never
    // written; the rest is the file's. A backup of such a file cannot be had, so its write-back says
    // so and writes nothing.
    void damagedFileOpensWithItsUnreadableSectors_data()
    {
        QTest::addColumn<qint64>("badOffset");
        QTest::newRow("a sector in the middle") << qint64(4096 + 100);
        QTest::newRow("the first sector") << qint64(0);
        QTest::newRow("the last, partial sector") << qint64(9728 + 100);
    }
    void damagedFileOpensWithItsUnreadableSectors()
    {
        QFETCH(qint64, badOffset);
        const QByteArray damaged = PatternBytes(10000, 2);
        const QString path = app.WriteFile("damaged.img", damaged);
        FaultySystem system;
        system.FailReads(path, badOffset, 1);
        Form2->show();
        OpenInHexEditor(app, path, 1);
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=10000"));
        THexEditor& editor = *Form2->HexEditor1;
        QCOMPARE(editor.ByteCount(), qint64(10000));
        const qint64 sector = badOffset / 512 * 512;
        const qint64 sectorEnd = std::min<qint64>(sector + 512, 10000);
        const qint64 good = sector == 0 ? 600 : sector - 1;
        QCOMPARE(editor.GetMemory(good), std::uint8_t(damaged[good]));
        QVERIFY(editor.IsUnreadable(sector) && editor.IsUnreadable(sectorEnd - 1));
        QVERIFY(!editor.IsUnreadable(good));
        QVERIFY(!editor.IsUnreadable(sectorEnd < 10000 ? sectorEnd : sector - 1));

        // Painted in its own colour, copied as "??".
        editor.SetSelStart(sector);
        const QImage shown = editor.grab().toImage();
        bool grey = false;
        for (int y = 0; y < shown.height() && !grey; ++y)
            for (int x = 0; x < shown.width() && !grey; ++x)
                grey = shown.pixelColor(x, y) == THexEditorColors().Unreadable;
        QVERIFY(grey);
        editor.SetSelStart(sector);
        editor.SetSelEnd(sector + 1);
        KeyInEditor(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("????"));

        // Not typed over; the write-back of a readable byte is refused, since no backup can be had.
        Form2->CheckBox1->setChecked(true);
        editor.SetSelStart(sector + 3);
        TypeInEditor("ab");
        QVERIFY(!editor.Modified());
        QVERIFY(editor.IsUnreadable(sector + 3));
        editor.SetSelStart(good);
        TypeInEditor("ab");
        QVERIFY(editor.Modified());
        // Each of the two key releases tries, and each says why it wrote nothing.
        QCOMPARE(app.dialogs.Errors(), QStringList(2, ErrorBoxText(IoErrorMessage(IoCode::MediumError))));
        QCOMPARE(app.ReadFile("damaged.img"), damaged);
        QVERIFY(!app.Exists("damaged.bak"));
        QCOMPARE(PeekIoStatus(), 0);
    }

    // A file far larger than the memory left opens in normal mode at once: nothing is read but what
    // is shown.
    void fileLargerThanMemoryOpens()
    {
        const QString huge = app.SparseFile("huge.bin", (qint64(1) << 31) - 1);
        struct rlimit saved {};
        QVERIFY(::getrlimit(RLIMIT_AS, &saved) == 0);
        struct rlimit limited = saved;
        limited.rlim_cur = rlim_t(AddressSpaceInUse() + (qint64(1) << 30));   // 1 GiB more: less than the file
        QVERIFY(::setrlimit(RLIMIT_AS, &limited) == 0);
        Form2->show();
        OpenInHexEditor(app, huge, 1, 1);
        THexEditor& editor = *Form2->HexEditor1;
        const qint64 count = editor.ByteCount();
        KeyInEditor(Qt::Key_End, Qt::ControlModifier);
        editor.grab();
        const qint64 cursor = editor.SelStart();
        const std::uint8_t last = editor.GetMemory(count - 1);
        ::setrlimit(RLIMIT_AS, &saved);
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(count, (qint64(1) << 31) - 1);
        QCOMPARE(cursor, count - 1);
        QCOMPARE(last, std::uint8_t(0));
        QCOMPARE(EditFileName, huge);
        QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=2147483647"));
    }
};

QTEST_MAIN(tst_HexEditOpen)
#include "tst_hexedit_open.moc"
