#include "platform/hexeditor/model/FindPattern.h"

#include "core/Windows1252.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define TESSEVO_AVX2 __attribute__((target("avx2")))
#endif

namespace tessevo {

namespace {

// How the vector paths hold data bytes against the pattern's first or last byte, with the two constants
// x and y of that end:
//   Exact     v == x
//   FoldBit   (v | x) == y: the byte's two cases differ in the one bit x (0x20 for A-Z and À-Þ, 0x10
//             for Š Œ Ž; 0 for a byte without a second case), y is the byte with that bit set
//   FoldPair  v == x or v == y: the two cases (Ÿ and ÿ differ in two bits)
enum class Filter { Exact, FoldBit, FoldPair };

// One search, its range resolved: the positions first .. last are the beginnings that fit.
struct Scan {
    const std::uint8_t* data = nullptr;
    const std::uint8_t* pattern = nullptr;   // folded when ignoreCase
    std::int64_t length = 0;
    std::int64_t first = 0;
    std::int64_t last = -1;
    bool ignoreCase = false;
    const std::uint8_t* fold = nullptr;      // the Windows-1252 fold, 256 entries
    // The vector filter on the pattern's first and last byte and its constants (see Filter).
    Filter filter = Filter::Exact;
    std::uint8_t firstX = 0, firstY = 0, lastX = 0, lastY = 0;
};

// For every byte, the other byte of its fold class (a capital's small letter, a small letter's capital),
// or the byte itself when it has none; and whether every class has two members at most, which the
// Windows-1252 fold gives (no small letter has two capitals) and the vector filters rely on.
struct CasePartners {
    std::array<std::uint8_t, 256> other{};
    bool pairsOnly = true;
};

const CasePartners& Partners()
{
    static const CasePartners partners = [] {
        CasePartners made;
        const auto& fold = Windows1252LowerTable();
        for (int byte = 0; byte < 256; ++byte) {
            int members = 0;
            made.other[byte] = std::uint8_t(byte);
            for (int candidate = 0; candidate < 256; ++candidate) {
                if (fold[candidate] != fold[byte])
                    continue;
                ++members;
                if (candidate != byte)
                    made.other[byte] = std::uint8_t(candidate);
            }
            if (members > 2)
                made.pairsOnly = false;
        }
        return made;
    }();
    return partners;
}

// Whether the bytes between the first and the last match, at a position whose first and last byte do.
inline bool MiddleMatches(const Scan& s, std::int64_t p)
{
    if (s.length <= 2)
        return true;
    const std::uint8_t* here = s.data + p;
    if (!s.ignoreCase)
        return std::memcmp(here + 1, s.pattern + 1, std::size_t(s.length - 2)) == 0;
    for (std::int64_t k = 1; k < s.length - 1; ++k)
        if (s.fold[here[k]] != s.pattern[k])
            return false;
    return true;
}

// The leftmost match among the positions from .. s.last, one position at a time.
std::int64_t ScanPlain(const Scan& s, std::int64_t from)
{
    const std::uint8_t* tail = s.data + s.length - 1;
    if (s.ignoreCase) {
        const std::uint8_t head = s.pattern[0], end = s.pattern[s.length - 1];
        for (std::int64_t p = from; p <= s.last; ++p)
            if (s.fold[s.data[p]] == head && s.fold[tail[p]] == end && MiddleMatches(s, p))
                return p;
        return -1;
    }
    const std::uint8_t head = s.pattern[0], end = s.pattern[s.length - 1];
    for (std::int64_t p = from; p <= s.last; ++p)
        if (s.data[p] == head && tail[p] == end && MiddleMatches(s, p))
            return p;
    return -1;
}

// The first match among the candidate positions base + (set bits of bits), lowest bit first.
inline std::int64_t FirstVerified(const Scan& s, std::int64_t base, std::uint64_t bits)
{
    while (bits != 0) {
        const std::int64_t p = base + std::countr_zero(bits);
        if (MiddleMatches(s, p))
            return p;
        bits &= bits - 1;
    }
    return -1;
}

#if defined(__x86_64__)

// The scan runs at the memory's pace; asking for the lines 1 KiB ahead keeps more reads in flight than
// the processor's own prefetching does (about a tenth faster over data out of the caches). A prefetch
// never faults, also past the data.
constexpr std::uintptr_t kPrefetchAhead = 1024;

// ---- SSE2: 16 positions a step, four steps a turn ----

template <Filter F>
inline __m128i EndMatches16(__m128i v, __m128i x, __m128i y)
{
    if constexpr (F == Filter::Exact) {
        (void)y;
        return _mm_cmpeq_epi8(v, x);
    } else if constexpr (F == Filter::FoldBit) {
        return _mm_cmpeq_epi8(_mm_or_si128(v, x), y);
    } else {
        return _mm_or_si128(_mm_cmpeq_epi8(v, x), _mm_cmpeq_epi8(v, y));
    }
}

template <Filter F>
inline __m128i Candidates16(const Scan& s, std::int64_t p, __m128i fx, __m128i fy, __m128i lx, __m128i ly)
{
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data + p));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data + p + s.length - 1));
    return _mm_and_si128(EndMatches16<F>(head, fx, fy), EndMatches16<F>(tail, lx, ly));
}

template <Filter F>
std::int64_t ScanSse2(const Scan& s)
{
    const __m128i fx = _mm_set1_epi8(char(s.firstX)), fy = _mm_set1_epi8(char(s.firstY));
    const __m128i lx = _mm_set1_epi8(char(s.lastX)), ly = _mm_set1_epi8(char(s.lastY));
    std::int64_t p = s.first;
    // As in the AVX2 path below: one test for 64 positions, the lines asked for ahead.
    for (; p + 63 <= s.last; p += 64) {
        const auto ahead = reinterpret_cast<std::uintptr_t>(s.data) + std::uintptr_t(p) + kPrefetchAhead;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        const __m128i m0 = Candidates16<F>(s, p, fx, fy, lx, ly);
        const __m128i m1 = Candidates16<F>(s, p + 16, fx, fy, lx, ly);
        const __m128i m2 = Candidates16<F>(s, p + 32, fx, fy, lx, ly);
        const __m128i m3 = Candidates16<F>(s, p + 48, fx, fy, lx, ly);
        const __m128i any = _mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3));
        if (_mm_movemask_epi8(any) == 0)
            continue;
        const std::uint64_t bits = std::uint64_t(std::uint32_t(_mm_movemask_epi8(m0)))
                                   | std::uint64_t(std::uint32_t(_mm_movemask_epi8(m1))) << 16
                                   | std::uint64_t(std::uint32_t(_mm_movemask_epi8(m2))) << 32
                                   | std::uint64_t(std::uint32_t(_mm_movemask_epi8(m3))) << 48;
        const std::int64_t found = FirstVerified(s, p, bits);
        if (found >= 0)
            return found;
    }
    for (; p + 15 <= s.last; p += 16) {
        const auto bits = std::uint32_t(_mm_movemask_epi8(Candidates16<F>(s, p, fx, fy, lx, ly)));
        if (bits != 0) {
            const std::int64_t found = FirstVerified(s, p, bits);
            if (found >= 0)
                return found;
        }
    }
    if (p > s.last)
        return -1;
    // The rest: one block that ends on the last position and overlaps the positions already tested,
    // whose bits are dropped; a range of fewer than 16 positions goes one by one.
    const std::int64_t q = s.last - 15;
    if (q < s.first)
        return ScanPlain(s, p);
    auto bits = std::uint32_t(_mm_movemask_epi8(Candidates16<F>(s, q, fx, fy, lx, ly)));
    bits &= ~((std::uint32_t(1) << (p - q)) - 1);
    return FirstVerified(s, q, bits);
}

// ---- AVX2: 32 positions a step, four steps a turn ----

template <Filter F>
TESSEVO_AVX2 inline __m256i EndMatches32(__m256i v, __m256i x, __m256i y)
{
    if constexpr (F == Filter::Exact) {
        (void)y;
        return _mm256_cmpeq_epi8(v, x);
    } else if constexpr (F == Filter::FoldBit) {
        return _mm256_cmpeq_epi8(_mm256_or_si256(v, x), y);
    } else {
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, x), _mm256_cmpeq_epi8(v, y));
    }
}

template <Filter F>
TESSEVO_AVX2 inline __m256i Candidates32(const Scan& s, std::int64_t p, __m256i fx, __m256i fy, __m256i lx,
                                         __m256i ly)
{
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.data + p));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.data + p + s.length - 1));
    return _mm256_and_si256(EndMatches32<F>(head, fx, fy), EndMatches32<F>(tail, lx, ly));
}

template <Filter F>
TESSEVO_AVX2 std::int64_t ScanAvx2(const Scan& s)
{
    const __m256i fx = _mm256_set1_epi8(char(s.firstX)), fy = _mm256_set1_epi8(char(s.firstY));
    const __m256i lx = _mm256_set1_epi8(char(s.lastX)), ly = _mm256_set1_epi8(char(s.lastY));
    std::int64_t p = s.first;
    // Candidates are rare: one test for 128 positions; the masks are taken apart only when it fires.
    for (; p + 127 <= s.last; p += 128) {
        const auto ahead = reinterpret_cast<std::uintptr_t>(s.data) + std::uintptr_t(p) + kPrefetchAhead;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
        const __m256i m0 = Candidates32<F>(s, p, fx, fy, lx, ly);
        const __m256i m1 = Candidates32<F>(s, p + 32, fx, fy, lx, ly);
        const __m256i m2 = Candidates32<F>(s, p + 64, fx, fy, lx, ly);
        const __m256i m3 = Candidates32<F>(s, p + 96, fx, fy, lx, ly);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
        if (_mm256_testz_si256(any, any))
            continue;
        const std::uint64_t low = std::uint64_t(std::uint32_t(_mm256_movemask_epi8(m0)))
                                  | std::uint64_t(std::uint32_t(_mm256_movemask_epi8(m1))) << 32;
        std::int64_t found = FirstVerified(s, p, low);
        if (found >= 0)
            return found;
        const std::uint64_t high = std::uint64_t(std::uint32_t(_mm256_movemask_epi8(m2)))
                                   | std::uint64_t(std::uint32_t(_mm256_movemask_epi8(m3))) << 32;
        found = FirstVerified(s, p + 64, high);
        if (found >= 0)
            return found;
    }
    for (; p + 31 <= s.last; p += 32) {
        const auto bits = std::uint32_t(_mm256_movemask_epi8(Candidates32<F>(s, p, fx, fy, lx, ly)));
        if (bits != 0) {
            const std::int64_t found = FirstVerified(s, p, bits);
            if (found >= 0)
                return found;
        }
    }
    if (p > s.last)
        return -1;
    // As in the SSE2 path: one overlapping block on the last positions, or one by one when short.
    const std::int64_t q = s.last - 31;
    if (q < s.first)
        return ScanPlain(s, p);
    auto bits = std::uint32_t(_mm256_movemask_epi8(Candidates32<F>(s, q, fx, fy, lx, ly)));
    bits &= ~((std::uint32_t(1) << (p - q)) - 1);
    return FirstVerified(s, q, bits);
}

bool CpuHasAvx2()
{
    // Also false when the system does not save the 256-bit registers.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif  // __x86_64__

bool PathAvailable(FindPath path)
{
    switch (path) {
    case FindPath::Plain:
        return true;
#if defined(__x86_64__)
    case FindPath::Sse2:
        return true;
    case FindPath::Avx2:
        return CpuHasAvx2();
#else
    case FindPath::Sse2:
    case FindPath::Avx2:
        return false;
#endif
    }
    return false;
}

std::int64_t Run(FindPath path, const Scan& s)
{
#if defined(__x86_64__)
    if (path == FindPath::Avx2) {
        switch (s.filter) {
        case Filter::Exact:
            return ScanAvx2<Filter::Exact>(s);
        case Filter::FoldBit:
            return ScanAvx2<Filter::FoldBit>(s);
        case Filter::FoldPair:
            return ScanAvx2<Filter::FoldPair>(s);
        }
    }
    if (path == FindPath::Sse2) {
        switch (s.filter) {
        case Filter::Exact:
            return ScanSse2<Filter::Exact>(s);
        case Filter::FoldBit:
            return ScanSse2<Filter::FoldBit>(s);
        case Filter::FoldPair:
            return ScanSse2<Filter::FoldPair>(s);
        }
    }
#else
    (void)path;
#endif
    return ScanPlain(s, s.first);
}

}  // namespace

std::vector<FindPath> FindPatternPathsAvailable()
{
    std::vector<FindPath> paths;
    for (FindPath path : {FindPath::Plain, FindPath::Sse2, FindPath::Avx2})
        if (PathAvailable(path))
            paths.push_back(path);
    return paths;
}

FindPath FindPatternPath()
{
    static const FindPath fastest = FindPatternPathsAvailable().back();
    return fastest;
}

const char* FindPathName(FindPath path)
{
    switch (path) {
    case FindPath::Plain:
        return "plain";
    case FindPath::Sse2:
        return "SSE2";
    case FindPath::Avx2:
        return "AVX2";
    }
    return "?";
}

std::int64_t FindPatternWith(FindPath path, const std::uint8_t* data, std::int64_t size,
                             const std::uint8_t* pattern, std::int64_t length, std::int64_t start,
                             std::int64_t end, bool ignoreCase)
{
    if (data == nullptr || pattern == nullptr || length < 1 || size < 1)
        return -1;
    start = std::max<std::int64_t>(start, 0);
    end = std::min(end, size - 1);
    if (end < start || end - start + 1 < length)
        return -1;

    Scan s;
    s.data = data;
    s.length = length;
    s.first = start;
    s.last = end - length + 1;
    s.ignoreCase = ignoreCase;
    s.fold = Windows1252LowerTable().data();

    std::vector<std::uint8_t> folded;
    if (ignoreCase) {
        folded.assign(pattern, pattern + length);
        for (std::uint8_t& byte : folded)
            byte = s.fold[byte];
        s.pattern = folded.data();
        const CasePartners& partners = Partners();
        const std::uint8_t first = folded.front(), last = folded.back();
        const std::uint8_t firstOther = partners.other[first], lastOther = partners.other[last];
        const auto oneBit = [](std::uint8_t a, std::uint8_t b) { return std::popcount(unsigned(a ^ b)) <= 1; };
        if (oneBit(first, firstOther) && oneBit(last, lastOther)) {
            s.filter = Filter::FoldBit;
            s.firstX = first ^ firstOther;
            s.firstY = first | s.firstX;
            s.lastX = last ^ lastOther;
            s.lastY = last | s.lastX;
        } else {
            s.filter = Filter::FoldPair;
            s.firstX = first;
            s.firstY = firstOther;
            s.lastX = last;
            s.lastY = lastOther;
        }
        // The plain path compares folded bytes and needs none of this.
        if (!partners.pairsOnly)
            path = FindPath::Plain;
    } else {
        s.pattern = pattern;
        s.firstX = s.firstY = pattern[0];
        s.lastX = s.lastY = pattern[length - 1];
    }
    if (!PathAvailable(path))
        path = FindPatternPath();
    return Run(path, s);
}

std::int64_t FindPattern(const std::uint8_t* data, std::int64_t size, const std::uint8_t* pattern,
                         std::int64_t length, std::int64_t start, std::int64_t end, bool ignoreCase)
{
    return FindPatternWith(FindPatternPath(), data, size, pattern, length, start, end, ignoreCase);
}

}  // namespace tessevo
