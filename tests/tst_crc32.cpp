// The CRC-32: its table, its check values, and every path of Crc32Update held against the byte step
// (and against zlib) over many lengths, start alignments, start values and ways of cutting the input.
//
// A path whose instructions this processor lacks is skipped, not compared with itself.

#include "tools/Crc32.h"
#include "tools/Crc32Paths.h"

#include <QByteArray>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#ifdef TESSEVO_HAVE_ZLIB
#include <zlib.h>
#endif

using namespace tessevo;

namespace {

using UpdateFunction = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

// One way of computing the running value. The data rows carry an index into kPaths, since a plain
// int needs no registration with the test library.
struct Path {
    const char* name;
    UpdateFunction update;
    // A function and not a flag, so the processor is asked when a test runs, not when the table is
    // built.
    bool (*available)();
};

bool Always() { return true; }

// The name becomes part of each row name, as in clmul/fox. A new entry is picked up by all tests
// that loop over the table; the bytewise one must stay where kBytewise says.
const Path kPaths[] = {
    {"bytewise", Crc32UpdateBytewise, Always},
    {"clmul", Crc32UpdateClmul, Crc32CpuHasClmul},
    {"vclmul", Crc32UpdateVclmul, Crc32CpuHasVclmul},
    {"vclmul512", Crc32UpdateVclmul512, Crc32CpuHasVclmul512},
    {"dispatch", Crc32Update, Always},
};
// Must be the position of the bytewise entry in kPaths. Tests that take the byte step as their
// reference leave this row out, since comparing it with itself proves nothing.
constexpr int kBytewise = 0;

// The standard step, one bit at a time, written apart from the table.
std::uint32_t EightSteps(std::uint32_t value)
{
    // Index 128 shows the rule: seven steps only shift its single bit down to the lowest place,
    // and the eighth shifts it out and leaves the polynomial itself.
    for (int bit = 0; bit < 8; ++bit)
        value = (value & 1u) ? (value >> 1) ^ kCrc32Polynomial : value >> 1;
    return value;
}

// With zeros the result depends on the start value alone, and with ones each byte flips all eight
// low bits of the register, so faults that random data might hide stand out.
enum class Fill { Random, Zeros, Ones };

// Bytes of one kind, with room for 64 bytes of start offset in front.
std::vector<unsigned char> MakeBytes(std::size_t length, Fill fill, std::uint32_t seed)
{
    // The spare bytes let a caller start up to 64 bytes in and still read length bytes, as
    // matchesZlib() does with offset 63.
    std::vector<unsigned char> bytes(length + 64);
    // The output of mt19937 for a given seed is set by the C++ standard, so the buffers are the
    // same on each platform.
    std::mt19937 random(seed);
    for (unsigned char& b : bytes)
        b = fill == Fill::Random ? static_cast<unsigned char>(random()) : fill == Fill::Zeros ? 0x00 : 0xFF;
    return bytes;
}

// A buffer whose address is `offset` bytes past a 64-byte boundary, holding `source`.
class OffsetBuffer {
public:
    // Up to 63 bytes go to reaching the boundary, then offset, then length, and 64 spare bytes
    // cover the first part wherever the vector is placed.
    OffsetBuffer(const unsigned char* source, std::size_t length, std::size_t offset)
        : storage_(length + offset + 64)
    {
        auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
        // The outer remainder handles storage that is already aligned: an address 16 past a
        // boundary needs 48 more, one on a boundary needs 64 - 0 = 64, which must become 0.
        data_ = storage_.data() + ((64 - base % 64) % 64) + offset;
        // memcpy must not be given a null pointer even for no bytes, and an empty vector's data()
        // may be null.
        if (length)
            std::memcpy(data_, source, length);
    }
    // The pointer leads into storage_, so it is valid only as long as this object lives.
    const unsigned char* data() const { return data_; }

private:
    std::vector<unsigned char> storage_;
    unsigned char* data_;
};

std::uint32_t Checksum(UpdateFunction update, const QByteArray& text)
{
    // The update functions work on the bare running value. The start value and the final XOR
    // belong to the caller and are applied once around the whole input, not once per call.
    return update(kCrc32Initial, text.constData(), std::size_t(text.size())) ^ kCrc32FinalXor;
}

}  // namespace

class tst_Crc32 : public QObject {
    Q_OBJECT

    // The column of the path a row runs: an index into kPaths.
    static void AddPathColumn()
    {
        QTest::addColumn<int>("path");
    }
    static void SkipUnavailable(int path)
    {
        if (!kPaths[path].available())
            QSKIP("this processor lacks the instructions of this path");
    }

private slots:
    // ---- The table ----

    void tableEntries_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<std::uint32_t>("entry");
        // These values are written out instead of computed, so a wrong kCrc32Polynomial with a
        // table built from it would still be caught here, though tableRegeneratedFromPolynomial()
        // would pass.
        QTest::newRow("entry 0") << 0 << 0x00000000u;
        QTest::newRow("entry 1") << 1 << 0x77073096u;
        QTest::newRow("entry 128 is the polynomial") << 128 << 0xEDB88320u;
        QTest::newRow("entry 255") << 255 << 0x2D02EF8Du;
    }

    void tableEntries()
    {
        QFETCH(int, index);
        QFETCH(std::uint32_t, entry);
        QCOMPARE(Crc32Table[std::size_t(index)], entry);
    }

    void tableRegeneratedFromPolynomial()
    {
        // All 256 entries are rebuilt, and the message names the first one that differs.
        for (std::uint32_t i = 0; i < 256; ++i)
            QVERIFY2(Crc32Table[i] == EightSteps(i), qPrintable(QStringLiteral("entry %1").arg(i)));
    }

    // ---- Known values, on every path ----

    void knownValues_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::uint32_t>("expected");
        struct Known {
            const char* name;
            QByteArray text;
            std::uint32_t crc;
        };
        // Here the bytewise path is tested like the others, which matters because later tests use
        // it as their reference. For empty text the start value and the final XOR must cancel out
        // to 0.
        const Known known[] = {
            {"check value", "123456789", 0xCBF43926u},
            {"empty", "", 0x00000000u},
            {"one letter", "a", 0xE8B7BE43u},
            {"fox", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
        };
        for (int p = 0; p < int(std::size(kPaths)); ++p) {
            for (const Known& k : known)
                QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(kPaths[p].name, k.name)))
                    << p << k.text << k.crc;
        }
    }

    void knownValues()
    {
        QFETCH(int, path);
        QFETCH(QByteArray, text);
        QFETCH(std::uint32_t, expected);
        SkipUnavailable(path);
        QCOMPARE(Checksum(kPaths[path].update, text), expected);
    }

    void emptyInputKeepsTheValue_data()
    {
        AddPathColumn();
        for (int p = 0; p < int(std::size(kPaths)); ++p)
            QTest::newRow(kPaths[p].name) << p;
    }

    void emptyInputKeepsTheValue()
    {
        QFETCH(int, path);
        SkipUnavailable(path);
        // The value must come back exactly as given, with no XOR mixed in, or a file read with an
        // empty piece in the middle would get a wrong checksum.
        for (std::uint32_t value : {0u, 1u, kCrc32Initial, 0x80000000u, 0x12345678u}) {
            // A null pointer is allowed as long as the length is 0, so a path may not read ahead
            // before it has looked at the length.
            QCOMPARE(kPaths[path].update(value, nullptr, 0), value);
            // A real byte with length 0 catches a path that takes in one byte before testing the
            // length.
            const unsigned char byte = 0x5A;
            QCOMPARE(kPaths[path].update(value, &byte, 0), value);
        }
    }

    // ---- Every path against the byte step ----

    void smallLengthsAtEveryAlignment_data()
    {
        AddPathColumn();
        QTest::addColumn<int>("fill");
        // Fill goes through the data table as an int and is cast back in the test, as it has no
        // registered meta type.
        const struct {
            const char* name;
            Fill fill;
        } fills[] = {{"random", Fill::Random}, {"zeros", Fill::Zeros}, {"ones", Fill::Ones}};
        for (int p = 0; p < int(std::size(kPaths)); ++p) {
            if (p == kBytewise)
                continue;
            for (const auto& f : fills)
                QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(kPaths[p].name, f.name)))
                    << p << int(f.fill);
        }
    }

    // Lengths 0..1100 cross every threshold of the folding loops (16, 32, 64, 128, 256, 512 bytes) and
    // every size of tail; the start value changes from call to call so that where it enters is checked too.
    void smallLengthsAtEveryAlignment()
    {
        QFETCH(int, path);
        QFETCH(int, fill);
        SkipUnavailable(path);
        // More than twice the largest threshold of 512, so the widest loop can go round more than
        // once and still leave a tail.
        constexpr std::size_t kMaxLength = 1100;
        const std::vector<unsigned char> bytes = MakeBytes(kMaxLength, Fill(fill), 1);
        std::mt19937 random(2);
        for (std::size_t offset = 0; offset < 64; ++offset) {
            // One full buffer serves all lengths at this offset. The bytes after length are still
            // random data in the random rows, so a path that takes in too many gives a different
            // value.
            const OffsetBuffer buffer(bytes.data(), kMaxLength, offset);
            for (std::size_t length = 0; length <= kMaxLength; ++length) {
                // Every third length uses the usual start value and draws nothing; the others take
                // a fresh random one, from a fixed seed, so a failure can be repeated.
                const std::uint32_t start = length % 3 == 0 ? kCrc32Initial : std::uint32_t(random());
                const std::uint32_t expected = Crc32UpdateBytewise(start, buffer.data(), length);
                const std::uint32_t got = kPaths[path].update(start, buffer.data(), length);
                // The text is built only on a mismatch. Each row makes 64 x 1101 = 70464
                // comparisons, and formatting a message for each would take most of the time.
                if (got != expected)
                    QFAIL(qPrintable(QStringLiteral("length %1, alignment %2, start %3: %4 instead of %5")
                                         .arg(length)
                                         .arg(offset)
                                         .arg(start, 8, 16, QLatin1Char('0'))
                                         .arg(got, 8, 16, QLatin1Char('0'))
                                         .arg(expected, 8, 16, QLatin1Char('0'))));
            }
        }
    }

    void largeLengths_data()
    {
        AddPathColumn();
        QTest::addColumn<int>("length");
        // One length is an exact block; the others leave 3 or 7 bytes over or lack one, so the
        // long loops hand over to the tail code after many rounds.
        const struct {
            const char* name;
            int length;
        } lengths[] = {
            {"one block", 32768},
            {"two blocks and 7", 65536 + 7},
            {"1 MiB and 3", (1 << 20) + 3},
            {"1 MiB less 1", (1 << 20) - 1},
        };
        for (int p = 0; p < int(std::size(kPaths)); ++p) {
            if (p == kBytewise)
                continue;
            for (const auto& l : lengths)
                QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(kPaths[p].name, l.name))) << p << l.length;
        }
    }

    void largeLengths()
    {
        QFETCH(int, path);
        QFETCH(int, length);
        SkipUnavailable(path);
        const std::vector<unsigned char> bytes = MakeBytes(std::size_t(length), Fill::Random, 3);
        // Fewer offsets than in the short test, as each comparison here runs over up to a megabyte
        // twice.
        for (std::size_t offset : {0, 1, 8, 17, 32, 63}) {
            const OffsetBuffer buffer(bytes.data(), std::size_t(length), offset);
            // 0 is the start value for pieces that are folded apart and joined later, so it must
            // work on long input as well as the usual one.
            for (std::uint32_t start : {kCrc32Initial, 0u, 0xDEADBEEFu}) {
                const std::uint32_t expected = Crc32UpdateBytewise(start, buffer.data(), std::size_t(length));
                QVERIFY2(kPaths[path].update(start, buffer.data(), std::size_t(length)) == expected,
                         qPrintable(QStringLiteral("alignment %1, start %2").arg(offset).arg(start, 8, 16)));
            }
        }
    }

    // ---- Fed in pieces: the running value over several calls equals one call ----

    void piecesGiveTheValueOfOneCall_data()
    {
        AddPathColumn();
        QTest::addColumn<int>("maxPiece");
        // Pieces up to 40 keep to the short-input code, those up to 700 move in and out of the
        // folding loops, and those up to 70000 spend nearly all their bytes in them.
        const struct {
            const char* name;
            int maxPiece;
        } pieces[] = {{"pieces up to 40", 40}, {"pieces up to 700", 700}, {"pieces up to 70000", 70000}};
        for (int p = 0; p < int(std::size(kPaths)); ++p)
            for (const auto& piece : pieces)
                QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(kPaths[p].name, piece.name)))
                    << p << piece.maxPiece;
    }

    void piecesGiveTheValueOfOneCall()
    {
        QFETCH(int, path);
        QFETCH(int, maxPiece);
        SkipUnavailable(path);
        constexpr std::size_t kLength = (1 << 20) + 333;
        const std::vector<unsigned char> bytes = MakeBytes(kLength, Fill::Random, 4);
        const std::uint32_t whole = Crc32UpdateBytewise(kCrc32Initial, bytes.data(), kLength);
        // The single call is checked first, so a failure further down points at the value carried
        // between calls and not at the folding itself.
        QCOMPARE(kPaths[path].update(kCrc32Initial, bytes.data(), kLength), whole);

        std::mt19937 random(5);
        // 0 is a possible size, so empty pieces turn up in the middle of the input. The sequence
        // from a distribution may differ between standard libraries, but not between runs of one
        // build.
        std::uniform_int_distribution<int> pieceSize(0, maxPiece);
        std::uint32_t value = kCrc32Initial;
        std::size_t done = 0;
        int calls = 0;
        while (done < kLength) {
            const std::size_t piece = std::min(kLength - done, std::size_t(pieceSize(random)));
            // The value goes from call to call as it is. Applying the final XOR in between would
            // spoil each call that follows.
            value = kPaths[path].update(value, bytes.data() + done, piece);
            done += piece;
            ++calls;
        }
        QVERIFY2(value == whole, qPrintable(QStringLiteral("after %1 calls").arg(calls)));
    }

    // The paths hand the running value to each other: any path may go on where another stopped.
    void pathsChainWithEachOther()
    {
        // With pieces of at most 5000 bytes this takes at least 60 calls, so each of the five
        // entries gets at least 12 turns.
        constexpr std::size_t kLength = 300000;
        const std::vector<unsigned char> bytes = MakeBytes(kLength, Fill::Random, 6);
        const std::uint32_t whole = Crc32UpdateBytewise(kCrc32Initial, bytes.data(), kLength);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pieceSize(0, 5000);
        std::uint32_t value = kCrc32Initial;
        std::size_t done = 0;
        for (int call = 0; done < kLength; ++call) {
            const std::size_t piece = std::min(kLength - done, std::size_t(pieceSize(random)));
            // The entries take turns in table order: call 0 is bytewise, call 4 is dispatch, and
            // call 5 is bytewise again. This works only if all of them keep the running value in
            // the same form.
            value = kPaths[call % std::size(kPaths)].update(value, bytes.data() + done, piece);
            done += piece;
        }
        QCOMPARE(value, whole);
    }

    // ---- Against zlib ----

    void matchesZlib_data()
    {
        AddPathColumn();
        // The bytewise path is included, as the reference here is a separate implementation.
        for (int p = 0; p < int(std::size(kPaths)); ++p)
            QTest::newRow(kPaths[p].name) << p;
    }

    void matchesZlib()
    {
#ifndef TESSEVO_HAVE_ZLIB
        QSKIP("built without zlib");
#else
        QFETCH(int, path);
        SkipUnavailable(path);
        constexpr std::size_t kLength = (1 << 20) + 3;
        const std::vector<unsigned char> bytes = MakeBytes(kLength, Fill::Random, 8);
        // The short lengths stand on both sides of 64 and 256, and at 0 and 1; the long ones run
        // up to the full buffer.
        for (std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(63), std::size_t(64),
                                   std::size_t(255), std::size_t(256), std::size_t(4097), std::size_t(32768),
                                   std::size_t(65543), kLength}) {
            for (std::size_t offset : {0, 5, 63}) {
                // zlib takes and returns finished checksums, so ours needs its final XOR before
                // the two can be compared.
                const std::uint32_t ours = kPaths[path].update(kCrc32Initial, bytes.data() + offset, length)
                                           ^ kCrc32FinalXor;
                const auto theirs = std::uint32_t(crc32(0, bytes.data() + offset, uInt(length)));
                QVERIFY2(ours == theirs, qPrintable(QStringLiteral("length %1, offset %2").arg(length).arg(offset)));
            }
        }

        // Both fed block by block, as the checksum command feeds them.
        std::uint32_t ours = kCrc32Initial;
        // With a null buffer zlib returns its own start value, 0, where ours starts at
        // kCrc32Initial.
        uLong theirs = crc32(0, nullptr, 0);
        // The length is 32 blocks and 3 bytes, so the 33rd and last piece is only 3 bytes long.
        for (std::size_t done = 0; done < kLength; done += 32768) {
            const std::size_t piece = std::min<std::size_t>(32768, kLength - done);
            ours = kPaths[path].update(ours, bytes.data() + done, piece);
            theirs = crc32(theirs, bytes.data() + done, uInt(piece));
        }
        // zlib's value is already finished after each call, while ours gets its final XOR only
        // here.
        QCOMPARE(ours ^ kCrc32FinalXor, std::uint32_t(theirs));
#endif
    }

    // ---- Pieces folded apart and joined ----

    // Zero bytes moved over by multiplication, held against the byte step over the zeros themselves.
    void afterZerosIsTheByteStepOverZeros_data()
    {
        QTest::addColumn<qint64>("length");
        // The lengths stand around powers of two and at odd values between them, so both single
        // and mixed bits of the length are used. 0 must leave the value unchanged.
        for (qint64 length : {0, 1, 3, 4, 5, 15, 16, 17, 255, 4096, 32767, 32768, (1 << 20) + 7})
            QTest::newRow(qPrintable(QString::number(length))) << length;
    }
    void afterZerosIsTheByteStepOverZeros()
    {
        QFETCH(qint64, length);
        const std::vector<unsigned char> zeros(std::size_t(length), 0);
        // Both sides are bare running values. The start value 0 must stay 0 over any number of
        // zeros, and 1 and 0x80000000 test the two ends of the register alone.
        for (std::uint32_t value : {0u, 1u, kCrc32Initial, 0x80000000u, 0x12345678u})
            QCOMPARE(Crc32AfterZeros(value, std::uint64_t(length)), Crc32UpdateBytewise(value, zeros.data(), zeros.size()));
    }

    // Lengths past what anyone would run the byte step over: against zlib's own operator for them.
    void afterZerosMatchesZlibAtAnyLength()
    {
#ifndef TESSEVO_HAVE_ZLIB
        QSKIP("built without zlib");
#else
        // These lengths catch a count that is narrowed on the way: 2^32 + 1 cut to 32 bits would
        // be 1, and 2^31 would turn negative in a signed int. The last is the largest signed
        // 64-bit value.
        for (std::int64_t length : {std::int64_t(1) << 31, (std::int64_t(1) << 32) + 1, std::int64_t(8) << 40,
                                    std::int64_t(0x7FFFFFFFFFFFFFFF)}) {
            // The operator depends only on the length, so it is made once and used for each value.
            const uLong op = crc32_combine_gen64(z_off64_t(length));
            // A value of 0 is left out, as it stays 0 at any length and would prove nothing.
            for (std::uint32_t value : {1u, kCrc32Initial, 0xCBF43926u}) {
                // The second checksum is given as 0, so zlib's join reduces to moving the value
                // over the zeros, which is what Crc32AfterZeros() does.
                QVERIFY2(Crc32AfterZeros(value, std::uint64_t(length)) == std::uint32_t(crc32_combine_op(value, 0, op)),
                         qPrintable(QStringLiteral("length %1, value %2").arg(length).arg(value, 8, 16)));
            }
        }
#endif
    }

    // A file cut into pieces anywhere, each folded from 0 and joined in order, gives the value of one
    // reading, on every path.
    void joinedPiecesGiveTheValueOfOneReading_data()
    {
        AddPathColumn();
        for (int p = 0; p < int(std::size(kPaths)); ++p)
            QTest::newRow(kPaths[p].name) << p;
    }
    void joinedPiecesGiveTheValueOfOneReading()
    {
        QFETCH(int, path);
        SkipUnavailable(path);
        constexpr std::size_t kLength = (1 << 20) + 333;
        const std::vector<unsigned char> bytes = MakeBytes(kLength, Fill::Random, 9);
        const std::uint32_t whole = Crc32UpdateBytewise(kCrc32Initial, bytes.data(), kLength);
        // Cuts at 0 and kLength make one side empty, and the join must then give the other side's
        // value unchanged or merely moved on.
        for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(16), std::size_t(32768),
                                std::size_t(500000), kLength - 1, kLength}) {
            const std::uint32_t first = kPaths[path].update(kCrc32Initial, bytes.data(), cut);
            // Only the first piece carries the start value. The second begins at 0, because the
            // register is linear: the first value moved over the second piece's length, XORed with
            // the second's own value, is the value of both.
            const std::uint32_t second = kPaths[path].update(0, bytes.data() + cut, kLength - cut);
            // The length passed is that of the second piece, the distance the first value has to
            // be moved.
            QVERIFY2(Crc32Join(first, second, kLength - cut) == whole, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        std::mt19937 random(10);
        std::uniform_int_distribution<std::size_t> pieceSize(0, 70000);
        std::uint32_t value = kCrc32Initial;
        for (std::size_t done = 0; done < kLength;) {
            const std::size_t piece = std::min(kLength - done, pieceSize(random));
            // The pieces could be folded in any order, but they must be joined from front to back,
            // each with its own length. An empty piece folds to 0 and leaves value as it was.
            value = Crc32Join(value, kPaths[path].update(0, bytes.data() + done, piece), piece);
            done += piece;
        }
        QCOMPARE(value, whole);
    }
};

QTEST_MAIN(tst_Crc32)
#include "tst_crc32.moc"
