#pragma once
// The bytes of a generated file of the faulty file system: the same offset and seed always give the same
// byte, different seeds give different files, and nothing repeats or compresses, so a copy that lands at
// the wrong offset or keeps stale bytes shows. Shared by the file system and the tests that check what
// they read from it; plain C++, no Qt.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessevo::faultyfs {

// The 8 bytes of the file at offset 8 * index (SplitMix64 of the seed and the index).
inline std::uint64_t PatternWord(std::uint64_t seed, std::uint64_t index)
{
    std::uint64_t z = seed * 0xD1B54A32D192ED03ull + index * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Fills out with the count bytes of the file that begin at offset.
inline void FillPattern(std::uint64_t seed, std::uint64_t offset, std::uint8_t* out, std::size_t count)
{
    while (count > 0) {
        const std::uint64_t word = PatternWord(seed, offset / 8);
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = std::uint8_t(word >> (8 * i));
        const std::size_t skip = std::size_t(offset % 8);
        const std::size_t take = count < 8 - skip ? count : 8 - skip;
        std::memcpy(out, bytes + skip, take);
        out += take;
        offset += take;
        count -= take;
    }
}

}  // namespace tessevo::faultyfs
