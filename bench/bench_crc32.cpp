// The CRC-32 over a file in the page cache, read in 32 KiB blocks into a page-aligned buffer:
// a bare read() loop, zlib's crc32(), the byte table, the PCLMULQDQ, VPCLMULQDQ and VPCLMULQDQ-512 folding paths, and
// the whole "CRC32" command (ComputeCrc32 with the Checksum window shown, offscreen), all in one run.
// The command reads the whole blocks of a file of 8 MiB or more on up to three threads at once (the
// window's and two more), each folding its own; the others run on one thread. With --cpu, every thread
// shares the one processor.
//
// usage: bench_crc32 [--size-mib N] [--runs N] [--file PATH] (and the options every benchmark takes)
//   --size-mib N  size of the data file made for the run, in MiB (default 4096)
//   --runs N      timed passes of each contender, interleaved; the best is reported (default 3)
//   --file PATH   measure this file instead (it is not removed, and only read)
//
// Every pass reads the whole file from its start; the values of all contenders must agree, or the
// benchmark fails.

#include "bench/BenchSupport.h"

#include "core/AlignedBuffer.h"
#include "core/IoStatus.h"
#include "tools/Checksum.h"
#include "tools/Crc32.h"
#include "tools/Crc32Paths.h"
#include "tools/Form4.h"

#include <QLineEdit>

#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef TESSEVO_HAVE_ZLIB
#include <zlib.h>
#endif

using namespace tessevo;
using namespace tessevo::bench;

namespace {

constexpr std::size_t kBlock = 32768;   // the command's own block size

// ---- One pass: the file read from its start in 32 KiB blocks, each block handed to work ----

using BlockWork = std::function<void(const char* data, std::size_t length)>;

long long ReadPass(int fd, AlignedBuffer& buffer, const BlockWork& work)
{
    if (lseek(fd, 0, SEEK_SET) != 0)
        FailErrno("lseek");
    long long total = 0;
    while (true) {
        const ssize_t n = read(fd, buffer.data(), kBlock);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            FailErrno("read");
        if (n == 0)
            return total;
        work(buffer.data(), std::size_t(n));
        total += n;
    }
}

// ---- Contenders: one timed pass each ----

struct Pass {
    Pass(std::string name, std::function<std::uint32_t()> pass, bool hasValue = true)
        : name(std::move(name)), pass(std::move(pass)), hasValue(hasValue)
    {
    }

    std::string name;
    std::function<std::uint32_t()> pass;   // one timed pass; returns the CRC (0 for the bare reads)
    bool hasValue = true;
    std::vector<double> seconds;
    std::uint32_t value = 0;

    double Best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv, true);
    BenchApplication app(argc, argv);

    std::string file = options.file;
    std::unique_ptr<TempFolder> folder;
    if (file.empty()) {
        folder = std::make_unique<TempFolder>(options.folder);
        file = folder->File("data.bin");
        std::printf("making %lld MiB in %s ...\n", static_cast<long long>(options.sizeMiB), file.c_str());
        std::fflush(stdout);
        MakeDataFile(file, options.sizeMiB * kMiB, 1);
    }
    const long long size = SizeOf(file);
    if (size < 0)
        FailErrno("cannot look at " + file);

    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailErrno("cannot open " + file);
    AlignedBuffer buffer(kBlock);
    ReadPass(fd, buffer, [](const char*, std::size_t) {});   // into the page cache

    std::vector<Pass> contenders;
    contenders.push_back({"read() only", [&] {
                              ReadPass(fd, buffer, [](const char*, std::size_t) {});
                              return std::uint32_t(0);
                          },
                          false});
#ifdef TESSEVO_HAVE_ZLIB
    contenders.push_back({"zlib crc32()", [&] {
                              uLong crc = crc32(0, nullptr, 0);
                              ReadPass(fd, buffer, [&](const char* data, std::size_t length) {
                                  crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(length));
                              });
                              return std::uint32_t(crc);
                          }});
#endif
    auto ourPath = [&](const char* name, std::uint32_t (*update)(std::uint32_t, const void*, std::size_t)) {
        contenders.push_back({name, [&, update] {
                                  std::uint32_t crc = kCrc32Initial;
                                  ReadPass(fd, buffer, [&](const char* data, std::size_t length) {
                                      crc = update(crc, data, length);
                                  });
                                  return crc ^ kCrc32FinalXor;
                              }});
    };
    ourPath("byte table", Crc32UpdateBytewise);
    if (Crc32CpuHasClmul())
        ourPath("PCLMULQDQ", Crc32UpdateClmul);
    if (Crc32CpuHasVclmul())
        ourPath("VPCLMULQDQ", Crc32UpdateVclmul);
    if (Crc32CpuHasVclmul512())
        ourPath("VPCLMULQDQ-512", Crc32UpdateVclmul512);
    const QString fileName = QString::fromStdString(file);
    contenders.push_back({std::string("CRC32 command (") + Crc32PathName() + ")", [&] {
                              try {
                                  ComputeCrc32(fileName);
                              } catch (const Failure& failure) {
                                  Fail("the command failed: " + failure.Message().toStdString());
                              }
                              ExpectBoxes(app.dialogs(), {}, "the command");
                              const QString shown = Form4->Edit4->text();
                              if (shown.size() != 9 || !shown.startsWith('$'))
                                  Fail("the command showed \"" + shown.toStdString() + "\"");
                              if (Form4->Edit2->text() != QString::number(size))
                                  Fail("the command ended at " + Form4->Edit2->text().toStdString());
                              return std::uint32_t(shown.mid(1).toUInt(nullptr, 16));
                          }});

    std::printf("CRC-32 of %s: %lld bytes, 32 KiB reads into a page-aligned buffer, best of %d passes\n",
                file.c_str(), size, options.runs);
    std::fflush(stdout);
    for (int run = 0; run < options.runs; ++run) {
        for (Pass& c : contenders) {
            const auto start = Clock::now();
            const std::uint32_t value = c.pass();
            c.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (run == 0)
                c.value = value;
            else if (value != c.value)
                Fail(c.name + " gave " + Hex(value) + " after " + Hex(c.value));
        }
    }
    close(fd);

    // Every checksum must be the same.
    const Pass* reference = nullptr;
    for (const Pass& c : contenders) {
        if (!c.hasValue)
            continue;
        if (!reference)
            reference = &c;
        else if (c.value != reference->value)
            Fail(c.name + " gave " + Hex(c.value) + ", " + reference->name + " " + Hex(reference->value));
    }

    auto rate = [&](const Pass& c) { return double(size) / 1e9 / c.Best(); };
    auto find = [&](const std::string& prefix) -> const Pass* {
        for (const Pass& c : contenders)
            if (c.name.rfind(prefix, 0) == 0)
                return &c;
        return nullptr;
    };
    const Pass* zlib = find("zlib");
    std::printf("  %-32s %9s %8s %9s %9s\n", "contender", "best s", "GB/s", "vs zlib", "CRC");
    for (const Pass& c : contenders) {
        char ratio[16] = "-";
        if (zlib)
            std::snprintf(ratio, sizeof ratio, "%.2fx", rate(c) / rate(*zlib));
        std::printf("  %-32s %9.3f %8.2f %9s %9s\n", c.name.c_str(), c.Best(), rate(c), ratio,
                    c.hasValue ? Hex(c.value).c_str() : "");
    }

    // The targets: the fast path at least twice zlib over the same reads, the command at least 0.9 of it.
    const Pass* fast = find(Crc32PathName());
    const Pass* command = find("CRC32 command");
    if (!fast)
        std::printf("no carry-less multiplication on this processor: the command runs the byte table\n");
    Targets targets;
    if (fast && zlib)
        targets.Add("fast path / zlib", rate(*fast) / rate(*zlib), 2.0);
    if (fast && command)
        targets.Add("command / fast path", rate(*command) / rate(*fast), 0.9);
    if (const Pass* reads = find("read() only"); reads && command)
        targets.Add("CRC-32 " + SizeName(size) + " / read()", rate(*command) / rate(*reads), 0.9);
    targets.Print();
    return 0;
}
