#pragma once
// What the benchmarks share: options, the program as start-up leaves it (the test fixture, with the
// scripted dialogs recording every box), data files in a temporary folder, a peer program run and
// timed without a shell, the printing of figures side by side, and the closing lines of the targets.
//
// Every figure is wall-clock time around one complete run, opening and closing included. The peer runs
// as a child process started directly (posix_spawn), so its figure carries one process start (~1 ms)
// and nothing else. Between runs the destination is removed and the system's dirty pages are written
// out, so no run pays for the write-back of the one before it.

#include "support/AppFixture.h"

#include <QApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessevo::test {
struct DamagedDisk;
}

namespace tessevo::bench {

// ---- Options ----

struct Options {
    std::int64_t sizeMiB = 4096;   // the data under test (each source's, where a benchmark says so)
    int runs = 5;                  // runs of each contender; the median is reported, the spread beside it
    bool sync = true;              // write dirty pages out before every timed run
    bool oursOnly = false;         // time only our routine (for perf, strace, callgrind)
    int cpu = -1;                  // pin this process and its peers to one processor; -1: free
    std::string folder;            // where the files go; empty: $TMPDIR or /tmp
    std::string file;              // a file to measure instead of one made for the run (where offered)
};

// Reads the options every benchmark takes; withFile offers --file too; defaultSizeMiB is --size-mib's
// value when it is not given. Bad options end the program with the usage.
Options ParseOptions(int argc, char** argv, bool withFile = false, std::int64_t defaultSizeMiB = 4096);

// How the runs are made, for the heading of the output.
std::string RunNote(const Options& options);

// ---- Failures of the harness itself end the program with a message ----

[[noreturn]] void Fail(const std::string& what);
[[noreturn]] void FailErrno(const std::string& what);

// ---- The application: offscreen platform, the five windows as at start-up, the scripted dialogs ----

class BenchApplication {
public:
    BenchApplication(int& argc, char** argv);
    ~BenchApplication();
    BenchApplication(const BenchApplication&) = delete;
    BenchApplication& operator=(const BenchApplication&) = delete;

    test::ScriptedDialogs& dialogs() { return fixture_.dialogs; }

private:
    std::unique_ptr<QApplication> application_;
    test::AppFixture fixture_;
};

// Ends the benchmark when a run of ours showed boxes other than the expected plain messages (and
// forgets what was shown).
void ExpectBoxes(test::ScriptedDialogs& dialogs, const QStringList& expected, const std::string& what);

// Runs one call of ours; a failure that escapes it (an I/O error, a refusal) ends the benchmark.
void RunOurs(const std::string& what, const std::function<void()>& call);

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// ---- Files ----

constexpr std::int64_t kMiB = std::int64_t(1) << 20;

// A folder of its own, removed with what it holds when the benchmark ends.
class TempFolder {
public:
    explicit TempFolder(const std::string& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The full name of a file in the folder, removed at the end.
    std::string File(const std::string& name);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Creates (or replaces) name with size bytes that neither compress nor repeat, different for every seed.
void MakeDataFile(const std::string& name, std::int64_t size, std::uint64_t seed);
// Reads the whole file once, so the timed runs find it in the page cache.
void ReadIntoCache(const std::string& name);
std::int64_t SizeOf(const std::string& name);   // -1 when it cannot be looked at
void Remove(const std::string& name);           // a missing file is no failure
// Whether two files hold the same bytes; on a difference, says where.
bool SameContent(const std::string& a, const std::string& b, std::string& difference);

// "4 GiB" for a whole number of GiB, else "N MiB": the size in a target's name.
std::string SizeName(std::int64_t bytes);

// ---- Timing ----

using Clock = std::chrono::steady_clock;

double SecondsOf(const std::function<void()>& work);

// Runs a program with its arguments (no shell), standard output to stdoutFile when given (created or
// emptied by the child, as a shell's ">" does), its standard error discarded. Ends the benchmark when
// the program cannot start or does not succeed.
void RunProgram(const std::vector<std::string>& args, const std::string& stdoutFile = {});

// The times of one contender over the runs.
struct Timings {
    std::string name;
    std::vector<double> seconds;

    double Best() const;    // the shortest run
    double Worst() const;   // the longest run
    double Median() const;
};

// One contender of a comparison: prepare runs untimed before every run (remove or rebuild the
// destination), work is the timed part, check runs untimed after the first run. cleanup, where given,
// removes the run's output once it is no longer needed (ours after the first round, whose checks read
// it), so that the outputs of earlier runs do not fill the memory the next run's pages need.
struct Contender {
    std::string name;
    std::function<void()> prepare;
    std::function<void()> work;
    std::function<void()> check;
    std::function<void()> cleanup = nullptr;
};

// Runs every contender options.runs times, interleaved so that a slow phase of the machine hits all of
// them alike, each run starting one contender further on (a, b, c, b, c, a, c, a, b, ...) so that none
// always runs after the same one. The first contender is ours; with --ours-only it runs alone.
std::vector<Timings> RunComparison(const Options& options, std::vector<Contender> contenders);

// ---- GNU ddrescue, the peer of the rescue ----

// One run of GNU ddrescue: its time, and what its mapfile (read as the program reads maps) says it rescued.
struct PeerRescue {
    double seconds = 0;
    std::int64_t rescued = 0;   // the bytes its mapfile marks finished ('+')
};
// Runs GNU ddrescue with its defaults (and the options given, such as "-r1") from source into destination
// with that mapfile, both removed first so that it starts from nothing, and times it (its screen output
// goes to /dev/null). Ends the benchmark when ddrescue is missing or fails.
PeerRescue RunDdrescue(const std::string& source, const std::string& destination, const std::string& mapfile,
                       const std::vector<std::string>& options = {});

// The bytes of a rescued copy of the damaged disk that hold the disk's own data, of those the disk can
// give (its readable sectors): equal to disk.ReadableBytes() when every readable sector was rescued.
std::int64_t RightReadableBytes(const std::string& copy, const test::DamagedDisk& disk);

// ---- Printing ----

// Prints one line per contender: its median time with the spread (min and max) beside it, the median
// MB/s, and the ratio of the first contender's median rate (ours) to this one's (above 1: we are faster).
void PrintComparison(const std::string& title, std::int64_t bytes, const std::vector<Timings>& timings);

// Our median rate over that of the contender named peer (ours is the first); 0 when it did not run.
double RatioTo(const std::vector<Timings>& timings, const std::string& peer);

// For a mechanism kept for speed: the medians (and spreads) of ours, which has it, and of the contender
// named without, the same copy without it, and what it gains; it earns its place at 15% or more.
void PrintMechanism(const std::string& mechanism, const std::vector<Timings>& timings, const std::string& without);

void PrintPeakRss(const char* when);   // peak resident memory of this process so far

// The targets of a benchmark, printed as its last lines, one a target:
//   NAME: RATIO× (target ≥ T): met        (or missed)
class Targets {
public:
    void Add(const std::string& name, double ratio, double target);
    void Print() const;

private:
    struct Target {
        std::string name;
        double ratio;
        double target;
    };
    std::vector<Target> targets_;
};

}  // namespace tessevo::bench
