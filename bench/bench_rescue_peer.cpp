// GNU ddrescue with its defaults on the damaged disk of the rescue's benchmark: a file of the tests'
// faulty file system (256 MiB by default, 64 bad areas of 1 to 64 sectors at scattered places from a fixed
// seed and one bad zone of 4 MiB, each failed read taking a few milliseconds), rescued into a file of the
// temporary folder; then the same through a loop device over it, where the superuser may attach one.
// Prints ddrescue's times (best, median, min and max of the runs), the bytes its map marks rescued and
// whether every readable sector came out right. It is the peer's side alone: there is no target here.
//
//   bench_rescue_peer [--size-mib N] [--runs N] [--no-sync] [--cpu N] [--dir FOLDER]

#include "bench/BenchSupport.h"

#include "support/FaultyMedium.h"
#include "support/LoopDevice.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::bench;

namespace {

void RescueWithDdrescue(const Options& options, TempFolder& folder, test::FaultyMedium& medium,
                        const std::string& source, const std::string& title, const test::DamagedDisk& disk)
{
    const std::string copy = folder.File("ddrescue-copy.img");
    const std::string map = folder.File("ddrescue-copy.map");
    Timings timings{"ddrescue (defaults)", {}};
    PeerRescue last;
    std::int64_t right = 0;
    int reads = 0, failedReads = 0;
    for (int run = 0; run < options.runs; ++run) {
        if (options.sync)
            ::sync();
        medium.ForgetReads();
        last = RunDdrescue(source, copy, map);
        timings.seconds.push_back(last.seconds);
        const QList<test::MediumRead> log = medium.Reads();
        reads = int(log.size());
        failedReads = int(std::count_if(log.begin(), log.end(), [](const test::MediumRead& read) { return read.Failed(); }));
        right = RightReadableBytes(copy, disk);
        if (last.map.end != disk.size)
            Fail("ddrescue's map ends at " + std::to_string(last.map.end) + ", not at the disk's size");
    }
    const auto [least, most] = std::minmax_element(timings.seconds.begin(), timings.seconds.end());
    std::printf("%s\n", title.c_str());
    std::printf("  %-22s best %7.2f s  median %7.2f s  (min %.2f, max %.2f over %d runs)\n", timings.name.c_str(),
                timings.Best(), timings.Median(), *least, *most, options.runs);
    std::printf("  rescued (its map's '+'): %lld bytes of %lld readable; bad sectors ('-') %lld bytes, "
                "unfinished %lld bytes\n",
                static_cast<long long>(last.map.rescued), static_cast<long long>(disk.ReadableBytes()),
                static_cast<long long>(last.map.badSectors), static_cast<long long>(last.map.unfinished));
    std::printf("  readable sectors right in its copy: %lld of %lld bytes (%s)\n", static_cast<long long>(right),
                static_cast<long long>(disk.ReadableBytes()),
                right == disk.ReadableBytes() ? "every readable sector rescued" : "some readable sectors missing");
    std::printf("  reads that reached the medium in the last run: %d, of which %d failed\n", reads, failedReads);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const Options options = ParseOptions(argc, argv, false, test::kBenchDiskSize / kMiB);
    const test::DamagedDisk disk = test::MakeDamagedDisk(test::kBenchDiskSeed, options.sizeMiB * kMiB);
    TempFolder folder(options.folder);
    std::printf("GNU ddrescue on a damaged disk of %s (FUSE, %d bad areas of 1 to 64 sectors and a bad zone of "
                "%lld MiB at %lld, %lld bytes unreadable, %d ms a failed read); copies in %s; %s\n",
                SizeName(disk.size).c_str(), int(disk.bad.size()) - 1,
                static_cast<long long>(disk.zoneLength / kMiB), static_cast<long long>(disk.zoneOffset),
                static_cast<long long>(disk.BadBytes()), test::kBenchFailedReadMs, folder.Path().c_str(),
                RunNote(options).c_str());

    test::FaultyMedium medium;
    test::ServeDamagedDisk(medium, QStringLiteral("disk.img"), disk);
    if (!medium.Mount()) {
        std::printf("no FUSE medium here, nothing measured: %s\n", medium.Refusal().toLocal8Bit().constData());
        return 0;
    }
    const std::string image = medium.Path(QStringLiteral("disk.img")).toStdString();
    RescueWithDdrescue(options, folder, medium, image, "the disk as a file: " + image, disk);

    auto loop = std::make_unique<test::LoopDevice>(QString::fromStdString(image));
    if (loop->Attached())
        RescueWithDdrescue(options, folder, medium, loop->Device().toStdString(),
                           "the disk as a loop device over it: " + loop->Device().toStdString(), disk);
    else
        std::printf("no loop device over the disk: %s\n", loop->Refusal().toLocal8Bit().constData());
    loop.reset();
    if (!medium.Unmount())
        std::printf("note: the medium was still in use at its end and was detached lazily\n");
    std::printf("no target: this prints the peer's side of the rescue benchmark alone\n");
    return 0;
}
