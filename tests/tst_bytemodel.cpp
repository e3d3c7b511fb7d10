// The hex editor's working copy: loading (a read-only file too, a missing one not), the bounds of the
// bytes, overwrites and their change marks, undo and redo with typing merged, the save in place with its
// backup copy, and the failures of a save on a full disk, a vanished file and a failing backup, which
// come from FaultySystem standing between the model and the host.

#include "platform/hexeditor/model/ByteModel.h"

#include "core/IoStatus.h"
#include "core/SystemCalls.h"
#include "support/AppFixture.h"
#include "support/FaultySystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator ends the program when memory cannot be had; the test wants the refusal the
// system gives.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// The code of the IoError the call threw, or 0.
int RaisedCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const IoError& error) {
        return error.Code();
    }
    return 0;
}

// The flags of the opens made through the system-call table since the last Clear().
struct OpenRecorder {
    static inline QList<int> flags;
    static int Open(const char* path, int openFlags, mode_t mode)
    {
        flags << openFlags;
        return HostSystemCalls().open(path, openFlags, mode);
    }
};

ino_t InodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

void Put(ByteModel& model, std::int64_t offset, std::uint8_t value, bool merge = false)
{
    QVERIFY(model.Overwrite(offset, &value, 1, merge));
}

}  // namespace

class tst_ByteModel : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;

    QString Path(const QString& name) const { return dir->filePath(name); }
    // Hidden files in the folder: a temporary copy a backup left behind.
    QStringList LeftOvers() const
    {
        return QDir(dir->path()).entryList(QStringList{QStringLiteral(".?*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
    QString WriteFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Path(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QByteArray ReadFile(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    static QByteArray Contents(const ByteModel& model)
    {
        QByteArray bytes(qsizetype(model.Size()), Qt::Uninitialized);
        model.Read(0, model.Size(), reinterpret_cast<std::uint8_t*>(bytes.data()));
        return bytes;
    }

private slots:
    void init()
    {
        Sys() = HostSystemCalls();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    void cleanup()
    {
        Sys() = HostSystemCalls();
        dir.reset();
    }

    // ---- Loading ----

    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readOnly");

        QTest::newRow("a few bytes") << QByteArray("hello\0world", 11) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("several pages") << PatternBytes(3 * ByteModel::kPageSize + 17) << false;   // three and a part
        QTest::newRow("read-only") << PatternBytes(600) << true;
    }
    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readOnly);
        const QString path = WriteFile(QStringLiteral("data.img"), bytes);
        if (readOnly)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        ByteModel model;
        OpenRecorder::flags.clear();
        Sys().open = &OpenRecorder::Open;
        QVERIFY(model.Load(path));
        // Opened for reading only, so a file the user may only read loads too (even where the
        // superuser runs the test and could write it).
        QCOMPARE(OpenRecorder::flags.size(), 1);
        QCOMPARE(OpenRecorder::flags[0] & O_ACCMODE, O_RDONLY);
        QCOMPARE(model.FileName(), path);
        QCOMPARE(model.Size(), bytes.size());
        QCOMPARE(Contents(model), bytes);
        QVERIFY(!model.Modified());
        QVERIFY(!model.CanUndo());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    void failedLoadChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("hostError");   // why, as the load tells it
        QTest::newRow("missing") << QStringLiteral("missing.img") << ENOENT;
        QTest::newRow("a folder") << QStringLiteral(".") << EACCES;
        QTest::newRow("a named pipe") << QStringLiteral("pipe") << EACCES;   // not waited on
        QTest::newRow("a device") << QStringLiteral("/dev/zero") << EACCES;
        QTest::newRow("empty name") << QString() << ENOENT;
    }
    void failedLoadChangesNothing()
    {
        QFETCH(QString, name);
        const QString path = WriteFile(QStringLiteral("first.img"), PatternBytes(40));
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 3, 0xAA);
        QCOMPARE(::mkfifo(QFile::encodeName(Path(QStringLiteral("pipe"))).constData(), 0600), 0);
        QFETCH(int, hostError);
        int why = 0;
        QVERIFY(!model.Load(name.isEmpty() || name.startsWith(u'/') ? name : Path(name), &why));
        QCOMPARE(why, hostError);
        QCOMPARE(model.FileName(), path);
        QCOMPARE(model.Size(), 40);
        QCOMPARE(model.At(3), std::uint8_t(0xAA));
        QVERIFY(model.IsChanged(3));
        QVERIFY(model.CanUndo());
    }

    // A sector that cannot be read stays unreadable: its bytes come as 0 and say so, are not typed
    // over, match no search and are never written; every other byte is the file's. A file of which no
    // sector at its start can be read does not load.
    void unreadableSectorsStayUnreadable()
    {
        const QByteArray bytes = PatternBytes(200000, 3);
        const QString path = WriteFile(QStringLiteral("bad.img"), bytes);
        ByteModel model;
        FaultySystem faults;
        faults.FailReads(path, 70000, 1);   // in the sector 69632 .. 70143
        QVERIFY(model.Load(path));
        QCOMPARE(model.Size(), bytes.size());
        QByteArray all(bytes.size(), Qt::Uninitialized);
        ByteRanges unreadable;
        QCOMPARE(model.Read(0, bytes.size(), reinterpret_cast<std::uint8_t*>(all.data()), &unreadable), bytes.size());
        QCOMPARE(unreadable.RangeCount(), std::size_t(1));
        QCOMPARE(unreadable.Ranges().begin()->first, std::int64_t(69632));
        QCOMPARE(unreadable.Ranges().begin()->second, std::int64_t(70144));
        QByteArray expected = bytes;
        expected.replace(69632, 512, QByteArray(512, '\0'));
        QVERIFY(all == expected);
        QVERIFY(model.IsUnreadable(70000) && !model.IsUnreadable(69631) && !model.IsUnreadable(70144));
        QCOMPARE(RaisedCode([&] { model.At(70000); }), IoCode::MediumError);
        QCOMPARE(model.At(70144), std::uint8_t(bytes[70144]));
        const std::uint8_t value = 0x55;
        QVERIFY(!model.Overwrite(70143, &value, 2));
        QVERIFY(!model.Modified());
        // A pattern that stands across (or in) the sector in the file is not found there: every place it
        // stands between 69400 and 70400 touches the sector (the pattern repeats every 256 bytes).
        const QByteArray across = bytes.mid(69620, 40);
        QCOMPARE(model.Find(reinterpret_cast<const std::uint8_t*>(across.constData()), across.size(), 69400, 70400, false), -1);
        QCOMPARE(model.Find(reinterpret_cast<const std::uint8_t*>(across.constData()), across.size(), 69300, 70400, false),
                 std::int64_t(69364));
        const QByteArray after = bytes.mid(70144, 8);
        QCOMPARE(model.Find(reinterpret_cast<const std::uint8_t*>(after.constData()), after.size(), 69000, bytes.size(), false),
                 std::int64_t(bytes.indexOf(after, 69000)));
        // Saved whole into another file: refused, what cannot be read is not written as zeros.
        QCOMPARE(RaisedCode([&] { model.Save(Path(QStringLiteral("copy.img")), false, QStringLiteral(".bak")); }),
                 IoCode::MediumError);

        const QString dead = WriteFile(QStringLiteral("dead.img"), PatternBytes(10000));
        faults.FailReads(dead, 0, 10000);
        int why = 0;
        QVERIFY(!model.Load(dead, &why));
        QCOMPARE(why, EIO);
        QCOMPARE(model.FileName(), path);
        QCOMPARE(faults.OpenFiles(), 1);   // the file loaded, which the model reads from
    }

    // The bytes are read where they are asked for, through a cache of pages that stays bounded;
    // edits lie over them wherever they are.
    void largeFileReadsWhereAsked()
    {
        const QByteArray bytes = PatternBytes((std::int64_t(40) << 20) + 12345, 7);
        const QString path = WriteFile(QStringLiteral("large.img"), bytes);
        ByteModel model;
        QVERIFY(model.Load(path));
        QCOMPARE(model.Size(), bytes.size());
        QVERIFY(Contents(model) == bytes);
        // Edits across a page boundary, at both ends, then read back in pieces of every size.
        QByteArray expected = bytes;
        for (const std::int64_t at : {std::int64_t(0), ByteModel::kPageSize - 2, std::int64_t(bytes.size()) - 3}) {
            const std::uint8_t edit[3] = {0xA1, 0xB2, 0xC3};
            QVERIFY(model.Overwrite(at, edit, 3));
            expected.replace(qsizetype(at), 3, QByteArray(reinterpret_cast<const char*>(edit), 3));
        }
        for (const std::int64_t piece : {std::int64_t(1), std::int64_t(4095), ByteModel::kPageSize + 1, std::int64_t(3) << 20}) {
            QByteArray read(bytes.size(), Qt::Uninitialized);
            for (std::int64_t at = 0; at < bytes.size(); at += piece)
                model.Read(at, piece, reinterpret_cast<std::uint8_t*>(read.data()) + at);
            QVERIFY2(read == expected, qPrintable(QStringLiteral("read in pieces of %1").arg(piece)));
            if (piece == 1)
                break;   // one pass of single bytes over the first pages is enough
        }
        QCOMPARE(model.At(ByteModel::kPageSize), std::uint8_t(0xC3));
        QCOMPARE(model.At(std::int64_t(bytes.size()) - 1), std::uint8_t(0xC3));
    }

    // A file of 1 TiB (sparse) opens with no more memory than a small one, and an edit at its end
    // is saved as that one byte.
    void hugeFileOpensWithoutItsMemory()
    {
        const QString big = Path(QStringLiteral("big.img"));
        constexpr std::int64_t kSize = std::int64_t(1) << 40;
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (!file.resize(kSize))
                QSKIP("this file system takes no sparse file of 1 TiB");
        }
        QFile statm(QStringLiteral("/proc/self/statm"));
        QVERIFY(statm.open(QIODevice::ReadOnly));
        const rlim_t pages = statm.readAll().split(' ').value(0).toULongLong();
        rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
        rlimit tight = old;
        tight.rlim_cur = pages * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20);
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        ByteModel model;
        const bool loaded = model.Load(big);
        const std::uint8_t last = loaded ? model.At(kSize - 1) : 1;
        const std::uint8_t value = 0x42;
        const bool edited = loaded && model.Overwrite(kSize - 1, &value, 1);
        bool saved = true;
        try {
            model.Save(big, false, QStringLiteral(".bak"));
        } catch (const Failure&) {
            saved = false;
        }
        QCOMPARE(setrlimit(RLIMIT_AS, &old), 0);
        QVERIFY(loaded && edited && saved);
        QCOMPARE(last, std::uint8_t(0));
        QCOMPARE(model.Size(), kSize);
        QFile file(big);
        QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(kSize - 2));
        QCOMPARE(file.read(2), QByteArray("\0\x42", 2));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(big).constData(), &info), 0);
        QVERIFY(info.st_blocks * 512 < (std::int64_t(1) << 20));   // still sparse
    }

    void loadClearsMarksAndHistory()
    {
        const QString path = WriteFile(QStringLiteral("data.img"), PatternBytes(64));
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 1, 0x11);
        QVERIFY(model.Undo());
        Put(model, 2, 0x22);
        QVERIFY(model.Load(path));
        QVERIFY(!model.Modified());
        QVERIFY(!model.IsChanged(2));
        QVERIFY(!model.CanUndo());
        QVERIFY(!model.CanRedo());
        QCOMPARE(model.At(2), std::uint8_t(2));
    }

    void bounds_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("valid");
        QTest::newRow("first") << 100 << qint64(0) << true;
        QTest::newRow("last") << 100 << qint64(99) << true;
        QTest::newRow("size") << 100 << qint64(100) << false;
        QTest::newRow("negative") << 100 << qint64(-1) << false;
        QTest::newRow("no data") << 0 << qint64(0) << false;
        QTest::newRow("past 4 GiB") << 100 << (qint64(1) << 32) << false;
    }
    void bounds()
    {
        QFETCH(int, size);
        QFETCH(qint64, offset);
        QFETCH(bool, valid);
        ByteModel model;
        QVERIFY(model.Load(WriteFile(QStringLiteral("data.img"), PatternBytes(size))));
        QString message;
        try {
            QCOMPARE(model.At(offset), std::uint8_t(offset));
        } catch (const Failure& failure) {
            message = failure.Message();
        }
        QCOMPARE(message, valid ? QString() : QStringLiteral("Invalid GetMemory index"));
        const std::uint8_t byte = 0x5A;
        QCOMPARE(model.Overwrite(offset, &byte, 1), valid);
        QCOMPARE(model.IsChanged(offset), valid);
    }

    void overwriteStaysInside()
    {
        ByteModel model;
        QVERIFY(model.Load(WriteFile(QStringLiteral("data.img"), PatternBytes(10))));
        const std::uint8_t bytes[4] = {1, 2, 3, 4};
        QVERIFY(!model.Overwrite(8, bytes, 4));   // would run past the end
        QVERIFY(!model.Overwrite(0, bytes, 0));
        QVERIFY(model.Overwrite(6, bytes, 4));
        QCOMPARE(Contents(model), QByteArray::fromHex("00010203040501020304"));
    }

    // ---- Marks ----

    void rangesJoin_data()
    {
        QTest::addColumn<QList<qint64>>("adds");       // start, end pairs
        QTest::addColumn<QList<qint64>>("expected");   // the ranges after them

        QTest::newRow("one") << QList<qint64>{3, 5} << QList<qint64>{3, 5};
        QTest::newRow("apart") << QList<qint64>{3, 5, 7, 9} << QList<qint64>{3, 5, 7, 9};
        QTest::newRow("touching") << QList<qint64>{3, 5, 5, 9} << QList<qint64>{3, 9};
        QTest::newRow("touching before") << QList<qint64>{5, 9, 3, 5} << QList<qint64>{3, 9};
        QTest::newRow("inside") << QList<qint64>{3, 9, 4, 5} << QList<qint64>{3, 9};
        QTest::newRow("over several") << QList<qint64>{1, 2, 4, 5, 7, 8, 20, 21, 0, 7} << QList<qint64>{0, 8, 20, 21};
        QTest::newRow("empty ignored") << QList<qint64>{4, 4} << QList<qint64>{};
    }
    void rangesJoin()
    {
        QFETCH(QList<qint64>, adds);
        QFETCH(QList<qint64>, expected);
        ByteRanges ranges;
        for (qsizetype i = 0; i < adds.size(); i += 2)
            ranges.Add(adds[i], adds[i + 1]);
        QList<qint64> got;
        for (const auto& [start, end] : ranges.Ranges())
            got << start << end;
        QCOMPARE(got, expected);
        for (qint64 offset = 0; offset < 25; ++offset) {
            bool inside = false;
            for (qsizetype i = 0; i < expected.size(); i += 2)
                inside = inside || (offset >= expected[i] && offset < expected[i + 1]);
            QCOMPARE(ranges.Contains(offset), inside);
        }
    }

    void marksFollowEdits()
    {
        ByteModel model;
        QVERIFY(model.Load(WriteFile(QStringLiteral("data.img"), PatternBytes(1000))));
        const std::uint8_t block[3] = {9, 9, 9};
        QVERIFY(model.Overwrite(100, block, 3));
        Put(model, 500, 0x44);
        Put(model, 7, 7);   // the same value: still an edit, still marked
        for (std::int64_t offset : {7, 100, 101, 102, 500})
            QVERIFY2(model.IsChanged(offset), qPrintable(QString::number(offset)));
        for (std::int64_t offset : {6, 8, 99, 103, 499, 501})
            QVERIFY2(!model.IsChanged(offset), qPrintable(QString::number(offset)));
        QCOMPARE(model.ChangeMarks().RangeCount(), std::size_t(3));
        QVERIFY(model.Modified());
    }

    // ---- Undo and redo ----

    void typingMerges_data()
    {
        QTest::addColumn<QList<qint64>>("offsets");   // each edit's offset, all typed (merge asked)
        QTest::addColumn<QList<bool>>("merge");       // whether the edit asks to join the last one
        QTest::addColumn<int>("steps");               // undo steps that take everything back

        QTest::newRow("one byte, two digits") << QList<qint64>{5, 5} << QList<bool>{false, true} << 1;
        QTest::newRow("a run") << QList<qint64>{5, 5, 6, 6, 7} << QList<bool>{false, true, true, true, true} << 1;
        QTest::newRow("not asked") << QList<qint64>{5, 6} << QList<bool>{false, false} << 2;
        QTest::newRow("a gap") << QList<qint64>{5, 7} << QList<bool>{false, true} << 2;
        QTest::newRow("backwards") << QList<qint64>{5, 4} << QList<bool>{false, true} << 2;
        QTest::newRow("back inside the run") << QList<qint64>{5, 6, 7, 6} << QList<bool>{false, true, true, true} << 1;
    }
    void typingMerges()
    {
        QFETCH(QList<qint64>, offsets);
        QFETCH(QList<bool>, merge);
        QFETCH(int, steps);
        ByteModel model;
        QVERIFY(model.Load(WriteFile(QStringLiteral("data.img"), PatternBytes(16))));
        std::uint8_t value = 0xA0;
        for (qsizetype i = 0; i < offsets.size(); ++i)
            Put(model, offsets[i], value++, merge[i]);
        const QByteArray edited = Contents(model);
        for (int i = 0; i < steps; ++i)
            QVERIFY(model.Undo());
        QVERIFY(!model.CanUndo());
        QCOMPARE(Contents(model), PatternBytes(16));
        QVERIFY(!model.Modified());
        QVERIFY(model.ChangeMarks().Empty());
        for (int i = 0; i < steps; ++i)
            QVERIFY(model.Redo());
        QVERIFY(!model.CanRedo());
        QCOMPARE(Contents(model), edited);
    }

    void typingAfterASaveIsAStepOfItsOwn()
    {
        // The save point stands between two steps: undoing the typing after a save gives the saved data.
        const QString path = WriteFile(QStringLiteral("data.img"), PatternBytes(16));
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 4, 0xA4);
        model.Save(path, false, QStringLiteral(".bak"));
        Put(model, 5, 0xA5, true);
        QVERIFY(model.Undo());
        QVERIFY(!model.Modified());
        QCOMPARE(model.At(4), std::uint8_t(0xA4));
        QCOMPARE(model.At(5), std::uint8_t(5));
        QVERIFY(model.CanUndo());
    }

    void undoTellsTheRange()
    {
        ByteModel model;
        QVERIFY(model.Load(WriteFile(QStringLiteral("data.img"), PatternBytes(64))));
        const std::uint8_t block[4] = {1, 2, 3, 4};
        QVERIFY(model.Overwrite(20, block, 4));
        std::int64_t start = -1, end = -1;
        QVERIFY(model.Undo(&start, &end));
        QCOMPARE(start, 20);
        QCOMPARE(end, 24);
        QVERIFY(!model.Undo(&start, &end));
        QVERIFY(model.Redo(&start, &end));
        QCOMPARE(start, 20);
        QVERIFY(!model.Redo());
    }

    void newEditDropsTheRedoSide()
    {
        ByteModel model;
        QVERIFY(model.Load(WriteFile(QStringLiteral("data.img"), PatternBytes(64))));
        Put(model, 1, 0x11);
        Put(model, 2, 0x22);
        QVERIFY(model.Undo());
        Put(model, 3, 0x33);
        QVERIFY(!model.CanRedo());
        QVERIFY(!model.IsChanged(2));
        QCOMPARE(model.At(2), std::uint8_t(2));
        QVERIFY(model.Undo());
        QVERIFY(model.Undo());
        QCOMPARE(Contents(model), PatternBytes(64));
    }

    void marksAgainstTheSavedFile()
    {
        // Marks and the modified state tell the data from the file as last saved, through undo and redo.
        const QString path = WriteFile(QStringLiteral("data.img"), PatternBytes(64));
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 1, 0x11);
        model.Save(path, false, QStringLiteral(".bak"));
        QVERIFY(!model.Modified());
        QVERIFY(!model.IsChanged(1));

        QVERIFY(model.Undo());   // the data now differ from the file at byte 1
        QVERIFY(model.Modified());
        QVERIFY(model.IsChanged(1));
        QVERIFY(model.Redo());   // and agree again
        QVERIFY(!model.Modified());
        QVERIFY(!model.IsChanged(1));

        // An edit made after undoing a saved one drops that record; byte 1 still differs from the file.
        QVERIFY(model.Undo());
        Put(model, 9, 0x99, true);   // no joining across the save
        QVERIFY(model.IsChanged(1));
        QVERIFY(model.IsChanged(9));
        QVERIFY(model.Undo());
        QVERIFY(model.IsChanged(1));
        QVERIFY(!model.IsChanged(9));
        QVERIFY(model.Modified());
        QVERIFY(!model.CanUndo());
    }

    // ---- Saving ----

    void backupName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("backup");
        QTest::newRow("extension replaced") << QStringLiteral("/d/disk.img") << QStringLiteral("/d/disk.bak");
        QTest::newRow("last extension only") << QStringLiteral("/d/a.tar.gz") << QStringLiteral("/d/a.tar.bak");
        QTest::newRow("no extension") << QStringLiteral("/d/notes") << QStringLiteral("/d/notes.bak");
        QTest::newRow("dot in the folder") << QStringLiteral("/d.x/notes") << QStringLiteral("/d.x/notes.bak");
        QTest::newRow("hidden file") << QStringLiteral("/d/.profile") << QStringLiteral("/d/.profile.bak");
        QTest::newRow("relative") << QStringLiteral("page.tmp") << QStringLiteral("page.bak");
        QTest::newRow("already .bak") << QStringLiteral("/d/x.bak") << QStringLiteral("/d/x.bak");
        // Over the 255 bytes a name may have: cut at a whole character, told apart by a digest of the name.
        QTest::newRow("255 bytes fit") << "/d/" + QString(251, u'a') + ".img" << "/d/" + QString(251, u'a') + ".bak";
        QTest::newRow("cut") << "/d/" + QString(255, u'b') << "/d/" + QString(242, u'b') + "~23a37a25.bak";
        QTest::newRow("cut, two-byte letters")
            << "/d/" + QString(127, u'\u00E9') + 'x' << "/d/" + QString(121, u'\u00E9') + "~88f08d73.bak";
    }
    void backupName()
    {
        QFETCH(QString, name);
        QFETCH(QString, backup);
        QCOMPARE(BackupName(name, QStringLiteral(".bak")), backup);
    }

    void save_data()
    {
        QTest::addColumn<bool>("createBackup");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("otherName");
        QTest::addColumn<bool>("backupExpected");

        QTest::newRow("changed, backup on") << true << true << false << true;
        QTest::newRow("changed, backup off") << false << true << false << false;
        QTest::newRow("unchanged, backup on") << true << false << false << false;
        QTest::newRow("to another name") << true << true << true << false;
    }
    void save()
    {
        QFETCH(bool, createBackup);
        QFETCH(bool, edit);
        QFETCH(bool, otherName);
        QFETCH(bool, backupExpected);
        const QByteArray original = PatternBytes(5000);
        const QString path = WriteFile(QStringLiteral("disk.img"), original);
        ByteModel model;
        QVERIFY(model.Load(path));
        QByteArray expected = original;
        if (edit) {
            Put(model, 4999, 0xEE);
            expected[4999] = char(0xEE);
        }
        const QString target = otherName ? Path(QStringLiteral("copy.img")) : path;
        model.Save(target, createBackup, QStringLiteral(".bak"));
        QCOMPARE(ReadFile(target), expected);
        QCOMPARE(QFile::exists(Path(QStringLiteral("disk.bak"))), backupExpected);
        if (backupExpected)
            QCOMPARE(ReadFile(Path(QStringLiteral("disk.bak"))), original);
        QCOMPARE(model.FileName(), target);
        QVERIFY(!model.Modified());
        QVERIFY(!model.IsChanged(4999));
        if (otherName)
            QCOMPARE(ReadFile(path), original);
    }

    void backupReplacesAnOldOne()
    {
        const QString path = WriteFile(QStringLiteral("disk.img"), QByteArray("new content"));
        WriteFile(QStringLiteral("disk.bak"), PatternBytes(9000));   // longer than the copy to come
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 0, 'N');
        model.Save(path, true, QStringLiteral(".bak"));
        QCOMPARE(ReadFile(Path(QStringLiteral("disk.bak"))), QByteArray("new content"));
        // The next save without a new edit makes no new backup.
        WriteFile(QStringLiteral("disk.bak"), QByteArray("kept"));
        model.Save(path, true, QStringLiteral(".bak"));
        QCOMPARE(ReadFile(Path(QStringLiteral("disk.bak"))), QByteArray("kept"));
    }

    void backupWithoutTheSystemsCopy()
    {
        // Where the system can neither clone nor copy between the files, the copy goes through a buffer.
        const QByteArray original = PatternBytes(3 * 1024 * 1024 + 5);
        const QString path = WriteFile(QStringLiteral("disk.img"), original);
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 0, 0xFF);
        Sys().clone_file = [](int, int) -> int { errno = EOPNOTSUPP; return -1; };
        RefuseSystemCopies();
        model.Save(path, true, QStringLiteral(".bak"));
        QCOMPARE(ReadFile(Path(QStringLiteral("disk.bak"))), original);
        QCOMPARE(ReadFile(path).at(0), char(0xFF));
    }

    void saveInPlaceKeepsTheFile()
    {
        const QString path = WriteFile(QStringLiteral("disk.img"), PatternBytes(300));
        const QString link = Path(QStringLiteral("link.img"));
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const ino_t inode = InodeOf(path);
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 10, 0x77);
        model.Save(path, true, QStringLiteral(".bak"));
        QCOMPARE(InodeOf(path), inode);
        QCOMPARE(ReadFile(link).at(10), char(0x77));   // the other link sees the same file
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
    }

    // A file another program changed since the load (or the last save) is never written over: the save
    // is refused with nothing written and no backup, the edits stay; a new load can save again.
    void saveRefusesAFileChangedElsewhere_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("afterASave");
        for (const bool afterASave : {false, true}) {
            const char* when = afterASave ? ", after a save" : "";
            for (const char* change : {"grown", "cut", "replaced by a rename", "rewritten, same size", "touched"})
                QTest::addRow("%s%s", change, when) << QString::fromLatin1(change) << afterASave;
        }
    }
    void saveRefusesAFileChangedElsewhere()
    {
        QFETCH(QString, change);
        QFETCH(bool, afterASave);
        const QByteArray original = PatternBytes(100);
        const QString path = WriteFile(QStringLiteral("disk.img"), original);
        ByteModel model;
        QVERIFY(model.Load(path));
        QByteArray mine = original;
        if (afterASave) {
            Put(model, 1, 0x11);
            mine[1] = 0x11;
            model.Save(path, true, QStringLiteral(".bak"));
            QFile::remove(Path(QStringLiteral("disk.bak")));
        }
        Put(model, 0, 0xEE);
        QByteArray theirs;
        if (change == "grown") {
            theirs = mine + QByteArray(65536, 'G');
            WriteFile(QStringLiteral("disk.img"), theirs);
        } else if (change == "cut") {
            theirs = mine.left(40);
            QVERIFY(QFile::resize(path, 40));
        } else if (change == "replaced by a rename") {
            theirs = PatternBytes(100, 7);
            const QString other = WriteFile(QStringLiteral("new.img"), theirs);
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        } else {
            theirs = change == "touched" ? mine : PatternBytes(100, 3);
            struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 123456789}};   // another time, to the nanosecond
            if (change != "touched")
                WriteFile(QStringLiteral("disk.img"), theirs);
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        QCOMPARE(RaisedCode([&] { model.Save(path, true, QStringLiteral(".bak")); }), IoCode::ChangedElsewhere);
        QCOMPARE(ReadFile(path), theirs);
        QVERIFY(!QFile::exists(Path(QStringLiteral("disk.bak"))));
        QVERIFY(model.Modified());
        QVERIFY(model.IsChanged(0));
        QCOMPARE(LeftOvers(), QStringList());
        // A fresh load sees the file as it is now and saves into it.
        QVERIFY(model.Load(path));
        Put(model, 0, 0xEE);
        model.Save(path, true, QStringLiteral(".bak"));
        QByteArray expected = theirs;
        expected[0] = char(0xEE);
        QCOMPARE(ReadFile(path), expected);
        QCOMPARE(ReadFile(Path(QStringLiteral("disk.bak"))), theirs);
    }

    // A ".bak" that is a symbolic link: the new backup takes the link's place; what the link pointed to
    // is never written.
    void backupNeverThroughALink()
    {
        const QString path = WriteFile(QStringLiteral("disk.img"), PatternBytes(100));
        const QString victim = WriteFile(QStringLiteral("victim"), QByteArray("precious"));
        const QString backup = Path(QStringLiteral("disk.bak"));
        QVERIFY(QFile::link(victim, backup));
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 0, 0xFF);
        model.Save(path, true, QStringLiteral(".bak"));
        QCOMPARE(ReadFile(victim), QByteArray("precious"));
        QVERIFY(!QFileInfo(backup).isSymLink());
        QCOMPARE(ReadFile(backup), PatternBytes(100));
        QCOMPARE(ReadFile(path).at(0), char(0xFF));
        QCOMPARE(LeftOvers(), QStringList());
    }

    // A ".bak" that is a hard link of some other file: that file keeps its bytes, the name gets the
    // backup.
    void backupNeverIntoAnotherFilesLink()
    {
        const QString path = WriteFile(QStringLiteral("disk.img"), PatternBytes(100));
        const QString other = WriteFile(QStringLiteral("other"), QByteArray("precious"));
        const QString backup = Path(QStringLiteral("disk.bak"));
        QCOMPARE(::link(QFile::encodeName(other).constData(), QFile::encodeName(backup).constData()), 0);
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 0, 0xFF);
        model.Save(path, true, QStringLiteral(".bak"));
        QCOMPARE(ReadFile(other), QByteArray("precious"));
        QCOMPARE(ReadFile(backup), PatternBytes(100));
    }

    // The backup has the file's permission bits, not those of an older ".bak": a private file's bytes
    // never become readable to others through it.
    void backupHasTheFilesPermissions()
    {
        const QString path = WriteFile(QStringLiteral("disk.img"), PatternBytes(100));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const QString backup = WriteFile(QStringLiteral("disk.bak"), QByteArray("old"));
        QVERIFY(QFile::setPermissions(backup, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 0, 0xFF);
        model.Save(path, true, QStringLiteral(".bak"));
        QCOMPARE(ReadFile(backup), PatternBytes(100));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(backup).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }

    // The backup of a sparse file keeps its holes: a 4 GiB disk image with a few parts of data takes
    // their room, not 4 GiB. One whose data would not fit on the disk is refused before anything is
    // copied or written.
    void backupOfASparseFileStaysSparse()
    {
        const QString path = Path(QStringLiteral("sparse.img"));
        constexpr std::int64_t kSize = std::int64_t(4) << 30;
        const QByteArray part = PatternBytes(8192, 4);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(kSize));
            for (const std::int64_t at : {std::int64_t(0), std::int64_t(1) << 30, kSize - 8192}) {
                QVERIFY(file.seek(at));
                QCOMPARE(file.write(part), part.size());
            }
        }
        ByteModel model;
        QVERIFY(model.Load(path));
        const std::uint8_t value = 0xEE;
        QVERIFY(model.Overwrite(100, &value, 1));
        model.Save(path, true, QStringLiteral(".bak"));
        const QString backup = Path(QStringLiteral("sparse.bak"));
        QFile copy(backup);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.size(), kSize);
        for (const std::int64_t at : {std::int64_t(0), std::int64_t(1) << 30, kSize - 8192}) {
            QVERIFY(copy.seek(at));
            QCOMPARE(copy.read(8192), part);
        }
        QVERIFY(copy.seek(std::int64_t(2) << 30));
        QCOMPARE(copy.read(4096), QByteArray(4096, '\0'));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(backup).constData(), &info), 0);
        QVERIFY2(info.st_blocks * 512 < (std::int64_t(16) << 20), qPrintable(QString::number(info.st_blocks)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(100));
        QCOMPARE(file.read(1), QByteArray(1, char(0xEE)));
    }
    void backupThatWouldNotFitIsRefused()
    {
        const QByteArray original = PatternBytes(100000);
        const QString path = WriteFile(QStringLiteral("disk.img"), original);
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 5, 0x55);
        FaultySystem faults;
        faults.FreeSpace(50000);
        QCOMPARE(RaisedCode([&] { model.Save(path, true, QStringLiteral(".bak")); }), IoCode::NoRoomForBackup);
        QCOMPARE(ReadFile(path), original);
        QVERIFY(!QFile::exists(Path(QStringLiteral("disk.bak"))));
        QCOMPARE(LeftOvers(), QStringList());
        QVERIFY(model.Modified());
        faults.FreeSpace(200000);
        model.Save(path, true, QStringLiteral(".bak"));
        QCOMPARE(ReadFile(Path(QStringLiteral("disk.bak"))), original);
    }

    // Every name the backup may take kept for another (here: no mark of this program beside any of
    // them): the save is refused, nothing written; once one name is free, the backup takes it.
    void saveRefusedWhenEveryBackupNameIsKept()
    {
        const QByteArray original = PatternBytes(3000);
        const QString path = WriteFile(QStringLiteral("disk.img"), original);
        QStringList backups;
        for (int slot = 0; slot < kBackupSlots; ++slot) {
            backups << BackupSlotName(path, QStringLiteral(".bak"), slot);
            QVERIFY(QDir().mkdir(UnfinishedMarkName(backups.back())));
        }
        QCOMPARE(backups.front(), Path(QStringLiteral("disk.bak")));
        QCOMPARE(backups.back(), Path(QStringLiteral("disk.bak~9")));
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 5, 0x55);
        QCOMPARE(RaisedCode([&] { model.Save(path, true, QStringLiteral(".bak")); }), IoCode::NoBackupName);
        QCOMPARE(ReadFile(path), original);
        QVERIFY(model.Modified());
        for (const QString& backup : backups)
            QVERIFY(!QFile::exists(backup));
        QVERIFY(QDir().rmdir(UnfinishedMarkName(backups[4])));
        model.Save(path, true, QStringLiteral(".bak"));
        QCOMPARE(model.BackupFile(), backups[4]);
        QCOMPARE(ReadFile(backups[4]), original);
        QCOMPARE(ReadFile(path)[5], char(0x55));
    }

    // A backup copy that fails (a full disk, a refused rename) leaves the older ".bak" as it was and no
    // temporary copy behind; the file itself is not written.
    void failedBackupKeepsTheOldOne_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::newRow("copy meets a full disk") << "full" << IoCode::DiskFull;
        QTest::newRow("rename refused") << "rename" << IoCode::AccessDenied;
    }
    void failedBackupKeepsTheOldOne()
    {
        QFETCH(QString, fault);
        QFETCH(int, code);
        const QByteArray original = PatternBytes(200000);
        const QString path = WriteFile(QStringLiteral("disk.img"), original);
        const QString backup = WriteFile(QStringLiteral("disk.bak"), QByteArray("the older backup"));
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 0, 0xFF);
        FaultySystem faults;
        if (fault == "full")
            faults.DiskFullAt(backup, 4096);
        else
            Sys().rename = [](const char*, const char*) -> int { errno = EACCES; return -1; };
        QCOMPARE(RaisedCode([&] { model.Save(path, true, QStringLiteral(".bak")); }), code);
        QCOMPARE(faults.OpenFiles(), 0);
        QCOMPARE(ReadFile(backup), QByteArray("the older backup"));
        QCOMPARE(ReadFile(path), original);
        QCOMPARE(LeftOvers(), QStringList());
        QVERIFY(model.Modified());
    }

    void saveFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("createBackup");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("fileUnchanged");     // the data file on disk as before the save
        QTest::addColumn<bool>("backupStays");       // a complete backup on disk afterwards

        QTest::newRow("full disk, backup made") << "disk full" << true << IoCode::DiskFull << false << true;
        QTest::newRow("full disk, no backup") << "disk full" << false << IoCode::DiskFull << false << false;
        QTest::newRow("vanished, backup on") << "vanished" << true << IoCode::FileNotFound << true << false;
        QTest::newRow("vanished, backup off") << "vanished" << false << IoCode::FileNotFound << true << false;
        QTest::newRow("backup copy meets a full disk") << "backup full" << true << IoCode::DiskFull << true << false;
        QTest::newRow("backup refused") << "backup refused" << true << IoCode::AccessDenied << true << false;
        QTest::newRow("file cannot be read for the backup") << "unreadable" << true << IoCode::MediumError << true << false;
        // Made read-only while open: refused before any backup, also for the superuser, whom the
        // system would let write it.
        QTest::newRow("read-only, backup on") << "read-only" << true << IoCode::AccessDenied << true << false;
        QTest::newRow("read-only, backup off") << "read-only" << false << IoCode::AccessDenied << true << false;
    }
    void saveFailures()
    {
        QFETCH(QString, fault);
        QFETCH(bool, createBackup);
        QFETCH(int, code);
        QFETCH(bool, fileUnchanged);
        QFETCH(bool, backupStays);
        const QByteArray original = PatternBytes(200000);
        const QString path = WriteFile(QStringLiteral("disk.img"), original);
        const QString backup = Path(QStringLiteral("disk.bak"));
        ByteModel model;
        QVERIFY(model.Load(path));
        Put(model, 150000, 0x42);

        FaultySystem faults;
        if (fault == "disk full")
            faults.DiskFullAt(path, 100000);
        else if (fault == "vanished")
            QVERIFY(QFile::remove(path));
        else if (fault == "backup full")
            faults.DiskFullAt(backup, 4096);
        else if (fault == "backup refused")
            faults.FailOpen(backup, EACCES);
        else if (fault == "unreadable")
            faults.FailReads(path, 70000, 10);
        else if (fault == "read-only")
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));

        QCOMPARE(RaisedCode([&] { model.Save(path, createBackup, QStringLiteral(".bak")); }), code);
        QCOMPARE(faults.OpenFiles(), model.BackupTaken() ? 1 : 0);   // the backup made stays held by the opening
        if (fault == "disk full") {
            // Written in place, never emptied first: what the full disk kept from being rewritten is
            // still the file's.
            const QByteArray after = ReadFile(path);
            QCOMPARE(after.size(), original.size());
            QVERIFY(after.mid(100000) == original.mid(100000));
        }
        if (fault == "vanished")
            QVERIFY(!QFile::exists(path));   // not made again under the old name
        else if (fileUnchanged)
            QCOMPARE(ReadFile(path), original);
        QCOMPARE(QFile::exists(backup), backupStays);
        if (backupStays)
            QCOMPARE(ReadFile(backup), original);
        // Nothing counts as saved.
        QVERIFY(model.Modified());
        QVERIFY(model.IsChanged(150000));
        QCOMPARE(model.At(150000), std::uint8_t(0x42));
        QVERIFY(model.CanUndo());
    }
};

QTEST_MAIN(tst_ByteModel)
#include "tst_bytemodel.moc"
