// The write-back of edits from the hex editor window into the file, started by a key release with
// "Write to file" ticked: the byte before the cursor in sector mode (and the page's last byte), the whole
// file with its ".bak" in normal mode, which keys start it, and what a failed save shows.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/HexEditSupport.h"

#include "core/IoStatus.h"
#include "core/SystemCalls.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "hexedit/PageMath.h"
#include "platform/hexeditor/THexEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

class tst_HexEditWriteBack : public QObject {
    Q_OBJECT
    AppFixture app;

    // Opens the file in sector mode on that page with "Write to file" ticked.
    void OpenSectorPage(const QString& path, int page)
    {
        OpenInHexEditor(app, path, kSectorMode);
        Form2->ScrollBar1->setValue(page);
        QCOMPARE(Form2->ScrollBar1->value(), page);
        Form2->CheckBox1->setChecked(true);
    }

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    void writeBackIndexes_data()
    {
        QTest::addColumn<qint64>("selStart");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("lastDiffers");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("byte before the cursor") << qint64(5) << qint64(512) << false << QList<qint64>{4};
        QTest::newRow("first byte: nothing") << qint64(0) << qint64(512) << true << QList<qint64>{};
        QTest::newRow("empty page: nothing") << qint64(0) << qint64(0) << true << QList<qint64>{};
        QTest::newRow("last byte, unchanged") << qint64(511) << qint64(512) << false << QList<qint64>{510};
        QTest::newRow("last byte, changed") << qint64(511) << qint64(512) << true << QList<qint64>{510, 511};
        QTest::newRow("one-byte page, changed") << qint64(0) << qint64(1) << true << QList<qint64>{0};
        QTest::newRow("cursor beyond the data") << qint64(600) << qint64(512) << true << QList<qint64>{};
    }
    void writeBackIndexes()
    {
        QFETCH(qint64, selStart);
        QFETCH(qint64, count);
        QFETCH(bool, lastDiffers);
        QFETCH(QList<qint64>, expected);
        const std::vector<std::int64_t> indexes = SectorWriteBackIndexes(selStart, count, lastDiffers);
        QCOMPARE(QList<qint64>(indexes.begin(), indexes.end()), expected);
    }

    // On page 2, the two digits typed at index 5: the first release writes offset 1,028 with the value
    // the editor holds there, the second writes the completed byte at 1,029.
    void sectorTypingWritesTheByteBeforeTheCursor()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenSectorPage(path, 2);
        Form2->CheckBox1->setChecked(false);
        Form2->HexEditor1->SetSelStart(4);
        TypeInEditor("77");   // changes index 4 in the editor only
        QCOMPARE(app.ReadFile(path), bytes);
        QCOMPARE(Form2->HexEditor1->SelStart(), qint64(5));
        Form2->CheckBox1->setChecked(true);

        QByteArray expected = bytes;
        TypeInEditor("a");
        expected[1028] = char(0x77);
        QCOMPARE(app.ReadFile(path), expected);
        TypeInEditor("b");
        expected[1029] = char(0xAB);
        QCOMPARE(app.ReadFile(path), expected);

        // In the character column every key completes a byte.
        KeyInEditor(Qt::Key_Tab);
        TypeInEditor("Z");
        expected[1030] = 'Z';
        QCOMPARE(app.ReadFile(path), expected);
    }

    // Bytes put into the editor by its own LoadDataFile, not through an opening, go where the window's
    // state names: the editor's file in normal mode, the open file's page the scroll bar names in sector
    // mode.
    void editorLoadedDirectlyWritesWhereTheWindowNames_data()
    {
        QTest::addColumn<bool>("normal");
        QTest::addColumn<int>("expectedAt");
        QTest::newRow("normal mode: the editor's file") << true << 5;
        QTest::newRow("sector mode: page 2 of the open file") << false << 2 * 512 + 5;
    }
    void editorLoadedDirectlyWritesWhereTheWindowNames()
    {
        QFETCH(bool, normal);
        QFETCH(int, expectedAt);
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        const QString loaded = normal ? path : app.WriteFile("page.bin", bytes.mid(2 * 512, 512));
        {
            const QSignalBlocker quiet(Form2->ScrollBar1);
            Form2->ScrollBar1->setValue(normal ? 0 : 2);
        }
        ActiveEditMode = normal ? kNormalMode : kSectorMode;
        EditFileName = path;
        THexEditor* editor = Form2->HexEditor1;
        QVERIFY(editor->LoadDataFile(loaded));
        Form2->CheckBox1->setChecked(true);
        editor->SetSelStart(5);
        TypeInEditor("c3");
        QByteArray expected = bytes;
        expected[expectedAt] = char(0xC3);
        QCOMPARE(app.ReadFile(path), expected);
        if (!normal)
            QCOMPARE(app.ReadFile(loaded), bytes.mid(2 * 512, 512));   // the editor's own file is not the target
    }

    // A letter composed from a dead key (^ then e on a French keyboard) reaches the file when the letter's
    // key is released: the input method takes the dead key's press and hands over the letter as text.
    void composedLetterReachesTheFile()
    {
        const QByteArray bytes = PatternBytes(1024);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenSectorPage(path, 1);
        THexEditor* editor = Form2->HexEditor1;
        editor->SetSelStart(3);
        KeyInEditor(Qt::Key_Tab);
        QKeyEvent deadKeyUp(QEvent::KeyRelease, Qt::Key_Dead_Circumflex, Qt::NoModifier);
        QApplication::sendEvent(editor, &deadKeyUp);
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("ê"));
        QApplication::sendEvent(editor, &composed);
        QTest::keyRelease(editor, Qt::Key_E);
        QByteArray expected = bytes;
        expected[512 + 3] = char(0xEA);
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(editor->SelStart(), qint64(4));
    }

    // Ctrl+Z and Ctrl+Y move the cursor onto the bytes they change, so the byte before the cursor is not
    // theirs: the bytes an undo or a redo changed go to the file as well, once.
    void undoAndRedoReachTheFile()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenSectorPage(path, 1);
        Form2->HexEditor1->SetSelStart(5);
        TypeInEditor("0000");   // bytes 5 and 6, one run of typing, one undo step
        KeyInEditor(Qt::Key_Shift);
        QByteArray edited = bytes;
        edited[512 + 5] = 0;
        edited[512 + 6] = 0;
        QCOMPARE(app.ReadFile(path), edited);

        KeyInEditor(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(EditorBytes(), bytes.mid(512, 512));
        QCOMPARE(app.ReadFile(path), bytes);
        KeyInEditor(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(EditorBytes(), edited.mid(512, 512));
        QCOMPARE(app.ReadFile(path), edited);

        // Written once: a value another program puts there afterwards stays.
        QByteArray onDisk = edited;
        onDisk[512 + 6] = char(0x11);
        app.WriteFile(path, onDisk);
        KeyInEditor(Qt::Key_Shift);
        QCOMPARE(app.ReadFile(path), onDisk);
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    // An undo made while "Write to file" was clear reaches the file with the next write-back.
    void undoneBytesWaitForTheNextWriteBack()
    {
        const QByteArray bytes = PatternBytes(1024);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenSectorPage(path, 1);
        Form2->HexEditor1->SetSelStart(100);
        TypeInEditor("00");
        QCOMPARE(app.ReadFile(path)[612], char(0));
        Form2->CheckBox1->setChecked(false);
        KeyInEditor(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(app.ReadFile(path)[612], char(0));   // not written yet
        Form2->CheckBox1->setChecked(true);
        KeyInEditor(Qt::Key_Control);
        QCOMPARE(app.ReadFile(path), bytes);
    }

    void nothingWrittenFromTheFirstByte_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("page");
        QTest::newRow("byte 0 of page 1") << 2048 << 1;
        QTest::newRow("empty file") << 0 << 0;
        QTest::newRow("empty last page") << 1024 << 2;
    }
    void nothingWrittenFromTheFirstByte()
    {
        QFETCH(int, size);
        QFETCH(int, page);
        const QByteArray bytes = PatternBytes(size);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenSectorPage(path, page);
        FaultySystem watch;
        TypeInEditor("9");
        KeyInEditor(Qt::Key_Shift);
        KeyInEditor(Qt::Key_Home);
        QCOMPARE(watch.WriteCalls(), 0);
        QCOMPARE(app.ReadFile(path), bytes);
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    // Home, End, Shift and Control start the write-back; arrows and Page Up/Down do not.
    void keysThatWriteBack_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("written");   // the index written, -1: nothing
        QTest::newRow("Home") << int(Qt::Key_Home) << 15;
        QTest::newRow("End") << int(Qt::Key_End) << 30;
        QTest::newRow("Shift") << int(Qt::Key_Shift) << 19;
        QTest::newRow("Control") << int(Qt::Key_Control) << 19;
        QTest::newRow("Alt") << int(Qt::Key_Alt) << 19;
        QTest::newRow("Left") << int(Qt::Key_Left) << -1;
        QTest::newRow("Right") << int(Qt::Key_Right) << -1;
        QTest::newRow("Up") << int(Qt::Key_Up) << -1;
        QTest::newRow("Down") << int(Qt::Key_Down) << -1;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << -1;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << -1;
    }
    void keysThatWriteBack()
    {
        QFETCH(int, key);
        QFETCH(int, written);
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenSectorPage(path, 1);
        Form2->CheckBox1->setChecked(false);
        Form2->HexEditor1->SetSelStart(0);
        TypeInEditor(QString("ff").repeated(64));   // every byte of rows 0 to 3 differs from the file now
        const QByteArray edited = EditorBytes();
        Form2->HexEditor1->SetSelStart(20);
        Form2->CheckBox1->setChecked(true);
        KeyInEditor(key);
        QByteArray expected = bytes;
        if (written >= 0)
            expected[512 + written] = edited[written];
        QCOMPARE(app.ReadFile(path), expected);
    }

    void nothingWrittenWithTheBoxClear()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, kNormalMode);
        TypeInEditor("1234");
        KeyInEditor(Qt::Key_Shift);
        KeyInEditor(Qt::Key_End);
        QCOMPARE(app.ReadFile(path), bytes);
        QVERIFY(!app.Exists("file.bak"));
    }

    // The last byte of the page: the cursor cannot move on, so its edit is written while the cursor
    // stands on it, and only when it differs from what the file was last given.
    void lastByteOfThePageReachesTheFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("last");
        QTest::newRow("whole page") << 1024 << 0 << 511;
        QTest::newRow("short last page") << 1000 << 1 << 487;
    }
    void lastByteOfThePageReachesTheFile()
    {
        QFETCH(int, size);
        QFETCH(int, page);
        QFETCH(int, last);
        const QByteArray bytes = PatternBytes(size, 1);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenSectorPage(path, page);
        const int offset = 512 * page + last;
        Form2->HexEditor1->SetSelStart(last);
        QByteArray expected = bytes;
        TypeInEditor("c");
        expected[offset] = char(0xC0 | (quint8(bytes[offset]) & 0x0F));
        QCOMPARE(app.ReadFile(path).mid(offset - 1, 2), expected.mid(offset - 1, 2));
        TypeInEditor("d");
        expected[offset] = char(0xCD);
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(Form2->HexEditor1->SelStart(), qint64(last));

        // Unchanged since its write-back, the last byte is not written again: a value another program
        // puts there meanwhile stays.
        QByteArray onDisk = app.ReadFile(path);
        onDisk[offset] = char(0x11);
        app.WriteFile(path, onDisk);
        KeyInEditor(Qt::Key_Shift);
        QCOMPARE(quint8(app.ReadFile(path)[offset]), quint8(0x11));
    }

    // Normal mode: the first write-back after the first edit of an opening copies the file to its ".bak";
    // later write-backs of the same opening, with or without new edits, never copy again.
    void backupOnTheFirstWriteBackOnly()
    {
        const QByteArray bytes = PatternBytes(3000);
        const QString path = app.WriteFile("disk.img", bytes);
        OpenInHexEditor(app, path, kNormalMode);
        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(2999);
        TypeInEditor("e");
        QByteArray expected = bytes;
        expected[2999] = char(0xE0 | (quint8(bytes[2999]) & 0x0F));
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(app.ReadFile("disk.bak"), bytes);
        QVERIFY(!Form2->HexEditor1->Modified());

        QFile::remove(app.Path("disk.bak"));
        KeyInEditor(Qt::Key_Shift);
        Form2->HexEditor1->SetSelStart(10);
        TypeInEditor("77");
        expected[10] = char(0x77);
        QCOMPARE(app.ReadFile(path), expected);
        QVERIFY(!app.Exists("disk.bak"));
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    // The ".bak" name can be the edited file itself: its own name ends in ".bak", it is reached through a
    // link named otherwise, or the ".bak" is a hard link of it. Copying the file onto itself would empty
    // it; the backup is refused instead, and the save with it.
    void backupNeverReplacesTheFileItself_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file named disk.bak") << "named";
        QTest::newRow("link to disk.bak") << "symlink";
        QTest::newRow("disk.bak a hard link of it") << "hardlink";
    }
    void backupNeverReplacesTheFileItself()
    {
        QFETCH(QString, how);
        const QByteArray bytes = PatternBytes(3000);
        const QString real = app.WriteFile(how == "hardlink" ? "disk.img" : "disk.bak", bytes);
        QString opened = real;
        if (how == "symlink") {
            opened = app.Path("disk.img");
            QVERIFY(QFile::link(real, opened));
        } else if (how == "hardlink") {
            QCOMPARE(::link(QFile::encodeName(real).constData(), QFile::encodeName(app.Path("disk.bak")).constData()), 0);
        }
        OpenInHexEditor(app, opened, kNormalMode);
        Form2->CheckBox1->setChecked(true);
        TypeInEditor("e");
        QCOMPARE(app.ReadFile(real), bytes);
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY(Form2->HexEditor1->Modified());
    }

    // A ".bak" that is a symbolic link (to another file here) or a hard link of another file: the backup
    // takes its name and the other file keeps its bytes; the save goes on without an error box.
    void backupReplacesALinkAtItsName_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("hard link of another file") << false;
    }
    void backupReplacesALinkAtItsName()
    {
        QFETCH(bool, symbolic);
        const QByteArray bytes = PatternBytes(3000);
        const QString path = app.WriteFile("disk.img", bytes);
        const QString other = app.WriteFile("other", QByteArray("precious"));
        const QByteArray backup = QFile::encodeName(app.Path("disk.bak"));
        const QByteArray target = QFile::encodeName(other);
        QCOMPARE(symbolic ? ::symlink(target.constData(), backup.constData()) : ::link(target.constData(), backup.constData()), 0);
        OpenInHexEditor(app, path, kNormalMode);
        Form2->CheckBox1->setChecked(true);
        TypeInEditor("e");
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.ReadFile("other"), QByteArray("precious"));
        QCOMPARE(app.ReadFile("disk.bak"), bytes);
        QCOMPARE(quint8(app.ReadFile(path)[0]) >> 4, 0xE);
    }

    // A ".bak" that is no plain file (a named pipe here, a device node alike) is refused: the save does
    // not wait for a reader of the pipe, nor write the copy into it. A helper thread stands in for the
    // reader that would come, after two seconds, if the save is still waiting then.
    void backupNeverIntoAPipeOrDevice()
    {
        const QByteArray bytes = PatternBytes(3000);
        const QString path = app.WriteFile("disk.img", bytes);
        const QByteArray pipe = QFile::encodeName(app.Path("disk.bak"));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        OpenInHexEditor(app, path, kNormalMode);
        Form2->CheckBox1->setChecked(true);
        std::atomic<bool> returned = false, released = false;
        std::thread reader([&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (returned)
                return;
            released = true;   // the save is still waiting for a reader: here is one
            const int fd = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        TypeInEditor("e");
        returned = true;
        reader.join();
        QVERIFY(!released);
        QCOMPARE(app.ReadFile(path), bytes);
        QCOMPARE(app.dialogs.Errors().size(), 1);
    }

    // A file that holds less than its size says (as a network or FUSE file system may give it): what
    // it does not give shows as unreadable, the backup holds what the file holds, and the save of a
    // byte that could be read goes on. The copy once took the early end for a failure ("Erreur E/S
    // 1061."), so such a file could never be saved.
    void backupOfAFileHoldingLessThanItsSize_data()
    {
        QTest::addColumn<bool>("throughBuffer");
        QTest::newRow("copied by the system") << false;
        QTest::newRow("copied through a buffer") << true;
    }
    void backupOfAFileHoldingLessThanItsSize()
    {
        QFETCH(bool, throughBuffer);
        const QByteArray bytes = PatternBytes(3000, 4);
        const QString path = app.WriteFile("disk.img", bytes);
        FaultySystem system;
        system.DataEndsAt(path, 1000);
        if (throughBuffer)
            RefuseSystemCopies();
        OpenInHexEditor(app, path, kNormalMode);
        QCOMPARE(Form2->HexEditor1->ByteCount(), qint64(3000));
        QVERIFY(!Form2->HexEditor1->IsUnreadable(999));
        QVERIFY(Form2->HexEditor1->IsUnreadable(1000) && Form2->HexEditor1->IsUnreadable(2999));
        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(5);
        TypeInEditor("a");
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(app.ReadFile("disk.bak"), bytes.left(1000));
        QByteArray expected = bytes;
        expected[5] = char(0xA0 | (quint8(bytes[5]) & 0x0F));
        QCOMPARE(app.ReadFile(path), expected);
        QVERIFY(!Form2->HexEditor1->Modified());
    }

    // A failed save shows the error box; the file is not reported saved and a backup stays.
    void failedSaveShowsTheErrorBox_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("full disk") << "full disk" << ErrorBoxText(IoErrorMessage(IoCode::DiskFull));
        QTest::newRow("vanished file") << "vanished" << QString("Fichier introuvable.");
    }
    void failedSaveShowsTheErrorBox()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        const QByteArray bytes = PatternBytes(100000);
        const QString path = app.WriteFile("disk.img", bytes);
        OpenInHexEditor(app, path, kNormalMode);
        Form2->CheckBox1->setChecked(true);
        FaultySystem system;
        if (fault == "full disk")
            system.DiskFullAt(path, 4096);
        else
            QFile::remove(path);
        Form2->HexEditor1->SetSelStart(50000);
        TypeInEditor("a");
        QCOMPARE(app.dialogs.Errors(), QStringList{error});
        QVERIFY(Form2->HexEditor1->Modified());
        QVERIFY(Form2->HexEditor1->IsChanged(50000));
        // The backup made before the write failed stays held by the opening.
        QCOMPARE(system.OpenFiles(), fault == "full disk" ? 1 : 0);
        QCOMPARE(PeekIoStatus(), 0);
        if (fault == "full disk")
            QCOMPARE(app.ReadFile("disk.bak"), bytes);   // made by this save, it stays
        else
            QVERIFY(!app.Exists(path));
    }

    void sectorWriteFailureShowsTheErrorBox()
    {
        const QByteArray bytes = PatternBytes(2048);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenSectorPage(path, 1);
        Form2->HexEditor1->SetSelStart(9);
        FaultySystem system;
        system.DiskFullAt(path, 0);
        TypeInEditor("a");
        QCOMPARE(app.dialogs.Errors(), QStringList{ErrorBoxText(IoErrorMessage(IoCode::DiskFull))});
        QCOMPARE(system.OpenFiles(), 0);
        QCOMPARE(PeekIoStatus(), 0);
    }
};

QTEST_MAIN(tst_HexEditWriteBack)
#include "tst_hexedit_writeback.moc"
