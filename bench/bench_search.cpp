// The hex editor's forward search over 1 GiB of random bytes, the pattern placed near the end.
//
// First in memory: FindPattern (the path this processor runs, and the SSE2 path beside it) next to
// glibc's memmem() on the same buffer in the same run, for a 4-byte and a 16-byte pattern, exact and
// ignoring case (memmem has no ignore-case form: the ignoring-case figures are held against its exact
// one). Then the whole "Find hexa" command on the same bytes as a file opened in normal mode, the
// prompt answered by script, next to the editor's scan alone: the scan must make up nearly all of it.
//
// usage: bench_search [--size-mib N] [--runs N] [--ours-only] [--cpu N] [--dir FOLDER]
//
// The buffer is held in huge pages where the system gives them (madvise), as the editor holds its
// working copy: with 4 KiB pages the scan loses about a fifth (16 instead of 20 GB/s here), memmem
// nothing.
//
// The patterns hold letters, so that ignoring case the filter has two bytes to look for at each end;
// where they are placed they stand in the other case. Each contender must find the placed copy, or the
// benchmark fails.

#include "bench/BenchSupport.h"
#include "core/AlignedBuffer.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "hexedit/PageView.h"
#include "platform/hexeditor/THexEditor.h"
#include "platform/hexeditor/model/FindPattern.h"

#include <QAction>
#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <string.h>   // memmem
#include <sys/mman.h>
#include <unistd.h>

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


// Random bytes that neither compress nor repeat (xorshift64*).
void FillRandom(std::uint8_t* out, std::int64_t count, std::uint64_t seed)
{
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull | 1;
    std::int64_t i = 0;
    for (; i < count; i += 8) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t word = state * 0x2545F4914F6CDD1Dull;
        std::memcpy(out + i, &word, std::size_t(std::min<std::int64_t>(8, count - i)));
    }
}

void WriteFile(const std::string& name, const std::uint8_t* data, std::int64_t size)
{
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        FailErrno("cannot create " + name);
    for (std::int64_t done = 0; done < size;) {
        const ssize_t put = write(fd, data + done, std::size_t(std::min<std::int64_t>(size - done, 1 << 24)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            FailErrno("cannot write " + name);
        done += put;
    }
    if (close(fd) != 0)
        FailErrno("cannot close " + name);
}

void PrintRates(const std::string& title, std::int64_t scanned, const std::vector<Timings>& timings)
{
    std::printf("\n%s:\n", title.c_str());
    std::printf("  %-44s %9s %9s %9s\n", "contender", "best s", "median s", "GB/s");
    for (const Timings& t : timings)
        std::printf("  %-44s %9.4f %9.4f %9.2f\n", t.name.c_str(), t.Best(), t.Median(),
                    double(scanned) / 1e9 / t.Best());
    std::fflush(stdout);
}

const Case kCases[] = {
    {"exact, 4 bytes", "Data", "Data", false},
    {"exact, 16 bytes", "Tessevo Dunmarro", "Tessevo Dunmarro", false},
    {"ignoring case, 4 bytes", "Data", "dATA", true},
    {"ignoring case, 16 bytes", "Tessevo Dunmarro", "tESSEVO dUNMARRO", true},
};

// ---- FindPattern and memmem over the buffer ----

// Fills the buffer, spoils the copies of the patterns that chance put before placedAt, measures, and
// leaves the buffer holding the exact 16-byte pattern at placedAt.
void MeasureScans(const Options& options, std::uint8_t* data, std::int64_t size, std::int64_t placedAt,
                  Targets& targets)
{
    FillRandom(data, size, 1);
    // A spoiled copy gets its first byte's top bit flipped, which makes no copy of these ASCII patterns.
    int spoiled = 0;
    for (const Case& c : kCases) {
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

    double memmemRate[2] = {0, 0};   // bytes a second of memmem for 4 and 16 bytes
    for (const Case& c : kCases) {
        std::memcpy(data + placedAt, c.placed.data(), c.placed.size());
        const auto* pattern = reinterpret_cast<const std::uint8_t*>(c.pattern.data());
        const auto length = std::int64_t(c.pattern.size());
        const std::int64_t scanned = placedAt + length;

        struct Runner {
            std::string name;
            std::function<std::int64_t()> run;
        };
        std::vector<Runner> runners = {
            {std::string("FindPattern (") + FindPathName(FindPatternPath()) + ")",
             [&] { return FindPattern(data, size, pattern, length, 0, size - 1, c.ignoreCase); }},
            {"FindPattern (SSE2 path)",
             [&] { return FindPatternWith(FindPath::Sse2, data, size, pattern, length, 0, size - 1, c.ignoreCase); }},
        };
        if (!c.ignoreCase)
            runners.push_back({"glibc memmem", [&] {
                                   const void* hit = memmem(data, std::size_t(size), c.placed.data(), c.placed.size());
                                   return hit ? std::int64_t(static_cast<const std::uint8_t*>(hit) - data) : -1;
                               }});
        if (options.oursOnly)
            runners.resize(1);

        std::vector<Timings> timings;
        for (const Runner& runner : runners)
            timings.push_back({runner.name, {}});
        for (int run = 0; run < options.runs; ++run) {
            for (std::size_t i = 0; i < runners.size(); ++i) {
                std::int64_t found = -1;
                timings[i].seconds.push_back(SecondsOf([&] { found = runners[i].run(); }));
                ExpectFound(runners[i].name, c, found, placedAt);
            }
        }
        PrintRates(c.name + " (\"" + c.pattern + "\" standing as \"" + c.placed + "\")", scanned, timings);

        const double ours = double(scanned) / timings.front().Best();
        const int slot = length == 4 ? 0 : 1;
        if (!c.ignoreCase && timings.size() > 2)
            memmemRate[slot] = double(scanned) / timings.back().Best();
        if (memmemRate[slot] > 0)
            targets.Add(std::string("FindPattern ") + c.name + (c.ignoreCase ? " / exact memmem" : " / memmem"),
                        ours / memmemRate[slot], 1.3);
    }
    std::memcpy(data + placedAt, kCases[1].placed.data(), kCases[1].placed.size());
}

// ---- The whole "Find hexa" command ----

// The file opened in normal mode in the hex editor window, shown (offscreen); then "Find hexa" from its
// menu item to the repainted window, the prompt answered by script, the cursor put back on byte 0
// before every run; beside it the editor's FindPattern alone over the same bytes, and a repaint alone.
void MeasureCommand(const Options& options, BenchApplication& app, const std::string& file, std::int64_t size,
                    std::int64_t placedAt, Targets& targets)
{
    const Case& c = kCases[1];
    const auto length = std::int64_t(c.pattern.size());
    const QString entry = QString::fromLatin1(QByteArray(c.pattern.data()).toHex(' '));
    RunOurs("the opening", [&] { OpenForEdit(Q(file), kNormalMode); });
    Form2->show();
    QCoreApplication::processEvents();
    THexEditor* editor = Form2->HexEditor1;
    if (editor->ByteCount() != size)
        Fail("the editor holds " + std::to_string(editor->ByteCount()) + " bytes");
    app.dialogs().Clear();

    const auto* pattern = reinterpret_cast<const std::uint8_t*>(c.pattern.data());
    std::vector<Timings> timings = {{"\"Find hexa\" command (prompt to repaint)", {}},
                                    {"the editor's FindPattern alone", {}}};
    Timings repaint{"a repaint of the window alone", {}};
    for (int run = 0; run < options.runs; ++run) {
        editor->SetSelStart(0);
        QCoreApplication::processEvents();
        timings[0].seconds.push_back(SecondsOf([&] {
            app.dialogs().AnswerPrompt(entry);
            RunOurs("Find hexa", [&] { Form2->Find1->trigger(); });
            QCoreApplication::processEvents();   // the repaint the new selection asked for
        }));
        if (!app.dialogs().Messages().isEmpty() || app.dialogs().OfKind(test::ShownBox::Kind::Prompt).size() != 1)
            Fail("Find hexa did not show its prompt alone");
        app.dialogs().Clear();
        if (editor->CursorOffset() != placedAt + length - 1 || editor->SelEnd() != placedAt)
            Fail("Find hexa left the cursor on " + std::to_string(editor->CursorOffset()));

        std::int64_t found = -1;
        timings[1].seconds.push_back(
            SecondsOf([&] { found = editor->FindPattern(pattern, length, 0, size - 1, false, false); }));
        ExpectFound(timings[1].name, c, found, placedAt);

        repaint.seconds.push_back(SecondsOf([&] { Form2->repaint(); }));
    }
    PrintRates(std::string("\"Find hexa\" with \"") + entry.toStdString() + "\" over a " +
                   std::to_string(size / kMiB) + " MiB file in normal mode",
               placedAt + length, timings);
    std::printf("  %-44s %9.4f %9.4f\n", repaint.name.c_str(), repaint.Best(), repaint.Median());
    std::printf("  the command's time beyond the scan (prompt, selection, field, repaint): %.4f s\n",
                timings[0].Best() - timings[1].Best());
    targets.Add("\"Find hexa\" command / its scan alone", timings[1].Best() / timings[0].Best(), 0.9);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options = ParseOptions(argc, argv);
    options.sync = false;   // nothing is written while the runs are timed
    const std::int64_t size = options.sizeMiB * kMiB;
    const std::int64_t placedAt = size - 4096 - 7;   // near the end, on no particular boundary
    BenchApplication app(argc, argv);
    TempFolder folder(options.folder);
    const std::string file = folder.File("search.bin");

    std::printf("bench_search: %lld MiB of random bytes, pattern at byte %lld; %s; FindPattern runs its %s path "
                "here\n",
                static_cast<long long>(options.sizeMiB), static_cast<long long>(placedAt), RunNote(options).c_str(),
                FindPathName(FindPatternPath()));
    Targets targets;
    {
        AlignedBuffer buffer(static_cast<std::size_t>(size));
        auto* data = reinterpret_cast<std::uint8_t*>(buffer.data());
        // Held in huge pages where the system gives them, as the editor holds its working copy; memmem
        // searches the very same buffer.
        madvise(data, std::size_t(size), MADV_HUGEPAGE);
        MeasureScans(options, data, size, placedAt, targets);
        if (!options.oursOnly)
            WriteFile(file, data, size);
    }
    if (!options.oursOnly)
        MeasureCommand(options, app, file, size, placedAt, targets);
    PrintPeakRss("at the end");
    std::printf("\n");
    targets.Print();
    return 0;
}
