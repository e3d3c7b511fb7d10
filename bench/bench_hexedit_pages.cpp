// The sector-mode page change of the hex editor window: the scroll bar moved to another page, the page
// written into the page file, loaded by the editor and painted. Target: under 1 ms a change.
//
// Beside it, the floor the system sets for the same work: the 512 bytes read from the file, the page
// file created without following a link, written, closed, opened again and read, all with plain system
// calls and nothing of the window.

#include "BenchSupport.h"

#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "hexedit/PageMath.h"
#include "hexedit/PageView.h"
#include "platform/hexeditor/THexEditor.h"

#include <QScrollBar>

#include <random>

#include <fcntl.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::bench;

namespace {

constexpr int kChangesPerRun = 2000;

// The pages visited: the same spread for both contenders, all over the file.
std::vector<int> PagesToVisit(std::int64_t fileSize)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> page(0, int(LastPageIndex(fileSize)));
    std::vector<int> pages(kChangesPerRun);
    for (int& p : pages)
        p = page(random);
    return pages;
}

// The same file work as a page change, with plain system calls.
void SystemFloor(const std::string& source, const std::string& pageFile, const std::vector<int>& pages)
{
    char buffer[SectorSize];
    for (const int p : pages) {
        const int from = ::open(source.c_str(), O_RDWR | O_CLOEXEC);
        const int to = ::open(pageFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (from < 0 || to < 0)
            FailErrno("cannot open the files of the floor");
        const ssize_t n = ::pread(from, buffer, SectorSize, off_t(PageOffset(p)));
        if (n < 0 || ::write(to, buffer, size_t(n)) != n)
            FailErrno("cannot copy a page");
        ::close(from);
        ::close(to);
        const int back = ::open(pageFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (back < 0 || ::read(back, buffer, SectorSize) != n)
            FailErrno("cannot read the page file back");
        ::close(back);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options = ParseOptions(argc, argv);
    if (options.sizeMiB == 1024)
        options.sizeMiB = 64;   // the pages are spread over the file; its size hardly matters
    BenchApplication app(argc, argv);
    TempFolder folder(options.folder);
    const std::int64_t size = options.sizeMiB * kMiB;
    const std::string source = folder.File("pages-source.dat");
    const std::string pageFolder = folder.Path() + "/pages";
    const std::string pageFile = folder.File("pages/page.tmp");
    const std::string floorFile = folder.File("floor-page.tmp");
    std::printf("bench_hexedit_pages: %lld MiB file in %s, %d page changes a run, %s\n",
                static_cast<long long>(options.sizeMiB), folder.Path().c_str(), kChangesPerRun,
                RunNote(options).c_str());
    MakeDataFile(source, size, 3);
    ReadIntoCache(source);

    HexEditModule.PageFolder = Q(pageFolder);
    Form2->show();
    QCoreApplication::processEvents();
    RunOurs("the opening", [&] { OpenForEdit(Q(source), kSectorMode); });
    ExpectBoxes(app.dialogs(), {}, "the opening");
    THexEditor& editor = *Form2->HexEditor1;
    const std::vector<int> pages = PagesToVisit(size);

    options.sync = false;   // nothing here is written out in bulk
    const std::vector<Timings> timings = RunComparison(
        options,
        {{"page change (scroll bar, page file, load, paint)", {},
          [&] {
              RunOurs("a page change", [&] {
                  for (const int p : pages) {
                      Form2->ScrollBar1->setValue(p);
                      editor.repaint();
                  }
              });
          },
          [&] {
              ExpectBoxes(app.dialogs(), {}, "the page changes");
              if (Form2->ScrollBar1->value() != pages.back() || editor.ByteCount() != SectorSize)
                  Fail("the editor does not hold the last page visited");
          }},
         {"system floor (pread, create, write, read back)", {}, [&] { SystemFloor(source, floorFile, pages); }, {}},
         // The parts of ours: the same changes with the window hidden (nothing painted), and the
         // editor's repaint alone.
         {"  part: page change, window hidden", [&] { Form2->hide(); },
          [&] {
              RunOurs("a page change", [&] {
                  for (const int p : pages)
                      Form2->ScrollBar1->setValue(p);
              });
          },
          [&] { Form2->show(); QCoreApplication::processEvents(); }},
         {"  part: editor repaint", [&] { Form2->show(); QCoreApplication::processEvents(); },
          [&] {
              for (std::size_t i = 0; i < pages.size(); ++i)
                  editor.repaint();
          },
          {}}});

    std::printf("\n  %-50s %12s %12s\n", "contender", "best µs/chg", "median µs/chg");
    for (const Timings& t : timings)
        std::printf("  %-50s %12.1f %12.1f\n", t.name.c_str(), t.Best() / kChangesPerRun * 1e6,
                    t.Median() / kChangesPerRun * 1e6);
    const double perChange = timings.front().Median() / kChangesPerRun;
    if (timings.size() > 1)
        std::printf("  page change / system floor: %.1fx the floor's time\n",
                    perChange / (timings[1].Median() / kChangesPerRun));
    PrintPeakRss("after the page changes");
    ::unlink(pageFile.c_str());   // the page folder must be empty before the temporary folder goes
    ::rmdir(pageFolder.c_str());
    const double ratio = 1e-3 / perChange;
    std::printf("sector page change: %.2f× (target ≥ 1): %s\n", ratio, ratio >= 1.0 ? "met" : "missed");
    return 0;
}
