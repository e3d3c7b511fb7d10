// The hex editor's forward search over 1 GiB of random bytes held in memory, the pattern placed near
// the end: FindPattern (the path this processor runs, and the SSE2 path beside it) next to glibc's
// memmem() on the same buffer in the same run, for a 4-byte and a 16-byte pattern, exact and ignoring
// case (memmem has no ignore-case form: the ignoring-case figures are held against its exact one).
//
// usage: bench_search [--size-mib N] [--runs N] [--cpu N]
//
// The patterns hold letters, so that ignoring case the filter has two bytes to look for at each end;
// where they are placed they stand in the other case. Each contender must find the placed copy, or the
// benchmark fails (memmem checks the exact search on every run).

#include "bench/BenchSupport.h"
#include "core/AlignedBuffer.h"
#include "platform/hexeditor/model/FindPattern.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <string.h>   // memmem

using namespace tessevo;
using namespace tessevo::bench;

namespace {

struct Case {
    std::string name;
    std::string pattern;   // searched for
    std::string placed;    // what stands in the data (the pattern, or the pattern in the other case)
    bool ignoreCase;
};

// Whether a contender found the placed copy; ends the benchmark when it did not.
void ExpectFound(const std::string& who, const Case& c, std::int64_t found, std::int64_t placedAt)
{
    if (found != placedAt)
        Fail(who + " (" + c.name + ") found " + std::to_string(found) + " instead of " + std::to_string(placedAt));
}

struct Line {
    std::string name;
    double ratio;
    double target;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options = ParseOptions(argc, argv);
    const std::int64_t size = options.sizeMiB * kMiB;
    const std::int64_t placedAt = size - 4096 - 7;   // near the end, on no particular boundary

    std::printf("bench_search: %lld MiB of random bytes in memory, pattern at byte %lld; %d runs per contender, "
                "best reported; FindPattern runs its %s path here\n",
                static_cast<long long>(options.sizeMiB), static_cast<long long>(placedAt), options.runs,
                FindPathName(FindPatternPath()));

    AlignedBuffer buffer(static_cast<std::size_t>(size));
    auto* data = reinterpret_cast<std::uint8_t*>(buffer.data());

    const Case cases[] = {
        {"exact, 4 bytes", "Data", "Data", false},
        {"exact, 16 bytes", "Tessevo Dunmarro", "Tessevo Dunmarro", false},
        {"ignoring case, 4 bytes", "Data", "dATA", true},
        {"ignoring case, 16 bytes", "Tessevo Dunmarro", "tESSEVO dUNMARRO", true},
    };

    // Random bytes, then every copy of a pattern that chance put before the placed ones is spoiled (its
    // first byte gets its top bit flipped, which makes no copy of these ASCII patterns).
    ByteStream(1).Fill(reinterpret_cast<char*>(data), static_cast<std::size_t>(size));
    int spoiled = 0;
    for (const Case& c : cases) {
        std::memcpy(data + placedAt, c.placed.data(), c.placed.size());
        const auto* pattern = reinterpret_cast<const std::uint8_t*>(c.pattern.data());
        const auto length = std::int64_t(c.pattern.size());
        for (std::int64_t at = 0;;) {
            at = FindPattern(data, size, pattern, length, at, size - 1, c.ignoreCase);
            if (at < 0 || at >= placedAt)
                break;
            data[at] ^= 0x80;
            ++spoiled;
        }
    }
    std::printf("  %d chance copies of the patterns spoiled before the runs\n", spoiled);

    std::vector<Line> lines;
    double memmemRate[2] = {0, 0};   // bytes a second of memmem for 4 and 16 bytes
    for (const Case& c : cases) {
        std::memcpy(data + placedAt, c.placed.data(), c.placed.size());
        const auto* pattern = reinterpret_cast<const std::uint8_t*>(c.pattern.data());
        const auto length = std::int64_t(c.pattern.size());
        const std::int64_t scanned = placedAt + length;

        struct Contender {
            std::string name;
            std::function<std::int64_t()> run;
        };
        std::vector<Contender> contenders = {
            {std::string("FindPattern (") + FindPathName(FindPatternPath()) + ")",
             [&] { return FindPattern(data, size, pattern, length, 0, size - 1, c.ignoreCase); }},
            {"FindPattern (SSE2 path)",
             [&] { return FindPatternWith(FindPath::Sse2, data, size, pattern, length, 0, size - 1, c.ignoreCase); }},
        };
        if (!c.ignoreCase)
            contenders.push_back({"glibc memmem", [&] {
                                      const void* hit = memmem(data, std::size_t(size), c.placed.data(),
                                                               c.placed.size());
                                      return hit ? std::int64_t(static_cast<const std::uint8_t*>(hit) - data) : -1;
                                  }});
        if (options.oursOnly)
            contenders.resize(1);

        std::vector<Timings> timings;
        for (const Contender& contender : contenders)
            timings.push_back({contender.name, {}});
        for (int run = 0; run < options.runs; ++run) {
            for (std::size_t i = 0; i < contenders.size(); ++i) {
                std::int64_t found = -1;
                timings[i].seconds.push_back(SecondsOf([&] { found = contenders[i].run(); }));
                ExpectFound(contenders[i].name, c, found, placedAt);
            }
        }

        std::printf("\n%s (\"%s\" standing as \"%s\"):\n", c.name.c_str(), c.pattern.c_str(), c.placed.c_str());
        std::printf("  %-28s %9s %9s %9s\n", "contender", "best s", "median s", "GB/s");
        for (const Timings& t : timings)
            std::printf("  %-28s %9.4f %9.4f %9.2f\n", t.name.c_str(), t.Best(), t.Median(),
                        double(scanned) / 1e9 / t.Best());
        std::fflush(stdout);

        const double ours = double(scanned) / timings.front().Best();
        const int slot = length == 4 ? 0 : 1;
        if (!c.ignoreCase && timings.size() > 2)
            memmemRate[slot] = double(scanned) / timings.back().Best();
        if (memmemRate[slot] > 0)
            lines.push_back({std::string("FindPattern ") + c.name + (c.ignoreCase ? " / exact memmem" : " / memmem"),
                             ours / memmemRate[slot], 1.3});
    }

    std::printf("\n");
    for (const Line& line : lines)
        std::printf("%s: %.2f× (target ≥ %.1f): %s\n", line.name.c_str(), line.ratio, line.target,
                    line.ratio >= line.target ? "met" : "missed");
    return 0;
}
