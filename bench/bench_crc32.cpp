// The CRC-32 over a file in the page cache, read in 32 KiB blocks into a page-aligned buffer:
// a bare read() loop, zlib's crc32(), the byte table, the PCLMULQDQ and VPCLMULQDQ folding paths, and
// the whole "CRC32" command (ComputeCrc32 with the Checksum window shown, offscreen), all in one run.
//
// usage: bench_crc32 [--size-mib N] [--runs N] [--file PATH]
//   --size-mib N  size of the data file made for the run, in MiB (default 1024, at most 2047)
//   --runs N      timed passes of each contender, interleaved; the best is reported (default 3)
//   --file PATH   measure this file instead (it is not removed; the command clears its read-only state)
//
// Every pass reads the whole file from its start; the values of all contenders must agree, or the
// benchmark fails.

#include "app/Startup.h"
#include "core/AlignedBuffer.h"
#include "core/DialogServices.h"
#include "core/IoStatus.h"
#include "tools/Checksum.h"
#include "tools/Crc32.h"
#include "tools/Crc32Paths.h"
#include "tools/Form4.h"

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

constexpr std::size_t kBlock = 32768;   // the command's own block size

// ---- Failures of the harness end the program ----

std::string madeFile;     // removed at the end, also when the benchmark fails
std::string madeFolder;

void RemoveMadeFile()
{
    if (!madeFile.empty())
        unlink(madeFile.c_str());
    if (!madeFolder.empty())
        rmdir(madeFolder.c_str());
    madeFile.clear();
    madeFolder.clear();
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_crc32: %s\n", what.c_str());
    RemoveMadeFile();
    std::exit(1);
}

[[noreturn]] void FailErrno(const std::string& what) { Fail(what + ": " + std::strerror(errno)); }

// ---- Options ----

struct Options {
    long long sizeMiB = 1024;
    int runs = 3;
    std::string file;
};

[[noreturn]] void Usage(const char* program, int code)
{
    std::fprintf(stderr, "usage: %s [--size-mib N] [--runs N] [--file PATH]\n", program);
    std::exit(code);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage(argv[0], 2);
            return argv[++i];
        };
        if (arg == "--size-mib")
            options.sizeMiB = std::atoll(value().c_str());
        else if (arg == "--runs")
            options.runs = std::atoi(value().c_str());
        else if (arg == "--file")
            options.file = value();
        else
            Usage(argv[0], arg == "--help" || arg == "-h" ? 0 : 2);
    }
    // Positions are signed 32-bit: the command refuses files of 2 GiB or more.
    if (options.sizeMiB < 1 || options.sizeMiB > 2047 || options.runs < 1)
        Usage(argv[0], 2);
    return options;
}

// ---- The data file ----

// Bytes that do not repeat: a xorshift64* stream.
void FillBytes(std::uint64_t& state, char* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; i += 8) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t word = state * 0x2545F4914F6CDD1Dull;
        std::memcpy(out + i, &word, std::min<std::size_t>(8, count - i));
    }
}

void MakeDataFile(const std::string& name, long long size)
{
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        FailErrno("cannot create " + name);
    std::vector<char> block(1 << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (long long done = 0; done < size;) {
        const std::size_t count = std::size_t(std::min<long long>(size - done, (long long)block.size()));
        FillBytes(state, block.data(), count);
        for (std::size_t put = 0; put < count;) {
            const ssize_t n = write(fd, block.data() + put, count - put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                FailErrno("cannot write " + name);
            put += std::size_t(n);
        }
        done += (long long)count;
    }
    if (close(fd) != 0)
        FailErrno("cannot close " + name);
}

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

// ---- The dialogs: none is expected; any box is recorded and fails the benchmark ----

class SilentDialogs : public DialogServices {
public:
    void ShowMessage(const QString& text) override { shown.append(text); }
    bool Confirm(const QString& text) override
    {
        shown.append(text);
        return false;
    }
    void ShowError(const QString& text) override { shown.append(text); }
    bool InputQuery(const QString& caption, const QString&, QString&) override
    {
        shown.append(caption);
        return false;
    }
    bool RunFileDialog(FileDialogRequest& request) override
    {
        shown.append(request.title);
        return false;
    }
    QStringList shown;
};

// ---- Contenders ----

struct Contender {
    Contender(std::string name, std::function<std::uint32_t()> pass, bool hasValue = true)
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

using Clock = std::chrono::steady_clock;

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);

    // The windows are real and repaint; they are only not put on a screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform's notes (no raise(), no runtime folder) would break up the table.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtDebugMsg || text.startsWith(QLatin1String("This plugin does not support"))
            || text.contains(QLatin1String("XDG_RUNTIME_DIR")))
            return;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessevo"));
    QApplication::setQuitOnLastWindowClosed(false);
    SilentDialogs dialogs;
    SetDialogs(&dialogs);
    CreateForms();

    std::string file = options.file;
    if (file.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessevo-crc32-XXXXXX";
        if (!mkdtemp(folder.data()))
            FailErrno("cannot create a folder for the data file");
        madeFolder = folder;
        madeFile = file = folder + "/data.bin";
        std::printf("making %lld MiB in %s ...\n", options.sizeMiB, file.c_str());
        std::fflush(stdout);
        MakeDataFile(file, options.sizeMiB << 20);
    }
    struct stat info {};
    if (stat(file.c_str(), &info) != 0)
        FailErrno("cannot look at " + file);
    const long long size = info.st_size;

    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailErrno("cannot open " + file);
    AlignedBuffer buffer(kBlock);
    ReadPass(fd, buffer, [](const char*, std::size_t) {});   // into the page cache

    std::vector<Contender> contenders;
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
    const QString fileName = QString::fromStdString(file);
    contenders.push_back({std::string("CRC32 command (") + Crc32PathName() + ")", [&] {
                              try {
                                  ComputeCrc32(fileName);
                              } catch (const Failure& failure) {
                                  Fail("the command failed: " + failure.Message().toStdString());
                              }
                              if (!dialogs.shown.isEmpty())
                                  Fail("the command showed: " + dialogs.shown.join(" | ").toStdString());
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
        for (Contender& c : contenders) {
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
    const Contender* reference = nullptr;
    for (const Contender& c : contenders) {
        if (!c.hasValue)
            continue;
        if (!reference)
            reference = &c;
        else if (c.value != reference->value)
            Fail(c.name + " gave " + Hex(c.value) + ", " + reference->name + " " + Hex(reference->value));
    }

    auto rate = [&](const Contender& c) { return double(size) / 1e9 / c.Best(); };
    auto find = [&](const std::string& prefix) -> const Contender* {
        for (const Contender& c : contenders)
            if (c.name.rfind(prefix, 0) == 0)
                return &c;
        return nullptr;
    };
    const Contender* zlib = find("zlib");
    std::printf("  %-28s %9s %8s %9s %9s\n", "contender", "best s", "GB/s", "vs zlib", "CRC");
    for (const Contender& c : contenders) {
        char ratio[16] = "-";
        if (zlib)
            std::snprintf(ratio, sizeof ratio, "%.2fx", rate(c) / rate(*zlib));
        std::printf("  %-28s %9.3f %8.2f %9s %9s\n", c.name.c_str(), c.Best(), rate(c), ratio,
                    c.hasValue ? Hex(c.value).c_str() : "");
    }

    // The targets: the fast path at least twice zlib over the same reads, the command at least 0.9 of it.
    const Contender* fast = find(Crc32CpuHasVclmul() ? "VPCLMULQDQ" : "PCLMULQDQ");
    const Contender* command = find("CRC32 command");
    if (fast && zlib)
        std::printf("fast path / zlib: %.2fx (target >= 2.0)\n", rate(*fast) / rate(*zlib));
    if (fast && command)
        std::printf("command / fast path: %.2fx (target >= 0.9)\n", rate(*command) / rate(*fast));
    if (!fast)
        std::printf("no carry-less multiplication on this processor: the command runs the byte table\n");

    DestroyForms();
    SetDialogs(nullptr);
    RemoveMadeFile();
    return 0;
}
