// The byte-range extraction against dd, on a file of random data held in the page cache (4 GiB by
// default): once for the whole file (dd bs=1M), once for a range that starts and ends at odd offsets
// inside it (dd with the same 32 KiB blocks), and once from a loop device over the file. For the whole
// file, "cat src > dst" is timed as well.
//
// Targets: the whole file at least as fast as dd bs=1M, the odd range at least as fast as dd with the
// same 32 KiB blocks, and a loop device over the file (where losetup works) as fast as dd bs=1M.
//
//   bench_extract [--size-mib N] [--runs N] [--no-sync] [--ours-only] [--cpu N] [--dir FOLDER]

#include "bench/BenchSupport.h"

#include "core/Numbers.h"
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
};

void CompareRange(BenchApplication& app, TempFolder& folder, const Options& options, const std::string& source,
                  const Range& range, bool withCat, Targets& targets)
{
    const std::string ours = folder.File("extract-ours.dat");
    const std::string peer = folder.File("extract-dd.dat");
    const std::string cat = folder.File("extract-cat.dat");
    const std::int64_t count = range.end - range.start;
    const std::string peerName = "dd bs=" + range.peerBlock + " iflag=skip_bytes,count_bytes";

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
    contenders.push_back({peerName, [&] { Remove(peer); },
                          [&] {
                              RunProgram({"dd", "if=" + source, "of=" + peer, "bs=" + range.peerBlock,
                                          "iflag=skip_bytes,count_bytes", "skip=" + std::to_string(range.start),
                                          "count=" + std::to_string(count)});
                          },
                          [&] {
                              std::string difference;
                              if (!SameContent(ours, peer, difference))
                                  Fail("ExtractBytes and dd disagree: " + difference);
                          }});
    if (withCat)
        contenders.push_back({"cat src > dst", [&] { Remove(cat); }, [&] { RunProgram({"cat", source}, cat); },
                              [&] {
                                  std::string difference;
                                  if (!SameContent(cat, source, difference))
                                      Fail("cat copy differs: " + difference);
                              }});

    const std::vector<Timings> timings = RunComparison(options, contenders);
    PrintComparison(range.title, count, timings);
    if (const double ratio = RatioTo(timings, peerName); ratio > 0)
        targets.Add(range.target, ratio, 1.0);
    Remove(ours);
    Remove(peer);
    Remove(cat);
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
                      size, "1M"};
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

    const Range whole{"whole file (0 .. size)", "extract " + SizeName(size) + " / dd bs=1M", 0, size, "1M"};
    const Range odd{"odd range (12345 .. size - 777)", "extraction / dd, odd range", 12345, size - 777};
    Targets targets;
    CompareRange(app, folder, options, source, whole, true, targets);
    CompareRange(app, folder, options, source, odd, false, targets);
    CompareLoopDevice(app, folder, options, source, size, targets);
    PrintPeakRss("after all copies");
    targets.Print();
    return 0;
}
