// The byte-range extraction against dd, on a file of random data held in the page cache (4 GiB by
// default): once for the whole file (dd bs=1M), once for a range that starts and ends at odd offsets
// inside it (dd with the same 32 KiB blocks), and once from a loop device over the file (dd bs=1M
// iflag=direct, which reads the device around its cache as the extraction does, and dd bs=1M through
// it). For the whole file, "cat src > dst" is timed as well.
//
// The mechanisms the copier keeps for speed are measured in the same runs: the whole file and the loop
// device are also extracted without the read ahead of the next run, and with writes of a whole run a
// call instead of 256 KiB; each keeps its place only where it gains 15% or more.
//
// Targets, on medians: the whole file at least 0.95 of dd bs=1M, the odd range at least as fast as dd
// with the same 32 KiB blocks, and a loop device over the file (where losetup works) as fast as dd
// bs=1M iflag=direct.
//
//   bench_extract [--size-mib N] [--runs N] [--no-sync] [--ours-only] [--cpu N] [--dir FOLDER]

#include "bench/BenchSupport.h"

#include "core/Numbers.h"
#include "core/RangeCopier.h"
#include "core/SharedState.h"
#include "platform/LoopPacer.h"
#include "platform/ProgressBar.h"
#include "tools/Extract.h"
#include "tools/Form3.h"

#include <QLineEdit>

#include <cstdio>
#include <cstdlib>

using namespace tessevo;
using namespace tessevo::bench;

namespace {

struct Range {
    std::string title;
    std::string target;   // the name of its target line
    std::int64_t start;
    std::int64_t end;   // the byte at end is not copied
    std::string peerBlock = "32k";   // dd's block size
    double goal = 1.0;               // the ratio its target asks for
    bool mechanisms = false;         // ours also without each mechanism kept for speed
    bool direct = false;             // the peer of the target reads around the cache (iflag=direct)
};

// Ours with a speed setting changed for one run, and put back.
void WithSetting(const std::function<void(CopierSettings&)>& change, const std::function<void()>& run)
{
    const CopierSettings kept = SpeedSettings();
    change(SpeedSettings());
    run();
    SpeedSettings() = kept;
}

void CompareRange(BenchApplication& app, TempFolder& folder, const Options& options, const std::string& source,
                  const Range& range, bool withCat, Targets& targets)
{
    const std::string ours = folder.File("extract-ours.dat");
    const std::string peer = folder.File("extract-dd.dat");
    const std::string cat = folder.File("extract-cat.dat");
    const std::int64_t count = range.end - range.start;
    const std::string peerName = "dd bs=" + range.peerBlock + " iflag=skip_bytes,count_bytes"
        + (range.direct ? ",direct" : "");
    const std::string bareReadAhead = folder.File("extract-no-read-ahead.dat");
    const std::string bareWrites = folder.File("extract-whole-writes.dat");
    const std::string cached = folder.File("extract-dd-cached.dat");

    std::vector<Contender> contenders;
    contenders.push_back({"ExtractBytes (Extract window shown)", [&] { Remove(ours); },
                          [&] {
                              StartByte = range.start;
                              EndByte = range.end;
                              RunOurs("ExtractBytes", [&] { ExtractBytes(Q(source), Q(ours)); });
                          },
                          [&] {
                              ExpectBoxes(app.dialogs(), {}, "ExtractBytes");
                              if (BytesWritten != count || SizeOf(ours) != count)
                                  Fail("ExtractBytes wrote " + std::to_string(SizeOf(ours)) + " bytes, not "
                                       + std::to_string(count));
                              if (Form3->Edit11->text() != QString::number(count))
                                  Fail("the Extract window shows " + Form3->Edit11->text().toStdString()
                                       + " bytes written, not " + std::to_string(count));
                          }});
    auto variant = [&](const std::string& name, const std::string& output,
                       std::function<void(CopierSettings&)> change) {
        contenders.push_back({name, [&, output] { Remove(output); },
                              [&, output, change] {
                                  StartByte = range.start;
                                  EndByte = range.end;
                                  WithSetting(change, [&] {
                                      RunOurs("ExtractBytes", [&] { ExtractBytes(Q(source), Q(output)); });
                                  });
                              },
                              [&, output] {
                                  std::string difference;
                                  if (!SameContent(ours, output, difference))
                                      Fail("ExtractBytes and its variant disagree: " + difference);
                              },
                              [output] { Remove(output); }});
    };
    if (range.mechanisms) {
        variant("ExtractBytes without the read ahead", bareReadAhead, [](CopierSettings& s) { s.readAhead = false; });
        variant("ExtractBytes with a whole run a write call", bareWrites,
                [](CopierSettings& s) { s.largestWrite = RangeCopier::kLongestRun; });
    }
    contenders.push_back({peerName, [&] { Remove(peer); },
                          [&] {
                              RunProgram({"dd", "if=" + source, "of=" + peer, "bs=" + range.peerBlock,
                                          std::string("iflag=skip_bytes,count_bytes") + (range.direct ? ",direct" : ""),
                                          "skip=" + std::to_string(range.start), "count=" + std::to_string(count)});
                          },
                          [&] {
                              std::string difference;
                              if (!SameContent(ours, peer, difference))
                                  Fail("ExtractBytes and dd disagree: " + difference);
                          }});
    if (range.direct)
        contenders.push_back({"dd bs=1M (through the cache)", [&] { Remove(cached); },
                              [&] { RunProgram({"dd", "if=" + source, "of=" + cached, "bs=1M"}); },
                              [&] {
                                  std::string difference;
                                  if (!SameContent(ours, cached, difference))
                                      Fail("ExtractBytes and dd disagree: " + difference);
                              },
                              [&] { Remove(cached); }});
    if (withCat)
        contenders.push_back({"cat src > dst", [&] { Remove(cat); }, [&] { RunProgram({"cat", source}, cat); },
                              [&] {
                                  std::string difference;
                                  if (!SameContent(cat, source, difference))
                                      Fail("cat copy differs: " + difference);
                              }});

    contenders[0].cleanup = [&] { Remove(ours); };
    const std::vector<Timings> timings = RunComparison(options, contenders);
    PrintComparison(range.title, count, timings);
    if (range.mechanisms) {
        PrintMechanism("the read ahead", timings, "ExtractBytes without the read ahead");
        PrintMechanism("256 KiB write calls", timings, "ExtractBytes with a whole run a write call");
    }
    if (const double ratio = RatioTo(timings, peerName); ratio > 0)
        targets.Add(range.target, ratio, range.goal);
    for (const std::string& name : {ours, peer, cat, bareReadAhead, bareWrites, cached})
        Remove(name);
}

// The whole file again, through a loop device over it, where this machine gives one (losetup needs the
// superuser): the extraction reads the device around its cache, dd bs=1M through it.
void CompareLoopDevice(BenchApplication& app, TempFolder& folder, const Options& options, const std::string& source,
                       std::int64_t size, Targets& targets)
{
    std::string device;
    {
        std::string out = folder.File("losetup.txt");
        const std::string command = "losetup --find --show --read-only " + source + " > " + out + " 2>/dev/null";
        if (std::system(command.c_str()) == 0) {
            FILE* file = std::fopen(out.c_str(), "r");
            char line[256] = {};
            if (file && std::fgets(line, sizeof line, file))
                device = line;
            if (file)
                std::fclose(file);
            while (!device.empty() && (device.back() == '\n' || device.back() == ' '))
                device.pop_back();
        }
        Remove(out);
    }
    if (device.empty()) {
        std::printf("\nloop device: skipped, losetup refused here (it needs the superuser)\n");
        std::fflush(stdout);
        return;
    }
    const Range whole{"loop device " + device + " over the source (0 .. size)", "extract loop device / dd bs=1M", 0,
                      size, "1M", 1.0, true, true};
    CompareRange(app, folder, options, device, whole, false, targets);
    if (std::system(("losetup --detach " + device).c_str()) != 0)
        std::printf("  (losetup could not detach %s)\n", device.c_str());
}

// What the copy loop pays on the user-interface side: an event pass with nothing to do, and a counter
// update (the two counters and the bar, as the copy sets them) followed by the pass that repaints them.
void PrintInterfaceCosts()
{
    constexpr int kPasses = 2000;
    constexpr int kUpdates = 200;
    for (int i = 0; i < 50; ++i)
        ProcessMessages();
    const double idle = SecondsOf([] {
        for (int i = 0; i < kPasses; ++i)
            ProcessMessages();
    });
    Form3->ProgressBar1->SetMax(1 << 30);
    const double update = SecondsOf([] {
        for (int i = 1; i <= kUpdates; ++i) {
            const std::int64_t value = std::int64_t(i) * 32768 * 7;
            Form3->Edit10->setText(DecimalText64(value));
            Form3->Edit11->setText(DecimalText64(value));
            Form3->ProgressBar1->SetPosition(value);
            ProcessMessages();
        }
    });
    std::printf("\nuser-interface costs (Extract window shown)\n");
    std::printf("  event pass with nothing pending:            %8.2f us\n", idle / kPasses * 1e6);
    std::printf("  counter update and the pass that paints it: %8.2f us\n", update / kUpdates * 1e6);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    BenchApplication app(argc, argv);
    TempFolder folder(options.folder);

    const std::int64_t size = options.sizeMiB * kMiB;
    const std::string source = folder.File("extract-source.dat");
    std::printf("bench_extract: %lld MiB source in %s, %s\n",
                static_cast<long long>(options.sizeMiB), folder.Path().c_str(), RunNote(options).c_str());
    MakeDataFile(source, size, 1);
    ReadIntoCache(source);

    Form3->show();
    QCoreApplication::processEvents();
    PrintPeakRss("before the first copy");
    PrintInterfaceCosts();

    const Range whole{"whole file (0 .. size)", "extract " + SizeName(size) + " / dd bs=1M", 0, size, "1M", 0.95, true};
    const Range odd{"odd range (12345 .. size - 777)", "extraction / dd, odd range", 12345, size - 777};
    Targets targets;
    CompareRange(app, folder, options, source, whole, true, targets);
    CompareRange(app, folder, options, source, odd, false, targets);
    CompareLoopDevice(app, folder, options, source, size, targets);
    PrintPeakRss("after all copies");
    targets.Print();
    return 0;
}
