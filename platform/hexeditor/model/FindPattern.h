#pragma once
// The hex editor's forward search: the leftmost occurrence of a byte pattern in a range of the data,
// exact or with both sides folded to small letters by the Windows-1252 fold of single bytes.
//
// Method: a position can only match when its first byte equals the pattern's first byte and the byte
// length - 1 further on equals the pattern's last byte. The vector paths test 16 or 32 positions at once
// for both bytes and compare the middle of the pattern only at the few positions that pass (on random
// data about one in 65536, one in 16384 with case folded). Every path gives the same result.

#include <cstdint>
#include <vector>

namespace tessevo {

// ---- The search ----

// The offset of the first byte of the leftmost occurrence of pattern[0 .. length) in data that begins
// at or after start and ends at or before end (end is cut down to size - 1, a start below 0 counts as
// 0); -1 when there is none, when length < 1 or when the pattern cannot fit between start and end.
// With ignoreCase a data byte b matches a pattern byte c when Windows1252Lower(b) == Windows1252Lower(c):
// A-Z, À-Þ (not ×), Š, Œ, Ž, Ÿ fold to their small letters, every other byte stands for itself.
std::int64_t FindPattern(const std::uint8_t* data, std::int64_t size, const std::uint8_t* pattern,
                         std::int64_t length, std::int64_t start, std::int64_t end, bool ignoreCase);

// ---- The paths behind it, each callable on its own (tests, benchmarks) ----

enum class FindPath {
    Plain,   // one position at a time, any processor
    Sse2,    // 16 positions at a time, any x86-64 processor
    Avx2,    // 32 positions at a time, x86-64 processors with AVX2
};

// The paths this processor can run, Plain first, then from the slowest to the fastest.
std::vector<FindPath> FindPatternPathsAvailable();
// The path FindPattern uses here: the last of FindPatternPathsAvailable().
FindPath FindPatternPath();
// "plain", "SSE2" or "AVX2".
const char* FindPathName(FindPath path);

// FindPattern by the given path. A path this processor cannot run is replaced by the fastest one it
// can (ask FindPatternPathsAvailable() to know which ran).
std::int64_t FindPatternWith(FindPath path, const std::uint8_t* data, std::int64_t size,
                             const std::uint8_t* pattern, std::int64_t length, std::int64_t start,
                             std::int64_t end, bool ignoreCase);

}  // namespace tessevo
