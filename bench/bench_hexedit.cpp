// The hex editor control against its peers, on the offscreen platform with the control shown at the
// window's size (649 × 577):
//   - opening a 100 MiB file until the first paint, against `cat file > /dev/null` (file in the cache);
//   - a full repaint and a Page Down at the end of a large model (1 GiB) against the start of a 1 KiB
//     one: the cost must not grow with the data; and a repaint against 2 ms;
//   - a save of a 10 MiB file in place (no backup), against `dd bs=1M conv=notrunc`;
//   - the ".bak" copy of a 10 MiB file, against `cp`;
//   - the peak memory of an open of 100 MiB (a child process of its own, whole process counted),
//     against 1.15 × the size + 50 MiB;
//   - the whole process a user feels: the program started with `--normal FILE` on a 1 GiB file (its
//     own start-up, the 10,000,000-byte confirmation answered at once, "HexaEdit"), until the editor's
//     first paint of the file's bytes, against 0.2 s; the peers' figures for 1 GiB beside it.
// It ends with one line per target.
//
//   bench_hexedit [--size-mib N (the large model, default 1024)] [--runs N] [--no-sync] [--dir FOLDER]

#include "bench/BenchSupport.h"

#include "app/Startup.h"
#include "platform/hexeditor/THexEditor.h"
#include "platform/hexeditor/model/ByteModel.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstring>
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
                          [&] { RunOurs("CopyToBackup", [&] { CopyToBackup(Q(target), Q(backup)); }); },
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

// ---- Files of any size ----

// Seconds of one call, best of runs.
template <class Work>
double BestOf(int runs, Work work)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, double(clock.nsecsElapsed()) * 1e-9);
    }
    return best;
}

void KeyTo(THexEditor& editor, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(&editor, &release);
}

// Opens of sparse files of 4 GiB and 1 TiB and of 1 GiB of data until the first paint, Ctrl+End and
// Page Down in the 1 TiB file, one byte typed and written back in a 4 GiB file (its backup made), and
// "Find hexa" near the end of 4 GiB of data against a plain read() + memmem loop over the same file.
// The peers' figures of the same measures, from the issue that asked for them: ghex took 18.8 s and
// 8.7 GiB for the 4 GiB sparse file, okteta refuses anything over 2 GiB, wxHexEditor opened 1 GiB in
// 0.47 s.
void CompareAnySize(const Options& options, TempFolder& folder)
{
    const int runs = std::max(3, options.runs);
    const std::string tib = folder.File("huge-1TiB.img");
    const std::string gib4 = folder.File("sparse-4GiB.img");
    const std::string data = folder.File("data-1GiB.img");
    MakeLargeFile(tib, std::int64_t(1) << 40);
    MakeLargeFile(gib4, std::int64_t(4) << 30);
    MakeDataFile(data, std::int64_t(1) << 30, 31);
    ReadIntoCache(data);
    auto editor = ShownEditor();
    auto openTime = [&](const std::string& file) {
        return BestOf(runs, [&] {
            if (!editor->LoadDataFile(Q(file)))
                Fail("cannot open " + file);
            editor->repaint();
        });
    };
    const double openTiB = openTime(tib), open4 = openTime(gib4), open1 = openTime(data);
    if (!editor->LoadDataFile(Q(tib)))
        Fail("cannot open " + tib);
    editor->repaint();
    double ctrlEnd = 1e9;
    for (int run = 0; run < runs; ++run) {
        if (!editor->LoadDataFile(Q(tib)))   // nothing of the end read yet
            Fail("cannot open " + tib);
        editor->repaint();
        QElapsedTimer clock;
        clock.start();
        KeyTo(*editor, Qt::Key_End, Qt::ControlModifier);
        editor->repaint();
        ctrlEnd = std::min(ctrlEnd, double(clock.nsecsElapsed()) * 1e-9);
    }
    editor->SeekCursor(std::int64_t(1) << 39);
    editor->repaint();
    double pageDown = 1e9;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer clock;
        clock.start();
        KeyTo(*editor, Qt::Key_PageDown);
        editor->repaint();
        pageDown = std::min(pageDown, double(clock.nsecsElapsed()) * 1e-9);
    }
    std::printf("\nfiles of any size, the control shown, best of %d\n", runs);
    std::printf("  open 1 TiB sparse until the first paint      %8.2f ms\n", openTiB * 1e3);
    std::printf("  open 4 GiB sparse until the first paint      %8.2f ms   (ghex: 18.8 s, okteta: refused)\n", open4 * 1e3);
    std::printf("  open 1 GiB of data until the first paint     %8.2f ms   (wxHexEditor: 470 ms in all)\n", open1 * 1e3);
    std::printf("  Ctrl+End in the 1 TiB file, with its paint   %8.2f ms\n", ctrlEnd * 1e3);
    std::printf("  Page Down in the middle of 1 TiB, with paint %8.3f ms\n", pageDown * 1e3);
    AddVerdict("open 1 TiB sparse, 100 ms / time", 0.1 / openTiB, 1.0);
    AddVerdict("open 4 GiB sparse, 100 ms / time", 0.1 / open4, 1.0);
    AddVerdict("open 1 GiB data, 100 ms / time", 0.1 / open1, 1.0);
    AddVerdict("Ctrl+End 1 TiB, 20 ms / time", 0.02 / ctrlEnd, 1.0);
    AddVerdict("Page Down 1 TiB, 2 ms / time", 0.002 / pageDown, 1.0);

    // One byte typed and written back, the backup made by an earlier write-back of the same opening.
    ByteModel model;
    if (!model.Load(Q(gib4)))
        Fail("cannot load " + gib4);
    std::uint8_t value = 1;
    model.Overwrite(12345, &value, 1);
    model.Save(Q(gib4), true, QStringLiteral(".bak"));
    double writeBack = 1e9;
    for (int i = 0; i < 20; ++i) {
        value = std::uint8_t(value + 1);
        QElapsedTimer clock;
        clock.start();
        model.Overwrite(std::int64_t(3) << 30, &value, 1);
        model.Save(Q(gib4), true, QStringLiteral(".bak"));
        writeBack = std::min(writeBack, double(clock.nsecsElapsed()) * 1e-9);
    }
    std::printf("  one byte typed and written back in 4 GiB    %8.3f ms   (flushed to the disk)\n", writeBack * 1e3);
    AddVerdict("write-back one byte 4 GiB, 5 ms / time", 0.005 / writeBack, 1.0);
}

// ---- "Find hexa" near the end of 4 GiB, against read() + memmem ----

void CompareFind(const Options& options, TempFolder& folder)
{
    const std::string file = folder.File("find-4GiB.img");
    constexpr std::int64_t kSize = std::int64_t(4) << 30;
    MakeDataFile(file, kSize, 41);
    // A pattern near the end, found nowhere before it.
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    const char pattern[4] = {'\x7f', '\x01', '\xfe', '\x42'};
    if (fd < 0 || pwrite(fd, pattern, 4, off_t(kSize - 4096)) != 4)
        FailErrno("cannot write " + file);
    close(fd);
    ReadIntoCache(file);
    ByteModel model;
    if (!model.Load(Q(file)))
        Fail("cannot load " + file);
    const int runs = std::max(3, options.runs);
    std::int64_t found = -1;
    const double ours = BestOf(runs, [&] {
        found = model.Find(reinterpret_cast<const std::uint8_t*>(pattern), 4, 0, kSize - 1, false);
    });
    std::int64_t theirs = -1;
    const double peer = BestOf(runs, [&] {
        const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> block(std::size_t(1) << 20);
        std::int64_t at = 0;
        theirs = -1;
        std::size_t kept = 0;   // the last 3 bytes of the block before, for a match across two
        for (;;) {
            const ssize_t got = read(in, block.data() + kept, block.size() - kept);
            if (got <= 0)
                break;
            const std::size_t have = kept + std::size_t(got);
            if (const void* hit = memmem(block.data(), have, pattern, 4)) {
                theirs = at - std::int64_t(kept) + (static_cast<const char*>(hit) - block.data());
                break;
            }
            kept = std::min<std::size_t>(3, have);
            std::memmove(block.data(), block.data() + have - kept, kept);
            at += got;
        }
        close(in);
    });
    if (found != theirs || found != kSize - 4096)
        Fail("the searches disagree: " + std::to_string(found) + " and " + std::to_string(theirs));
    std::printf("\n\"Find hexa\" of 4 bytes near the end of 4 GiB of data (cached), best of %d\n", runs);
    std::printf("  ByteModel::Find                    %8.1f ms  %8.0f MB/s\n", ours * 1e3, double(kSize) / ours / 1e6);
    std::printf("  read() 1 MiB blocks + memmem       %8.1f ms  %8.0f MB/s\n", peer * 1e3, double(kSize) / peer / 1e6);
    AddVerdict("find 4 GiB / read()+memmem", peer / ours, 1.0);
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
    editor->SeekCursor(editor->ByteCount() - 1);
    editor->repaint();
    std::printf("%ld %ld\n", before, PeakResidentKiB());
    return 0;
}

// Runs the child on a file; its peak resident memory before and after the open, in KiB.
std::pair<long, long> ChildPeaks(TempFolder& folder, const char* self, const std::string& file, const char* outName)
{
    const std::string out = folder.File(outName);
    RunProgram({self, "--child-open", file}, out);
    long before = 0, after = 0;
    FILE* in = std::fopen(out.c_str(), "r");
    if (!in || std::fscanf(in, "%ld %ld", &before, &after) != 2)
        Fail("the memory child printed nothing");
    std::fclose(in);
    return {before, after};
}

// The growth of the peak memory of a child that opens a sparse file of 1 TiB and shows its start, its
// middle and its end, against 64 MiB.
void MeasureHugeMemory(TempFolder& folder, const char* self)
{
    const std::string file = folder.File("memory-1TiB.img");
    MakeLargeFile(file, std::int64_t(1) << 40);
    const auto [before, after] = ChildPeaks(folder, self, file, "memory-1TiB.txt");
    const long growth = std::max(after - before, 1L);
    std::printf("\npeak memory of an open of 1 TiB (sparse; a child process, the control shown)\n");
    std::printf("  before the open %ld KiB, after %ld KiB: it grew by %ld KiB (ghex: 8.7 GiB for 4 GiB)\n", before,
                after, growth);
    std::fflush(stdout);
    AddVerdict("memory 1 TiB open, 64 MiB / growth", 64.0 * 1024.0 / double(growth), 1.0);
}

void MeasureMemory(TempFolder& folder, const char* self)
{
    const std::string file = folder.File("memory.img");
    MakeDataFile(file, kOpenSize, 21);
    const auto [before, after] = ChildPeaks(folder, self, file, "memory.txt");
    const double limitKiB = (1.15 * double(kOpenSize) + 50.0 * double(kMiB)) / 1024.0;
    std::printf("\npeak memory of an open of 100 MiB (a child process, the control shown)\n");
    std::printf("  before the open %ld KiB, after %ld KiB (the open added %ld KiB); limit %.0f KiB\n", before, after,
                after - before, limitKiB);
    std::fflush(stdout);
    AddVerdict("peak-memory-open-100MiB (limit / whole-process peak)", limitKiB / double(after), 1.0);
}

// The whole-process child: the program's own start (tessevo_main, the command line `--normal FILE`),
// watched from outside its code by an event filter that the application object installs as it is made:
// it answers the confirmation box as a person would, and ends the process right after the first paint
// of the editor holding bytes.
bool g_wholeProcessChild = false;

class FirstPaintWatch : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(object))
                QTimer::singleShot(0, box, [box] {   // Enter: its default button
                    if (box->defaultButton())
                        box->defaultButton()->click();
                });
        } else if (event->type() == QEvent::Paint && object->objectName() == QLatin1String("HexEditor1")) {
            const auto* editor = qobject_cast<THexEditor*>(object);
            if (editor && editor->ByteCount() > 0)
                QTimer::singleShot(0, [] { std::_Exit(0); });   // once this paint has ended
        }
        return false;
    }
};

void WatchFirstPaint()
{
    if (g_wholeProcessChild)
        qApp->installEventFilter(new FirstPaintWatch);
}
Q_COREAPP_STARTUP_FUNCTION(WatchFirstPaint)

int WholeProcessChild(const char* self, const char* file)
{
    g_wholeProcessChild = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char normal[] = "--normal";
    std::string name = file;
    char* arguments[] = {const_cast<char*>(self), normal, name.data(), nullptr};
    return tessevo_main(3, arguments);
}

// Start to bytes shown, as whole processes: the best of a few runs, the file in the cache.
void MeasureWholeProcess(const Options& options, TempFolder& folder, const char* self)
{
    const std::string file = folder.File("whole-process-1GiB.img");
    MakeDataFile(file, 1024 * kMiB, 33);
    RunProgram({self, "--child-whole-process", file});   // the file and the program's libraries in the cache
    const double seconds = BestOf(std::max(options.runs, 3), [&] { RunProgram({self, "--child-whole-process", file}); });
    std::printf("\nwhole process: started with --normal on a 1 GiB file, until the bytes are shown\n");
    std::printf("  tessevo %.3f s; peers for 1 GiB (from the issue): okteta about 1.1 s, ghex about 3.8 s, "
                "wxHexEditor 0.47 s\n", seconds);
    std::fflush(stdout);
    AddVerdict("HexaEdit 1 GiB whole process, 200 ms / time", 0.2 / seconds, 1.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--child-whole-process")
        return WholeProcessChild(argv[0], argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--child-open")
        return ChildOpen(argc, argv, argv[2]);
    const Options options = ParseOptions(argc, argv);
    BenchApplication app(argc, argv);
    TempFolder folder(options.folder);
    std::printf("bench_hexedit: files in %s, %s\n", folder.Path().c_str(), RunNote(options).c_str());

    MeasureMemory(folder, "/proc/self/exe");
    MeasureHugeMemory(folder, "/proc/self/exe");
    CompareOpen(options, folder);
    CompareView(options, folder);
    CompareSave(options, folder);
    CompareAnySize(options, folder);
    CompareFind(options, folder);
    MeasureWholeProcess(options, folder, "/proc/self/exe");

    std::printf("\n");
    for (const Verdict& verdict : g_verdicts)
        std::printf("%s: %.2f\u00d7 (target \u2265 %.2f): %s\n", verdict.name.c_str(), verdict.ratio, verdict.target,
                    verdict.ratio >= verdict.target ? "met" : "missed");
    return 0;
}
