#pragma once
// The paths behind Crc32Update, each callable on its own so that it can be checked against the byte
// step and measured. Every path gives exactly what Crc32UpdateBytewise gives for the same input. A path
// whose instructions this processor lacks runs the byte step instead: ask Crc32CpuHasClmul() or
// Crc32CpuHasVclmul() or Crc32CpuHasVclmul512() to know whether the folding really ran.

#include <cstddef>
#include <cstdint>

namespace tessevo {

// ---- What the processor offers (looked up once, at the first call) ----

// PCLMULQDQ with SSE4.1: carry-less multiplication on 128-bit registers.
bool Crc32CpuHasClmul();
// VPCLMULQDQ on 256-bit registers with AVX2 (and everything Crc32CpuHasClmul asks for). Always false
// off x86-64.
bool Crc32CpuHasVclmul();
// VPCLMULQDQ on 512-bit registers with AVX-512F and VL, where the system saves those registers (and
// everything Crc32CpuHasVclmul asks for). Always false off x86-64.
bool Crc32CpuHasVclmul512();

// ---- The folding paths ----

// Four 128-bit remainders folded 64 bytes at a time; inputs shorter than 64 bytes take the byte step.
std::uint32_t Crc32UpdateClmul(std::uint32_t value, const void* data, std::size_t length);
// Four 256-bit remainders folded 128 bytes at a time; inputs shorter than 256 bytes take the 128-bit
// path.
std::uint32_t Crc32UpdateVclmul(std::uint32_t value, const void* data, std::size_t length);
// Four 512-bit remainders folded 256 bytes at a time, twice what the 256-bit path folds a step, which a
// processor whose multiplier takes a 512-bit register in one go (AMD's Zen 4, Intel's Ice Lake) runs at
// twice the speed; inputs shorter than 512 bytes take the 256-bit path.
std::uint32_t Crc32UpdateVclmul512(std::uint32_t value, const void* data, std::size_t length);

// The path Crc32Update chose on this processor: "VPCLMULQDQ-512", "VPCLMULQDQ", "PCLMULQDQ" or "table".
const char* Crc32PathName();

}  // namespace tessevo
