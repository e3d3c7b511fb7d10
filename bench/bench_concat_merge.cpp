// The concatenation and the merge against dd with the same 32 KiB blocks, on files held in the page
// cache.
//
// Concatenation: two sources of the size and one byte each (4 GiB + 1 by default) into a new file; the
// peer is dd run on each source in turn (the second appending), and "cat a b > d".
// Merge: one source of the size and one byte written at an odd position into an existing destination
// of the same size, in place; the peer is dd conv=notrunc oflag=seek_bytes. The destination is rebuilt
// before every run, untimed, so every run overwrites the same old content.
//
// The merge, which goes through the buffer over old content, is also run without the read ahead of the
// next run and with writes of a whole run a call instead of 256 KiB, in the same runs; each mechanism
// keeps its place only where it gains 15% or more.
//
// Targets, on medians: concatenation at least 0.9 of "cat a b", merge at least 0.95 of dd conv=notrunc.
//
//   bench_concat_merge [--size-mib N] [--runs N] [--no-sync] [--ours-only] [--cpu N] [--dir FOLDER]

#include "bench/BenchSupport.h"

#include "core/RangeCopier.h"
#include "tools/Concat.h"
#include "tools/Form5.h"
#include "tools/Merge.h"

#include <QLineEdit>

#include <cstdio>

using namespace tessevo;
using namespace tessevo::bench;

namespace {

void CompareConcat(BenchApplication& app, TempFolder& folder, const Options& options, std::int64_t size,
                   Targets& targets)
{
    const std::int64_t size1 = size + 1;
    const std::int64_t size2 = size + 1;
    const std::int64_t total = size1 + size2;
    const std::string first = folder.File("concat-first.dat");
    const std::string second = folder.File("concat-second.dat");
    MakeDataFile(first, size1, 2);
    MakeDataFile(second, size2, 3);
    ReadIntoCache(first);
    ReadIntoCache(second);

    const std::string ours = folder.File("concat-ours.dat");
    const std::string peer = folder.File("concat-dd.dat");
    const std::string cat = folder.File("concat-cat.dat");

    // Each run starts with both sources in the page cache: the copies of the runs before (and the checks
    // that read them back) would otherwise push parts of them out, and whoever runs next reads the disk.
    const auto prepare = [&](const std::string& output) {
        return [&, output] {
            Remove(output);
            ReadIntoCache(first);
            ReadIntoCache(second);
        };
    };
    std::vector<Contender> contenders;
    contenders.push_back({"ConcatFiles (Merge window shown)", prepare(ours),
                          [&] { RunOurs("ConcatFiles", [&] { ConcatFiles(Q(first), Q(second), Q(ours)); }); },
                          [&] {
                              ExpectBoxes(app.dialogs(), {}, "ConcatFiles");
                              if (SizeOf(ours) != total)
                                  Fail("ConcatFiles wrote " + std::to_string(SizeOf(ours)) + " bytes, not "
                                       + std::to_string(total));
                              if (Form5->Edit4->text() != QString::number(total))
                                  Fail("the Merge window shows " + Form5->Edit4->text().toStdString()
                                       + " bytes written, not " + std::to_string(total));
                          }});
    contenders.push_back({"dd bs=32k, then dd bs=32k oflag=append", prepare(peer),
                          [&] {
                              RunProgram({"dd", "if=" + first, "of=" + peer, "bs=32k"});
                              RunProgram({"dd", "if=" + second, "of=" + peer, "bs=32k", "oflag=append",
                                          "conv=notrunc"});
                          },
                          [&] {
                              std::string difference;
                              if (!SameContent(ours, peer, difference))
                                  Fail("ConcatFiles and dd disagree: " + difference);
                          }});
    contenders.push_back({"cat a b > d", prepare(cat), [&] { RunProgram({"cat", first, second}, cat); },
                          [&] {
                              std::string difference;
                              if (!SameContent(ours, cat, difference))
                                  Fail("ConcatFiles and cat disagree: " + difference);
                          }});

    contenders[0].cleanup = [&] { Remove(ours); };
    contenders[1].cleanup = [&] { Remove(peer); };
    contenders[2].cleanup = [&] { Remove(cat); };
    const std::vector<Timings> timings = RunComparison(options, contenders);
    PrintComparison("concatenation (" + std::to_string(size1) + " + " + std::to_string(size2) + " bytes)", total,
                    timings);
    if (const double ratio = RatioTo(timings, "cat a b > d"); ratio > 0)
        targets.Add("concat " + SizeName(size) + " / cat", ratio, 0.9);
    for (const std::string& name : {ours, peer, cat, first, second})
        Remove(name);
}

void CompareMerge(BenchApplication& app, TempFolder& folder, const Options& options, std::int64_t size,
                  Targets& targets)
{
    constexpr std::int64_t kPosition = 12345;
    const std::string source = folder.File("merge-source.dat");
    const std::int64_t bytes = size + 1;
    MakeDataFile(source, bytes, 4);
    ReadIntoCache(source);

    const std::string destination = folder.File("merge-destination.dat");
    const std::string oursResult = folder.File("merge-ours-result.dat");
    auto rebuildDestination = [&] { MakeDataFile(destination, bytes, 5); };

    std::vector<Contender> contenders;
    contenders.push_back({"MergeFileInto", rebuildDestination,
                          [&] {
                              RunOurs("MergeFileInto",
                                      [&] { MergeFileInto(Q(source), Q(destination), kPosition); });
                          },
                          [&] {
                              ExpectBoxes(app.dialogs(), {QStringLiteral("Merge done")}, "MergeFileInto");
                              if (SizeOf(destination) != bytes + kPosition)
                                  Fail("MergeFileInto left " + std::to_string(SizeOf(destination))
                                       + " bytes, not " + std::to_string(bytes + kPosition));
                              if (std::rename(destination.c_str(), oursResult.c_str()) != 0)
                                  FailErrno("cannot keep the merge result");
                          }});
    // The same merge with a speed setting changed, its result checked against ours.
    auto variant = [&](const std::string& name, std::function<void(CopierSettings&)> change) {
        contenders.push_back({name, rebuildDestination,
                              [&, change] {
                                  const CopierSettings kept = SpeedSettings();
                                  change(SpeedSettings());
                                  RunOurs("MergeFileInto", [&] { MergeFileInto(Q(source), Q(destination), kPosition); });
                                  SpeedSettings() = kept;
                              },
                              [&] {
                                  ExpectBoxes(app.dialogs(), {QStringLiteral("Merge done")}, "MergeFileInto");
                                  std::string difference;
                                  if (!SameContent(oursResult, destination, difference))
                                      Fail("MergeFileInto and its variant disagree: " + difference);
                              }});
    };
    variant("MergeFileInto without the read ahead", [](CopierSettings& s) { s.readAhead = false; });
    variant("MergeFileInto with a whole run a write call",
            [](CopierSettings& s) { s.largestWrite = RangeCopier::kLongestRun; });
    contenders.push_back({"dd bs=32k conv=notrunc oflag=seek_bytes", rebuildDestination,
                          [&] {
                              RunProgram({"dd", "if=" + source, "of=" + destination, "bs=32k", "conv=notrunc",
                                          "oflag=seek_bytes", "seek=" + std::to_string(kPosition)});
                          },
                          [&] {
                              std::string difference;
                              if (!SameContent(oursResult, destination, difference))
                                  Fail("MergeFileInto and dd disagree: " + difference);
                              Remove(oursResult);
                          }});

    const std::vector<Timings> timings = RunComparison(options, contenders);
    PrintComparison("merge at " + std::to_string(kPosition) + " into an existing file of the same size", bytes,
                    timings);
    PrintMechanism("the read ahead", timings, "MergeFileInto without the read ahead");
    PrintMechanism("256 KiB write calls", timings, "MergeFileInto with a whole run a write call");
    if (const double ratio = RatioTo(timings, "dd bs=32k conv=notrunc oflag=seek_bytes"); ratio > 0)
        targets.Add("merge " + SizeName(size) + " / dd", ratio, 0.95);
    for (const std::string& name : {source, destination, oursResult})
        Remove(name);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    BenchApplication app(argc, argv);
    TempFolder folder(options.folder);

    const std::int64_t size = options.sizeMiB * kMiB;
    std::printf("bench_concat_merge: sources of %lld MiB and one byte in %s, %s\n",
                static_cast<long long>(options.sizeMiB), folder.Path().c_str(), RunNote(options).c_str());
    PrintPeakRss("before the first copy");
    Targets targets;
    CompareConcat(app, folder, options, size, targets);
    CompareMerge(app, folder, options, size, targets);
    PrintPeakRss("after all copies");
    targets.Print();
    return 0;
}
