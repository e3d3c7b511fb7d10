/*
 * Gives the benchmarks their common frame: options are read, data files made and compared, our
 * routine and its peers timed in turn, and the figures printed. RunComparison returns one Timings
 * per contender in the order given, and PrintComparison, RatioTo and PrintMechanism measure the
 * others against the first entry, so our own routine has to be the first contender. Failures go
 * through Fail, which ends the process, so that no figures are printed after a run that went
 * wrong.
 */
#include "bench/BenchSupport.h"

#include "core/IoStatus.h"
#include "core/RescueMapFile.h"
#include "core/SystemCalls.h"
#include "support/FaultyMedium.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so that a peer runs in the same environment as this process.
extern char** environ;

namespace tessevo::bench {

namespace {

// A multiple of 8, so ByteStream::Fill uses up whole words in each full block and the bytes of a
// file do not depend on where its blocks are cut.
constexpr std::size_t kIoBlock = std::size_t(1) << 20;   // the harness's own reads and writes

void PrintUsage(const char* program, bool withFile, std::int64_t defaultSizeMiB)
{
    std::fprintf(stderr,
                 "usage: %s [--size-mib N] [--runs N] [--no-sync] [--ours-only] [--cpu N] [--dir FOLDER]%s\n"
                 "  --size-mib N  data size in MiB (default %lld)\n"
                 "  --runs N      timed runs of each contender, median and spread reported (default 5)\n"
                 "  --no-sync     do not write dirty pages out between runs\n"
                 "  --ours-only   time only our routine, no peer (for profiling it alone)\n"
                 "  --cpu N       run on processor N only, the peers too (steadier figures)\n"
                 "  --dir FOLDER  folder for the temporary files (default $TMPDIR or /tmp)\n%s",
                 program, withFile ? " [--file PATH]" : "", static_cast<long long>(defaultSizeMiB),
                 withFile ? "  --file PATH   measure this file instead (it is not removed)\n" : "");
}

// Bytes that neither compress nor repeat: a xorshift64* stream, different for every seed.
class ByteStream {
public:
    // The lowest bit is forced on because a xorshift state of zero would stay zero and give
    // nothing but zero bytes.
    explicit ByteStream(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull | 1) {}
    // Goes on from where the last call stopped. A count that is no multiple of 8 drops the rest of
    // its last word: 12 bytes take one whole word and half of the next.
    void Fill(char* out, std::size_t count)
    {
        for (std::size_t i = 0; i < count; i += 8) {
            const std::uint64_t word = Next();
            std::memcpy(out + i, &word, std::min<std::size_t>(8, count - i));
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

// write() may take fewer bytes than asked, so the loop moves on by what was taken until nothing is
// left; a call interrupted by a signal is repeated.
void WriteAll(int fd, const char* data, std::size_t count, const std::string& name)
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

}  // namespace

// ---- Options ----

Options ParseOptions(int argc, char** argv, bool withFile, std::int64_t defaultSizeMiB)
{
    Options options;
    options.sizeMiB = defaultSizeMiB;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value it returns, so the loop does not read that value as an option.
        // An option at the very end, with no value after it, ends the program with the usage text.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                PrintUsage(argv[0], withFile, defaultSizeMiB);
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
        else if (arg == "--file" && withFile)
            options.file = value();
        else {
            // An unknown option and a call for help both print the usage; only the exit code
            // differs, 0 for help and 2 for a mistake. "--file" lands here too when the benchmark
            // does not take a file.
            PrintUsage(argv[0], withFile, defaultSizeMiB);
            std::exit(arg == "--help" || arg == "-h" ? 0 : 2);
        }
    }
    // Positions are signed 32-bit: every file stays below 2 GiB.
    if (options.sizeMiB < 1 || options.sizeMiB > (std::int64_t(1) << 24) || options.runs < 1) {
        PrintUsage(argv[0], withFile, defaultSizeMiB);
        std::exit(2);
    }
    if (options.cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(options.cpu, &set);
        // Processes started later inherit this processor mask, which is how the peers come to run
        // on the same processor.
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            std::fprintf(stderr, "bench: cannot run on processor %d\n", options.cpu);
            std::exit(2);
        }
    }
    return options;
}

std::string RunNote(const Options& options)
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

// ---- Failures ----

void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::exit(1);
}

// Reads errno, so it has to follow the failed call directly, before another call can change it.
void FailErrno(const std::string& what) { Fail(what + ": " + std::strerror(errno)); }

// ---- The application ----

BenchApplication::BenchApplication(int& argc, char** argv)
{
    // The windows are real and repaint; they are only not put on a screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application_ = std::make_unique<QApplication>(argc, argv);
    // Otherwise closing the last visible window during a benchmark would ask the application to
    // quit.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        fixture_.SetUp();
    } catch (const std::exception& error) {
        Fail(std::string("cannot set the program up: ") + error.what());
    }
}

// The body runs before the members are destroyed, so the fixture is taken down while the
// application object still exists.
BenchApplication::~BenchApplication() { fixture_.TearDown(); }

// Compares the texts and their order exactly. A box that is not a plain message gets "[other] "
// put before its text, so it cannot pass for an expected message.
void ExpectBoxes(test::ScriptedDialogs& dialogs, const QStringList& expected, const std::string& what)
{
    QStringList shown;
    for (const test::ShownBox& box : dialogs.shown)
        shown << (box.kind == test::ShownBox::Kind::Message ? box.text : QStringLiteral("[other] ") + box.text);
    // Cleared before the comparison, so the next call sees only the boxes shown after this one.
    dialogs.Clear();
    if (shown != expected)
        Fail(what + " showed: " + shown.join(QStringLiteral(" | ")).toStdString() + " (expected: "
             + expected.join(QStringLiteral(" | ")).toStdString() + ")");
}

// Turns whatever the measured code throws into an ended benchmark with a named cause. Failure is
// caught first because its text comes from Message().
void RunOurs(const std::string& what, const std::function<void()>& call)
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

// ---- Files ----

TempFolder::TempFolder(const std::string& parent)
{
    std::string base = parent;
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/tessevo-bench-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards; that is why
    // it gets the string's own writable buffer.
    if (!mkdtemp(pattern.data()))
        FailErrno("cannot create a folder in " + base);
    path_ = pattern;
}

// Removes only names handed out by File(). rmdir takes away an empty folder only, so a file made
// there under another name keeps the folder in place.
TempFolder::~TempFolder()
{
    for (const std::string& file : files_)
        unlink(file.c_str());
    rmdir(path_.c_str());
}

// Only notes the name for removal and creates nothing; a noted file that was never made does no
// harm in the destructor, where the result of unlink is not looked at.
std::string TempFolder::File(const std::string& name)
{
    std::string full = path_ + "/" + name;
    files_.push_back(full);
    return full;
}

// The same size and seed give the same bytes each time. A size of 2.5 MiB is written as blocks of
// 1, 1 and 0.5 MiB, and a size of 0 leaves an empty file.
void MakeDataFile(const std::string& name, std::int64_t size, std::uint64_t seed)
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

// Reads to the end and drops the data; what counts is that the system's page cache then holds the
// file, as far as memory allows, so a timed run need not wait for the disk.
void ReadIntoCache(const std::string& name)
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

// Gives -1 when the file cannot be looked up, which keeps a missing file apart from an empty one.
std::int64_t SizeOf(const std::string& name)
{
    struct stat info {};
    if (stat(name.c_str(), &info) != 0)
        return -1;
    return info.st_size;
}

// A file that is not there counts as removed, so this can be called before the first run too.
void Remove(const std::string& name)
{
    if (unlink(name.c_str()) != 0 && errno != ENOENT)
        FailErrno("cannot remove " + name);
}

// Sets difference only when it returns false. Two missing files both have size -1 and pass the
// size check, but then end the benchmark at open().
bool SameContent(const std::string& a, const std::string& b, std::string& difference)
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
            // Needs no bound: memcmp has just found a difference within count bytes. For a block
            // at 1048576 with i at 5, the reported byte is 1048581.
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

double SecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a peer to its end, with its error output dropped and its standard output sent to stdoutFile
// if one is named. args must hold at least the program's name, which is looked up in PATH. The
// pointers in argv point into args, which outlives the call.
void RunProgram(const std::vector<std::string>& args, const std::string& stdoutFile)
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
    // posix_spawnp returns its error number instead of setting errno, so FailErrno would not fit
    // here.
    if (error != 0)
        Fail("cannot start " + args[0] + ": " + std::strerror(error));
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            FailErrno("waitpid");
    }
    // A peer ended by a signal or with a code other than 0 stops the benchmark, since its time
    // would not stand for the whole job.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& arg : args)
            line += arg + " ";
        Fail("peer failed: " + line);
    }
}

// ---- GNU ddrescue ----

PeerRescue RunDdrescue(const std::string& source, const std::string& destination, const std::string& mapfile,
                       const std::vector<std::string>& options)
{
    // An earlier copy is removed so that every run starts by creating its destination. Both
    // removals, and the reading of the mapfile below, stay outside the timed part.
    Remove(destination);
    Remove(mapfile);   // an existing mapfile would make ddrescue go on from it
    PeerRescue rescue;
    std::vector<std::string> command{"ddrescue"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {source, destination, mapfile});
    rescue.seconds = SecondsOf([&] { RunProgram(command, "/dev/null"); });
    MapContent content;
    MapReadError error;
    if (!ReadMapFile(QString::fromStdString(mapfile), content, error))
        Fail("ddrescue's mapfile cannot be read: " + error.Text().toStdString());
    rescue.rescued = content.map.Total(AreaStatus::Rescued);
    return rescue;
}

double Timings::Best() const { return *std::min_element(seconds.begin(), seconds.end()); }

double Timings::Worst() const { return *std::max_element(seconds.begin(), seconds.end()); }

// Five runs give the third of the sorted times; four give the mean of the second and third. There
// must be at least one run, which ParseOptions sees to.
double Timings::Median() const
{
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Only the work itself is timed; prepare, sync, check and cleanup lie outside. Each of those three
// hooks may be left empty.
std::vector<Timings> RunComparison(const Options& options, std::vector<Contender> contenders)
{
    if (options.oursOnly)
        contenders.resize(1);
    std::vector<Timings> timings;
    for (const Contender& contender : contenders)
        timings.push_back({contender.name, {}});
    for (int run = 0; run < options.runs; ++run) {
        // The first run in the order given (each check compares with ours, which ran before it); the
        // later ones each start one contender further on, so that none always follows the same one.
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            // With three contenders the runs go 0 1 2, then 1 2 0, then 2 0 1. The times are
            // stored under i, so the result keeps the order given.
            const std::size_t i = (k + std::size_t(run)) % contenders.size();
            const Contender& contender = contenders[i];
            if (contender.prepare)
                contender.prepare();
            if (options.sync)
                ::sync();
            timings[i].seconds.push_back(SecondsOf(contender.work));
            if (run == 0 && contender.check)
                contender.check();
            // In the first run our own output is kept until all the checks have compared with it,
            // and is cleaned up after the inner loop. In later runs nothing is checked, so each
            // contender cleans up at once.
            if (contender.cleanup && (run > 0 || i > 0))
                contender.cleanup();
        }
        if (run == 0 && contenders[0].cleanup)
            contenders[0].cleanup();
    }
    return timings;
}

// ---- Printing ----

void PrintComparison(const std::string& title, std::int64_t bytes, const std::vector<Timings>& timings)
{
    // Rates use 10^6 bytes per MB, while the heading gives the size in MiB. The last column
    // divides our rate by the other's, so 2.00x means the other took twice our median time, and
    // our own row shows 1.00x.
    auto rate = [bytes](const Timings& t) { return double(bytes) / 1e6 / t.Median(); };
    std::printf("\n%s: %lld bytes (%.1f MiB), median of %zu runs (min .. max beside it)\n", title.c_str(),
                static_cast<long long>(bytes), double(bytes) / double(kMiB), timings.front().seconds.size());
    std::printf("  %-46s %9s %19s %10s %12s\n", "contender", "median s", "min .. max s", "med. MB/s", "ours/this");
    for (const Timings& t : timings)
        std::printf("  %-46s %9.3f %8.3f .. %8.3f %10.0f %11.2fx\n", t.name.c_str(), t.Median(), t.Best(), t.Worst(),
                    rate(t), rate(timings.front()) / rate(t));
    // Every run: a slow phase of the machine shows as a column slow for all.
    std::printf("  every run, s:\n");
    for (const Timings& t : timings) {
        std::printf("    %-44s", t.name.c_str());
        for (double seconds : t.seconds)
            std::printf(" %8.3f", seconds);
        std::printf("\n");
    }
    std::fflush(stdout);
}

// A peer at 3 s against ours at 2 s gives 1.5. A peer that was not run, as with --ours-only, gives
// 0.
double RatioTo(const std::vector<Timings>& timings, const std::string& peer)
{
    for (const Timings& t : timings)
        if (t.name == peer)
            return t.Median() / timings.front().Median();
    return 0;
}

// Compares our routine with the variant named by without; if that variant was not timed, nothing
// is printed. 2.0 s with the mechanism and 2.5 s without it make a gain of +25%.
void PrintMechanism(const std::string& mechanism, const std::vector<Timings>& timings, const std::string& without)
{
    for (const Timings& t : timings) {
        if (t.name != without)
            continue;
        const double with = timings.front().Median(), bare = t.Median();
        const double gain = bare / with - 1.0;
        std::printf("  %s: median %.3f s with it, %.3f s without (min .. max %.3f .. %.3f against %.3f .. %.3f): "
                    "%+.0f%%, %s\n",
                    mechanism.c_str(), with, bare, timings.front().Best(), timings.front().Worst(), t.Best(), t.Worst(),
                    gain * 100.0, gain >= 0.15 ? "earns its place (15% or more)" : "below 15%");
        std::fflush(stdout);
        return;
    }
}

// The figure is a high-water mark that never falls, so it covers everything the process did
// before, not just the last step. Linux gives it in KiB.
void PrintPeakRss(const char* when)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak RSS of this process %s: %ld KiB\n", when, usage.ru_maxrss);
    std::fflush(stdout);
}

void Targets::Add(const std::string& name, double ratio, double target) { targets_.push_back({name, ratio, target}); }

void Targets::Print() const
{
    std::printf("\n");
    // The unrounded ratio decides: 1.498 against a target of 1.5 prints as 1.50 and is still
    // missed.
    for (const Target& t : targets_)
        std::printf("%s: %.2f\u00d7 (target \u2265 %.2f): %s\n", t.name.c_str(), t.ratio, t.target,
                    t.ratio >= t.target ? "met" : "missed");
    std::fflush(stdout);
}

// 2147483648 bytes give "2 GiB" and 1610612736 give "1536 MiB". A rest below one MiB is cut off.
std::string SizeName(std::int64_t bytes)
{
    constexpr std::int64_t kGiB = std::int64_t(1) << 30;
    if (bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    return std::to_string(bytes / kMiB) + " MiB";
}

// Counts the bytes of readable sectors that the copy holds correctly, by comparing it with the
// pattern the disk's seed produces. Sectors the disk cannot read are passed over, whatever the
// copy has in their place.
std::int64_t RightReadableBytes(const std::string& copy, const test::DamagedDisk& disk)
{
    const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailErrno("cannot open " + copy);
    std::vector<char> block(static_cast<std::size_t>(kMiB));
    std::int64_t right = 0;
    for (std::int64_t at = 0; at < disk.size; at += kMiB) {
        const std::int64_t count = std::min(kMiB, disk.size - at);
        const ssize_t got = ::pread(fd, block.data(), std::size_t(count), off_t(at));
        if (got < 0)
            FailErrno("cannot read " + copy);
        const QByteArray expected = test::FaultyMedium::PatternBytes(disk.seed, at, count);
        for (std::int64_t i = 0; i < count; i += 512) {
            // The last sector may be short: a disk of 1000 bytes is checked as 512 and 488.
            const std::int64_t sector = std::min<std::int64_t>(512, count - i);
            if (!disk.Readable(at + i))
                continue;
            // A sector that reaches past the end of what was read does not count, so a copy that
            // ends early scores only what it holds.
            if (i + sector <= got && std::memcmp(block.data() + i, expected.constData() + i, std::size_t(sector)) == 0)
                right += sector;
        }
    }
    ::close(fd);
    return right;
}


}  // namespace tessevo::bench
