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

const char* Crc32PathName()
{
    if (Crc32CpuHasVclmul())
        return "VPCLMULQDQ";
    if (Crc32CpuHasClmul())
        return "PCLMULQDQ";
    return "table";
}

}  // namespace tessevo
