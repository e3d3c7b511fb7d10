// The hex editor control against its peers, on the offscreen platform with the control shown at the
// window's size (649 × 577):
//   - opening a 100 MiB file until the first paint, against `cat file > /dev/null` (file in the cache);
//   - a full repaint and a Page Down at the end of a large model (1 GiB) against the start of a 1 KiB
//     one: the cost must not grow with the data; and a repaint against 2 ms;
//   - a save of a 10 MiB file in place (no backup), against `dd bs=1M conv=notrunc`;
//   - the ".bak" copy of a 10 MiB file, against `cp`;
//   - the peak memory of an open of 100 MiB (a child process of its own, whole process counted),
//     against 1.15 × the size + 50 MiB.
// It ends with one line per target.
//
//   bench_hexedit [--size-mib N (the large model, default 1024)] [--runs N] [--no-sync] [--dir FOLDER]

#include "bench/BenchSupport.h"

#include "platform/hexeditor/THexEditor.h"
#include "platform/hexeditor/model/ByteModel.h"

#include <QElapsedTimer>
#include <QKeyEvent>

#include <cmath>
#include <random>

#include <fcntl.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::bench;

namespace {

constexpr std::int64_t kOpenSize = 100 * kMiB;
constexpr std::int64_t kSaveSize = 10 * kMiB;
constexpr int kPaints = 300;   // repaints (and Page Downs) per timed run

struct Verdict {
    std::string name;
    double ratio;
    double target;
};

std::vector<Verdict> g_verdicts;

void AddVerdict(const std::string& name, double ratio, double target) { g_verdicts.push_back({name, ratio, target}); }

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

std::unique_ptr<THexEditor> ShownEditor()
{
    auto editor = std::make_unique<THexEditor>();
    editor->resize(649, 577);
    editor->show();
    editor->setFocus();
    for (int i = 0; i < 10; ++i)
        Pump();
    return editor;
}

// A file of that size made of a hole, zeros that cost no disk, but for its last MiB: bytes that neither
// repeat nor compress, as the small file holds, so both views paint the same kind of data.
void MakeLargeFile(const std::string& name, std::int64_t size)
{
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0)
        FailErrno("cannot make " + name);
    std::vector<char> tail(std::size_t(std::min<std::int64_t>(size, kMiB)));
    std::mt19937_64 random(3);
    for (char& byte : tail)
        byte = char(random());
    if (pwrite(fd, tail.data(), tail.size(), off_t(size - std::int64_t(tail.size()))) != ssize_t(tail.size()))
        FailErrno("cannot write " + name);
    close(fd);
}

// ---- Open until the first paint ----

void CompareOpen(const Options& options, TempFolder& folder)
{
    const std::string file = folder.File("open.img");
    MakeDataFile(file, kOpenSize, 11);
    ReadIntoCache(file);
    auto editor = ShownEditor();
    std::vector<Contender> contenders;
    contenders.push_back({"LoadDataFile + first paint",
                          [&] {
                              // The last run's copy goes first, so every run allocates as a first open does.
                              editor.reset();
                              editor = ShownEditor();
                          },
                          [&] {
                              RunOurs("LoadDataFile", [&] {
                                  if (!editor->LoadDataFile(Q(file)))
                                      throw std::runtime_error("not loaded");
                                  editor->repaint();
                              });
                          },
                          [&] {
                              if (editor->ByteCount() != kOpenSize)
                                  Fail("the editor holds " + std::to_string(editor->ByteCount()) + " bytes");
                          }});
    contenders.push_back({"cat file > /dev/null", nullptr, [&] { RunProgram({"cat", file}, "/dev/null"); }, nullptr});
    Options cached = options;
    cached.sync = false;   // nothing is written: the file stays in the cache
    const std::vector<Timings> timings = RunComparison(cached, contenders);
    PrintComparison("open a 100 MiB file until the first paint", kOpenSize, timings);
    if (timings.size() > 1)
        AddVerdict("open-100MiB-first-paint (cat time / ours)", timings[1].Best() / timings[0].Best(), 1 / 1.5);
}

// ---- Repaint and Page Down, large against small ----

struct ViewCost {
    double repaint;    // seconds per full repaint
    double pageDown;   // seconds per Page Down (or Up) with its repaint
};

ViewCost TimeView(THexEditor& editor, std::int64_t cursor, int runs)
{
    editor.SeekCursor(cursor);
    // Both pages painted once and the program idle after each, as between a person's keys: the glyph
    // tiles the editor builds when idle are there, as they are for every paint after the first ones.
    auto idle = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 100)
            QCoreApplication::processEvents();
    };
    for (const Qt::Key key : {Qt::Key_unknown, Qt::Key_PageDown, Qt::Key_PageUp}) {
        if (key != Qt::Key_unknown) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&editor, &press);
        }
        editor.repaint();
        idle();
    }
    ViewCost best{1e9, 1e9};
    for (int run = 0; run < runs; ++run) {
        const double repaint = SecondsOf([&] {
            for (int i = 0; i < kPaints; ++i)
                editor.repaint();
        });
        const double pages = SecondsOf([&] {
            for (int i = 0; i < kPaints; ++i) {
                // Down a page and up again, so every key moves the view.
                QKeyEvent press(QEvent::KeyPress, i % 2 == 0 ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier);
                QCoreApplication::sendEvent(&editor, &press);
                editor.repaint();
            }
        });
        best.repaint = std::min(best.repaint, repaint / kPaints);
        best.pageDown = std::min(best.pageDown, pages / kPaints);
    }
    return best;
}

void CompareView(const Options& options, TempFolder& folder)
{
    const std::int64_t largeSize = options.sizeMiB * kMiB;
    const std::string large = folder.File("large.img");
    const std::string small = folder.File("small.img");
    MakeLargeFile(large, largeSize);
    MakeDataFile(small, 1024, 3);
    auto editor = ShownEditor();
    ViewCost smallCost{}, largeCost{};
    // Interleaved, so a slow phase of the machine hits both alike.
    for (int round = 0; round < 2; ++round) {
        RunOurs("LoadDataFile", [&] { editor->LoadDataFile(Q(small)); });
        const ViewCost s = TimeView(*editor, 0, options.runs);
        RunOurs("LoadDataFile", [&] { editor->LoadDataFile(Q(large)); });
        if (editor->ByteCount() != largeSize)
            Fail("the large model did not load");
        // A few pages before the end, so the Page Down moves.
        const ViewCost l = TimeView(*editor, largeSize - 1 - 16 * 3 * editor->RowsPerPage(), options.runs);
        if (round == 0 || s.repaint < smallCost.repaint)
            smallCost.repaint = s.repaint;
        if (round == 0 || s.pageDown < smallCost.pageDown)
            smallCost.pageDown = s.pageDown;
        if (round == 0 || l.repaint < largeCost.repaint)
            largeCost.repaint = l.repaint;
        if (round == 0 || l.pageDown < largeCost.pageDown)
            largeCost.pageDown = l.pageDown;
    }
    editor.reset();
    std::printf("\nview costs, best of %d runs of %d (control shown at 649 x 577, %d rows)\n", 2 * options.runs, kPaints,
                31);
    std::printf("  %-44s %10s %10s\n", "", "repaint", "page down");
    std::printf("  %-44s %8.1f us %8.1f us\n", "start of a 1 KiB model", smallCost.repaint * 1e6, smallCost.pageDown * 1e6);
    std::printf("  %-44s %8.1f us %8.1f us\n", ("end of a " + std::to_string(options.sizeMiB) + " MiB model").c_str(),
                largeCost.repaint * 1e6, largeCost.pageDown * 1e6);
    std::fflush(stdout);
    AddVerdict("repaint-large-vs-small (small time / large)", smallCost.repaint / largeCost.repaint, 0.8);
    AddVerdict("pagedown-large-vs-small (small time / large)", smallCost.pageDown / largeCost.pageDown, 0.8);
    AddVerdict("repaint-under-2ms (2 ms / large repaint)", 0.002 / largeCost.repaint, 1.0);
}

// ---- Save in place and the backup copy ----

void CompareSave(const Options& options, TempFolder& folder)
{
    const std::string target = folder.File("save.img");
    const std::string source = folder.File("save-source.img");
    MakeDataFile(target, kSaveSize, 5);
    MakeDataFile(source, kSaveSize, 6);
    ByteModel model;
    if (!model.Load(Q(source)))
        Fail("cannot load " + source);
    std::vector<Contender> contenders;
    // Each run saves a model loaded from the source into the other file, so every byte is written
    // (a save into the file a model was loaded from writes only what changed).
    contenders.push_back({"SaveDataFile in place, no backup",
                          [&] {
                              if (!model.Load(Q(source)))
                                  Fail("cannot load " + source);
                          },
                          [&] { RunOurs("Save", [&] { model.Save(Q(target), false, QStringLiteral(".bak")); }); },
                          [&] {
                              std::string difference;
                              if (!SameContent(source, target, difference))
                                  Fail("the save differs: " + difference);
                          }});
    contenders.push_back({"dd bs=1M conv=notrunc", nullptr,
                          [&] {
                              RunProgram({"dd", "if=" + source, "of=" + target, "bs=1M", "conv=notrunc", "status=none"});
                          },
                          nullptr});
    const std::vector<Timings> save = RunComparison(options, contenders);
    PrintComparison("save a 10 MiB file in place", kSaveSize, save);
    if (save.size() > 1)
        AddVerdict("save-10MiB-in-place (dd time / ours)", save[1].Best() / save[0].Best(), 0.8);

    const std::string backup = folder.File("save.bak");
    const std::string copy = folder.File("save-cp.bak");
    contenders.clear();
    contenders.push_back({"backup copy (CopyToBackup)", [&] { Remove(backup); },
                          [&] { RunOurs("CopyToBackup", [&] { ByteModel::CopyToBackup(Q(target), Q(backup)); }); },
                          [&] {
                              std::string difference;
                              if (!SameContent(target, backup, difference))
                                  Fail("the backup differs: " + difference);
                          }});
    // The backup is flushed to the medium before the file is touched; the peer's copy is flushed too.
    contenders.push_back({"cp, then sync of the copy", [&] { Remove(copy); },
                          [&] {
                              RunProgram({"cp", target, copy});
                              RunProgram({"sync", copy});
                          },
                          nullptr});
    const std::vector<Timings> backupTimes = RunComparison(options, contenders);
    PrintComparison("the .bak copy of a 10 MiB file", kSaveSize, backupTimes);
    if (backupTimes.size() > 1)
        AddVerdict("bak-copy-10MiB (cp+sync time / ours)", backupTimes[1].Best() / backupTimes[0].Best(), 0.8);
}

// ---- Peak memory of an open, in a child process ----

// The peak resident memory of this process image, in KiB (VmHWM: unlike getrusage's figure it starts
// afresh with the program, and a child started with vfork does not inherit its parent's).
long PeakResidentKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib;
}

// The child: the control shown, the file opened and painted; prints its peak RSS before and after, in KiB.
int ChildOpen(int argc, char** argv, const char* file)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    auto editor = ShownEditor();
    editor->repaint();
    const long before = PeakResidentKiB();
    if (!editor->LoadDataFile(QString::fromLocal8Bit(file)))
        return 1;
    editor->repaint();
    editor->SeekCursor(editor->ByteCount() / 2);
    editor->repaint();
    std::printf("%ld %ld\n", before, PeakResidentKiB());
    return 0;
}

void MeasureMemory(TempFolder& folder, const char* self)
{
    const std::string file = folder.File("memory.img");
    MakeDataFile(file, kOpenSize, 21);
    const std::string out = folder.File("memory.txt");
    RunProgram({self, "--child-open", file}, out);
    long before = 0, after = 0;
    FILE* in = std::fopen(out.c_str(), "r");
    if (!in || std::fscanf(in, "%ld %ld", &before, &after) != 2)
        Fail("the memory child printed nothing");
    std::fclose(in);
    const double limitKiB = (1.15 * double(kOpenSize) + 50.0 * double(kMiB)) / 1024.0;
    std::printf("\npeak memory of an open of 100 MiB (a child process, the control shown)\n");
    std::printf("  before the open %ld KiB, after %ld KiB (the open added %ld KiB); limit %.0f KiB\n", before, after,
                after - before, limitKiB);
    std::fflush(stdout);
    AddVerdict("peak-memory-open-100MiB (limit / whole-process peak)", limitKiB / double(after), 1.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--child-open")
        return ChildOpen(argc, argv, argv[2]);
    const Options options = ParseOptions(argc, argv);
    BenchApplication app(argc, argv);
    TempFolder folder(options.folder);
    std::printf("bench_hexedit: files in %s, %s\n", folder.Path().c_str(), RunNote(options).c_str());

    MeasureMemory(folder, "/proc/self/exe");
    CompareOpen(options, folder);
    CompareView(options, folder);
    CompareSave(options, folder);

    std::printf("\n");
    for (const Verdict& verdict : g_verdicts)
        std::printf("%s: %.2f\u00d7 (target \u2265 %.2f): %s\n", verdict.name.c_str(), verdict.ratio, verdict.target,
                    verdict.ratio >= verdict.target ? "met" : "missed");
    return 0;
}
