#pragma once
// What the copy benchmarks share: options, the offscreen application with the five windows, a dialog
// stand-in that records instead of showing, data files in a temporary folder, a peer program run and
// timed without a shell, and the printing of figures side by side.
//
// Every figure is wall-clock time around one complete run, opening and closing included. The peer runs
// as a child process started directly (posix_spawn), so its figure carries one process start (~1 ms)
// and nothing else. Between runs the destination is removed and the system's dirty pages are written
// out, so no run pays for the write-back of the one before it.

#include "app/Startup.h"
#include "core/DialogServices.h"
#include "core/IoStatus.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessevo::bench {

// ---- Options ----

struct Options {
    std::int64_t sizeMiB = 1024;   // the data under test (for two sources: their sum)
    int runs = 3;                  // runs of each contender; the best is reported, the median beside it
    bool sync = true;              // write dirty pages out before every timed run
    bool oursOnly = false;         // time only our routine (for perf, strace, callgrind)
    int cpu = -1;                  // pin this process and its peers to one processor; -1: free
    std::string folder;            // where the files go; empty: $TMPDIR or /tmp
};

inline void PrintUsage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--size-mib N] [--runs N] [--no-sync] [--ours-only] [--cpu N] [--dir FOLDER]\n"
                 "  --size-mib N  data size in MiB (default 1024, at most 2047)\n"
                 "  --runs N      timed runs of each contender, best and median reported (default 3)\n"
                 "  --no-sync     do not write dirty pages out between runs\n"
                 "  --ours-only   time only our routine, no peer (for profiling it alone)\n"
                 "  --cpu N       run on processor N only, the peers too (steadier figures)\n"
                 "  --dir FOLDER  folder for the temporary files (default $TMPDIR or /tmp)\n",
                 program);
}

inline Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                PrintUsage(argv[0]);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--size-mib")
            options.sizeMiB = std::atoll(value().c_str());
        else if (arg == "--runs")
            options.runs = std::atoi(value().c_str());
        else if (arg == "--no-sync")
            options.sync = false;
        else if (arg == "--ours-only")
            options.oursOnly = true;
        else if (arg == "--cpu")
            options.cpu = std::atoi(value().c_str());
        else if (arg == "--dir")
            options.folder = value();
        else {
            PrintUsage(argv[0]);
            std::exit(arg == "--help" || arg == "-h" ? 0 : 2);
        }
    }
    // Positions are signed 32-bit: every file stays below 2 GiB.
    if (options.sizeMiB < 1 || options.sizeMiB > 2047 || options.runs < 1) {
        PrintUsage(argv[0]);
        std::exit(2);
    }
    if (options.cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(options.cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            std::fprintf(stderr, "bench: cannot run on processor %d\n", options.cpu);
            std::exit(2);
        }
    }
    return options;
}

// How the runs are made, for the heading of the output.
inline std::string RunNote(const Options& options)
{
    std::string note = std::to_string(options.runs) + " runs per contender";
    if (options.sync)
        note += ", dirty pages written out before each run";
    if (options.cpu >= 0)
        note += ", on processor " + std::to_string(options.cpu);
    if (options.oursOnly)
        note += ", ours only";
    return note;
}

// ---- Failures of the harness itself end the program with a message ----

[[noreturn]] inline void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::exit(1);
}

[[noreturn]] inline void FailErrno(const std::string& what)
{
    Fail(what + ": " + std::strerror(errno));
}

// ---- The dialog stand-in: records every box, answers every question with "Annuler" ----

class RecordingDialogs : public DialogServices {
public:
    void ShowMessage(const QString& text) override { messages.append(text); }
    bool Confirm(const QString& text) override
    {
        messages.append(QStringLiteral("[confirm] ") + text);
        return false;
    }
    void ShowError(const QString& text) override { messages.append(QStringLiteral("[error] ") + text); }
    bool InputQuery(const QString& caption, const QString&, QString&) override
    {
        messages.append(QStringLiteral("[prompt] ") + caption);
        return false;
    }
    bool RunFileDialog(FileDialogRequest& request) override
    {
        messages.append(QStringLiteral("[file dialog] ") + request.title);
        return false;
    }

    // The boxes shown since the last call, then forgotten.
    QStringList Take()
    {
        QStringList taken = messages;
        messages.clear();
        return taken;
    }

    QStringList messages;
};

// ---- The application: offscreen platform, the five windows as at start-up, the recording dialogs ----

class BenchApplication {
public:
    BenchApplication(int& argc, char** argv)
    {
        // The windows are real and repaint; they are only not put on a screen.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application_ = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("tessevo"));
        QApplication::setQuitOnLastWindowClosed(false);
        SetDialogs(&dialogs);
        CreateForms();
    }
    ~BenchApplication()
    {
        DestroyForms();
        SetDialogs(nullptr);
    }
    BenchApplication(const BenchApplication&) = delete;
    BenchApplication& operator=(const BenchApplication&) = delete;

    RecordingDialogs dialogs;

private:
    std::unique_ptr<QApplication> application_;
};

// ---- Files ----

constexpr std::int64_t kMiB = std::int64_t(1) << 20;
constexpr std::size_t kIoBlock = std::size_t(1) << 20;   // the harness's own reads and writes

// A folder of its own, removed with what it holds when the benchmark ends.
class TempFolder {
public:
    explicit TempFolder(const std::string& parent)
    {
        std::string base = parent;
        if (base.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        std::string pattern = base + "/tessevo-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            FailErrno("cannot create a folder in " + base);
        path_ = pattern;
    }
    ~TempFolder()
    {
        for (const std::string& file : files_)
            unlink(file.c_str());
        rmdir(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The full name of a file in the folder, removed at the end.
    std::string File(const std::string& name)
    {
        std::string full = path_ + "/" + name;
        files_.push_back(full);
        return full;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Bytes that neither compress nor repeat: a xorshift64* stream, different for every seed.
class ByteStream {
public:
    explicit ByteStream(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull | 1) {}
    void Fill(char* out, std::size_t count)
    {
        std::size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            const std::uint64_t word = Next();
            std::memcpy(out + i, &word, 8);
        }
        if (i < count) {
            const std::uint64_t word = Next();
            std::memcpy(out + i, &word, count - i);
        }
    }

private:
    std::uint64_t Next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    std::uint64_t state_;
};

inline void WriteAll(int fd, const char* data, std::size_t count, const std::string& name)
{
    while (count > 0) {
        const ssize_t put = write(fd, data, count);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            FailErrno("cannot write " + name);
        }
        data += put;
        count -= std::size_t(put);
    }
}

// Creates (or replaces) name with size bytes of the stream of seed.
inline void MakeDataFile(const std::string& name, std::int64_t size, std::uint64_t seed)
{
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        FailErrno("cannot create " + name);
    std::vector<char> block(kIoBlock);
    ByteStream stream(seed);
    for (std::int64_t done = 0; done < size;) {
        const std::size_t count = std::size_t(std::min<std::int64_t>(size - done, std::int64_t(block.size())));
        stream.Fill(block.data(), count);
        WriteAll(fd, block.data(), count, name);
        done += std::int64_t(count);
    }
    if (close(fd) != 0)
        FailErrno("cannot close " + name);
}

// Reads the whole file once, so the timed runs find it in the page cache.
inline void ReadIntoCache(const std::string& name)
{
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailErrno("cannot open " + name);
    std::vector<char> block(kIoBlock);
    while (true) {
        const ssize_t got = read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            FailErrno("cannot read " + name);
        if (got == 0)
            break;
    }
    close(fd);
}

inline std::int64_t SizeOf(const std::string& name)
{
    struct stat info {};
    if (stat(name.c_str(), &info) != 0)
        return -1;
    return info.st_size;
}

inline void Remove(const std::string& name)
{
    if (unlink(name.c_str()) != 0 && errno != ENOENT)
        FailErrno("cannot remove " + name);
}

// Whether two files hold the same bytes; on a difference, says where.
inline bool SameContent(const std::string& a, const std::string& b, std::string& difference)
{
    const std::int64_t sizeA = SizeOf(a), sizeB = SizeOf(b);
    if (sizeA != sizeB) {
        difference = "sizes " + std::to_string(sizeA) + " and " + std::to_string(sizeB);
        return false;
    }
    const int fdA = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int fdB = open(b.c_str(), O_RDONLY | O_CLOEXEC);
    if (fdA < 0 || fdB < 0)
        FailErrno("cannot open " + a + " or " + b);
    std::vector<char> blockA(kIoBlock), blockB(kIoBlock);
    bool same = true;
    for (std::int64_t offset = 0; offset < sizeA && same;) {
        const std::size_t count = std::size_t(std::min<std::int64_t>(sizeA - offset, std::int64_t(kIoBlock)));
        if (pread(fdA, blockA.data(), count, offset) != ssize_t(count)
            || pread(fdB, blockB.data(), count, offset) != ssize_t(count))
            FailErrno("cannot read " + a + " or " + b);
        if (std::memcmp(blockA.data(), blockB.data(), count) != 0) {
            std::size_t i = 0;
            while (blockA[i] == blockB[i])
                ++i;
            difference = "first difference at byte " + std::to_string(offset + std::int64_t(i));
            same = false;
        }
        offset += std::int64_t(count);
    }
    close(fdA);
    close(fdB);
    return same;
}

// ---- Timing ----

using Clock = std::chrono::steady_clock;

inline double SecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a program with its arguments (no shell), standard output to stdoutFile when given (created or
// emptied by the child, as a shell's ">" does), its standard error discarded. Ends the benchmark when
// the program cannot start or does not succeed.
inline void RunProgram(const std::vector<std::string>& args, const std::string& stdoutFile = {})
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        Fail("cannot start " + args[0] + ": " + std::strerror(error));
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            FailErrno("waitpid");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& arg : args)
            line += arg + " ";
        Fail("peer failed: " + line);
    }
}

// The times of one contender over the runs.
struct Timings {
    std::string name;
    std::vector<double> seconds;

    double Best() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double Median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
};

// One contender of a comparison: prepare runs untimed before every run (remove or rebuild the
// destination), work is the timed part, check runs untimed after the first run.
struct Contender {
    std::string name;
    std::function<void()> prepare;
    std::function<void()> work;
    std::function<void()> check;
};

// Runs every contender options.runs times, interleaved (a, b, c, a, b, c, ...) so that a slow phase of
// the machine hits all of them alike. The first contender is ours; with --ours-only it runs alone.
inline std::vector<Timings> RunComparison(const Options& options, std::vector<Contender> contenders)
{
    if (options.oursOnly)
        contenders.resize(1);
    std::vector<Timings> timings;
    for (const Contender& contender : contenders)
        timings.push_back({contender.name, {}});
    for (int run = 0; run < options.runs; ++run) {
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            const Contender& contender = contenders[i];
            if (contender.prepare)
                contender.prepare();
            if (options.sync)
                ::sync();
            timings[i].seconds.push_back(SecondsOf(contender.work));
            if (run == 0 && contender.check)
                contender.check();
        }
    }
    return timings;
}

// ---- Printing ----

inline double MegabytesPerSecond(std::int64_t bytes, double seconds) { return double(bytes) / 1e6 / seconds; }

// Prints one line per contender: best and median time, best MB/s, and the ratio of the first
// contender's best rate (ours) to this one's (above 1: we are faster).
inline void PrintComparison(const std::string& title, std::int64_t bytes, const std::vector<Timings>& timings)
{
    std::printf("\n%s: %lld bytes (%.1f MiB), best of %zu runs\n", title.c_str(), static_cast<long long>(bytes),
                double(bytes) / double(kMiB), timings.front().seconds.size());
    std::printf("  %-44s %9s %9s %10s %12s\n", "contender", "best s", "median s", "best MB/s", "ours/this");
    const double ours = MegabytesPerSecond(bytes, timings.front().Best());
    for (const Timings& t : timings) {
        const double rate = MegabytesPerSecond(bytes, t.Best());
        std::printf("  %-44s %9.3f %9.3f %10.0f %11.2fx\n", t.name.c_str(), t.Best(), t.Median(), rate, ours / rate);
    }
    std::fflush(stdout);
}

// Peak resident memory of this process so far, in KiB (the peers' memory is theirs, not counted).
inline long PeakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline void PrintPeakRss(const char* when)
{
    std::printf("  peak RSS of this process %s: %ld KiB\n", when, PeakRssKiB());
    std::fflush(stdout);
}

// Ends the benchmark when a run of ours showed a box other than the expected ones.
inline void ExpectBoxes(RecordingDialogs& dialogs, const QStringList& expected, const std::string& what)
{
    const QStringList shown = dialogs.Take();
    if (shown != expected)
        Fail(what + " showed: " + shown.join(QStringLiteral(" | ")).toStdString() + " (expected: "
             + expected.join(QStringLiteral(" | ")).toStdString() + ")");
}

// Runs one call of ours; a failure that escapes it (an I/O error, a refusal) ends the benchmark.
inline void RunOurs(const std::string& what, const std::function<void()>& call)
{
    try {
        call();
    } catch (const Failure& failure) {
        Fail(what + " failed: " + failure.Message().toStdString());
    } catch (const std::exception& error) {
        Fail(what + " failed: " + error.what());
    } catch (...) {
        Fail(what + " failed with an unknown exception");
    }
}

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace tessevo::bench
