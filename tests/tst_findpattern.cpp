// The hex editor's forward search: the contract's cases on every path, then every path held against a
// plain byte-by-byte search written apart, on random data at every alignment and at the data's ends.
//
// The data of the sweeps ends on the last byte before a page the process may not read, so a path that
// reads one byte past the data ends the test with a fault instead of passing by luck.

#include "core/Windows1252.h"
#include "platform/hexeditor/model/FindPattern.h"

#include <QByteArray>
#include <QTest>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace tessevo;

Q_DECLARE_METATYPE(tessevo::FindPath)

namespace {

// The search written as the contract reads, one position and one byte at a time.
std::int64_t ReferenceFind(const std::uint8_t* data, std::int64_t size, const std::uint8_t* pattern,
                           std::int64_t length, std::int64_t start, std::int64_t end, bool ignoreCase)
{
    if (length < 1)
        return -1;
    if (start < 0)
        start = 0;
    if (end > size - 1)
        end = size - 1;
    for (std::int64_t p = start; p + length - 1 <= end; ++p) {
        std::int64_t k = 0;
        for (; k < length; ++k) {
            std::uint8_t a = data[p + k], b = pattern[k];
            if (ignoreCase) {
                a = Windows1252Lower(a);
                b = Windows1252Lower(b);
            }
            if (a != b)
                break;
        }
        if (k == length)
            return p;
    }
    return -1;
}

// Memory whose last readable byte is followed by a page the process may not touch.
class GuardedMemory {
public:
    explicit GuardedMemory(std::size_t bytes)
    {
        page_ = std::size_t(sysconf(_SC_PAGESIZE));
        usable_ = (bytes + page_ - 1) / page_ * page_;
        void* base = mmap(nullptr, usable_ + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            qFatal("cannot map the test memory");
        base_ = static_cast<std::uint8_t*>(base);
        if (mprotect(base_ + usable_, page_, PROT_NONE) != 0)
            qFatal("cannot protect the guard page");
    }
    ~GuardedMemory() { munmap(base_, usable_ + page_); }
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;

    // size bytes whose first byte lies `alignment` bytes past a 32-byte boundary, placed as close to
    // the guard page as that allows (flush against it when alignment == -size mod 32).
    std::uint8_t* Place(std::size_t size, std::size_t alignment) const
    {
        std::uint8_t* limit = base_ + usable_ - size;
        const std::size_t off = (reinterpret_cast<std::uintptr_t>(limit) - alignment) % 32;
        return limit - off;
    }
    // size bytes that end flush against the guard page.
    std::uint8_t* Flush(std::size_t size) const { return base_ + usable_ - size; }

private:
    std::size_t page_ = 0, usable_ = 0;
    std::uint8_t* base_ = nullptr;
};

// Bytes that make searches hard: letters in both cases (A-Z and the Windows-1252 ones), the bytes that
// sit 0x20 away from a letter without being its case pair (@ `, [ {, × ÷), ß and ÿ that have or lack a
// capital, and a few others. Filled from this alphabet, data are full of near-matches.
constexpr std::uint8_t kAlphabet[] = {'a', 'A', 'b', 'B', 'z', 'Z', '@', '`', '[', '{', 0xC0, 0xE0, 0xC9, 0xE9,
                                      0xD7, 0xF7, 0xDF, 0x8A, 0x9A, 0x8C, 0x9C, 0x9F, 0xFF, 0x00, 0x20};

// The other case of a letter (the byte itself for every other byte).
std::uint8_t Swapped(std::uint8_t byte)
{
    static const auto table = [] {
        std::array<std::uint8_t, 256> made{};
        for (int b = 0; b < 256; ++b) {
            made[b] = std::uint8_t(b);
            for (int other = 0; other < 256; ++other)
                if (other != b && Windows1252Lower(std::uint8_t(other)) == Windows1252Lower(std::uint8_t(b)))
                    made[b] = std::uint8_t(other);
        }
        return made;
    }();
    return table[byte];
}

const FindPath kAllPaths[] = {FindPath::Plain, FindPath::Sse2, FindPath::Avx2};

bool Available(FindPath path)
{
    for (FindPath p : FindPatternPathsAvailable())
        if (p == path)
            return true;
    return false;
}

QString Describe(const char* what, std::size_t size, std::size_t length, std::int64_t start, std::int64_t end,
                 bool ignoreCase, std::int64_t expected, std::int64_t got)
{
    return QStringLiteral("%1: size %2, length %3, start %4, end %5%6: expected %7, got %8")
        .arg(QLatin1String(what))
        .arg(size)
        .arg(length)
        .arg(start)
        .arg(end)
        .arg(ignoreCase ? QStringLiteral(", ignoring case") : QString())
        .arg(expected)
        .arg(got);
}

}  // namespace

class tst_FindPattern : public QObject {
    Q_OBJECT

    static void AddPathRows(const std::function<void(FindPath, const QString&)>& add)
    {
        for (FindPath path : kAllPaths)
            add(path, QLatin1String(FindPathName(path)));
    }
    static void SkipUnavailable(FindPath path)
    {
        if (!Available(path))
            QSKIP("this processor cannot run this path");
    }

private slots:
    void initTestCase()
    {
        QString names;
        for (FindPath path : FindPatternPathsAvailable())
            names += QLatin1String(FindPathName(path)) + QLatin1Char(' ');
        qInfo("paths on this processor: %s; FindPattern uses %s", qPrintable(names),
              FindPathName(FindPatternPath()));
        QCOMPARE(FindPatternPathsAvailable().front(), FindPath::Plain);
        QCOMPARE(FindPatternPathsAvailable().back(), FindPatternPath());
    }

    // ---- The contract's cases ----

    void contract_data()
    {
        QTest::addColumn<FindPath>("path");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<qint64>("expected");
        struct Case {
            const char* name;
            QByteArray data, pattern;
            qint64 start, end;
            bool ignoreCase;
            qint64 expected;
        };
        const qint64 far = 1'000'000;
        const Case cases[] = {
            {"found at the start offset itself", "xxabcx", "abc", 2, far, false, 2},
            {"an occurrence before the start is not found", "abcxxx", "abc", 1, far, false, -1},
            {"the next one after the start is", "abcxabc", "abc", 1, far, false, 4},
            {"an occurrence running past the end is not found", "xxxxab", "abc", 0, far, false, -1},
            {"an occurrence running past the end offset is not found", "xxabcx", "abc", 0, 3, false, -1},
            {"an occurrence ending on the end offset is", "xxabcx", "abc", 0, 4, false, 2},
            {"the end offset is cut to the last byte", "xxxabc", "abc", 0, far, false, 3},
            {"leftmost of two", "abcabc", "abc", 0, far, false, 0},
            {"two occurrences sharing a byte: the first", "abababa", "aba", 0, far, false, 0},
            {"two occurrences sharing a byte: the second from the first's last byte", "abababa", "aba", 2, far,
             false, 2},
            {"one-byte pattern: the byte at the start is found again", "xyzy", "y", 1, far, false, 1},
            {"one-byte pattern: the next one", "xyzy", "y", 2, far, false, 3},
            {"one-byte pattern on the last byte", "xxxy", "y", 0, far, false, 3},
            {"the whole data", "hello", "hello", 0, far, false, 0},
            {"pattern longer than the data", "hell", "hello", 0, far, false, -1},
            {"empty pattern", "hello", "", 0, far, false, -1},
            {"start past the end", "hello", "o", 5, far, false, -1},
            {"start past the end offset", "hello", "l", 3, 2, false, -1},
            {"a start below 0 counts as 0", "hello", "he", -5, far, false, 0},
            {"exact case: capitals differ", "xHELLOhello", "hello", 0, far, false, 6},
            {"ignoring case: capitals match", "xHELLOhello", "hello", 0, far, true, 1},
            {"ignoring case: a capital pattern matches small letters", "xxhello", "HeLLo", 0, far, true, 2},
            {"ignoring case: É and é", "\xC9T\xC9", "\xE9t\xE9", 0, far, true, 0},
            {"exact case: É and é differ", "\xC9T\xC9", "\xE9t\xE9", 0, far, false, -1},
            {"ignoring case: À-Þ fold", "\xC0\xCF\xDE", "\xE0\xEF\xFE", 0, far, true, 0},
            {"ignoring case: Š Œ Ž Ÿ fold to š œ ž ÿ", "\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", 0, far, true, 0},
            {"ignoring case: × and ÷ are no letters", "\xD7", "\xF7", 0, far, true, -1},
            {"ignoring case: ß is no capital of ÿ", "\xDF", "\xFF", 0, far, true, -1},
            {"ignoring case: @ and ` are no case pair", "@[", "`{", 0, far, true, -1},
            {"ignoring case: the end offset still counts", "xxHELLO", "hello", 0, 5, true, -1},
        };
        AddPathRows([&](FindPath path, const QString& pathName) {
            for (const Case& c : cases)
                QTest::newRow(qPrintable(pathName + QLatin1Char('/') + QLatin1String(c.name)))
                    << path << c.data << c.pattern << c.start << c.end << c.ignoreCase << c.expected;
        });
    }

    void contract()
    {
        QFETCH(FindPath, path);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, pattern);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(bool, ignoreCase);
        QFETCH(qint64, expected);
        SkipUnavailable(path);
        // At the end of readable memory, so a read past the data faults; and again at the end of a long
        // run of other bytes, so that the vector steps meet the case too.
        GuardedMemory memory(4096);
        auto* bytes = memory.Flush(std::size_t(data.size()));
        std::memcpy(bytes, data.constData(), std::size_t(data.size()));
        const auto* pat = reinterpret_cast<const std::uint8_t*>(pattern.constData());
        QCOMPARE(FindPatternWith(path, bytes, data.size(), pat, pattern.size(), start, end, ignoreCase), expected);

        const qint64 lead = 200;
        auto* longer = memory.Flush(std::size_t(lead + data.size()));
        std::memset(longer, '.', std::size_t(lead));
        std::memcpy(longer + lead, data.constData(), std::size_t(data.size()));
        QCOMPARE(FindPatternWith(path, longer, lead + data.size(), pat, pattern.size(), start < 0 ? start : start + lead,
                                 end + lead, ignoreCase),
                 expected < 0 ? -1 : expected + lead);
    }

    void noData()
    {
        const std::uint8_t pattern[] = {'a'};
        for (FindPath path : FindPatternPathsAvailable()) {
            QCOMPARE(FindPatternWith(path, nullptr, 0, pattern, 1, 0, 10, false), -1);
            QCOMPARE(FindPatternWith(path, pattern, 0, pattern, 1, 0, 10, false), -1);
        }
    }

    // ---- Every path against the reference ----

    // A match placed at every position of data of every size up to 100 and around the vector sizes,
    // the data starting at every alignment within 32 bytes, among other bytes drawn from the hard
    // alphabet or from all 256 values; the search runs from 0 to the end and from just after the match.
    void placedMatchesAtEveryAlignment_data()
    {
        QTest::addColumn<FindPath>("path");
        QTest::addColumn<bool>("ignoreCase");
        AddPathRows([](FindPath path, const QString& name) {
            QTest::newRow(qPrintable(name + QStringLiteral("/exact"))) << path << false;
            QTest::newRow(qPrintable(name + QStringLiteral("/ignoring case"))) << path << true;
        });
    }

    void placedMatchesAtEveryAlignment()
    {
        QFETCH(FindPath, path);
        QFETCH(bool, ignoreCase);
        SkipUnavailable(path);
        std::vector<std::size_t> sizes;
        for (std::size_t s = 1; s <= 100; ++s)
            sizes.push_back(s);
        for (std::size_t s : {127, 128, 129, 191, 192, 193, 255, 256, 257})
            sizes.push_back(s);
        const std::size_t lengths[] = {1, 2, 3, 4, 5, 15, 16, 17, 31, 32, 33, 64};

        GuardedMemory memory(4096);
        std::mt19937 random(ignoreCase ? 7 : 3);
        std::vector<std::uint8_t> pattern, saved;
        for (std::size_t length : lengths) {
            for (std::size_t size : sizes) {
                if (size < length)
                    continue;
                for (std::size_t alignment = 0; alignment < 32; ++alignment) {
                    std::uint8_t* data = memory.Place(size, alignment);
                    const bool hard = (alignment + size) % 2 == 0;
                    // Every position for the small sizes; around the vector edges for the larger ones.
                    for (std::size_t i = 0; i < size; ++i)
                        data[i] = hard ? kAlphabet[random() % std::size(kAlphabet)] : std::uint8_t(random());
                    for (std::size_t at = 0; at + length <= size; ++at) {
                        if (size > 100 && at > 2 && at + length + 2 < size && at % 32 > 1 && at % 32 < 30)
                            continue;
                        saved.assign(data + at, data + at + length);
                        pattern.resize(length);
                        for (std::size_t k = 0; k < length; ++k) {
                            pattern[k] = hard ? kAlphabet[random() % std::size(kAlphabet)] : std::uint8_t(random());
                            data[at + k] = ignoreCase && random() % 2 ? Swapped(pattern[k]) : pattern[k];
                        }
                        const auto n = std::int64_t(size), len = std::int64_t(length);
                        for (std::int64_t start : {std::int64_t(0), std::int64_t(at + 1)}) {
                            const std::int64_t expected =
                                ReferenceFind(data, n, pattern.data(), len, start, n - 1, ignoreCase);
                            if (start == 0 && (expected < 0 || expected > std::int64_t(at)))
                                QFAIL("the reference misses the placed match");
                            const std::int64_t got =
                                FindPatternWith(path, data, n, pattern.data(), len, start, n - 1, ignoreCase);
                            if (got != expected)
                                QFAIL(qPrintable(Describe("placed", size, length, start, n - 1, ignoreCase,
                                                          expected, got)
                                                 + QStringLiteral(", alignment %1, placed at %2")
                                                       .arg(alignment)
                                                       .arg(at)));
                        }
                        std::memcpy(data + at, saved.data(), length);
                    }
                }
            }
        }
    }

    // Random data, patterns, starts and end offsets (beyond the data and before the start too), with the
    // data flush against unreadable memory.
    void randomSearches_data() { placedMatchesAtEveryAlignment_data(); }

    void randomSearches()
    {
        QFETCH(FindPath, path);
        QFETCH(bool, ignoreCase);
        SkipUnavailable(path);
        GuardedMemory memory(1 << 16);
        std::mt19937 random(ignoreCase ? 11 : 5);
        std::vector<std::uint8_t> pattern;
        for (int round = 0; round < 20000; ++round) {
            const std::size_t size = round % 4 == 0 ? 1 + random() % 5000 : 1 + random() % 300;
            std::uint8_t* data = memory.Flush(size);
            const int kind = int(random() % 3);   // 0: all bytes, 1: the hard alphabet, 2: two bytes only
            for (std::size_t i = 0; i < size; ++i)
                data[i] = kind == 0   ? std::uint8_t(random())
                          : kind == 1 ? kAlphabet[random() % std::size(kAlphabet)]
                                      : std::uint8_t(random() % 2 ? 'a' : 'A');
            const std::size_t length = 1 + random() % (random() % 4 == 0 ? 80 : 8);
            pattern.resize(length);
            if (random() % 2 && length <= size) {
                // Taken from the data, so it is there at least once.
                const std::size_t from = random() % (size - length + 1);
                for (std::size_t k = 0; k < length; ++k)
                    pattern[k] = ignoreCase && random() % 2 ? Swapped(data[from + k]) : data[from + k];
            } else {
                for (std::size_t k = 0; k < length; ++k)
                    pattern[k] = kind == 0 ? std::uint8_t(random()) : data[random() % size];
            }
            const auto n = std::int64_t(size), len = std::int64_t(length);
            const std::int64_t start = std::int64_t(random() % (size + 3)) - 2;
            const std::int64_t end = random() % 3 == 0 ? n + std::int64_t(random() % 5) - 2
                                                       : std::int64_t(random() % (size + 3)) - 2;
            const std::int64_t expected = ReferenceFind(data, n, pattern.data(), len, start, end, ignoreCase);
            const std::int64_t got = FindPatternWith(path, data, n, pattern.data(), len, start, end, ignoreCase);
            if (got != expected)
                QFAIL(qPrintable(Describe("random", size, length, start, end, ignoreCase, expected, got)));
        }
    }

    // The dispatching entry gives what every path gives.
    void findPatternUsesAPath()
    {
        GuardedMemory memory(4096);
        std::uint8_t* data = memory.Flush(1000);
        std::mt19937 random(1);
        for (std::size_t i = 0; i < 1000; ++i)
            data[i] = kAlphabet[random() % std::size(kAlphabet)];
        const std::uint8_t pattern[] = {'a', 'B', 0xC9};
        std::memcpy(data + 990, "ab\xE9", 3);
        for (bool ignoreCase : {false, true}) {
            const std::int64_t expected = ReferenceFind(data, 1000, pattern, 3, 0, 999, ignoreCase);
            QCOMPARE(FindPattern(data, 1000, pattern, 3, 0, 999, ignoreCase), expected);
        }
        QVERIFY(FindPattern(data, 1000, pattern, 3, 0, 999, true) >= 0);
    }
};

QTEST_GUILESS_MAIN(tst_FindPattern)
#include "tst_findpattern.moc"
