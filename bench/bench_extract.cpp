// The byte-range extraction against dd with the same 32 KiB blocks, on a file held in the page cache:
// once for the whole file and once for a range that starts and ends at odd offsets inside it. For the
// whole file, "cat src > dst" is timed as well.
//
//   bench_extract [--size-mib N] [--runs N] [--no-sync] [--dir FOLDER]

#include "bench/BenchSupport.h"

#include "core/SharedState.h"
#include "tools/Extract.h"
#include "tools/Form3.h"

#include <QLineEdit>

using namespace tessevo;
using namespace tessevo::bench;

namespace {

struct Range {
    std::string title;
    std::int32_t start;
    std::int32_t end;   // the byte at end is not copied
};

void CompareRange(BenchApplication& app, TempFolder& folder, const Options& options, const std::string& source,
                  std::int64_t size, const Range& range, bool withCat)
{
    const std::string ours = folder.File("extract-ours.dat");
    const std::string peer = folder.File("extract-dd.dat");
    const std::string cat = folder.File("extract-cat.dat");
    const std::int64_t count = std::int64_t(range.end) - range.start;

    std::vector<Contender> contenders;
    contenders.push_back({"ExtractBytes (Extract window shown)", [&] { Remove(ours); },
                          [&] {
                              StartByte = range.start;
                              EndByte = range.end;
                              RunOurs("ExtractBytes", [&] { ExtractBytes(Q(source), Q(ours)); });
                          },
                          [&] {
                              ExpectBoxes(app.dialogs, {}, "ExtractBytes");
                              if (BytesWritten != count || SizeOf(ours) != count)
                                  Fail("ExtractBytes wrote " + std::to_string(SizeOf(ours)) + " bytes, not "
                                       + std::to_string(count));
                              if (Form3->Edit11->text() != QString::number(count))
                                  Fail("the Extract window shows " + Form3->Edit11->text().toStdString()
                                       + " bytes written, not " + std::to_string(count));
                          }});
    contenders.push_back({"dd bs=32k iflag=skip_bytes,count_bytes", [&] { Remove(peer); },
                          [&] {
                              RunProgram({"dd", "if=" + source, "of=" + peer, "bs=32k",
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
    (void)size;
    PrintComparison(range.title, count, timings);
    Remove(ours);
    Remove(peer);
    Remove(cat);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    BenchApplication app(argc, argv);
    TempFolder folder(options.folder);

    const std::int64_t size = options.sizeMiB * kMiB;
    const std::string source = folder.File("extract-source.dat");
    std::printf("bench_extract: %lld MiB source in %s, %d runs per contender%s\n",
                static_cast<long long>(options.sizeMiB), folder.Path().c_str(), options.runs,
                options.sync ? ", dirty pages written out before each run" : "");
    MakeDataFile(source, size, 1);
    ReadIntoCache(source);

    Form3->show();
    QCoreApplication::processEvents();
    PrintPeakRss("before the first copy");

    const Range whole{"whole file (0 .. size)", 0, std::int32_t(size)};
    const Range odd{"odd range (12345 .. size - 777)", 12345, std::int32_t(size - 777)};
    CompareRange(app, folder, options, source, size, whole, true);
    CompareRange(app, folder, options, source, size, odd, false);
    PrintPeakRss("after all copies");
    return 0;
}
