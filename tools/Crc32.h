#pragma once
// The standard CRC-32 (IEEE 802.3, the checksum of zip and PNG): reflected polynomial 0xEDB88320,
// running value started at 0xFFFFFFFF and exclusive-ored with 0xFFFFFFFF at the end. The check value of
// "123456789" is 0xCBF43926.
//
// The running value is fed block by block: value = Crc32Update(value, block, length). The byte step
// through Crc32Table is the portable path; where the processor has carry-less multiplication, whole
// blocks are folded with it and the byte step finishes the tail. Both give the same value.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessevo {

constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320u;   // x^32 + x^26 + ... + 1, bits reversed
constexpr std::uint32_t kCrc32Initial = 0xFFFFFFFFu;
constexpr std::uint32_t kCrc32FinalXor = 0xFFFFFFFFu;

// One step of the reflected polynomial: the value shifted right by one bit, exclusive-ored with the
// polynomial when the bit shifted out was 1 (a multiplication by x in the CRC's bit order).
constexpr std::uint32_t Crc32Step(std::uint32_t value)
{
    return (value & 1u) ? (value >> 1) ^ kCrc32Polynomial : value >> 1;
}

// Entry i is what eight steps make of i; produced when the program is compiled.
extern const std::array<std::uint32_t, 256> Crc32Table;

// One table look-up a byte: value = Crc32Table[(value ^ b) & 0xFF] ^ (value >> 8), in order.
std::uint32_t Crc32UpdateBytewise(std::uint32_t value, const void* data, std::size_t length);

// The same result, by the fastest path this processor has.
std::uint32_t Crc32Update(std::uint32_t value, const void* data, std::size_t length);

// ---- Pieces computed apart and joined ----
// The register is linear in what it has seen: the register after the bytes B that follow A is what A
// left moved over |B| zero bytes, exclusive-ored with B's own register from 0. So pieces of a file can
// be folded on several threads, each from 0, and joined in order.

// The register value followed by length zero bytes: value * x^(8 * length) mod P, in at most 64
// multiplications of 32-bit values whatever the length.
std::uint32_t Crc32AfterZeros(std::uint32_t value, std::uint64_t length);

// The register after A and then B, from A's register (from any start) and B's register from 0 over
// its length bytes.
inline std::uint32_t Crc32Join(std::uint32_t first, std::uint32_t secondFromZero, std::uint64_t secondLength)
{
    return Crc32AfterZeros(first, secondLength) ^ secondFromZero;
}

}  // namespace tessevo
