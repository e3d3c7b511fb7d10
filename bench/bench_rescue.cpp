// The rescue of a damaged disk: the first pass ("Extract!", ExtractBytes over the whole disk) followed by
// "Retry!" (RetryBytes with its default of one retry pass), against GNU ddrescue with its defaults, on
// the same medium in the same run: a file of the tests' faulty file system (256 MiB by default, 64 bad
// areas of 1 to 64 sectors from a fixed seed and one bad zone of 4 MiB, each failed read taking a few
// milliseconds), rescued into files of the temporary folder. The disk is read as a file by both: ddrescue
// on a loop device without -d reads through the page cache and loses whole pages around a bad sector.
//
// Checks that both rescued every readable sector (so the two outputs agree on every one of them; the
// filler of the unreadable ones differs: "0" characters for ours, what the file held, zeros, for
// ddrescue's), prints the bytes each side rescued, each side's median time with its spread, the reads
// that reached the medium and failed in the last run of each, and ends with the target:
//   rescue 256 MiB, 64 bad areas / ddrescue: RATIO× (target ≥ 1.0)
// the ratio being ddrescue's median time over ours. Beside it, the same work on both sides: ours with no
// retry pass against ddrescue's defaults (which retry nothing), ours with its default pass against
// "ddrescue -r1". Where every bad sector stays bad, the retry pass reads each of them once more, so the
// target's defaults against defaults cannot reach 1.0 on such a medium.
//
//   bench_rescue [--size-mib N] [--runs N] [--no-sync] [--cpu N] [--dir FOLDER] [--ours-only]

#include "bench/BenchSupport.h"

#include "support/FaultyMedium.h"

#include "core/RescueMap.h"
#include "core/RescueMapFile.h"
#include "platform/FileDialogs.h"
#include "tools/Extract.h"
#include "tools/Form3.h"
#include "tools/Retry.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdio>

using namespace tessevo;
using namespace tessevo::bench;

namespace {

struct MediumReads {
    int reads = 0;
    int failed = 0;
};

MediumReads CountReads(const test::FaultyMedium& medium)
{
    const QList<test::MediumRead> log = medium.Reads();
    MediumReads counted;
    counted.reads = int(log.size());
    counted.failed = int(std::count_if(log.begin(), log.end(), [](const test::MediumRead& read) { return read.Failed(); }));
    return counted;
}

// The bytes our map marks rescued (no map: the whole disk, as a retry that left nothing bad removes it).
std::int64_t OursRescued(const std::string& map, std::int64_t size)
{
    if (SizeOf(map) < 0)
        return size;
    MapContent content;
    MapReadError error;
    if (!ReadMapFile(Q(map), content, error))
        Fail("our map cannot be read: " + error.Text().toStdString());
    return content.map.Total(AreaStatus::Rescued);
}

void PrintSide(const char* name, std::int64_t rescued, std::int64_t right, const test::DamagedDisk& disk,
               const MediumReads& reads)
{
    std::printf("  %-34s rescued %lld bytes (its map's '+') of %lld readable; readable sectors right in its copy: "
                "%lld bytes; reads at the medium in its last run: %d, of which %d failed\n",
                name, static_cast<long long>(rescued), static_cast<long long>(disk.ReadableBytes()),
                static_cast<long long>(right), reads.reads, reads.failed);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv, false, test::kBenchDiskSize / kMiB);
    BenchApplication app(argc, argv);
    const test::DamagedDisk disk = test::MakeDamagedDisk(test::kBenchDiskSeed, options.sizeMiB * kMiB);
    TempFolder folder(options.folder);
    std::printf("bench_rescue: a damaged disk of %s (FUSE, %d bad areas of 1 to 64 sectors and a bad zone of "
                "%lld MiB at %lld, %lld bytes unreadable, %d ms a failed read); copies in %s; %s\n",
                SizeName(disk.size).c_str(), int(disk.bad.size()) - 1, static_cast<long long>(disk.zoneLength / kMiB),
                static_cast<long long>(disk.zoneOffset), static_cast<long long>(disk.BadBytes()),
                test::kBenchFailedReadMs, folder.Path().c_str(), RunNote(options).c_str());

    test::FaultyMedium medium;
    test::ServeDamagedDisk(medium, QStringLiteral("disk.img"), disk);
    if (!medium.Mount()) {
        std::printf("no FUSE medium here, nothing measured: %s\n", medium.Refusal().toLocal8Bit().constData());
        return 0;
    }
    const std::string image = medium.Path(QStringLiteral("disk.img")).toStdString();

    const std::string ours = folder.File("rescue-ours.img");
    const std::string oursMap = folder.File("rescue-ours.img.map");   // MapFileName of ours
    const std::string peer = folder.File("rescue-ddrescue.img");
    const std::string peerMap = folder.File("rescue-ddrescue.map");

    Form3->show();
    QCoreApplication::processEvents();

    std::vector<double> firstPass, retry;
    MediumReads oursReads, peerReads;
    std::int64_t peerRescued = 0;
    std::vector<Contender> contenders;
    contenders.push_back({"Extract! then Retry! (1 pass)",
                          [&] {
                              Remove(ours);
                              Remove(oursMap);
                              medium.ForgetReads();
                          },
                          [&] {
                              OpenDialog1->FileName = Q(image);
                              SaveDialog1->FileName = Q(ours);
                              StartByte = 0;
                              EndByte = 0;
                              firstPass.push_back(SecondsOf([&] { RunOurs("ExtractBytes", [&] { ExtractBytes(Q(image), Q(ours)); }); }));
                              retry.push_back(SecondsOf([&] {
                                  RunOurs("RetryBytes", [&] { RetryBytes(Q(image), Q(ours), kDefaultRetryPasses); });
                              }));
                              oursReads = CountReads(medium);
                          },
                          [&] {
                              ExpectBoxes(app.dialogs(), {}, "Extract! then Retry!");
                              if (SizeOf(ours) != disk.size)
                                  Fail("our copy holds " + std::to_string(SizeOf(ours)) + " bytes");
                          }});
    // The same work as ddrescue's defaults, which retry nothing: the first pass, trimming and scraping,
    // no retry pass over the sectors still bad.
    const std::string variant = folder.File("rescue-no-retry-pass.img");
    const std::string variantMap = folder.File("rescue-no-retry-pass.img.map");
    MediumReads variantReads;
    contenders.push_back({"Extract! then Retry! (0 passes)",
                          [&] {
                              Remove(variant);
                              Remove(variantMap);
                              medium.ForgetReads();
                          },
                          [&] {
                              StartByte = 0;
                              EndByte = 0;
                              RunOurs("ExtractBytes", [&] { ExtractBytes(Q(image), Q(variant)); });
                              RunOurs("RetryBytes", [&] { RetryBytes(Q(image), Q(variant), 0); });
                              variantReads = CountReads(medium);
                          },
                          [&] {
                              ExpectBoxes(app.dialogs(), {}, "Extract! then Retry! (0 passes)");
                              if (RightReadableBytes(variant, disk) != disk.ReadableBytes())
                                  Fail("Extract! then Retry! (0 passes) missed readable sectors");
                          },
                          [&] { Remove(variant); }});
    contenders.push_back({"ddrescue (defaults)", [&] { medium.ForgetReads(); },
                          [&] {
                              peerRescued = RunDdrescue(image, peer, peerMap).rescued;
                              peerReads = CountReads(medium);
                          },
                          nullptr});
    // The same work as ours with its default pass: one retry pass over the sectors still bad.
    const std::string peerRetry = folder.File("rescue-ddrescue-r1.img");
    const std::string peerRetryMap = folder.File("rescue-ddrescue-r1.map");
    contenders.push_back({"ddrescue -r1", [&] { medium.ForgetReads(); },
                          [&] { RunDdrescue(image, peerRetry, peerRetryMap, {"-r1"}); },
                          [&] {
                              if (RightReadableBytes(peerRetry, disk) != disk.ReadableBytes())
                                  Fail("ddrescue -r1 missed readable sectors");
                          },
                          [&] {
                              Remove(peerRetry);
                              Remove(peerRetryMap);
                          }});
    const std::vector<Timings> timings = RunComparison(options, contenders);
    PrintComparison("rescue of the disk as a file: " + image, disk.size, timings);
    auto spread = [](const char* what, std::vector<double> seconds) {
        if (seconds.empty())
            return;
        std::sort(seconds.begin(), seconds.end());
        std::printf("  of ours, %-32s median %7.2f s (min %.2f, max %.2f)\n", what, seconds[seconds.size() / 2],
                    seconds.front(), seconds.back());
    };
    spread("Extract!:", firstPass);
    spread("Retry!:", retry);
    std::printf("  of ours with 0 passes: reads at the medium in its last run: %d, of which %d failed\n",
                variantReads.reads, variantReads.failed);
    // The same work on both sides, beside the target's defaults against defaults.
    auto medianOf = [&timings](const std::string& name) {
        for (const Timings& t : timings)
            if (t.name == name)
                return t.Median();
        return 0.0;
    };
    auto over = [](double peer, double ours) { return ours > 0 ? peer / ours : 0.0; };
    if (!options.oursOnly) {
        std::printf("  the same work on both sides: Retry! (1 pass) against ddrescue -r1: %.2f×; Retry! (0 passes) "
                    "against ddrescue's defaults: %.2f×\n",
                    over(medianOf("ddrescue -r1"), medianOf("Extract! then Retry! (1 pass)")),
                    over(medianOf("ddrescue (defaults)"), medianOf("Extract! then Retry! (0 passes)")));
        std::printf("  (ddrescue's defaults retry no sector; Retry!'s default pass reads each sector still bad once more)\n");
    }

    // Every readable sector rescued by both: the outputs agree on each of them.
    const std::int64_t oursRight = RightReadableBytes(ours, disk);
    PrintSide("ours (Extract! then Retry!)", OursRescued(oursMap, disk.size), oursRight, disk, oursReads);
    bool allRescued = oursRight == disk.ReadableBytes();
    if (!options.oursOnly) {
        const std::int64_t peerRight = RightReadableBytes(peer, disk);
        PrintSide("ddrescue (defaults)", peerRescued, peerRight, disk, peerReads);
        allRescued = allRescued && peerRight == disk.ReadableBytes();
    }
    std::printf("  every readable sector rescued by both: %s\n", allRescued ? "yes" : "NO");
    std::fflush(stdout);

    Targets targets;
    if (!options.oursOnly)
        targets.Add("rescue " + SizeName(disk.size) + ", " + std::to_string(int(disk.bad.size()) - 1) + " bad areas / ddrescue",
                    allRescued ? RatioTo(timings, "ddrescue (defaults)") : 0.0, 1.0);
    if (!medium.Unmount())
        std::printf("note: the medium was still in use at its end and was detached lazily\n");
    targets.Print();
    return allRescued ? 0 : 1;
}
