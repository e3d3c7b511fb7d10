// The extraction, the merge and the concatenation on random sizes, positions and faulty media, each held against a plain
// model of what must be on disk afterwards: the source partitioned into blocks by the block-size rule,
// an unreadable block ending the copy with nothing of it written, a full disk taking what fits.
// TESSEVO_RANDOM_SEED replays a run; TESSEVO_RANDOM_STEPS makes a longer one.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/RandomRun.h"

#include "core/CommandBoundary.h"
#include "core/SharedState.h"
#include "tools/Checksum.h"
#include "tools/Concat.h"
#include "tools/Extract.h"
#include "tools/Form3.h"
#include "tools/Form4.h"
#include "tools/Form5.h"
#include "tools/Merge.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <random>

#ifdef TESSEVO_HAVE_ZLIB
#include <zlib.h>
#endif

using namespace tessevo;
using namespace tessevo::test;

namespace {

// Used when TESSEVO_RANDOM_SEED is not set, so a plain run draws from the same start each time.
constexpr std::uint64_t kSeed = 0x7e55e70;
// Steps in each of the four test functions, not in the whole run.
constexpr int kSteps = 24;
constexpr std::int64_t kMiB = 1 << 20;

// Where the block holding offset starts, the source of size limit cut into blocks from 32768 down.
std::int64_t BlockStartOf(std::int64_t offset, std::int64_t limit)
{
    // The block size only shrinks as p advances; it is not reset to 32768 after a halving. With a
    // limit of 40000 the first block is 0 to 32767, the next starts at 32768 and is 4096 long.
    std::int64_t p = 0, chunk = 32768;
    for (;;) {
        // The comparison is >=, so a block that would end exactly at the limit is halved too, and
        // the tail shrinks down to single bytes. A limit of 4 gives blocks of 2, 1 and 1; a limit
        // of 5 gives 4 and 1. Stopping at 1 keeps the outer loop advancing even when offset lies
        // at or past the limit.
        while (chunk > 1 && p + chunk >= limit)
            chunk /= 2;
        if (offset < p + chunk)
            return p;
        p += chunk;
    }
}

// CRC-32 a bit at a time, the reflected polynomial 0xEDB88320.
std::uint32_t BitwiseCrc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would disturb the upper 24 bits.
        crc ^= std::uint8_t(c);
        // The subtraction makes a mask from the low bit: 0 gives 0, 1 gives 0xFFFFFFFF, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // For no bytes at all the two inversions cancel and the result is 0, which CrcText turns into
    // $00000000.
    return crc ^ 0xFFFFFFFFu;
}

QString CrcText(std::uint32_t value)
{
    // Eight digits, padded with zeros on the left: 0xAB becomes $000000AB.
    return QStringLiteral("$%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// One fault per copy, drawn by PickFault, put in place by Install and turned into an expected
// outcome by Kept. A new kind has to be handled in all three, and in AsRead if it changes the
// bytes the source yields.
struct Fault {
    // Read and Medium both cost the copy the block around the bad byte and differ in how the read
    // fails. Short cuts writes up but is expected to leave the result unchanged.
    enum Kind { None, Read, Medium, Full, Short, DataEnds, Grows } kind = None;
    // For Short this is neither of the two, but the size handed to ShortWrites, from 1 to 50000.
    std::int64_t at = 0;   // source offset for reads, file size for a full disk
    // Set for Grows alone, and larger than the source's original size, which AsRead relies on when
    // it computes the padding.
    std::int64_t grownSize = 0;
};

}  // namespace

// Each test function repeats the same cycle: draw sizes and a fault, compute the expected bytes
// from the model, run the real operation with the fault in place, then compare the file, the
// dialogs and the shared values. The draws come from one generator, so adding, removing or
// reordering a call to Pick changes every case after it for a given seed.
class tst_CopyRandom : public QObject {
    Q_OBJECT
    AppFixture app;
    // Reseeded by init before each test function, so a failing function can be replayed alone with
    // its seed.
    std::mt19937_64 random;

    // Gives 0 to below - 1. For zero or a negative bound it returns 0 without drawing a number, so
    // an empty source needs no special case at the call.
    std::int64_t Pick(std::int64_t below) { return below <= 0 ? 0 : std::int64_t(random() % std::uint64_t(below)); }

    // Sizes cluster around powers of two and multiples of the 32768-byte block, where the halving
    // rule changes its course; evenly spread sizes would seldom land there.
    std::int64_t SourceSize()
    {
        static const std::int64_t around[] = {0, 1, 2, 511, 4096, 32767, 32768, 32769, 65535, 65536, 65537,
                                              kMiB - 1, kMiB, kMiB + 1, kMiB + 32768, 2 * kMiB + 123, 3 * kMiB + 5};
        const std::int64_t base = around[Pick(std::size(around))];
        // One time in four the size moves by -32 to +31; the clamp is for the small bases, where 2
        // - 32 would be negative.
        return std::max<std::int64_t>(0, base + (Pick(4) == 0 ? Pick(64) - 32 : 0));
    }

    QByteArray Bytes(std::int64_t size)
    {
        // Left uninitialized because the loop below overwrites every byte. Random content makes a
        // block that is shifted, repeated or left out show up in the comparison.
        QByteArray bytes(size, Qt::Uninitialized);
        for (auto& b : bytes)
            b = char(random());
        return bytes;
    }

    // The bounds are those of the copy: a source of sourceSize bytes written from writtenFrom on,
    // over a destination that had oldSize bytes. Faults that sit on a source byte need one, so an
    // empty source turns them into None. Draw 0 falls to the default and gives None as well.
    Fault PickFault(std::int64_t sourceSize, std::int64_t writtenFrom, std::int64_t oldSize)
    {
        Fault fault;
        switch (Pick(7)) {
        case 6:
            if (sourceSize > 0)
                fault = {Fault::Grows, Pick(sourceSize), sourceSize + 1 + Pick(3 * 32768)};
            break;
        case 5:
            if (sourceSize > 0)
                fault = {Fault::DataEnds, Pick(sourceSize)};
            break;
        case 1:
        case 2:
            if (sourceSize > 0)
                fault = {Pick(2) ? Fault::Read : Fault::Medium, Pick(sourceSize)};
            break;
        case 3:
            // Over old content too: a copy-on-write file system needs room for every block rewritten.
            fault = {Fault::Full, (Pick(2) ? writtenFrom : std::max(oldSize, writtenFrom)) + Pick(sourceSize + 2)};
            break;
        case 4:
            fault = {Fault::Short, 1 + Pick(50000)};
            break;
        default:
            break;
        }
        return fault;
    }

    // The source as the copy finds it: a file that grows gains zeros.
    static QByteArray AsRead(const QByteArray& bytes, const Fault& fault)
    {
        // Install passes the same grownSize to GrowAt, so model and simulated file agree on the
        // length.
        return fault.kind == Fault::Grows ? bytes + QByteArray(fault.grownSize - bytes.size(), '\0') : bytes;
    }

    // Read faults go by the source's path, write faults by the destination's. The count of 1 makes
    // a single byte unreadable, though the model loses the whole block that holds it. None
    // installs nothing.
    static void Install(FaultySystem& faults, const Fault& fault, const QString& source, const QString& destination)
    {
        if (fault.kind == Fault::Read)
            faults.FailReads(source, fault.at, 1);
        else if (fault.kind == Fault::Medium)
            faults.FailReadsAfterPart(source, fault.at, 1);
        else if (fault.kind == Fault::Full)
            faults.DiskFullAt(destination, fault.at);
        else if (fault.kind == Fault::Short)
            faults.ShortWrites(destination, std::size_t(fault.at));
        else if (fault.kind == Fault::DataEnds)
            faults.DataEndsAt(source, fault.at);
        else if (fault.kind == Fault::Grows)
            faults.GrowAt(source, fault.at, fault.grownSize);
    }

    // What is written of a source of that size put at writtenFrom, and the error that ends it.
    static std::int64_t Kept(const Fault& fault, std::int64_t sourceSize, std::int64_t writtenFrom, QString& error)
    {
        // Leaves error untouched, as does every successful outcome here, so callers pass in an
        // empty string and take a non-empty one as failure.
        if (fault.kind == Fault::DataEnds)
            return fault.at;
        if (fault.kind == Fault::Grows)
            return fault.grownSize;   // the copy goes on to the end of the grown file   // the end of the data is the end of the copy, no failure
        std::int64_t kept = sourceSize;
        std::int64_t readEnd = sourceSize;
        // The blocks before the bad one are kept. With a source of 40000 and a bad byte at 33000,
        // the block starts at 32768, so 32768 bytes are kept.
        if (fault.kind == Fault::Read || fault.kind == Fault::Medium)
            readEnd = BlockStartOf(fault.at, sourceSize);
        if (fault.kind == Fault::Full && writtenFrom + sourceSize > fault.at) {
            // The limit is a file size, so the room is counted from where the source lands:
            // written from 100 with a limit of 120, 20 bytes fit. Unlike a read error, this can
            // end in the middle of a block.
            const std::int64_t room = fault.at - writtenFrom;
            if (room < readEnd) {
                error = QStringLiteral("Erreur E/S 112.");
                return room;
            }
        }
        if (readEnd < sourceSize) {
            error = QStringLiteral("Erreur E/S 23.");
            kept = readEnd;
        }
        return kept;
    }

    // The extraction's output: every block the rule cuts from start to end, read or, where unreadable,
    // replaced by as many "0" characters; filled counts those.
    static QByteArray Extracted(const QByteArray& source, std::int64_t start, std::int64_t end, std::int64_t bad,
                                std::int64_t badLength, std::int64_t& filled)
    {
        QByteArray out;
        filled = 0;
        // The block size starts at 32768 whatever ChunkSize held before.
        std::int64_t p = start, chunk = 32768;
        const std::int64_t size = source.size();
        // The body runs once even for an empty range: with start and end both 10 in a source of
        // 100, the block size falls to 1 and one byte is extracted.
        do {
            // Blocks are cut against the end asked for, not the file's end, so an end past the
            // file leaves larger blocks near it.
            while (chunk > 1 && p + chunk >= end)
                chunk /= 2;
            // True when the block and the damaged range share a byte. For a range of 0 to 4 with
            // byte 2 bad, the blocks are 0-1, 2 and 3, so one "0" is filled in and filled is 1.
            const bool unreadable = badLength > 0 && p < size && p < bad + badLength && p + chunk > bad;
            if (unreadable) {
                // A whole block of the character '0', not of zero bytes. When end lies past the
                // file, this block may reach past it too, and filled counts its full length.
                out.append(QByteArray(chunk, '0'));
                filled += chunk;
                p += chunk;
            } else {
                // The clamp gives 0 when start lies beyond the file, where size - p is negative;
                // the output is then empty.
                const std::int64_t n = std::clamp<std::int64_t>(size - p, 0, chunk);
                out.append(source.mid(p, n));
                p += n;
                if (n < chunk)
                    break;   // the end of the file
            }
        } while (p < end && p < size && end - start > out.size());
        return out;
    }

private slots:
    // Qt Test calls this before each test function and cleanup after it, even when the function
    // failed.
    void init()
    {
        app.SetUp();
        const std::uint64_t seed = SettingFromEnvironment("TESSEVO_RANDOM_SEED", kSeed);
        random.seed(seed);
        // Printed so that a failed run can be repeated through TESSEVO_RANDOM_SEED.
        qInfo("seed 0x%llx", static_cast<unsigned long long>(seed));
    }
    void cleanup() { app.TearDown(); }

    void extractionMatchesTheModel()
    {
        const int steps = int(SettingFromEnvironment("TESSEVO_RANDOM_STEPS", kSteps));
        for (int step = 0; step < steps; ++step) {
            app.dialogs.shown.clear();
            // Each step is a copy of its own: no map of the step before it to go on from.
            QFile::remove(app.Path("out.bin.map"));
            const std::int64_t size = SourceSize();
            const QByteArray bytes = Bytes(size);
            const QString from = app.WriteFile("source.bin", bytes);
            // May lie up to 9 bytes past the end of the source.
            const std::int64_t start = Pick(4) == 0 ? 0 : Pick(size + 10);
            // An entry of 0 stands for the end of the source. Other entries reach up to 39999
            // bytes past it, or equal start and make the range empty.
            const std::int64_t endEntry = Pick(3) == 0 ? 0 : start + Pick(size - start + 40000);
            const std::int64_t end = endEntry == 0 ? size : endEntry;
            std::int64_t bad = 0, badLength = 0;
            if (size > 0 && Pick(2) == 0) {
                bad = Pick(size);
                badLength = std::min(size - bad, 1 + Pick(Pick(2) ? 2 : 70000));   // a medium's damage lies within the file
            }
            ChunkSize = std::int32_t(1 + Pick(70000));   // a copy starts from its own block size
            StartByte = std::int32_t(start);
            EndByte = std::int32_t(endEntry);
            std::int64_t filled = 0;
            const QByteArray expected = Extracted(bytes, start, end, bad, badLength, filled);
            // A marker text: when no block had to be filled, Edit13 is expected to keep what it
            // showed before.
            const QString previousFilled = QStringLiteral("previous");
            Form3->Edit13->setText(previousFilled);
            // -1 means no full disk. Values from 0 up are limits, and one at or above the expected
            // size is not met, so that step goes through the checks of a complete copy.
            std::int64_t full = -1;
            {
                FaultySystem faults;
                // A damaged medium gives the bytes before the damage first, then fails: the block is still lost.
                if (badLength > 0 && Pick(2) == 0)
                    faults.FailReads(from, bad, badLength);
                else if (badLength > 0)
                    faults.FailReadsAfterPart(from, bad, badLength);
                // Not part of the expected result: writes cut short must still add up to the same
                // file.
                if (Pick(3) == 0)
                    faults.ShortWrites(app.Path("out.bin"), std::size_t(1 + Pick(5000)));
                if (Pick(4) == 0)
                    full = Pick(expected.size() + 2);
                if (full >= 0)
                    faults.DiskFullAt(app.Path("out.bin"), full);
                RunGuarded([&] { ExtractBytes(from, app.Path("out.bin")); });
            }
            // QVERIFY2 leaves the test function at the first failure, so this text has to carry
            // all that describes the step.
            const QByteArray what = QStringLiteral("step %1: source %2, start %3, end %4, unreadable %5 +%6, full at %7")
                                        .arg(step).arg(size).arg(start).arg(endEntry).arg(bad).arg(badLength).arg(full)
                                        .toUtf8();
            if (full >= 0 && full < expected.size()) {
                // The write that meets the full disk ends the copy with the error box; what fits is written.
                QVERIFY2(app.ReadFile("out.bin") == expected.left(full), what.constData());
                QVERIFY2(app.dialogs.Errors() == QStringList{QStringLiteral("Erreur E/S 112.")}, what.constData());
                // An upper bound and not an equality, because the part of the last block that
                // fitted is in the file but need not be in the count.
                QVERIFY2(BytesWritten <= full, what.constData());
                QVERIFY2(Form3->Edit11->text() == QString::number(BytesWritten), what.constData());
                continue;
            }
            const QByteArray result = app.ReadFile("out.bin");
            QVERIFY2(result.size() == expected.size(), (what + " sizes " + QByteArray::number(result.size())
                                                        + " vs " + QByteArray::number(expected.size())).constData());
            QVERIFY2(result == expected, what.constData());
            // Unreadable blocks are replaced silently here, unlike in the merge and the
            // concatenation, where they raise an error.
            QVERIFY2(app.dialogs.Errors().isEmpty() && app.dialogs.Messages().isEmpty(), what.constData());
            QVERIFY2(BytesWritten == expected.size(), what.constData());
            // An entry of 0 must have been replaced by the size of the source.
            QVERIFY2(EndByte == end, what.constData());
            // The length asked for, not the length written: it exceeds Edit11 when the end lies
            // past the file.
            QVERIFY2(Form3->Edit9->text() == QString::number(end - start), what.constData());
            QVERIFY2(Form3->Edit11->text() == QString::number(expected.size()), what.constData());
            QVERIFY2(Form3->Edit13->text() == (filled > 0 ? QString::number(filled) : previousFilled), what.constData());
        }
    }

    void checksumMatchesTheModel()
    {
        const int steps = int(SettingFromEnvironment("TESSEVO_RANDOM_STEPS", kSteps));
        for (int step = 0; step < steps; ++step) {
            app.dialogs.shown.clear();
            const std::int64_t size = SourceSize();
            const QByteArray bytes = Bytes(size);
            const QString name = app.WriteFile("source.bin", bytes);
            const int kind = int(Pick(4));   // 0, 1: none; 2: an unreadable byte; 3: the data ends early
            const std::int64_t at = Pick(size);
            {
                FaultySystem faults;
                if (size > 0 && kind == 2)
                    faults.FailReads(name, at, 1);
                else if (size > 0 && kind == 3)
                    faults.DataEndsAt(name, at);
                RunGuarded([&] { ComputeCrc32(name); });
            }
            const QByteArray what = QStringLiteral("step %1: size %2, fault %3 at %4").arg(step).arg(size).arg(kind).arg(at)
                                        .toUtf8();
            if (size > 0 && kind == 2) {
                QVERIFY2(app.dialogs.Errors() == QStringList{QStringLiteral("Erreur E/S 23.")}, what.constData());
                QVERIFY2(Form4->Edit4->text().isEmpty(), what.constData());
                // The checksum reads in fixed blocks of 32768 without the halving rule, so
                // BlockStartOf does not apply. A bad byte at 70000 leaves 65536 counted; one at
                // 1000 leaves nothing, and the box stays empty.
                const std::int64_t good = at / 32768 * 32768;
                QVERIFY2(Form4->Edit2->text() == (good > 0 ? QString::number(good) : QString()), what.constData());
                continue;
            }
            // Data that ends early is no error: size and checksum are those of the bytes before
            // the end. At 0 that means a size of 0 and the checksum of nothing.
            const QByteArray read = size > 0 && kind == 3 ? bytes.left(at) : bytes;
            QVERIFY2(app.dialogs.Errors().isEmpty(), what.constData());
            QVERIFY2(Form4->Edit2->text() == QString::number(read.size()), what.constData());
            QVERIFY2(Form4->Edit4->text() == CrcText(BitwiseCrc32(read)),
                     (what + " " + Form4->Edit4->text().toUtf8()).constData());
#ifdef TESSEVO_HAVE_ZLIB
            // A second reference, independent of BitwiseCrc32, for builds that have zlib.
            const auto zlib = std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(read.constData()), uInt(read.size())));
            QVERIFY2(Form4->Edit4->text() == CrcText(zlib), what.constData());
#endif
        }
    }

    void mergeMatchesTheModel()
    {
        const int steps = int(SettingFromEnvironment("TESSEVO_RANDOM_STEPS", kSteps));
        for (int step = 0; step < steps; ++step) {
            app.dialogs.shown.clear();
            const std::int64_t size = SourceSize();
            const std::int64_t oldSize = Pick(3) == 0 ? Pick(200) : SourceSize() + Pick(2 * kMiB);
            // One time in three the position is anywhere up to 99 bytes past the old end, which
            // needs padding. Otherwise, when the old file is longer than the source, the merge
            // ends before the old end and the bytes behind it must survive.
            const std::int64_t position = Pick(3) == 0 ? Pick(oldSize + 100) : Pick(std::max<std::int64_t>(1, oldSize - size));
            const QByteArray bytes = Bytes(size), old = Bytes(oldSize);
            const QString from = app.WriteFile("source.bin", bytes);
            const QString into = app.WriteFile("dest.bin", old);
            ChunkSize = std::int32_t(1 + Pick(70000));   // the merge starts from its own block size
            const Fault fault = PickFault(size, position, oldSize);
            QString error;
            const std::int64_t kept = Kept(fault, size, position, error);
            {
                FaultySystem faults;
                Install(faults, fault, from, into);
                RunGuarded([&] { MergeFileInto(from, into, std::int32_t(position)); });
            }
            QByteArray expected = old;
            // With nothing kept the old file stays as it was, without even the padding up to a
            // position past its end.
            if (kept > 0) {
                // With 10 old bytes, position 15 and 3 bytes kept, 5 zeros fill the gap and the
                // file ends at 18.
                if (position > expected.size())
                    expected.append(QByteArray(position - expected.size(), '\0'));
                // Overwrites and, where needed, extends: 5 bytes put at 8 in a file of 10 give a
                // file of 13. Old bytes after the merged part are left alone.
                expected.replace(position, kept, AsRead(bytes, fault).left(kept));
            }
            const QByteArray result = app.ReadFile("dest.bin");
            const QByteArray what = QStringLiteral("step %1: source %2, old %3, at %4, fault %5 at %6")
                                        .arg(step).arg(size).arg(oldSize).arg(position).arg(int(fault.kind)).arg(fault.at)
                                        .toUtf8();
            QVERIFY2(result.size() == expected.size(), (what + " sizes " + QByteArray::number(result.size()) + " vs " + QByteArray::number(expected.size()) + " " + app.dialogs.Errors().join(",").toUtf8() + app.dialogs.Messages().join(",").toUtf8()).constData());
            QVERIFY2(result == expected, what.constData());
            if (error.isEmpty()) {
                QVERIFY2(app.dialogs.Errors().isEmpty(), what.constData());
                QVERIFY2(app.dialogs.Messages() == QStringList{QStringLiteral("Merge done")}, what.constData());
                // The rule halves it down to the last byte, unless the data ended before the size.
                QVERIFY2(ChunkSize == 1 || fault.kind == Fault::DataEnds, what.constData());
            } else {
                QVERIFY2(app.dialogs.Errors() == QStringList{error}, what.constData());
                QVERIFY2(app.dialogs.Messages().isEmpty(), what.constData());
            }
        }
    }

    void concatMatchesTheModel()
    {
        const int steps = int(SettingFromEnvironment("TESSEVO_RANDOM_STEPS", kSteps));
        for (int step = 0; step < steps; ++step) {
            app.dialogs.shown.clear();
            const std::int64_t size1 = SourceSize(), size2 = SourceSize();
            const QByteArray one = Bytes(size1), two = Bytes(size2);
            const QString first = app.WriteFile("one.bin", one);
            const QString second = app.WriteFile("two.bin", two);
            // Up to 99 old bytes in the destination; none of them appear in the expected result,
            // so the concatenation has to replace the file.
            const QString into = app.WriteFile("dest.bin", Bytes(Pick(100)));
            ChunkSize = std::int32_t(1 + Pick(70000));
            const bool inSecond = Pick(2) == 0;
            Fault fault = PickFault(inSecond ? size2 : size1, 0, 0);
            QString error;
            QByteArray expected;
            std::int64_t counted = -1;   // the count shown, when it is not the size written
            if (fault.kind == Fault::Full) {
                // Drawn again, since PickFault knew the size of one source and the limit has to
                // fall anywhere in the two together.
                fault.at = Pick(size1 + size2 + 2);
                if (fault.at < size1 + size2) {
                    expected = (one + two).left(fault.at);
                    error = QStringLiteral("Erreur E/S 112.");
                    // What fits of the block that met the full disk is on disk, not in the count.
                    counted = fault.at < size1 ? BlockStartOf(fault.at, size1)
                                               : size1 + BlockStartOf(fault.at - size1, size2);
                } else {
                    expected = one + two;
                }
            } else if (!inSecond) {
                const std::int64_t kept = Kept(fault, size1, 0, error);
                // Data that ends early in the first source does not stop the second from
                // following, but a read error does: nothing of the second is then written.
                expected = error.isEmpty() ? AsRead(one, fault).left(kept) + two : one.left(kept);
            } else {
                expected = one + AsRead(two, fault).left(Kept(fault, size2, size1, error));
            }
            {
                FaultySystem faults;
                const bool onSource = fault.kind == Fault::Read || fault.kind == Fault::Medium
                    || fault.kind == Fault::DataEnds || fault.kind == Fault::Grows;
                // Install uses the source path for source faults alone, so passing the first file
                // for the others has no effect.
                Install(faults, fault, onSource && inSecond ? second : first, into);
                RunGuarded([&] { ConcatFiles(first, second, into); });
            }
            const QByteArray result = app.ReadFile("dest.bin");
            const QByteArray what = QStringLiteral("step %1: sources %2 and %3, fault %4 at %5 in the %6")
                                        .arg(step).arg(size1).arg(size2).arg(int(fault.kind)).arg(fault.at)
                                        .arg(inSecond ? "second" : "first").toUtf8();
            QVERIFY2(result.size() == expected.size(), (what + " sizes " + QByteArray::number(result.size()) + " vs " + QByteArray::number(expected.size()) + " " + app.dialogs.Errors().join(",").toUtf8() + app.dialogs.Messages().join(",").toUtf8()).constData());
            QVERIFY2(result == expected, what.constData());
            // In the other failures the copy stops at a block boundary, so count and file size
            // agree.
            const QString count = QString::number(counted >= 0 ? counted : expected.size());
            QVERIFY2(Form5->Edit4->text() == count, (what + " count " + Form5->Edit4->text().toUtf8()).constData());
            if (error.isEmpty()) {
                QVERIFY2(app.dialogs.Errors().isEmpty(), what.constData());
                QVERIFY2(ChunkSize == 1 || fault.kind == Fault::DataEnds, what.constData());
            } else {
                QVERIFY2(app.dialogs.Errors() == QStringList{error}, what.constData());
            }
        }
    }
};

// Generates the main function that runs the private slots. The class is declared in a .cpp file,
// so the moc output included below has to follow it.
QTEST_MAIN(tst_CopyRandom)
#include "tst_copy_random.moc"
