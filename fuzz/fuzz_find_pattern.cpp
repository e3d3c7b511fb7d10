// The hex editor's search (FindPattern, and each of its paths: plain, SSE2, AVX2 where the processor has
// it) against a plain search: every beginning from the start on, the whole pattern compared byte by
// byte, with the Windows-1252 fold of single bytes on both sides when case is ignored.
//
// Input: one byte of choices (bit 0: ignore case; bit 1: the pattern is a piece of the data, bit 2 then
// changes the case of some of its letters; bit 3: data and pattern drawn from a small alphabet of
// letters with and without a second case, so matches and near-matches are many; bit 4: the end far
// past the data; bit 5: a start far below 0), the pattern's length (one byte), the start and the end
// (signed 16 bits each), where the piece of the data begins (16 bits), how far the data sit from the
// start of their buffer (one byte), then the pattern's bytes unless it is a piece of the data, then the
// data. The data lie at the very end of their buffer, so a read past them is caught.

#include "FuzzSupport.h"

#include "platform/hexeditor/model/FindPattern.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// The fold written out: A-Z, À-Þ but ×, and Š Œ Ž Ÿ go to their small letters.
std::array<std::uint8_t, 256> MakeLower()
{
    std::array<std::uint8_t, 256> lower{};
    for (int b = 0; b < 256; ++b)
        lower[b] = std::uint8_t(b);
    for (int b = 'A'; b <= 'Z'; ++b)
        lower[b] = std::uint8_t(b + 0x20);
    for (int b = 0xC0; b <= 0xDE; ++b)
        if (b != 0xD7)
            lower[b] = std::uint8_t(b + 0x20);
    lower[0x8A] = 0x9A;
    lower[0x8C] = 0x9C;
    lower[0x8E] = 0x9E;
    lower[0x9F] = 0xFF;
    return lower;
}
const std::array<std::uint8_t, 256> kLower = MakeLower();

// The capital of a small letter, for changing a piece's case; every other byte stays.
std::array<std::uint8_t, 256> MakeUpper()
{
    std::array<std::uint8_t, 256> upper{};
    for (int b = 0; b < 256; ++b)
        upper[b] = std::uint8_t(b);
    for (int b = 0; b < 256; ++b)
        if (kLower[b] != b)
            upper[kLower[b]] = std::uint8_t(b);
    return upper;
}
const std::array<std::uint8_t, 256> kUpper = MakeUpper();

// Letters of both cases (pairs one bit apart, Ÿ/ÿ two bits apart), × and ÷ (no case, one bit from a
// letter), ß (no capital), a blank and a NUL.
constexpr std::uint8_t kAlphabet[16] = {'a', 'A', 'b', 'B', 0xC0, 0xE0, 0x9F, 0xFF,
                                        0x8A, 0x9A, 0xD7, 0xF7, 0xDF, 0x00, ' ', 'z'};

std::int64_t PlainSearch(const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& pattern,
                         std::int64_t start, std::int64_t end, bool ignoreCase)
{
    const std::int64_t size = std::int64_t(data.size()), length = std::int64_t(pattern.size());
    if (length < 1 || size < 1)
        return -1;
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    const std::int64_t to = std::min<std::int64_t>(end, size - 1);   // the last byte a match may use
    for (std::int64_t p = from; p <= to && to - p + 1 >= length; ++p) {
        std::int64_t k = 0;
        while (k < length
               && (ignoreCase ? kLower[data[p + k]] == kLower[pattern[k]] : data[p + k] == pattern[k]))
            ++k;
        if (k == length)
            return p;
    }
    return -1;
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    return fuzz::Hex(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string paths;
    for (tessevo::FindPath path : tessevo::FindPatternPathsAvailable())
        paths += std::string(" ") + tessevo::FindPathName(path);
    std::fprintf(stderr, "FindPattern paths held against the plain search:%s\n", paths.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input_data, std::size_t input_size)
{
    fuzz::Input input(input_data, input_size);
    const std::uint8_t choices = input.Byte();
    const bool ignoreCase = choices & 1, piece = choices & 2, changeCase = choices & 4, small = choices & 8;
    const std::size_t length = input.Byte();
    std::int64_t start = std::int16_t(input.Word());
    std::int64_t end = std::int16_t(input.Word());
    const std::size_t pieceAt = input.Word();
    const std::size_t padding = input.Byte() % 64;
    if (choices & 16)
        end = std::numeric_limits<std::int64_t>::max();
    if (choices & 32)
        start = std::numeric_limits<std::int64_t>::min() + (start < 0 ? -start : start);

    const QByteArray patternBytes = piece ? QByteArray() : input.Bytes(length);
    const QByteArray dataBytes = input.Rest();
    std::vector<std::uint8_t> data(dataBytes.begin(), dataBytes.end());
    std::vector<std::uint8_t> pattern(patternBytes.begin(), patternBytes.end());
    if (small) {
        for (std::uint8_t& b : data)
            b = kAlphabet[b % 16];
        for (std::uint8_t& b : pattern)
            b = kAlphabet[b % 16];
    }
    if (piece && !data.empty()) {
        const std::size_t from = pieceAt % data.size();
        pattern.assign(data.begin() + std::ptrdiff_t(from),
                       data.begin() + std::ptrdiff_t(std::min(data.size(), from + length)));
        if (changeCase)
            for (std::size_t k = 0; k < pattern.size(); k += 2)
                pattern[k] = kLower[pattern[k]] == pattern[k] ? kUpper[pattern[k]] : kLower[pattern[k]];
    }

    // Each in a buffer of its own size, the data at its end, so that a read past either is caught.
    std::vector<std::uint8_t> dataBuffer(padding + data.size());
    std::copy(data.begin(), data.end(), dataBuffer.begin() + std::ptrdiff_t(padding));
    const std::uint8_t* dataAt = data.empty() ? nullptr : dataBuffer.data() + padding;
    std::vector<std::uint8_t> patternBuffer(pattern);
    const std::uint8_t* patternAt = pattern.empty() ? nullptr : patternBuffer.data();
    const auto size = std::int64_t(data.size()), patternLength = std::int64_t(pattern.size());

    const std::int64_t expected = PlainSearch(data, pattern, start, end, ignoreCase);
    auto report = [&](const char* path, std::int64_t found) {
        if (found != expected)
            fuzz::Mismatch(std::string("FindPattern (") + path + ") found " + std::to_string(found) + ", plain search "
                           + std::to_string(expected) + "; start " + std::to_string(start) + ", end "
                           + std::to_string(end) + (ignoreCase ? ", ignoring case" : ", exact") + "; pattern ["
                           + Hex(pattern) + "], data of " + std::to_string(size) + " bytes [" + Hex(data) + "]");
    };
    report("default", tessevo::FindPattern(dataAt, size, patternAt, patternLength, start, end, ignoreCase));
    for (tessevo::FindPath path : tessevo::FindPatternPathsAvailable())
        report(tessevo::FindPathName(path),
               tessevo::FindPatternWith(path, dataAt, size, patternAt, patternLength, start, end, ignoreCase));
    return 0;
}
