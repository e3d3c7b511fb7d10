// CRC-32 by folding with carry-less multiplication.
//
// The method is the one described in Intel's white paper "Fast CRC Computation for Generic Polynomials
// Using PCLMULQDQ" (Gopal et al., 2009); the constants below are derived here from the polynomial.
//
// A CRC is the remainder of the message, seen as a polynomial over GF(2), modulo P. Any part of the
// message may be replaced by another polynomial congruent to it modulo P without changing that
// remainder. Sixteen bytes loaded into a register hold a polynomial of degree < 128; in the CRC's
// reflected bit order, the first eight bytes carry the high powers (H * x^64) and the last eight the low
// ones (L). The same 128 bits moved D bits further down the message stand for (H * x^64 + L) * x^D,
// which is congruent to H * (x^(64+D) mod P) + L * (x^D mod P): two 64 x 32-bit carry-less products of
// degree < 96, which line up with the 16 bytes found D bits later and are simply exclusive-ored into
// them. Repeating this folds a whole block into one 128-bit remainder, several remainders side by side
// so that the multiplier never waits for its own result.
//
// A carry-less product of two reflected 64-bit values, read back in the register's order, is the
// polynomial product times one extra x (its x^0 bit always stays empty), so each constant is taken one
// power lower:
// x^(63+D) mod P for the first eight bytes and x^(D-1) mod P for the last eight, each placed in the
// upper half of a 64-bit lane (bit 63 holds x^0).
//
// The running value enters by being exclusive-ored into the first four bytes, as the byte step does.
// The last 128-bit remainder is then stored and run through the byte step from 0, followed by the bytes
// of the tail that did not fill sixteen; the result is the exact CRC register, so calls chain freely.

#include "tools/Crc32.h"
#include "tools/Crc32Paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSEVO_CRC32_X86 1
#include <immintrin.h>
#endif

namespace tessevo {

namespace {

// x^n mod P in the CRC's bit order (bit 31 holds x^0, bit 0 holds x^31): n multiplications by x, each
// a shift towards bit 0 that turns an x^32 falling out into the rest of P.
constexpr std::uint32_t XPowerModP(unsigned n)
{
    std::uint32_t remainder = 0x80000000u;   // x^0
    for (unsigned i = 0; i < n; ++i)
        remainder = Crc32Step(remainder);
    return remainder;
}

// The multipliers that carry sixteen bytes `bits` bits further down the message.
struct FoldConstants {
    std::uint64_t firstHalf;    // for bytes 0..7: x^(63+bits) mod P
    std::uint64_t secondHalf;   // for bytes 8..15: x^(bits-1) mod P
};

constexpr FoldConstants FoldBy(unsigned bits)
{
    return {std::uint64_t(XPowerModP(bits + 63)) << 32, std::uint64_t(XPowerModP(bits - 1)) << 32};
}

static_assert(XPowerModP(0) == 0x80000000u && XPowerModP(31) == 1u);
static_assert(XPowerModP(32) == kCrc32Polynomial);   // x^32 is the rest of P

#ifdef TESSEVO_CRC32_X86

#define TESSEVO_TARGET_CLMUL __attribute__((target("pclmul,sse4.1")))
#define TESSEVO_TARGET_VCLMUL __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))
#define TESSEVO_TARGET_VCLMUL512 __attribute__((target("vpclmulqdq,avx512f,avx512vl,avx2,pclmul,sse4.1")))

constexpr FoldConstants kFold128 = FoldBy(128);
constexpr FoldConstants kFold256 = FoldBy(256);
constexpr FoldConstants kFold512 = FoldBy(512);
constexpr FoldConstants kFold1024 = FoldBy(1024);
constexpr FoldConstants kFold2048 = FoldBy(2048);

// ---- 128-bit registers ----

TESSEVO_TARGET_CLMUL inline __m128i Load128(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

TESSEVO_TARGET_CLMUL inline __m128i Constants128(FoldConstants k)
{
    return _mm_set_epi64x(static_cast<long long>(k.secondHalf), static_cast<long long>(k.firstHalf));
}

// The remainder x carried forward by the distance of k, still to be exclusive-ored with what lies there.
TESSEVO_TARGET_CLMUL inline __m128i Fold128(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The CRC register after the remainder's sixteen bytes and then the tail.
TESSEVO_TARGET_CLMUL inline std::uint32_t Finish(__m128i remainder, const unsigned char* tail, std::size_t length)
{
    alignas(16) unsigned char bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), remainder);
    return Crc32UpdateBytewise(Crc32UpdateBytewise(0, bytes, sizeof bytes), tail, length);
}

TESSEVO_TARGET_CLMUL std::uint32_t FoldClmul(std::uint32_t value, const unsigned char* p, std::size_t length)
{
    if (length < 64)
        return Crc32UpdateBytewise(value, p, length);

    // Four remainders, 16 bytes apart, each folded over the 64 bytes that follow it.
    __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(value)));
    __m128i x1 = Load128(p + 16);
    __m128i x2 = Load128(p + 32);
    __m128i x3 = Load128(p + 48);
    p += 64;
    length -= 64;
    const __m128i k512 = Constants128(kFold512);
    while (length >= 64) {
        x0 = _mm_xor_si128(Fold128(x0, k512), Load128(p));
        x1 = _mm_xor_si128(Fold128(x1, k512), Load128(p + 16));
        x2 = _mm_xor_si128(Fold128(x2, k512), Load128(p + 32));
        x3 = _mm_xor_si128(Fold128(x3, k512), Load128(p + 48));
        p += 64;
        length -= 64;
    }

    // Into one remainder, then whatever whole sixteen-byte pieces are left.
    const __m128i k128 = Constants128(kFold128);
    x1 = _mm_xor_si128(Fold128(x0, k128), x1);
    x2 = _mm_xor_si128(Fold128(x1, k128), x2);
    x3 = _mm_xor_si128(Fold128(x2, k128), x3);
    while (length >= 16) {
        x3 = _mm_xor_si128(Fold128(x3, k128), Load128(p));
        p += 16;
        length -= 16;
    }
    return Finish(x3, p, length);
}

// ---- 256-bit registers: two 128-bit remainders side by side in each ----

TESSEVO_TARGET_VCLMUL inline __m256i Load256(const unsigned char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

TESSEVO_TARGET_VCLMUL inline __m256i Constants256(FoldConstants k)
{
    const auto first = static_cast<long long>(k.firstHalf);
    const auto second = static_cast<long long>(k.secondHalf);
    return _mm256_set_epi64x(second, first, second, first);
}

TESSEVO_TARGET_VCLMUL inline __m256i Fold256(__m256i y, __m256i k)
{
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(y, k, 0x00), _mm256_clmulepi64_epi128(y, k, 0x11));
}

// The CRC register after one 256-bit register of remainders, the whole 32-byte pieces left, and then the
// tail.
TESSEVO_TARGET_VCLMUL inline std::uint32_t FinishFrom256(__m256i y, const unsigned char* p, std::size_t length)
{
    const __m256i k256 = Constants256(kFold256);
    while (length >= 32) {
        y = _mm256_xor_si256(Fold256(y, k256), Load256(p));
        p += 32;
        length -= 32;
    }

    // Its two remainders into one (the first lies 16 bytes before the second), then 16-byte pieces.
    const __m128i k128 = Constants128(kFold128);
    __m128i x = _mm_xor_si128(Fold128(_mm256_castsi256_si128(y), k128), _mm256_extracti128_si256(y, 1));
    while (length >= 16) {
        x = _mm_xor_si128(Fold128(x, k128), Load128(p));
        p += 16;
        length -= 16;
    }
    return Finish(x, p, length);
}

TESSEVO_TARGET_VCLMUL std::uint32_t FoldVclmul(std::uint32_t value, const unsigned char* p, std::size_t length)
{
    if (length < 256)
        return FoldClmul(value, p, length);

    // Four registers, 32 bytes apart, each folded over the 128 bytes that follow it.
    __m256i y0 = _mm256_xor_si256(Load256(p), _mm256_setr_epi32(static_cast<int>(value), 0, 0, 0, 0, 0, 0, 0));
    __m256i y1 = Load256(p + 32);
    __m256i y2 = Load256(p + 64);
    __m256i y3 = Load256(p + 96);
    p += 128;
    length -= 128;
    const __m256i k1024 = Constants256(kFold1024);
    while (length >= 128) {
        y0 = _mm256_xor_si256(Fold256(y0, k1024), Load256(p));
        y1 = _mm256_xor_si256(Fold256(y1, k1024), Load256(p + 32));
        y2 = _mm256_xor_si256(Fold256(y2, k1024), Load256(p + 64));
        y3 = _mm256_xor_si256(Fold256(y3, k1024), Load256(p + 96));
        p += 128;
        length -= 128;
    }

    // Into one register, then the rest.
    const __m256i k256 = Constants256(kFold256);
    y1 = _mm256_xor_si256(Fold256(y0, k256), y1);
    y2 = _mm256_xor_si256(Fold256(y1, k256), y2);
    y3 = _mm256_xor_si256(Fold256(y2, k256), y3);
    return FinishFrom256(y3, p, length);
}

// ---- 512-bit registers: four 128-bit remainders side by side in each ----

TESSEVO_TARGET_VCLMUL512 inline __m512i Load512(const unsigned char* p) { return _mm512_loadu_si512(p); }

TESSEVO_TARGET_VCLMUL512 inline __m512i Constants512(FoldConstants k)
{
    const auto first = static_cast<long long>(k.firstHalf);
    const auto second = static_cast<long long>(k.secondHalf);
    return _mm512_set_epi64(second, first, second, first, second, first, second, first);
}

TESSEVO_TARGET_VCLMUL512 inline __m512i Fold512(__m512i z, __m512i k)
{
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(z, k, 0x00), _mm512_clmulepi64_epi128(z, k, 0x11));
}

TESSEVO_TARGET_VCLMUL512 std::uint32_t FoldVclmul512(std::uint32_t value, const unsigned char* p, std::size_t length)
{
    if (length < 512)
        return FoldVclmul(value, p, length);

    // Four registers, 64 bytes apart, each folded over the 256 bytes that follow it.
    __m512i z0 = _mm512_xor_si512(Load512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(value))));
    __m512i z1 = Load512(p + 64);
    __m512i z2 = Load512(p + 128);
    __m512i z3 = Load512(p + 192);
    p += 256;
    length -= 256;
    const __m512i k2048 = Constants512(kFold2048);
    while (length >= 256) {
        z0 = _mm512_xor_si512(Fold512(z0, k2048), Load512(p));
        z1 = _mm512_xor_si512(Fold512(z1, k2048), Load512(p + 64));
        z2 = _mm512_xor_si512(Fold512(z2, k2048), Load512(p + 128));
        z3 = _mm512_xor_si512(Fold512(z3, k2048), Load512(p + 192));
        p += 256;
        length -= 256;
    }

    // Their eight 256-bit halves, in the message's order, into one register, then the rest. (Masked
    // extractions, the plain ones and the cast tripping a false warning of GCC 12.)
    const __m256i halves[8] = {
        _mm512_maskz_extracti64x4_epi64(0xFF, z0, 0), _mm512_maskz_extracti64x4_epi64(0xFF, z0, 1),
        _mm512_maskz_extracti64x4_epi64(0xFF, z1, 0), _mm512_maskz_extracti64x4_epi64(0xFF, z1, 1),
        _mm512_maskz_extracti64x4_epi64(0xFF, z2, 0), _mm512_maskz_extracti64x4_epi64(0xFF, z2, 1),
        _mm512_maskz_extracti64x4_epi64(0xFF, z3, 0), _mm512_maskz_extracti64x4_epi64(0xFF, z3, 1),
    };
    const __m256i k256 = Constants256(kFold256);
    __m256i y = halves[0];
    for (int i = 1; i < 8; ++i)
        y = _mm256_xor_si256(Fold256(y, k256), halves[i]);
    return FinishFrom256(y, p, length);
}

bool DetectClmul()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

bool DetectVclmul()
{
    // The AVX2 check also covers the system saving the 256-bit registers.
    return DetectClmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
}

bool DetectVclmul512()
{
    // The AVX-512 checks also cover the system saving the 512-bit registers.
    return DetectVclmul() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

#endif   // TESSEVO_CRC32_X86

}  // namespace

bool Crc32CpuHasClmul()
{
#ifdef TESSEVO_CRC32_X86
    static const bool present = DetectClmul();
    return present;
#else
    return false;
#endif
}

bool Crc32CpuHasVclmul()
{
#ifdef TESSEVO_CRC32_X86
    static const bool present = DetectVclmul();
    return present;
#else
    return false;
#endif
}

bool Crc32CpuHasVclmul512()
{
#ifdef TESSEVO_CRC32_X86
    static const bool present = DetectVclmul512();
    return present;
#else
    return false;
#endif
}

std::uint32_t Crc32UpdateClmul(std::uint32_t value, const void* data, std::size_t length)
{
#ifdef TESSEVO_CRC32_X86
    if (Crc32CpuHasClmul())
        return FoldClmul(value, static_cast<const unsigned char*>(data), length);
#endif
    return Crc32UpdateBytewise(value, data, length);
}

std::uint32_t Crc32UpdateVclmul(std::uint32_t value, const void* data, std::size_t length)
{
#ifdef TESSEVO_CRC32_X86
    if (Crc32CpuHasVclmul())
        return FoldVclmul(value, static_cast<const unsigned char*>(data), length);
#endif
    return Crc32UpdateBytewise(value, data, length);
}

std::uint32_t Crc32UpdateVclmul512(std::uint32_t value, const void* data, std::size_t length)
{
#ifdef TESSEVO_CRC32_X86
    if (Crc32CpuHasVclmul512())
        return FoldVclmul512(value, static_cast<const unsigned char*>(data), length);
#endif
    return Crc32UpdateBytewise(value, data, length);
}

}  // namespace tessevo
