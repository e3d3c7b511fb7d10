// The byte-file layer: the thread's I/O status, quiet and raising operations, what the system's
// failures become, files of any size, the attribute and same-file helpers, and the texts of the I/O
// error box. Faults of the medium come from FaultySystem, which stands between the layer and the host.

#include "support/FaultySystem.h"
#include "support/IoStatusCheck.h"
#include "support/OddFiles.h"
#include "support/TempFolder.h"

#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/SystemCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// The letters run from first and repeat after 26, so in Bytes(100) offsets 0, 26, 52 and 78 all
// hold 'a'. A block that comes back shifted by anything but a multiple of 26 therefore fails a
// comparison. A length of 0 gives an empty array.
QByteArray Bytes(qsizetype length, char first = 'a')
{
    // The bytes start with undefined values, so the loop has to set every one of them before the
    // array is returned.
    QByteArray bytes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char(first + i % 26);
    return bytes;
}

// Follows symbolic links, as stat does. The mask keeps the permission bits together with the
// set-id and sticky bits, so a folder of mode 1777 is compared whole. The failure value mode_t(-1)
// has bits outside the mask and cannot be mistaken for a real mode.
mode_t ModeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// Runs a raising operation and gives the code of the IoError it threw, or 0.
int RaisedCode(const std::function<void()>& operation)
{
    try {
        // Only IoError is caught; an exception of another type passes on to the test framework.
        // Since 0 stands for "nothing was raised", callers use the result to check for success as
        // well as for a given code.
        operation();
    } catch (const IoError& error) {
        return error.Code();
    }
    return 0;
}

// A host whose calls are interrupted or cut short as a busy system may do: every read and write call
// first fails once with EINTR, then takes at most a few bytes.
struct SlowHost {
    static inline int interruptions = 0;
    // One flag serves both reads and writes. Each call flips it and is interrupted when it has
    // become true, so transfers and interruptions alternate across the two functions. It is not
    // set back between uses; a test that counts resets only the counter.
    static inline bool interruptNext = true;
    // Small enough that an ordinary block needs many calls: 64 bytes take at least 22 transfers,
    // 21 of 3 bytes and a last one of 1.
    static constexpr size_t kPerCall = 3;

    static ssize_t Pread(int fd, void* buffer, size_t count, off_t offset)
    {
        if ((interruptNext = !interruptNext)) {
            ++interruptions;
            // The caller tells an interruption from a real failure by errno alone, so it must be
            // set before -1 is returned. No byte has been moved at this point.
            errno = EINTR;
            return -1;
        }
        return HostSystemCalls().pread(fd, buffer, std::min(count, kPerCall), offset);
    }
    static ssize_t Pwrite(int fd, const void* buffer, size_t count, off_t offset)
    {
        if ((interruptNext = !interruptNext)) {
            ++interruptions;
            errno = EINTR;
            return -1;
        }
        return HostSystemCalls().pwrite(fd, buffer, std::min(count, kPerCall), offset);
    }
    static int FailingClose(int fd)
    {
        // The real descriptor is released before the failure is reported, so the test process does
        // not leak it. errno is set after this call because the host's close may change it.
        HostSystemCalls().close(fd);
        errno = EIO;
        return -1;
    }
    // Leaves the caller's structure unfilled, as a failed look does, so nothing read from it
    // afterwards would mean anything.
    static int FailingFstat(int, struct stat*)
    {
        errno = EIO;
        return -1;
    }
};

}  // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data. init and cleanup surround every row, not just every function, so each row starts with an
// empty folder, the host's own calls and no status.
class tst_FileLayer : public QObject {
    Q_OBJECT
    std::unique_ptr<TempFolder> dir_;

    QString Path(const QString& name) const { return dir_->Path(name); }
    QString Write(const QString& name, const QByteArray& bytes) const { return dir_->WriteFile(name, bytes); }
    QByteArray Read(const QString& path) const { return dir_->ReadFile(path); }

    // The name an open or a create is given, and what stands there: "file MODE" (the content with that
    // permission), "dir", "none", "missing", "missing folder(s)", "plain file as folder", "symlink",
    // "dangling". Empty when the setting up failed.
    QString MakeTarget(const QString& setup, const QByteArray& content) const
    {
        // All setups but the ones with a missing or false folder hand out this one name, and the
        // other names used here ("real", "plain", "gone") are what the tests look at afterwards.
        // Changing one of them means changing those checks too.
        const QString name = Path("target");
        if (setup.startsWith("file ")) {
            // The content goes in before the permissions are set: a mode such as 0444 could
            // otherwise stop the writing. The separate chmod also makes the mode exact, since the
            // process's umask takes bits away from a mode given at creation but not from one given
            // to chmod.
            Write("target", content);
            // Skips the five characters of "file " and reads the rest in base 8, so "file 0464"
            // gives owner read, group read and write, others read.
            const mode_t mode = mode_t(setup.mid(5).toUInt(nullptr, 8));
            return ::chmod(QFile::encodeName(name).constData(), mode) == 0 ? name : QString();
        }
        if (setup == "dir")
            return QDir().mkdir(name) ? name : QString();
        if (setup == "missing folder")
            return Path("nofolder/target");
        if (setup == "missing folders")
            return Path("no/such/folders/target");
        // A regular file stands where the path needs a folder, so the system answers ENOTDIR
        // rather than ENOENT when it resolves the name.
        if (setup == "plain file as folder") {
            Write("plain", content);
            return Path("plain/target");
        }
        if (setup == "symlink") {
            Write("real", content);
            return QFile::link(Path("real"), name) ? name : QString();
        }
        // Nothing is ever put at "gone", so the link exists while its target does not. Tests can
        // then check that no operation created a file at the far end.
        if (setup == "dangling")
            return QFile::link(Path("gone"), name) ? name : QString();
        return name;   // "none", "missing": nothing stands there
    }

private slots:
    void init()
    {
        // The call table and the thread's status both outlive a single test, so they are put back
        // to a known state before the folder is made. The status taken here is dropped on purpose:
        // it belongs to whatever ran earlier.
        Sys() = HostSystemCalls();
        TakeIoStatus();
        dir_ = std::make_unique<TempFolder>();
    }

    void cleanup()
    {
        // A failed QCOMPARE leaves the test function at once, perhaps before it has restored the
        // calls it replaced. Doing it here first means the check and the removal of the folder
        // work on the real system whatever happened.
        Sys() = HostSystemCalls();
        // A test that provokes a quiet failure has to take the status itself, which is why many of
        // them end with a take whose value is not used.
        VerifyNoIoStatusPending();
        dir_.reset();
    }

    // ---- The status ----
    void statusTakenTwice_data()
    {
        QTest::addColumn<int>("which");
        // "which" picks the branch of the test that provokes the failure; the three rows cover an
        // open, a seek and a close, so the rule is shown to hold for the status itself and not for
        // one operation.
        QTest::addColumn<int>("code");
        QTest::newRow("missing file") << 0 << 2;
        QTest::newRow("negative seek") << 1 << 131;
        QTest::newRow("close of a closed handle") << 2 << 103;
    }

    void statusTakenTwice()
    {
        QFETCH(int, which);
        QFETCH(int, code);
        FileHandle file;
        if (which == 0) {
            file.Bind(Path("missing"));
            file.OpenExistingQuiet();
        } else if (which == 1) {
            file.Bind(Write("f", "abc"));
            file.OpenExistingQuiet();
            // Shows that the open succeeded and left nothing, so the 131 seen below can only come
            // from the seek.
            QCOMPARE(TakeIoStatus(), 0);
            file.SeekQuiet(-1);
        } else {
            file.CloseQuiet();
        }
        QCOMPARE(PeekIoStatus(), code);   // looking does not take it
        QCOMPARE(TakeIoStatus(), code);
        QCOMPARE(TakeIoStatus(), 0);
    }

    // The status is a single value, not a queue: the 103 of the close is overwritten by the 2 of
    // the open, and one take leaves nothing of either.
    void laterFailureReplacesEarlier()
    {
        FileHandle file;
        file.CloseQuiet();                 // 103
        file.Bind(Path("missing"));
        file.OpenExistingQuiet();          // 2
        QCOMPARE(TakeIoStatus(), 2);
    }

    // A raising operation that succeeds still raises for a quiet failure nobody took, with that code,
    // and clears it.
    void quietFailureThenSucceedingRaisingOperation()
    {
        const QString path = Write("f", Bytes(100));
        // Declared before the handle, it is destroyed after it, since locals go in reverse order.
        // The handle's destructor thus still closes its file through the calls that count and
        // watch it. The other tests with a FaultySystem keep the same order.
        FaultySystem faults;
        // Only byte 50 is bad. The quiet read below asks for 32 bytes from position 40, that is
        // bytes 40 to 71, and so has to touch it.
        faults.FailReads(path, 50, 1);
        FileHandle file;
        file.Bind(path);
        file.OpenExisting();
        file.Seek(40);
        char buffer[32];
        std::int64_t n = -5;
        file.ReadQuiet(buffer, 32, n);
        QCOMPARE(PeekIoStatus(), 23);
        try {
            file.Position();   // succeeds on its own
            // QFAIL leaves the function, so the checks after the catch block run only when the
            // exception was thrown.
            QFAIL("the pending failure was not raised");
        } catch (const IoError& error) {
            QCOMPARE(error.Code(), 23);
            QCOMPARE(error.Message(), QString("Erreur E/S 23"));
        }
        QCOMPARE(PeekIoStatus(), 0);
        // The failed read did not move the position, which is still the 40 set by the seek. This
        // second call to the same method returns normally because the raise above used up the
        // status.
        QCOMPARE(file.Position(), 40);   // nothing pending any more
        file.Close();
    }

    // The status belongs to the thread and not to a handle: the 2 left by "missing" comes out of
    // the next raising operation, here the successful create of a different file. The close after
    // it raises nothing, as the status was cleared by then.
    void quietFailureRaisedByAnotherHandle()
    {
        FileHandle missing;
        missing.Bind(Path("missing"));
        missing.OpenExistingQuiet();
        FileHandle good;
        good.Bind(Path("new"));
        QCOMPARE(RaisedCode([&] { good.Create(); }), 2);
        QVERIFY(good.IsOpen());   // its own work was done before the raise
        QCOMPARE(RaisedCode([&] { good.Close(); }), 0);
    }

    // ---- Names ----
    void bindKeepsWholeNames_data()
    {
        // The lengths 259 and 260 stand on either side of a cut after 259 characters: a handle
        // that shortened names would pass the first of the two and fail the second.
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        QTest::newRow("short") << 10;
        QTest::newRow("259") << 259;
        QTest::newRow("260") << 260;
        QTest::newRow("1000") << 1000;
    }

    void bindKeepsWholeNames()
    {
        QFETCH(int, length);
        const QString name = QString(length, u'n');
        FileHandle file;
        // Binding only records the name. Even an empty name, or one too long for the system to
        // accept, leaves no status until an operation uses it.
        file.Bind(name);
        QCOMPARE(file.Name(), name);
        QCOMPARE(PeekIoStatus(), 0);
    }

    // A name longer than 259 characters reaches its own file, never the one named by its first 259
    // characters, through every operation that takes a name.
    void longNameReachesItsOwnFile()
    {
        // Provides two names: the full one of 300 characters, where nothing stands yet, and its
        // shortened form, where a file with kCutContent already stands. Any operation that cut its
        // name would meet that second file and give itself away.
        const LongName name = MakeLongName(dir_->Root());
        QCOMPARE(name.full.size(), 300);
        FileHandle file;
        file.Bind(name.full);
        // Asked before the full name exists. An operation that shortened the name would find the
        // other file here and open it, give its size or report success, instead of the three "not
        // there" answers.
        QCOMPARE(RaisedCode([&] { file.OpenExisting(); }), int(IoCode::FileNotFound));
        QCOMPARE(FileSizeOf(name.full), -1);
        QCOMPARE(SetArchiveAttributeOnly(name.full), int(IoCode::FileNotFound));
        file.Create();
        QCOMPARE(file.Write("long", 4), 4);
        file.Close();
        QCOMPARE(Read(name.full), QByteArray("long"));
        // The create and the write above must not have emptied or changed the file at the
        // shortened name.
        QCOMPARE(Read(name.cut), QByteArray(kCutContent));
        QCOMPARE(FileSizeOf(name.full), 4);
        QVERIFY(!IsSameFile(name.full, name.cut));
        QVERIFY(IsSameFile(name.full, name.full));
        // Makes the full name read-only so that the attribute call has something to change. The
        // write permission must come back on this file, and the later open for reading and writing
        // depends on it.
        QVERIFY(QFile::setPermissions(name.full, QFile::ReadOwner));
        QCOMPARE(SetArchiveAttributeOnly(name.full), 0);
        QVERIFY(QFile::permissions(name.full) & QFile::WriteOwner);
        QCOMPARE(QFile::permissions(name.cut) & QFile::WriteOwner, QFile::WriteOwner);
        file.OpenExisting();
        char buffer[8];
        QCOMPARE(file.Read(buffer, 8), 4);
        file.Close();
    }

    // Names the system refuses fail with its code, as any other refused name does.
    void namesTheSystemRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        // File systems in common use on Unix allow 255 bytes for one component, so this is one too
        // many.
        QTest::newRow("a component of 256 bytes") << QString(256, u'c') << int(IoCode::NameTooLong);
        // U+00E9 takes two bytes in UTF-8, so 128 characters make 256 bytes. The limit is counted
        // in bytes: a check on the number of characters would let this name through.
        QTest::newRow("a component of 128 two-byte characters") << QString(128, QChar(0xE9)) << int(IoCode::NameTooLong);
        // Each component has 250 bytes and is acceptable by itself; only the whole is too long.
        // Twenty times 251 bytes plus the final letter makes 5021, above the 4096 that Linux takes
        // for a path.
        QString deep;
        for (int i = 0; i < 20; ++i)
            deep += QString(250, u'd') + u'/';
        QTest::newRow("a path of 5000 bytes") << deep + "f" << int(IoCode::NameTooLong);
    }

    void namesTheSystemRefuses()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        const QString path = Path(name);
        FileHandle file;
        file.Bind(path);
        QCOMPARE(file.Name(), path);
        QCOMPARE(RaisedCode([&] { file.Create(); }), code);
        QCOMPARE(RaisedCode([&] { file.OpenExisting(); }), code);
        QVERIFY(!file.IsOpen());
        // The text names 206, so this code has no sentence of its own and gets the general
        // wording.
        QCOMPARE(IoErrorMessage(code), QString("Erreur E/S 206"));
        // The folder must be empty after the refusals. An entry here would mean that a shortened
        // name, or a part of the path, had been created.
        QVERIFY(QDir(dir_->Root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // Mixes accented Latin letters, spaces and Chinese characters. The file is read back through
    // the folder helper and not only through the handle, so the name on the disk has to be the one
    // that was asked for, not merely one the layer finds again.
    void nonAsciiNames()
    {
        const QString path = Path(QString::fromUtf8("été ü 文件.bin"));
        FileHandle file;
        file.Bind(path);
        file.Create();
        QCOMPARE(file.Write("xyz", 3), 3);
        file.Close();
        QCOMPARE(Read(path), QByteArray("xyz"));
        file.OpenExisting();
        QCOMPARE(file.Size(), 3);
        file.Close();
    }

    // ---- Opening ----
    // An existing file is opened for reading and writing. Read-only is a state of the file: it is
    // refused even where the system would let this user write (the tests may run as the superuser).
    void openExisting_data()
    {
        // For files the owner's write permission alone decides: 0464 is refused though the group
        // may write, and 0660 opens. The code 5 also covers folders, and 3 anything wrong with the
        // path above the file.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("code");
        QTest::newRow("read-write file") << "file 0644" << 0;
        QTest::newRow("owner-only file") << "file 0600" << 0;
        QTest::newRow("read-only file") << "file 0444" << 5;
        QTest::newRow("owner read-only file") << "file 0400" << 5;
        QTest::newRow("no permissions at all") << "file 0000" << 5;
        QTest::newRow("group may write, owner not") << "file 0464" << 5;
        QTest::newRow("group may write, owner too") << "file 0660" << 0;
        QTest::newRow("directory") << "dir" << 5;
        QTest::newRow("missing file") << "missing" << 2;
        // The system answers ENOENT for a missing file and for a missing folder alike, and
        // HostErrorCode turns ENOENT into 2. Giving 3 here therefore takes more than translating
        // the error number.
        QTest::newRow("missing folder") << "missing folder" << 3;
        QTest::newRow("missing folders") << "missing folders" << 3;
        QTest::newRow("a file used as a folder") << "plain file as folder" << 3;
        QTest::newRow("symlink to a file") << "symlink" << 0;
        // The folder that holds the link exists and only the target is missing, so this counts as
        // a missing file, code 2, and not as a bad path.
        QTest::newRow("dangling symlink") << "dangling" << 2;
    }

    void openExisting()
    {
        QFETCH(QString, setup);
        QFETCH(int, code);
        const QByteArray content = Bytes(10);
        const QString name = MakeTarget(setup, content);
        QVERIFY(!name.isEmpty());

        FaultySystem faults;   // counts the descriptors left open
        FileHandle file;
        file.Bind(name);
        file.OpenExistingQuiet();
        QCOMPARE(TakeIoStatus(), code);
        QCOMPARE(file.IsOpen(), code == 0);
        // A refused open must not keep a descriptor. This matters where the refusal comes after
        // the system has opened the file, as it can for a read-only file that the superuser is
        // allowed to write.
        QCOMPARE(faults.OpenFiles(), code == 0 ? 1 : 0);
        if (code == 0) {
            char buffer[16];
            QCOMPARE(file.Read(buffer, 16), 10);
            QCOMPARE(QByteArray(buffer, 10), content);
            file.Close();
        } else {
            // The raising form must report the same code as the quiet one. It also takes the code
            // with it, so nothing stays pending after the exception.
            QCOMPARE(RaisedCode([&] { file.OpenExisting(); }), code);
            QCOMPARE(PeekIoStatus(), 0);
        }
        if (setup.startsWith("file "))   // opening changes nothing in the file
            QCOMPARE(Read(name), content);
    }

    // Follows one failure from the handle to the words the user sees: the code 5 carried by the
    // exception, its message, and the closing period that ErrorBoxText adds.
    void readOnlyFileMessage()
    {
        const QString path = Write("ro", "x");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        FileHandle file;
        file.Bind(path);
        try {
            file.OpenExisting();
            QFAIL("a read-only file was opened");
        } catch (const IoError& error) {
            QCOMPARE(error.Code(), 5);
            QCOMPARE(ErrorBoxText(error.Message()), QString("Accès au fichier refusé."));
        }
    }

    // The two bytes replace offsets 3 and 4 only, giving 012AB56789. An open that truncated would
    // lose the rest, and one that appended would leave the digits whole and make the file longer.
    void openDoesNotTruncateAndWritesInPlace()
    {
        const QString path = Write("f", "0123456789");
        FileHandle file;
        file.Bind(path);
        file.OpenExisting();
        QCOMPARE(file.Size(), 10);
        file.Seek(3);
        QCOMPARE(file.Write("AB", 2), 2);
        QCOMPARE(file.Position(), 5);
        file.Close();
        QCOMPARE(Read(path), QByteArray("012AB56789"));
    }

    // Opening a handle that is open closes it first and starts again at position 0.
    void reopenClosesFirst()
    {
        const QString path = Write("f", "0123456789");
        FaultySystem faults;
        FileHandle file;
        file.Bind(path);
        file.OpenExisting();
        // Moves away from the start so that a position kept over the reopening would show: the
        // read below would then give '7' instead of '0'.
        file.Seek(7);
        file.OpenExisting();
        // One descriptor and not two: the second open must give back the first one, which nothing
        // could close any more once its number was overwritten.
        QCOMPARE(faults.OpenFiles(), 1);
        QCOMPARE(file.Position(), 0);
        char c = 0;
        QCOMPARE(file.Read(&c, 1), 1);
        QCOMPARE(c, '0');
        file.Close();
        QCOMPARE(faults.OpenFiles(), 0);
    }

    void failingOpenReportsTheSystemCode_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("code");
        // Different host errors share a code here: the process's own limit and the system's both
        // become 4, a refused permission and a read-only medium both become 5.
        QTest::newRow("too many open files") << EMFILE << 4;
        QTest::newRow("system file table full") << ENFILE << 4;
        QTest::newRow("permission") << EACCES << 5;
        QTest::newRow("read-only medium") << EROFS << 5;
        QTest::newRow("device error") << EIO << 23;
    }

    void failingOpenReportsTheSystemCode()
    {
        QFETCH(int, error);
        QFETCH(int, code);
        const QString path = Write("f", "abc");
        FaultySystem faults;
        faults.FailOpen(path, error);
        FileHandle file;
        file.Bind(path);
        file.OpenExistingQuiet();
        QCOMPARE(TakeIoStatus(), code);
        // The same fault meets the create, and the file must keep its "abc": a create that fails
        // to open has no right to have emptied anything.
        file.CreateQuiet();
        QCOMPARE(TakeIoStatus(), code);
        QVERIFY(!file.IsOpen());
        QCOMPARE(Read(path), QByteArray("abc"));
    }

    // ---- Creating ----
    void create_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("code");
        QTest::newRow("new file") << "none" << 0;
        QTest::newRow("existing file is emptied") << "file 0644" << 0;
        QTest::newRow("read-only file is refused") << "file 0444" << 5;
        QTest::newRow("owner read-only file is refused") << "file 0400" << 5;
        QTest::newRow("group may write, owner not, is refused") << "file 0464" << 5;
        QTest::newRow("directory") << "dir" << 5;
        QTest::newRow("missing folder") << "missing folder" << 3;
        QTest::newRow("a file used as a folder") << "plain file as folder" << 3;
    }

    void create()
    {
        QFETCH(QString, setup);
        QFETCH(int, code);
        const QByteArray content = Bytes(100);
        const QString name = MakeTarget(setup, content);
        QVERIFY(!name.isEmpty());

        FileHandle file;
        file.Bind(name);
        file.CreateQuiet();
        QCOMPARE(TakeIoStatus(), code);
        QCOMPARE(file.IsOpen(), code == 0);
        if (code == 0) {
            // The existing file held 100 bytes. A size of 0 before the first write, and exactly
            // "new" after it, show that nothing of the old content is left behind the three new
            // bytes.
            QCOMPARE(file.Size(), 0);
            QCOMPARE(file.Write("new", 3), 3);
            file.Close();
            QCOMPARE(Read(name), QByteArray("new"));
        } else if (setup.startsWith("file ")) {
            QCOMPARE(Read(name), content);   // refused without being emptied
            QCOMPARE(ModeOf(name), mode_t(setup.mid(5).toUInt(nullptr, 8)));
        } else if (setup == "missing folder") {
            // A create makes the file only and never the folders leading to it.
            QVERIFY(!QFile::exists(Path("nofolder")));
        }
    }

    // Reading only: a file the user may not write opens, and nothing can be written through it.
    void openReadOnly_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("code");
        QTest::newRow("read-write file") << "file 0644" << 0;
        QTest::newRow("read-only file") << "file 0444" << 0;
        QTest::newRow("owner read-only file") << "file 0400" << 0;
        // The superuser reads anything; anyone else is refused by the system.
        QTest::newRow("no permissions at all") << "file 0000" << (::geteuid() == 0 ? 0 : 5);
        QTest::newRow("directory") << "dir" << 5;
        QTest::newRow("missing file") << "missing" << 2;
        QTest::newRow("missing folder") << "missing folder" << 3;
        QTest::newRow("symlink to a file") << "symlink" << 0;
        QTest::newRow("dangling symlink") << "dangling" << 2;
    }

    void openReadOnly()
    {
        QFETCH(QString, setup);
        QFETCH(int, code);
        const QByteArray content = Bytes(10);
        const QString name = MakeTarget(setup, content);
        QVERIFY(!name.isEmpty());

        FaultySystem faults;
        FileHandle file;
        file.Bind(name);
        file.OpenReadOnlyQuiet();
        QCOMPARE(TakeIoStatus(), code);
        QCOMPARE(file.IsOpen(), code == 0);
        QCOMPARE(faults.OpenFiles(), code == 0 ? 1 : 0);
        if (code == 0) {
            QCOMPARE(file.Size(), 10);
            char buffer[16];
            QCOMPARE(file.Read(buffer, 16), 10);
            QCOMPARE(QByteArray(buffer, 10), content);
            // Moves off position 0 so that the check after the refused writes means something: the
            // position must still be 2, neither advanced by the two bytes nor set back.
            file.Seek(2);
            QCOMPARE(file.WriteQuiet("XY", 2), 0);
            QCOMPARE(TakeIoStatus(), 5);
            QCOMPARE(RaisedCode([&] { file.Write("XY", 2); }), 5);
            QCOMPARE(faults.WriteCalls(), 0);   // refused before the system is asked
            QCOMPARE(file.Position(), 2);
            file.Close();
        } else {
            // No handle is open at this point, and the raising form meets the same refusal from
            // the start.
            QCOMPARE(RaisedCode([&] { file.OpenReadOnly(); }), code);
        }
        if (setup.startsWith("file ")) {
            QCOMPARE(Read(name), content);
            QCOMPARE(ModeOf(name), mode_t(setup.mid(5).toUInt(nullptr, 8)));
        }
    }

    // A create that never writes through a symbolic link: a link at the name is refused, whatever it
    // points at, even one put there after the layer looked (the system's own refusal then).
    void createNoLink_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("lookMissesLink");
        QTest::addColumn<int>("code");
        QTest::newRow("new file") << "none" << false << 0;
        QTest::newRow("existing file is emptied") << "file 0644" << false << 0;
        QTest::newRow("read-only file is refused") << "file 0444" << false << 5;
        QTest::newRow("symlink to a file") << "symlink" << false << 5;
        QTest::newRow("dangling symlink") << "dangling" << false << 5;
        QTest::newRow("symlink put there after the look") << "symlink" << true << 5;
        QTest::newRow("directory") << "dir" << false << 5;
        QTest::newRow("missing folder") << "missing folder" << false << 3;
    }

    void createNoLink()
    {
        QFETCH(QString, setup);
        QFETCH(bool, lookMissesLink);
        QFETCH(int, code);
        const QByteArray content = Bytes(100);
        const QString name = MakeTarget(setup, content);
        QVERIFY(!name.isEmpty());
        if (lookMissesLink) {
            // Makes the layer's own look report that nothing stands at the name, as if the link
            // had been put there a moment later. The refusal then has to come from the open
            // itself, and must still be reported as 5.
            Sys().lstat = [](const char*, struct stat*) {
                errno = ENOENT;
                return -1;
            };
        }
        FileHandle file;
        file.Bind(name);
        file.CreateNoLinkQuiet();
        // Restored before the checks, because the failing rows try again below through the raising
        // form. For the row with the blind look, that second attempt sees the link and is refused
        // by the look, so both ways of refusing are exercised.
        Sys() = HostSystemCalls();
        QCOMPARE(TakeIoStatus(), code);
        QCOMPARE(file.IsOpen(), code == 0);
        if (code == 0) {
            QCOMPARE(file.Size(), 0);
            QCOMPARE(file.Write("new", 3), 3);
            file.Close();
            QCOMPARE(Read(name), QByteArray("new"));
        } else {
            QCOMPARE(RaisedCode([&] { file.CreateNoLink(); }), code);
        }
        if (setup == "symlink") {   // the file at the other end is as it was
            QCOMPARE(Read(Path("real")), content);
            // The link must still be a link. A create that removed it and put a new file in its
            // place would leave "real" untouched too, and would pass the check above.
            QVERIFY(QFileInfo(name).isSymLink());
        } else if (setup == "dangling") {
            QVERIFY(!QFile::exists(Path("gone")));
        } else if (setup.startsWith("file ") && code != 0) {
            QCOMPARE(Read(name), content);
        }
    }

    // ---- The private folder ----
    // A folder for files no other user may reach: made with mode 0700, or taken as it is when it is a
    // real folder of this user that nobody else can write; anything else is refused.
    void makePrivateFolder_data()
    {
        QTest::addColumn<QString>("setup");   // what stands at the name: "none", "dir MODE", "link", ...
        QTest::addColumn<QString>("fault");   // a call of the system that misbehaves
        QTest::addColumn<QString>("suffix");  // added to the name given
        QTest::addColumn<int>("code");
        QTest::newRow("new folder") << "none" << "" << "" << 0;
        QTest::newRow("new folder, name ending in a slash") << "none" << "" << "/" << 0;
        QTest::newRow("existing private folder") << "dir 0700" << "" << "" << 0;
        // Reading and entering by others is accepted; only write permission for the group or for
        // others makes a folder unfit. That is why 0755 passes while 0770 and 0703 do not.
        QTest::newRow("others may read and enter") << "dir 0755" << "" << "" << 0;
        QTest::newRow("group-writable folder") << "dir 0770" << "" << "" << 5;
        QTest::newRow("writable by others") << "dir 0703" << "" << "" << 5;
        // The sticky bit stops users from removing each other's files but still lets anyone add
        // new ones, so it does not make a folder private.
        QTest::newRow("shared like the temporary folder") << "dir 1777" << "" << "" << 5;
        QTest::newRow("a link to a private folder") << "link" << "" << "" << 5;
        // With a slash at the end, lstat resolves the link and describes the folder behind it. The
        // slash has to be dealt with before the look, or the link would pass for a real folder.
        QTest::newRow("a link, name ending in a slash") << "link" << "" << "/" << 5;
        QTest::newRow("a dangling link") << "dangling" << "" << "" << 5;
        QTest::newRow("a plain file") << "file" << "" << "" << 5;
        // The mode is acceptable here, so the refusal can only come from comparing the owner.
        QTest::newRow("a folder of another owner") << "dir 0700" << "other owner" << "" << 5;
        QTest::newRow("mkdir refused") << "none" << "mkdir EACCES" << "" << 5;
        QTest::newRow("mkdir meets a medium error") << "none" << "mkdir EIO" << "" << 23;
        QTest::newRow("mkdir on a full medium") << "none" << "mkdir ENOSPC" << "" << 112;
        QTest::newRow("the look at an existing one fails") << "dir 0700" << "lstat EIO" << "" << 23;
        // mkdir answers ENOENT when the folder above is missing, which HostErrorCode alone would
        // turn into 2. The caller is told 3, as for a file in a missing folder.
        QTest::newRow("missing folder above") << "no parent" << "" << "" << 3;
    }

    void makePrivateFolder()
    {
        QFETCH(QString, setup);
        QFETCH(QString, fault);
        QFETCH(QString, suffix);
        QFETCH(int, code);
        QString name = Path("private");
        const QByteArray host = QFile::encodeName(name);
        if (setup.startsWith("dir ")) {
            QVERIFY(QDir().mkdir(name));
            // chmod sets the mode exactly. The mode of a newly made folder depends on the umask:
            // with 022, for example, a folder asked for as 0770 would become 0750 and no longer be
            // writable by the group.
            QCOMPARE(::chmod(host.constData(), mode_t(setup.mid(4).toUInt(nullptr, 8))), 0);
        } else if (setup == "link") {
            QVERIFY(QDir().mkdir(Path("elsewhere")));
            QCOMPARE(::chmod(QFile::encodeName(Path("elsewhere")).constData(), 0700), 0);
            QVERIFY(QFile::link(Path("elsewhere"), name));
        } else if (setup == "dangling") {
            QVERIFY(QFile::link(Path("gone"), name));
        } else if (setup == "file") {
            Write("private", "x");
        } else if (setup == "no parent") {
            name = Path("no/private");
        }

        static int s_mkdirError = 0;
        // The initializer of a static runs only once in the process, so this assignment is what
        // clears the value for each later row. The variable is static so that the lambda below can
        // read it without capturing anything.
        s_mkdirError = 0;
        if (fault.startsWith("mkdir ")) {
            s_mkdirError = fault == "mkdir EACCES" ? EACCES : fault == "mkdir EIO" ? EIO : ENOSPC;
            Sys().mkdir = [](const char*, mode_t) {
                errno = s_mkdirError;
                return -1;
            };
        } else if (fault == "other owner") {
            // Only the owner is altered; the rest is the host's true answer. Giving a folder to
            // another user needs the superuser, and adding 1 to the effective user's number makes
            // the owners differ whoever runs the tests.
            Sys().lstat = [](const char* path, struct stat* info) {
                const int result = HostSystemCalls().lstat(path, info);
                info->st_uid = ::geteuid() + 1;
                return result;
            };
        } else if (fault == "lstat EIO") {
            Sys().lstat = [](const char*, struct stat*) {
                errno = EIO;
                return -1;
            };
        }
        SetIoStatus(87);   // a pending status is neither taken nor changed
        const int result = MakePrivateFolder(name + suffix);
        // The checks below look at the real folder, so the replaced calls must be gone before
        // them.
        Sys() = HostSystemCalls();
        QCOMPARE(PeekIoStatus(), 87);
        TakeIoStatus();
        QCOMPARE(result, code);

        if (setup == "none" && fault.isEmpty()) {
            QVERIFY(QFileInfo(name).isDir());
            // The whole mode is compared: a folder made with fewer permissions than 0700 would be
            // as wrong as one made with more.
            QCOMPARE(ModeOf(name), mode_t(0700));
        } else if (setup.startsWith("dir ")) {   // an existing folder keeps its permissions
            QCOMPARE(ModeOf(name), mode_t(setup.mid(4).toUInt(nullptr, 8)));
        } else if (setup == "link") {
            QVERIFY(QFileInfo(name).isSymLink());
            QCOMPARE(ModeOf(Path("elsewhere")), mode_t(0700));
        } else if (setup == "dangling") {
            QVERIFY(!QFile::exists(Path("gone")));
        } else if (fault.startsWith("mkdir ") || setup == "no parent") {
            QVERIFY(!QFile::exists(name));
        }
    }

    // ---- Positions ----
    void seekPastTheEndThenWriteLeavesZeros()
    {
        const QString path = Write("f", "abc");
        FileHandle file;
        file.Bind(path);
        file.OpenExisting();
        // Position 10 lies 7 bytes past the end of "abc". The write then puts Z at offset 10, the
        // gap from 3 to 9 reads as zeros, and the size becomes 11.
        file.Seek(10);
        QCOMPARE(file.Size(), 3);   // moving alone does not grow the file
        QVERIFY(file.Eof());
        QCOMPARE(file.Write("Z", 1), 1);
        QCOMPARE(file.Size(), 11);
        QCOMPARE(file.Position(), 11);
        file.Close();
        QCOMPARE(Read(path), QByteArray("abc") + QByteArray(7, '\0') + "Z");
    }

    void negativeSeekFails_data()
    {
        QTest::addColumn<int>("position");
        // The column is an int that widens to the handle's 64-bit position and keeps its sign. The
        // two rows take both ends of the negative int range.
        QTest::newRow("minus one") << -1;
        QTest::newRow("smallest") << std::numeric_limits<int>::min();
    }

    void negativeSeekFails()
    {
        QFETCH(int, position);
        FileHandle file;
        file.Bind(Write("f", "abcdef"));
        file.OpenExisting();
        // Starts from 4 so that the last check can tell "unchanged" from a position set back to 0
        // or moved to the refused value.
        file.Seek(4);
        QCOMPARE(RaisedCode([&] { file.Seek(position); }), 131);
        QCOMPARE(file.Position(), 4);   // the position stays where it was
        file.Close();
    }

    void eof_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("eof");
        QTest::newRow("start") << 0 << false;
        // In a file of 10 bytes the last one is at position 9, so the end begins at 10. Any
        // position at or after the size counts as the end, including one far beyond it.
        QTest::newRow("last byte") << 9 << false;
        QTest::newRow("at the size") << 10 << true;
        QTest::newRow("beyond") << 1000 << true;
    }

    void eof()
    {
        QFETCH(int, position);
        QFETCH(bool, eof);
        FileHandle file;
        file.Bind(Write("f", Bytes(10)));
        file.OpenExisting();
        file.Seek(position);
        QCOMPARE(file.Eof(), eof);
        QCOMPARE(PeekIoStatus(), 0);
        file.Close();
    }

    // Sizes and positions are 64-bit: a sparse file of any size reads its last bytes at their own
    // positions and ends there; one that grows after the open reads on into what it has gained.
    void readAtTheEndOfLargeFiles_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("grownTo");   // after the open; 0: not grown
        const qint64 gib = qint64(1) << 30;
        // The sizes sit where narrower types go wrong: 2 GiB is the first that a signed 32-bit
        // number cannot hold, and cut to 32 bits 4 GiB + 1 becomes 1 and 8 GiB becomes 0.
        QTest::newRow("2 GiB - 1") << 2 * gib - 1 << qint64(0);
        QTest::newRow("2 GiB") << 2 * gib << qint64(0);
        QTest::newRow("4 GiB + 1") << 4 * gib + 1 << qint64(0);
        QTest::newRow("8 GiB") << 8 * gib << qint64(0);
        QTest::newRow("2 GiB - 1, grown to 2 GiB + 100") << 2 * gib - 1 << 2 * gib + 100;
        QTest::newRow("4 GiB - 1, grown by one byte") << 4 * gib - 1 << 4 * gib;
    }

    void readAtTheEndOfLargeFiles()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, grownTo);
        const QString path = Path("big");
        {
            // The block ends the life of the QFile, which flushes its buffer and closes it before
            // the layer opens the same path. Only the last three bytes are written; the rest is a
            // hole that takes no real space on file systems with sparse files.
            QFile sparse(path);
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            QVERIFY(sparse.resize(size));
            QVERIFY(sparse.seek(size - 3));
            QCOMPARE(sparse.write("end", 3), qint64(3));
        }
        FileHandle file;
        file.Bind(path);
        file.OpenReadOnly();
        QCOMPARE(file.Size(), std::int64_t(size));
        // The file grows by its path while the handle is open, so the handle is told nothing and
        // has to find out from the system.
        if (grownTo > 0)
            QVERIFY(QFile::resize(path, grownTo));
        // One byte before "end", so buffer[0] comes from the hole and the text lies at 1 to 3. A
        // position wrong by even one byte would shift it.
        file.Seek(size - 4);
        char buffer[16] = {};
        // Sixteen bytes are asked for and what lies between size - 4 and the final size is given.
        // Without growth that is 4; for 4 GiB - 1 grown by one byte it is 5; for growth to 2 GiB +
        // 100 there are 105, so all 16 arrive.
        QCOMPARE(file.Read(buffer, 16), std::int64_t(std::min<qint64>(16, (grownTo > 0 ? grownTo : size) - size + 4)));
        QCOMPARE(QByteArray(buffer + 1, 3), QByteArray("end"));
        QCOMPARE(file.Position(), std::int64_t(std::min<qint64>(size + 12, grownTo > 0 ? grownTo : size)));
        if (grownTo == 0) {
            std::int64_t n = -1;
            // A second read at the end sets the count to 0 and leaves no status. The -1 put in
            // before shows that the count is really written and not just left alone.
            file.ReadQuiet(buffer, 16, n);
            QCOMPARE(TakeIoStatus(), 0);
            QCOMPARE(n, std::int64_t(0));
        } else {
            // The size is asked for anew: one remembered from the open would still give the old
            // value.
            QCOMPARE(file.Size(), std::int64_t(grownTo));
        }
        file.Close();
    }

    // ---- Handles that are not open ----
    void operationsOnAClosedHandle_data()
    {
        QTest::addColumn<bool>("wasOpen");
        QTest::addColumn<int>("operation");
        // The index of each name is the number used in the test's switch, so the two lists must
        // stay in the same order, and the loop's limit has to follow their length.
        const char* names[] = {"close", "seek", "position", "size", "eof", "read", "write"};
        for (int op = 0; op < 7; ++op) {
            QTest::addRow("never opened, %s", names[op]) << false << op;
            QTest::addRow("closed, %s", names[op]) << true << op;
        }
    }

    void operationsOnAClosedHandle()
    {
        QFETCH(bool, wasOpen);
        QFETCH(int, operation);
        FileHandle file;
        file.Bind(Write("f", "abc"));
        if (wasOpen) {
            file.OpenExisting();
            file.Close();
        }
        char buffer[4] = {};
        // A value that no read of 4 bytes can give. It must still be there after the refused read,
        // which leaves the count alone instead of setting it to 0.
        std::int64_t n = 99;
        switch (operation) {
        case 0: file.CloseQuiet(); break;
        case 1: file.SeekQuiet(1); break;
        case 2: file.PositionQuiet(); break;
        // A closed handle gives a size of 0, the same as an empty file does, so only the status
        // tells the two apart. The same holds for the 0 returned by the quiet write.
        case 3: QCOMPARE(file.SizeQuiet(), 0); break;
        case 4: file.EofQuiet(); break;
        case 5: file.ReadQuiet(buffer, 4, n); QCOMPARE(n, 99); break;
        case 6: QCOMPARE(file.WriteQuiet("x", 1), 0); break;
        }
        QCOMPARE(TakeIoStatus(), 103);
        QCOMPARE(TakeIoStatus(), 0);
        QCOMPARE(Read(Path("f")), QByteArray("abc"));
    }

    void closeTwiceRaises()
    {
        FileHandle file;
        file.Bind(Write("f", "abc"));
        file.OpenExisting();
        QCOMPARE(RaisedCode([&] { file.Close(); }), 0);
        try {
            file.Close();
            QFAIL("closing a closed handle did not raise");
        } catch (const IoError& error) {
            QCOMPARE(error.Code(), 103);
            QCOMPARE(ErrorBoxText(error.Message()), QString("Erreur E/S 103."));
        }
    }

    // ---- Reading ----
    void readUpToTheEnd_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("got");
        QTest::newRow("inside") << 100 << 10 << 20 << 20;
        QTest::newRow("up to the end exactly") << 100 << 80 << 20 << 20;
        // Bytes 90 to 99 are all that is left, so a request for 20 gets 10. Positions at or past
        // the end get none, and in no row is this treated as a failure.
        QTest::newRow("across the end") << 100 << 90 << 20 << 10;
        QTest::newRow("at the end") << 100 << 100 << 20 << 0;
        QTest::newRow("beyond the end") << 100 << 500 << 20 << 0;
        QTest::newRow("empty file") << 0 << 0 << 20 << 0;
        QTest::newRow("count zero") << 100 << 10 << 0 << 0;
    }

    void readUpToTheEnd()
    {
        QFETCH(int, size);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(int, got);
        const QByteArray content = Bytes(size);
        FileHandle file;
        file.Bind(Write("f", content));
        file.OpenExisting();
        file.Seek(start);
        // Holds at least one byte, so that the row with a count of 0 still passes a pointer to
        // real storage.
        QByteArray buffer(qMax(count, 1), '#');
        std::int64_t n = -1;
        file.ReadQuiet(buffer.data(), count, n);
        QCOMPARE(TakeIoStatus(), 0);   // fewer bytes, or none, at the end is no failure
        QCOMPARE(n, got);
        QCOMPARE(buffer.left(got), content.mid(start, got));
        QCOMPARE(file.Position(), start + got);
        // Reads on from where the first read stopped. From 10 with 20 read the position is 30, 70
        // bytes remain and all 20 come; from 90 only 10 came, the position is 100 and the next
        // read gives 0.
        QCOMPARE(file.Read(buffer.data(), count), start + got < size ? qMin(count, size - start - got) : 0);
        file.Close();
    }

    // A read that fails leaves the count and the position as they were before the call.
    void failedReadLeavesCountAndPosition_data()
    {
        QTest::addColumn<int>("badOffset");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("code");
        // The failing read covers bytes 10 to 29, so the first two rows place the fault at its two
        // ends and the others in between. The code follows the error number, and one without a
        // code of its own is reported as 1000 plus that number.
        QTest::newRow("first byte of the block, EIO") << 10 << EIO << 23;
        QTest::newRow("last byte of the block, EIO") << 29 << EIO << 23;
        QTest::newRow("middle, EACCES") << 20 << EACCES << 5;
        QTest::newRow("middle, other error") << 20 << EBADF << 1000 + EBADF;
    }

    void failedReadLeavesCountAndPosition()
    {
        QFETCH(int, badOffset);
        QFETCH(int, error);
        QFETCH(int, code);
        const QString path = Write("f", Bytes(100));
        FaultySystem faults;
        faults.FailReads(path, badOffset, 1, error);
        FileHandle file;
        file.Bind(path);
        file.OpenExisting();
        char buffer[20];
        std::int64_t n = 0;
        // Leaves 10 in both the count and the position, which are then the values the failed read
        // must preserve. In the row with the fault at 29, nineteen good bytes come before it; even
        // so, a failed read reports none of them, unlike a write, which reports the part that was
        // done.
        file.ReadQuiet(buffer, 10, n);   // bytes 0..9 are good
        QCOMPARE(TakeIoStatus(), 0);
        QCOMPARE(n, 10);
        file.ReadQuiet(buffer, 20, n);   // bytes 10..29 touch the bad one
        QCOMPARE(TakeIoStatus(), code);
        QCOMPARE(n, 10);
        QCOMPARE(file.Position(), 10);
        QCOMPARE(RaisedCode([&] { file.Read(buffer, 20); }), code);
        QCOMPARE(file.Position(), 10);
        // The quiet and the raising attempt must each have reached the medium; the second may not
        // simply repeat a remembered failure.
        QVERIFY(faults.FailedReads() >= 2);
        file.Seek(30);                   // past the bad byte everything reads again
        QCOMPARE(file.Read(buffer, 20), 20);
        QCOMPARE(QByteArray(buffer, 20), Bytes(100).mid(30, 20));
        file.Close();
    }

    // ---- Writing ----
    void shortWritesAreCompleted_data()
    {
        QTest::addColumn<int>("perCall");
        QTest::addColumn<int>("count");
        QTest::newRow("one byte a call") << 1 << 100;
        QTest::newRow("7 bytes a call") << 7 << 1000;
        QTest::newRow("just under the block") << 32767 << 32768;
        QTest::newRow("block a call") << 32768 << 65536;
    }

    void shortWritesAreCompleted()
    {
        QFETCH(int, perCall);
        QFETCH(int, count);
        const QString path = Path("out");
        const QByteArray content = Bytes(count);
        FaultySystem faults;   // before the file is created, so it knows the descriptor
        FileHandle file;
        file.Bind(path);
        file.Create();
        // Each call takes at most this many bytes, so the layer has to go on with the rest from
        // the right place in both the buffer and the file.
        faults.ShortWrites(path, std::size_t(perCall));
        QCOMPARE(file.Write(content.constData(), count), count);
        // Division rounded up: 1000 bytes at 7 a call need 143 calls, 142 full ones and a last one
        // of 6 bytes. More calls than that would mean that the layer offered less than the system
        // was ready to take.
        QCOMPARE(faults.WriteCalls(), (count + perCall - 1) / perCall);   // the system took it in parts
        QCOMPARE(file.Position(), count);
        file.Close();
        QCOMPARE(Read(path), content);
    }

    // A full disk: what fits is written, the position moves past it, and the code is 112.
    void fullDisk_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("perCall");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        // A perCall of 0 means that calls are not cut short. In the third row 200 of the 300 bytes
        // are used first, so 100 of the 250 fit; in the last, calls of at most 30 bytes must still
        // add up to the full 100.
        QTest::newRow("part of the block fits") << 100 << 0 << 0 << 250;
        QTest::newRow("nothing fits") << 0 << 0 << 0 << 250;
        QTest::newRow("full after an earlier write") << 300 << 0 << 200 << 250;
        QTest::newRow("full while writes are cut short") << 100 << 30 << 0 << 250;
    }

    void fullDisk()
    {
        QFETCH(int, room);
        QFETCH(int, perCall);
        QFETCH(int, start);
        QFETCH(int, count);
        const QString path = Path("out");
        // Upper case for the earlier write and lower case for the block, so the final comparison
        // shows which of the two each byte came from.
        const QByteArray first = Bytes(start, 'A');
        const QByteArray block = Bytes(count, 'a');
        FaultySystem faults;
        FileHandle file;
        file.Bind(path);
        file.Create();
        faults.DiskFullAt(path, room);
        if (perCall > 0)
            faults.ShortWrites(path, std::size_t(perCall));
        if (start > 0)
            QCOMPARE(file.Write(first.constData(), start), start);
        const int fits = qMax(0, room - start);
        // The return value and the status are both needed: the first tells how much reached the
        // file, the second that the rest did not. The limit at 0 covers a start beyond the room.
        QCOMPARE(file.WriteQuiet(block.constData(), count), fits);
        QCOMPARE(TakeIoStatus(), 112);
        QCOMPARE(file.Position(), start + fits);
        try {
            // The disk is now full to the byte, so this attempt adds nothing. The file checked at
            // the end holds only what fitted the first time.
            file.Write(block.constData(), count);
            QFAIL("a write to a full disk did not raise");
        } catch (const IoError& error) {
            QCOMPARE(error.Code(), 112);
            QCOMPARE(ErrorBoxText(error.Message()), QString("Erreur E/S 112."));
        }
        file.Close();
        QCOMPARE(Read(path), first + block.left(fits));
    }

    void writeCountZero()
    {
        FileHandle file;
        file.Bind(Path("out"));
        file.Create();
        // The count decides and not the text behind the pointer. The raising form is used, so a
        // zero-length write must not be treated as a failure or as a full disk.
        QCOMPARE(file.Write("abc", 0), 0);
        QCOMPARE(file.Size(), 0);
        file.Close();
    }

    // ---- Files of any size ----
    // Every open takes a file of any size, as it stands; opening changes nothing.
    void largeFilesOpen_data()
    {
        QTest::addColumn<qint64>("size");
        // The two ways of opening are run over the same four sizes, so a limit left in only one of
        // them would show.
        QTest::addColumn<int>("mode");   // 0 existing, 1 read-only
        const qint64 gib = qint64(1) << 30;
        for (int mode = 0; mode < 2; ++mode) {
            const char* how = mode == 0 ? "existing" : "read-only";
            QTest::addRow("2 GiB - 1, %s", how) << 2 * gib - 1 << mode;
            QTest::addRow("2 GiB, %s", how) << 2 * gib << mode;
            QTest::addRow("4 GiB + 1, %s", how) << 4 * gib + 1 << mode;
            QTest::addRow("8 GiB, %s", how) << 8 * gib << mode;
        }
    }

    void largeFilesOpen()
    {
        QFETCH(qint64, size);
        QFETCH(int, mode);
        const QString path = Path("big");
        {
            // As the scope ends the file is closed, and the handle below then meets one that
            // nobody else holds open.
            QFile sparse(path);
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            QVERIFY(sparse.resize(size));   // a hole: no real data is written
        }
        FileHandle file;
        file.Bind(path);
        if (mode == 0)
            file.OpenExisting();
        else
            file.OpenReadOnly();
        QCOMPARE(file.Size(), std::int64_t(size));
        // Four bytes remain, so a request for 16 gets 4 and stops exactly at the size. The bytes
        // belong to the hole and are not compared here.
        file.Seek(size - 4);
        char buffer[16];
        QCOMPARE(file.Read(buffer, 16), std::int64_t(4));
        QCOMPARE(file.Position(), std::int64_t(size));
        QVERIFY(file.Eof());
        file.Close();
        QCOMPARE(QFileInfo(path).size(), size);
    }

    // A write lands at its 64-bit position, across 2 GiB and 4 GiB alike, and the size follows it.
    void writesPastTwoGibibytes_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<int>("count");
        // This is 2147483647, one less than 2 GiB. Starting at top - 9, a block of 9 bytes ends
        // with the position on top itself, and one of 10 brings it to 2 GiB.
        const qint64 top = std::numeric_limits<std::int32_t>::max();
        QTest::newRow("ends one byte under 2 GiB") << top - 9 << 9;
        QTest::newRow("ends at 2 GiB") << top - 9 << 10;
        QTest::newRow("starts at the last 32-bit position") << top << 1;
        QTest::newRow("large block across 2 GiB") << top - 100 << 32768;
        // Starts 100 bytes under 4 GiB, so most of the block lies above it. An offset kept in 32
        // bits would wrap and put that part at the beginning of the file.
        QTest::newRow("large block across 4 GiB") << (qint64(1) << 32) - 100 << 32768;
        QTest::newRow("at 8 GiB") << (qint64(1) << 33) << 5;
    }

    void writesPastTwoGibibytes()
    {
        QFETCH(qint64, start);
        QFETCH(int, count);
        const QString path = Path("big");
        const QByteArray block = Bytes(count);
        FileHandle file;
        file.Bind(path);
        file.Create();
        // Moving past the end of a new file and writing there leaves a hole, so even the row at 8
        // GiB stores only the block itself.
        file.Seek(start);
        QCOMPARE(file.Write(block.constData(), count), std::int64_t(count));
        QCOMPARE(file.Position(), std::int64_t(start + count));
        QCOMPARE(file.Size(), std::int64_t(start + count));
        file.Close();
        QCOMPARE(QFileInfo(path).size(), start + count);
        // Read back through QFile and not through the handle: if the layer wrapped positions the
        // same way when reading and writing, its own read would find the block and hide the
        // mistake.
        QFile check(path);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QVERIFY(check.seek(start));
        QCOMPARE(check.read(count), block);
    }

    // ---- Attributes ----
    // Clearing read-only adds the owner's write permission and changes nothing else.
    void setArchiveAttributeOnly_data()
    {
        QTest::addColumn<uint>("before");
        QTest::addColumn<uint>("after");
        // The modes are octal. The change is always the addition of 0200: 0464 becomes 0664, 0000
        // becomes 0200 without gaining the right to read, and a mode that already has that bit
        // stays as it is.
        QTest::newRow("read-only for all") << 0444u << 0644u;
        QTest::newRow("owner read only") << 0400u << 0600u;
        QTest::newRow("executable read-only") << 0555u << 0755u;
        QTest::newRow("nothing at all") << 0000u << 0200u;
        QTest::newRow("group may write, owner not") << 0464u << 0664u;
        QTest::newRow("already writable") << 0644u << 0644u;
        QTest::newRow("owner write only") << 0200u << 0200u;
        QTest::newRow("wide open") << 0777u << 0777u;
    }

    void setArchiveAttributeOnly()
    {
        QFETCH(uint, before);
        QFETCH(uint, after);
        const QString path = Write("f", "abc");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
        // Opening also needs the right to read. An ordinary user would be refused a file of mode
        // 0200 for lack of it, although it is not read-only in the sense meant here, so such rows
        // are left to the superuser, whom the system does not stop.
        if ((before & 0400u) != 0 || ::getuid() == 0) {
            // A file the call changes is one that counts as read-only when opened, and the other way.
            FileHandle file;
            file.Bind(path);
            file.OpenExistingQuiet();
            QCOMPARE(TakeIoStatus(), before == after ? 0 : 5);
        }
        SetIoStatus(87);   // a pending status is neither taken nor changed
        QCOMPARE(SetArchiveAttributeOnly(path), 0);
        QCOMPARE(PeekIoStatus(), 87);
        // Takes the 87 set for this test, which would otherwise be raised by the open further
        // down.
        TakeIoStatus();
        QCOMPARE(uint(ModeOf(path)), after);
        QCOMPARE(Read(path), QByteArray("abc"));
        if ((after & 0600u) == 0600u) {   // no longer read-only (the owner may read it too)
            FileHandle file;
            file.Bind(path);
            file.OpenExisting();
            file.Close();
        }
    }

    void setArchiveAttributeOnlyFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("missing file") << "missing" << 2;
        QTest::newRow("missing folder") << "nofolder/missing" << 3;
        QTest::newRow("empty name") << "" << 2;
        QTest::newRow("a read-only folder keeps its permissions") << "folder" << 5;
    }

    void setArchiveAttributeOnlyFailures()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        // The empty name is passed on as it is; joined to the folder it would name something that
        // exists, and the row expects 2.
        const QString path = name.isEmpty() ? name : Path(name);
        if (name == "folder") {
            QVERIFY(QDir().mkdir(path));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0555), 0);
        }
        QCOMPARE(SetArchiveAttributeOnly(path), code);
        QCOMPARE(PeekIoStatus(), 0);   // the result is the only report
        // The call is made again with a status pending, to show that a failure reported by the
        // result neither replaces the 87 nor takes it.
        SetIoStatus(87);
        QCOMPARE(SetArchiveAttributeOnly(path), code);
        QCOMPARE(TakeIoStatus(), 87);
        if (name == "folder") {
            // The mode is still 0555, so the folder was refused before its permissions were
            // touched. It is made writable again afterwards, so that a read-only folder is not
            // left to the clean-up.
            QCOMPARE(ModeOf(path), mode_t(0555));
            ::chmod(QFile::encodeName(path).constData(), 0755);
        }
    }

    // ---- Same file ----
    void isSameFile_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("same name") << "one" << "one" << true;
        QTest::newRow("through a symlink") << "one" << "link" << true;
        QTest::newRow("through ..") << "one" << "sub/../one" << true;
        QTest::newRow("through .") << "one" << "./sub/./../one" << true;
        QTest::newRow("doubled slash") << "one" << "sub//..//one" << true;
        // A hard link is a second name with no link to follow, so comparing resolved paths would
        // call these two files different. The answer has to come from the identity of the file
        // itself.
        QTest::newRow("hard link") << "one" << "hard" << true;
        QTest::newRow("two files, same bytes") << "one" << "two" << false;
        QTest::newRow("missing and existing") << "one" << "missing" << false;
        // Equal names are not enough: with nothing there, there is no file to be the same.
        QTest::newRow("missing twice") << "missing" << "missing" << false;
        QTest::newRow("file and its folder") << "one" << "." << false;
    }

    void isSameFile()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        Write("one", "same bytes");
        Write("two", "same bytes");
        // The system resolves "sub/.." through the real folder, so the rows with ".." need it to
        // exist.
        QVERIFY(QDir().mkdir(Path("sub")));
        QVERIFY(QFile::link(Path("one"), Path("link")));
        QCOMPARE(::link(QFile::encodeName(Path("one")).constData(), QFile::encodeName(Path("hard")).constData()), 0);
        // Joined by hand so that "..", "." and doubled slashes reach the function exactly as the
        // row spells them.
        const QString pathA = dir_->Root() + "/" + a;
        const QString pathB = dir_->Root() + "/" + b;
        // Asked in both orders, since a missing file on one side must give the same answer
        // whichever argument it is.
        QCOMPARE(IsSameFile(pathA, pathB), same);
        QCOMPARE(IsSameFile(pathB, pathA), same);
        QCOMPARE(PeekIoStatus(), 0);
    }

    void fileSizeOf()
    {
        QCOMPARE(FileSizeOf(Write("f", Bytes(1234))), qint64(1234));
        QCOMPARE(FileSizeOf(Path("missing")), qint64(-1));
        QFile sparse(Path("big"));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(qint64(3) << 30));
        // Closed first, so that the size is measured on a finished file. Its 3 GiB would be
        // negative in a signed 32-bit number and could be confused with the -1 that stands for a
        // missing file.
        sparse.close();
        QCOMPARE(FileSizeOf(Path("big")), qint64(3) << 30);   // reported as it is
        QCOMPARE(PeekIoStatus(), 0);
    }

    // ---- The host's error numbers ----
    void hostErrorCode_data()
    {
        QTest::addColumn<int>("hostError");
        QTest::addColumn<int>("code");
        // No error must stay 0, the value that everywhere else means success.
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("ENOENT") << ENOENT << 2;
        QTest::newRow("ENOTDIR") << ENOTDIR << 3;
        QTest::newRow("EMFILE") << EMFILE << 4;
        QTest::newRow("ENFILE") << ENFILE << 4;
        QTest::newRow("EACCES") << EACCES << 5;
        QTest::newRow("EPERM") << EPERM << 5;
        QTest::newRow("EROFS") << EROFS << 5;
        QTest::newRow("EISDIR") << EISDIR << 5;
        QTest::newRow("EIO") << EIO << 23;
        QTest::newRow("ENOSPC") << ENOSPC << 112;
        QTest::newRow("EDQUOT") << EDQUOT << 112;
        // Files of any size are written: a size the file system cannot hold (4 GiB on FAT32) says so.
        QTest::newRow("EFBIG") << EFBIG << int(IoCode::FileSystemLimit);
        QTest::newRow("EOVERFLOW") << EOVERFLOW << int(IoCode::FileSystemLimit);
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << int(IoCode::NameTooLong);
        QTest::newRow("EBADF keeps a code of its own") << EBADF << 1000 + EBADF;
    }

    void hostErrorCode()
    {
        QFETCH(int, hostError);
        QFETCH(int, code);
        QCOMPARE(HostErrorCode(hostError), code);
    }

    // Unmapped host errors never land on one of the program's own codes, whose texts would mislead.
    void unmappedHostErrorsStayApart()
    {
        // For 100, 101, 103, 106 and 131 the condition below lists no host error at all, so any
        // number that gives one of them fails the test.
        const int own[] = {2, 3, 4, 5, 23, 100, 101, 103, 106, 112, 131};
        // Covers the error numbers Linux defines, up to 133. Passing numbers through unchanged
        // would mislead: on Linux 5 is EIO, a device error, while the code 5 is shown as refused
        // access.
        for (int hostError = 1; hostError < 134; ++hostError) {
            const int code = HostErrorCode(hostError);
            QVERIFY2(code != 0, qPrintable(QString("errno %1").arg(hostError)));
            // Codes from 1000 up are the host's number with 1000 added and cannot meet the list.
            // Lower codes outside the list, such as the one for a name too long, pass the inner
            // loop without being judged.
            if (code >= 1000)
                continue;
            for (int c : own) {
                if (code != c)
                    continue;
                const bool expected = (c == 2 && hostError == ENOENT) || (c == 3 && hostError == ENOTDIR)
                    || (c == 4 && (hostError == EMFILE || hostError == ENFILE))
                    || (c == 5 && (hostError == EACCES || hostError == EPERM || hostError == EROFS
                                   || hostError == EISDIR))
                    || (c == 23 && hostError == EIO)
                    || (c == 112 && (hostError == ENOSPC || hostError == EDQUOT));
                QVERIFY2(expected, qPrintable(QString("errno %1 gives %2").arg(hostError).arg(code)));
            }
        }
    }

    // ---- The texts of the I/O error box ----
    void errorBoxTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Codes with a sentence of their own come first, and the others get the general wording
        // with their number. The texts here include the final period, which ErrorBoxText adds: the
        // message for 23, for example, has none.
        QTest::newRow("2") << 2 << "Fichier introuvable.";
        QTest::newRow("3") << 3 << "Nom de fichier incorrect.";
        QTest::newRow("4") << 4 << "Trop de fichiers ouverts.";
        QTest::newRow("5") << 5 << "Accès au fichier refusé.";
        QTest::newRow("100") << 100 << "Lecture au-delà de la fin de fichier.";
        QTest::newRow("101") << 101 << "Disque plein.";
        QTest::newRow("106") << 106 << "Saisie numérique incorrecte.";
        QTest::newRow("1") << 1 << "Erreur E/S 1.";
        QTest::newRow("23") << 23 << "Erreur E/S 23.";
        QTest::newRow("103") << 103 << "Erreur E/S 103.";
        QTest::newRow("112") << 112 << "Erreur E/S 112.";
        QTest::newRow("131") << 131 << "Erreur E/S 131.";
        QTest::newRow("1009") << 1009 << "Erreur E/S 1009.";
        QTest::newRow("223, the hex editor's 2 GiB") << 223 << "Fichier trop volumineux : 2 Go (2147483648 octets) ou plus.";
        QTest::newRow("224, the file system's limit")
            << 224 << "Fichier trop volumineux pour le système de fichiers de la destination.";
    }

    void errorBoxTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        const IoError error(code);
        QCOMPARE(error.Code(), code);
        // The exception builds its message from the code alone, so a caller holding only a code
        // can get the same words from IoErrorMessage.
        QCOMPARE(error.Message(), IoErrorMessage(code));
        QCOMPARE(ErrorBoxText(error.Message()), text);
    }

    void periodRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // A period is added when the last character has a higher code than the period, 0x2E. The
        // slash (0x2F), the colon (0x3A), digits and letters get one; the comma, hyphen, closing
        // parenthesis, quote, exclamation mark and blank lie below and do not. An empty message
        // stays empty.
        QTest::newRow("letter") << "abc" << "abc.";
        QTest::newRow("digit") << "Erreur E/S 23" << "Erreur E/S 23.";
        QTest::newRow("accented letter") << "refusé" << "refusé.";
        QTest::newRow("slash is above the period") << "a/" << "a/.";
        QTest::newRow("closing parenthesis") << "(2 Go)" << "(2 Go)";
        QTest::newRow("period") << "Done." << "Done.";
        QTest::newRow("hyphen is below the period") << "a-" << "a-";
        QTest::newRow("comma is below the period") << "a," << "a,";
        QTest::newRow("exclamation mark") << "stop!" << "stop!";
        QTest::newRow("trailing blank") << "abc " << "abc ";
        QTest::newRow("quote") << "'x'" << "'x'";
        QTest::newRow("colon") << "a:" << "a:.";
        QTest::newRow("empty") << "" << "";
    }

    void periodRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(ErrorBoxText(message), text);
    }

    // ---- A busy or failing host ----
    // Interrupted calls are made again and partial transfers go on, so a block comes through whole.
    void interruptedAndPartialCallsAreCompleted()
    {
        const QByteArray content = Bytes(100);
        const QString path = Write("f", content);
        // Only reading and writing are replaced; opening, looking and closing stay with the host.
        // The handle must use the table at each call for the change to reach it.
        Sys().pread = &SlowHost::Pread;
        Sys().pwrite = &SlowHost::Pwrite;
        SlowHost::interruptions = 0;
        FileHandle file;
        file.Bind(path);
        file.OpenExisting();
        QByteArray buffer(64, '#');
        QCOMPARE(file.Read(buffer.data(), 64), 64);
        QCOMPARE(buffer, content.left(64));
        // At 3 bytes a call every transfer is short, so the layer may not take a short transfer
        // for the end of the file. It must go on until a call gives nothing, which here is after
        // the remaining 36 bytes.
        QCOMPARE(file.Read(buffer.data(), 64), 36);   // fewer only at the end
        QCOMPARE(buffer.left(36), content.mid(64));
        file.Seek(10);
        QCOMPARE(file.Write("0123456789ABCDEFGHIJ", 20), 20);
        QCOMPARE(file.Position(), 30);
        file.Close();
        // The first read alone needs at least 22 transfers, and every other call is interrupted,
        // so the count must pass 10 with room to spare. A low count would mean that the replaced
        // calls were not used.
        QVERIFY(SlowHost::interruptions > 10);
        Sys() = HostSystemCalls();
        QCOMPARE(Read(path), content.left(10) + "0123456789ABCDEFGHIJ" + content.mid(30));
    }

    void failingCloseReportsAndLeavesTheHandleClosed()
    {
        FileHandle file;
        file.Bind(Write("f", "abc"));
        file.OpenExisting();
        // Replaced only after the open, so that the close of the handle is the one that fails.
        Sys().close = &SlowHost::FailingClose;
        QCOMPARE(RaisedCode([&] { file.Close(); }), 23);
        Sys() = HostSystemCalls();
        // The handle gives up the descriptor even when the close reports an error. Trying again
        // could close another file that has been given the same number in the meantime, so the
        // next close answers 103 like that of any closed handle.
        QVERIFY(!file.IsOpen());
        file.CloseQuiet();
        QCOMPARE(TakeIoStatus(), 103);
    }

    void failingLookAtAnOpenedFile()
    {
        FaultySystem faults;   // counts descriptors; its table entries stay in force
        // Set after the FaultySystem is in place, so that its own entries do not replace this one.
        // The open itself succeeds and only the look that follows it fails, which leaves a
        // descriptor that the layer has to close.
        Sys().fstat = &SlowHost::FailingFstat;
        FileHandle file;
        file.Bind(Write("f", "abc"));
        file.OpenExistingQuiet();
        QCOMPARE(TakeIoStatus(), 23);
        QVERIFY(!file.IsOpen());
        QCOMPARE(faults.OpenFiles(), 0);   // the descriptor was given back
    }

    // A handle that goes away closes its file without leaving a status.
    void destructorClosesSilently()
    {
        // Lives outside the inner block, so it can still count the descriptors after the handle
        // has gone.
        FaultySystem faults;
        {
            FileHandle file;
            file.Bind(Write("f", "abc"));
            file.OpenExisting();
            QCOMPARE(faults.OpenFiles(), 1);
        }
        QCOMPARE(faults.OpenFiles(), 0);
        QCOMPARE(PeekIoStatus(), 0);
    }
};

// Runs the tests without a graphical application, so no display is needed. The include after it
// brings in the code moc generates for a Q_OBJECT class defined in a source file; without it the
// program does not link.
QTEST_GUILESS_MAIN(tst_FileLayer)
#include "tst_filelayer.moc"
