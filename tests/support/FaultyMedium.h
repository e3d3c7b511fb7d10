#pragma once
// A real damaged medium for a test: the faulty file system (faultyfs/) mounted in a folder of its own,
// serving the files of a folder and generated files of any size, whose reads fail with EIO on chosen
// areas, for ever or for the first k reads, each failure after a delay as on a failing drive. Every read
// reaches the file system with its own offset and size (no page cache, no read-ahead), and each is
// written in a log the test reads back (Reads()). A loop device over a served file (LoopDevice) stands
// for a damaged disk where the superuser may attach one.
//
//   FaultyMedium medium;
//   medium.ServePattern("disk.img", 1 << 20, 7);
//   medium.AddBadArea({"disk.img", 4096, 512});
//   TESSEVO_MOUNT_OR_SKIP(medium);
//   ... open medium.Path("disk.img") ...
//
// Mounting needs /dev/fuse, fusermount3 and a system that lets this user mount a FUSE file system; where
// one is missing Mount() is false and Refusal() says why, for the test's QSKIP. A layout the file system
// refuses is a fault of the test: Mount() throws. The medium is unmounted when the object goes, also when
// the test failed on the way; a mount still in use is then detached lazily.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

class QProcess;

namespace tessevo::test {

constexpr int kFailsForEver = -1;

// A range of a served file whose reads fail. The range is cut into 512-byte sectors from its offset on;
// each sector fails its first `fails` reads (kFailsForEver: every read), and a failed read counts for
// every failing sector it touches. With partial, a read that begins before the first failing sector gives
// the bytes before it (a short read) and the next one fails, as a buffered read of a disk does; else the
// whole read fails, as an O_DIRECT read of a disk does.
struct BadArea {
    QString file;              // the name below the mount point: "disk.img"
    std::int64_t offset = 0;
    std::int64_t length = 0;
    int fails = kFailsForEver;
    int delayMs = 0;           // each failed read takes that long
    bool partial = false;
};

// One read that reached the file system: result is the bytes given, -1 for a failure (EIO).
struct MediumRead {
    QString file;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::int64_t result = 0;

    bool Failed() const { return result < 0; }
};

class FaultyMedium {
public:
    FaultyMedium();    // nothing served or mounted yet; throws std::runtime_error without a temporary folder
    ~FaultyMedium();   // unmounts
    FaultyMedium(const FaultyMedium&) = delete;
    FaultyMedium& operator=(const FaultyMedium&) = delete;

    // ---- What it serves, set before Mount() ----
    // The folder's files (and sub-folders) at the root: reads, writes, new files, renames and links go to
    // it. Without one, the root holds the generated files alone and takes no new file.
    void ServeFolder(const QString& folder);
    // A read-only file of size bytes at the root, made of FaultyMedium::PatternBytes(seed, ...) and taking
    // no disk. Names of served files hold no spaces.
    void ServePattern(const QString& name, std::int64_t size, std::uint64_t seed);
    void AddBadArea(const BadArea& area);
    void ReadOnly();        // mounted read-only: every write and new name is refused with EROFS
    void WithoutStatfs();   // no statfs call: the system reports 0 blocks in all and 0 free
    void KeepReadLog(bool keep);   // on by default; off for a benchmark's millions of reads

    // ---- Mounting ----
    bool Mount();
    QString Refusal() const { return refusal_; }
    bool Mounted() const { return mounted_; }
    QString Root() const { return mountPoint_; }
    QString Path(const QString& name) const { return mountPoint_ + u'/' + name; }
    // Unmounts and waits for the file system to end. True when it went cleanly: not in use (else it is
    // detached lazily, then ended), and the program ended on its own with success.
    bool Unmount();

    // ---- What was read ----
    QList<MediumRead> Reads() const;   // every read since the mount (or the last ForgetReads), in order
    // The reads of that file that touched [offset, offset + length), and of those the ones that failed.
    int ReadsTouching(const QString& file, std::int64_t offset, std::int64_t length) const;
    int FailedReadsTouching(const QString& file, std::int64_t offset, std::int64_t length) const;
    void ForgetReads();

    // The bytes of a generated file: count bytes from offset of the file served with that seed.
    static QByteArray PatternBytes(std::uint64_t seed, std::int64_t offset, std::int64_t count);

private:
    QString Layout() const;

    QTemporaryDir work_;            // the layout, the log, the file system's messages, the mount point
    QString mountPoint_;
    QString folder_;
    QStringList patterns_;          // layout lines
    QStringList areas_;             // layout lines
    bool readOnly_ = false;
    bool noStatfs_ = false;
    bool keepLog_ = true;
    bool mounted_ = false;
    QString refusal_;
    std::unique_ptr<QProcess> process_;
};

// ---- The damaged disk of the rescue's benchmark ----

// A disk image of size bytes whose data are FaultyMedium::PatternBytes(seed, ...), with bad ranges that
// fail for ever: `areas` areas of 1 to 64 sectors at scattered places and one zone of zoneBytes in the
// middle half, all sector-aligned, none touching another; the same seed always gives the same disk.
struct DamagedDisk {
    std::int64_t size = 0;
    std::uint64_t seed = 0;
    struct Range {
        std::int64_t offset;
        std::int64_t length;
    };
    std::vector<Range> bad;       // sorted by offset
    std::int64_t zoneOffset = 0;  // the zone is one of bad
    std::int64_t zoneLength = 0;

    std::int64_t BadBytes() const;
    std::int64_t ReadableBytes() const { return size - BadBytes(); }
    bool Readable(std::int64_t offset) const;
};

constexpr std::int64_t kBenchDiskSize = std::int64_t(256) << 20;
constexpr int kBenchBadAreas = 64;
constexpr std::int64_t kBenchBadZone = std::int64_t(4) << 20;
constexpr int kBenchFailedReadMs = 3;   // a failing drive's few milliseconds a failed read
constexpr std::uint64_t kBenchDiskSeed = 0x5EC7035;

DamagedDisk MakeDamagedDisk(std::uint64_t seed = kBenchDiskSeed, std::int64_t size = kBenchDiskSize,
                            int areas = kBenchBadAreas, std::int64_t zoneBytes = kBenchBadZone);
// Serves the disk as a generated file of that name, each failed read taking delayMs.
void ServeDamagedDisk(FaultyMedium& medium, const QString& name, const DamagedDisk& disk,
                      int delayMs = kBenchFailedReadMs);

}  // namespace tessevo::test

// Mounts the medium or skips the test with the reason. With TESSEVO_REQUIRE_FUSE set in the environment, a
// machine that refuses the mount fails the test instead, so a run that must prove the real medium does.
#define TESSEVO_MOUNT_OR_SKIP(medium)                                                                   \
    do {                                                                                                \
        if (!(medium).Mount()) {                                                                        \
            if (qEnvironmentVariableIsSet("TESSEVO_REQUIRE_FUSE"))                                      \
                QFAIL(qPrintable(QStringLiteral("no FUSE medium: ") + (medium).Refusal()));             \
            QSKIP(qPrintable(QStringLiteral("no FUSE medium here: ") + (medium).Refusal()));            \
        }                                                                                               \
    } while (false)
