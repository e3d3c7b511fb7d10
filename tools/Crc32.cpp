#include "tools/Crc32.h"

#include "tools/Crc32Paths.h"

namespace tessevo {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrc32Table()
{
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int step = 0; step < 8; ++step)
            value = Crc32Step(value);
        table[i] = value;
    }
    return table;
}

}  // namespace

constexpr std::array<std::uint32_t, 256> Crc32Table = MakeCrc32Table();

// The standard's own entries.
static_assert(Crc32Table[0] == 0x00000000u);
static_assert(Crc32Table[1] == 0x77073096u);
static_assert(Crc32Table[255] == 0x2D02EF8Du);

std::uint32_t Crc32UpdateBytewise(std::uint32_t value, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i)
        value = Crc32Table[(value ^ bytes[i]) & 0xFFu] ^ (value >> 8);
    return value;
}

namespace {

using UpdateFunction = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

UpdateFunction FastestUpdate()
{
    if (Crc32CpuHasVclmul512())
        return Crc32UpdateVclmul512;
    if (Crc32CpuHasVclmul())
        return Crc32UpdateVclmul;
    if (Crc32CpuHasClmul())
        return Crc32UpdateClmul;
    return Crc32UpdateBytewise;
}

}  // namespace

std::uint32_t Crc32Update(std::uint32_t value, const void* data, std::size_t length)
{
    static const UpdateFunction update = FastestUpdate();   // chosen once, at the first call
    return update(value, data, length);
}

namespace {

// a * b mod P, both in the CRC's bit order (bit 31 holds x^0): b times each power of x that a holds.
constexpr std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t product = 0;
    for (std::uint32_t power = 0x80000000u; power != 0; power >>= 1) {
        if (a & power)
            product ^= b;
        b = Crc32Step(b);
    }
    return product;
}

// Entry k is x^(8 * 2^k) mod P: what 2^k zero bytes multiply the register by.
constexpr std::array<std::uint32_t, 64> MakeZeroBytePowers()
{
    std::array<std::uint32_t, 64> powers {};
    std::uint32_t power = 0x80000000u;   // x^0
    for (int step = 0; step < 8; ++step)
        power = Crc32Step(power);        // x^8: one zero byte
    for (std::uint32_t& entry : powers) {
        entry = power;
        power = MultiplyModP(power, power);
    }
    return powers;
}

constexpr std::array<std::uint32_t, 64> kZeroBytePowers = MakeZeroBytePowers();

// One zero byte is x^8; four are x^32, which is the rest of P.
static_assert(kZeroBytePowers[0] == 0x00800000u && kZeroBytePowers[2] == kCrc32Polynomial);

}  // namespace

std::uint32_t Crc32AfterZeros(std::uint32_t value, std::uint64_t length)
{
    for (std::size_t k = 0; length != 0; ++k, length >>= 1) {
        if (length & 1u)
            value = MultiplyModP(value, kZeroBytePowers[k]);
    }
    return value;
}

const char* Crc32PathName()
{
    if (Crc32CpuHasVclmul512())
        return "VPCLMULQDQ-512";
    if (Crc32CpuHasVclmul())
        return "VPCLMULQDQ";
    if (Crc32CpuHasClmul())
        return "PCLMULQDQ";
    return "table";
}

}  // namespace tessevo
