// tessevo-faultyfs: a FUSE file system of the tests that stands for a damaged medium.
//
//   tessevo-faultyfs LAYOUT MOUNTPOINT [FUSE options]
//
// It serves the files of a backing folder (reads, writes, new files, renames and links go to that folder)
// and generated files of any size that take no disk (their bytes come from faultyfs/Pattern.h). Reads of
// chosen areas of a file fail with EIO, each after a delay, as a failing drive's do; an area may fail its
// first k reads and then read. The LAYOUT file holds one directive a line ('#' starts a comment):
//
//   folder PATH                 serve this folder's files at the root (absolute path)
//   pattern NAME SIZE SEED      a generated read-only file NAME of SIZE bytes
//   bad NAME OFFSET LENGTH [fails K] [delay MS] [partial]
//                               reads of NAME that touch [OFFSET, OFFSET + LENGTH) fail
//   readonly                    the whole file system is mounted read-only
//   nostatfs                    the file system has no statfs call (the system then says 0 blocks, 0 free)
//   log PATH                    every read of a file is written to PATH as "read OFFSET SIZE RESULT NAME",
//                               RESULT being the bytes given or EIO
//
// NAME is a path below the mount point without a leading slash ("disk.img", "sub/a.bin").
//
// How a bad area fails. The area is cut into 512-byte sectors from its offset on. A sector is bad until it
// has failed K reads ("fails K"; without it, for ever). A read that touches a bad sector fails with EIO
// after the area's delay (0 unless "delay MS"), and counts as one failed read of every bad sector it
// touches: an area read as a whole with K = 2 fails twice and then reads, and so does each of its sectors
// read one by one. With "partial", a read that begins before the area's first bad sector gives the bytes
// before it instead (a short read, at once and uncounted) and the next read, which begins at the sector,
// fails: the shape of a buffered read on a real disk. Without it the whole read fails, as an O_DIRECT
// read of a disk does. Writes are never refused by a bad area (a drive remaps a sector it writes).
//
// Every file is opened in direct_io mode: each read(2) reaches the file system with its own offset and
// size, without the kernel's page cache or read-ahead, so a read of a good sector beside a bad one reads.
// The kernel still cuts a read larger than its request size (1 MiB with this libfuse) into pieces; when a
// piece after the first fails, the caller gets the earlier pieces as a short read. All reads of one file
// with bad areas go one at a time, delays included, as on one drive.
//
// A layout it refuses ends it with code 64 before anything is mounted. The program stays in the foreground. SIGTERM, SIGINT or "fusermount3 -u MOUNTPOINT" unmount and end it,
// and so does the end of the process that started it.

#define FUSE_USE_VERSION 312

#include "faultyfs/Pattern.h"

#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kSector = 512;
constexpr int kForEver = -1;

struct BadArea {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    int fails = kForEver;             // reads each sector fails before it reads
    int delayMs = 0;                  // the time each failed read takes
    bool partial = false;             // a read from before the area gives the bytes before it
    std::vector<int> failedReads;     // per sector of the area
};

// The bad areas of one file, and the lock that makes its reads go one at a time.
struct Faults {
    std::mutex drive;
    std::vector<BadArea> areas;
};

struct Generated {
    std::uint64_t size = 0;
    std::uint64_t seed = 0;
};

struct Settings {
    std::string folder;                                   // empty: generated files only
    bool readOnly = false;
    bool noStatfs = false;
    std::string log;
    std::map<std::string, Generated> generated;           // by name, without the leading slash
    std::map<std::string, std::unique_ptr<Faults>> faults;
    int logFd = -1;
    struct timespec started {};
};

Settings settings;

// An open file: a descriptor of the backing file, or a generated file's description.
struct OpenFile {
    bool folder = false;              // an open folder: only its name is kept
    int fd = -1;
    const Generated* generated = nullptr;
    Faults* faults = nullptr;
    std::string name;
};

OpenFile* Open(struct fuse_file_info* fi) { return reinterpret_cast<OpenFile*>(fi->fh); }

// Calls on an open file or folder get no path (nullpath_ok): a folder is known by the name it was opened
// with, kept in keep.
const char* PathOf(const char* path, struct fuse_file_info* fi, std::string& keep)
{
    if (path == nullptr && fi != nullptr && Open(fi) != nullptr && Open(fi)->folder) {
        keep = '/' + Open(fi)->name;
        return keep.c_str();
    }
    return path;
}

// An open file of the backing folder: its descriptor; -1 for a folder or a generated file.
int DescriptorOf(struct fuse_file_info* fi) { return fi != nullptr && Open(fi) != nullptr ? Open(fi)->fd : -1; }

// An open generated file: never changed.
bool GeneratedOpen(struct fuse_file_info* fi)
{
    return fi != nullptr && Open(fi) != nullptr && Open(fi)->generated != nullptr;
}

std::string Name(const char* path) { return path[0] == '/' ? std::string(path + 1) : std::string(path); }

std::string Backing(const char* path) { return settings.folder + (path[0] == '/' ? "" : "/") + path; }

const Generated* GeneratedAt(const char* path)
{
    const auto found = settings.generated.find(Name(path));
    return found == settings.generated.end() ? nullptr : &found->second;
}

Faults* FaultsOf(const std::string& name)
{
    const auto found = settings.faults.find(name);
    return found == settings.faults.end() ? nullptr : found->second.get();
}

int Errno() { return -errno; }

void Log(const OpenFile& file, std::uint64_t offset, std::size_t size, long result)
{
    if (settings.logFd < 0)
        return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "read %llu %zu ", (unsigned long long)offset, size);
    std::string text(line, std::size_t(length));
    text += result < 0 ? std::string("EIO") : std::to_string(result);
    text += ' ' + file.name + '\n';
    // One write of an O_APPEND descriptor: the lines of concurrent reads never mix.
    [[maybe_unused]] const ssize_t written = ::write(settings.logFd, text.data(), text.size());
}

void FillGeneratedStat(const Generated& file, struct stat* st)
{
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = off_t(file.size);
    st->st_blksize = 4096;
    st->st_blocks = 0;   // no disk behind it
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    st->st_atim = st->st_mtim = st->st_ctim = settings.started;
    st->st_ino = std::hash<const void*>{}(&file) | 1;
}

// ---- The calls of the file system ----

void* Init(struct fuse_conn_info*, struct fuse_config* config)
{
    config->use_ino = 1;            // the backing files' inode numbers: hard links show as such
    config->nullpath_ok = 1;        // calls on an open file use its descriptor, even once unlinked
    config->hard_remove = 1;        // an unlinked open file goes at once, no ".fuse_hidden" file instead
    config->direct_io = 1;
    config->kernel_cache = 0;
    config->attr_timeout = 0;       // sizes and times as the backing folder has them now
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    std::string keep;
    path = PathOf(path, fi, keep);
    if (fi != nullptr && Open(fi) != nullptr && !Open(fi)->folder) {
        const OpenFile* file = Open(fi);
        if (file->generated != nullptr) {
            FillGeneratedStat(*file->generated, st);
            return 0;
        }
        return ::fstat(file->fd, st) == 0 ? 0 : Errno();
    }
    if (path == nullptr)
        return -ENOENT;
    if (const Generated* generated = GeneratedAt(path)) {
        FillGeneratedStat(*generated, st);
        return 0;
    }
    if (settings.folder.empty()) {
        if (std::strcmp(path, "/") != 0)
            return -ENOENT;
        std::memset(st, 0, sizeof *st);
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        st->st_uid = ::getuid();
        st->st_gid = ::getgid();
        st->st_atim = st->st_mtim = st->st_ctim = settings.started;
        return 0;
    }
    return ::lstat(Backing(path).c_str(), st) == 0 ? 0 : Errno();
}

// Calls on names: only the backing folder's files take them; a generated file refuses.
int Refused(const char* path) { return GeneratedAt(path) != nullptr ? -EACCES : settings.folder.empty() ? -EROFS : 0; }

int ReadLink(const char* path, char* buffer, size_t size)
{
    if (const int refused = Refused(path))
        return refused == -EACCES ? -EINVAL : -ENOENT;
    const ssize_t length = ::readlink(Backing(path).c_str(), buffer, size - 1);
    if (length < 0)
        return Errno();
    buffer[length] = '\0';
    return 0;
}

int MakeNode(const char* path, mode_t mode, dev_t device)
{
    if (const int refused = Refused(path))
        return refused == -EACCES ? -EEXIST : refused;
    const std::string name = Backing(path);
    const int result = S_ISFIFO(mode) ? ::mkfifo(name.c_str(), mode) : ::mknod(name.c_str(), mode, device);
    return result == 0 ? 0 : Errno();
}

int MakeFolder(const char* path, mode_t mode)
{
    if (const int refused = Refused(path))
        return refused == -EACCES ? -EEXIST : refused;
    return ::mkdir(Backing(path).c_str(), mode) == 0 ? 0 : Errno();
}

int Unlink(const char* path)
{
    if (const int refused = Refused(path))
        return refused;
    return ::unlink(Backing(path).c_str()) == 0 ? 0 : Errno();
}

int RemoveFolder(const char* path)
{
    if (const int refused = Refused(path))
        return refused;
    return ::rmdir(Backing(path).c_str()) == 0 ? 0 : Errno();
}

int SymbolicLink(const char* target, const char* path)
{
    if (const int refused = Refused(path))
        return refused == -EACCES ? -EEXIST : refused;
    return ::symlink(target, Backing(path).c_str()) == 0 ? 0 : Errno();
}

int Rename(const char* from, const char* to, unsigned int flags)
{
    if (const int refused = Refused(from))
        return refused;
    if (const int refused = Refused(to))
        return refused;
    return ::renameat2(AT_FDCWD, Backing(from).c_str(), AT_FDCWD, Backing(to).c_str(), flags) == 0 ? 0 : Errno();
}

int Link(const char* from, const char* to)
{
    if (const int refused = Refused(from))
        return refused;
    if (const int refused = Refused(to))
        return refused == -EACCES ? -EEXIST : refused;
    return ::link(Backing(from).c_str(), Backing(to).c_str()) == 0 ? 0 : Errno();
}

int ChangeMode(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (const int fd = DescriptorOf(fi); fd >= 0)
        return ::fchmod(fd, mode) == 0 ? 0 : Errno();
    if (GeneratedOpen(fi))
        return -EACCES;
    std::string keep;
    path = PathOf(path, fi, keep);
    if (path == nullptr)
        return -ENOENT;
    if (const int refused = Refused(path))
        return refused;
    return ::chmod(Backing(path).c_str(), mode) == 0 ? 0 : Errno();
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi)
{
    if (const int fd = DescriptorOf(fi); fd >= 0)
        return ::fchown(fd, uid, gid) == 0 ? 0 : Errno();
    if (GeneratedOpen(fi))
        return -EACCES;
    std::string keep;
    path = PathOf(path, fi, keep);
    if (path == nullptr)
        return -ENOENT;
    if (const int refused = Refused(path))
        return refused;
    return ::lchown(Backing(path).c_str(), uid, gid) == 0 ? 0 : Errno();
}

int Truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    if (const int fd = DescriptorOf(fi); fd >= 0)
        return ::ftruncate(fd, size) == 0 ? 0 : Errno();
    if (GeneratedOpen(fi))
        return -EACCES;
    if (path == nullptr)
        return fi != nullptr ? -EISDIR : -ENOENT;
    if (const int refused = Refused(path))
        return refused;
    return ::truncate(Backing(path).c_str(), size) == 0 ? 0 : Errno();
}

int SetTimes(const char* path, const struct timespec times[2], struct fuse_file_info* fi)
{
    if (const int fd = DescriptorOf(fi); fd >= 0)
        return ::futimens(fd, times) == 0 ? 0 : Errno();
    if (GeneratedOpen(fi))
        return -EACCES;
    std::string keep;
    path = PathOf(path, fi, keep);
    if (path == nullptr)
        return -ENOENT;
    if (const int refused = Refused(path))
        return refused;
    return ::utimensat(AT_FDCWD, Backing(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Errno();
}

// The backing file is opened without O_DIRECT: the buffers this library hands over need not be aligned,
// and every read reaches this program anyway (direct_io).
int OpenBacking(const char* path, int flags, mode_t mode, struct fuse_file_info* fi)
{
    const int fd = ::open(Backing(path).c_str(), (flags & ~O_DIRECT) | O_CLOEXEC, mode);
    if (fd < 0)
        return Errno();
    auto* file = new OpenFile;
    file->fd = fd;
    file->name = Name(path);
    file->faults = FaultsOf(file->name);
    fi->fh = reinterpret_cast<std::uint64_t>(file);
    fi->direct_io = 1;
    fi->keep_cache = 0;
    return 0;
}

int OpenFileCall(const char* path, struct fuse_file_info* fi)
{
    if (const Generated* generated = GeneratedAt(path)) {
        if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC) != 0)
            return -EACCES;
        auto* file = new OpenFile;
        file->generated = generated;
        file->name = Name(path);
        file->faults = FaultsOf(file->name);
        fi->fh = reinterpret_cast<std::uint64_t>(file);
        fi->direct_io = 1;
        fi->keep_cache = 0;
        return 0;
    }
    if (settings.folder.empty())
        return -ENOENT;
    return OpenBacking(path, fi->flags, 0, fi);
}

int Create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (const int refused = Refused(path))
        return refused == -EACCES ? -EEXIST : refused;
    return OpenBacking(path, fi->flags | O_CREAT, mode, fi);
}

// The first byte in [offset, end) of a sector that still fails, with its area; end when there is none.
std::uint64_t FirstBad(Faults& faults, std::uint64_t offset, std::uint64_t end, BadArea** area)
{
    std::uint64_t first = end;
    for (BadArea& candidate : faults.areas) {
        const std::uint64_t from = std::max(offset, candidate.offset);
        const std::uint64_t to = std::min(end, candidate.offset + candidate.length);
        if (from >= to)
            continue;
        for (std::uint64_t sector = (from - candidate.offset) / kSector; candidate.offset + sector * kSector < to;
             ++sector) {
            if (candidate.fails != kForEver && candidate.failedReads[sector] >= candidate.fails)
                continue;
            const std::uint64_t at = std::max(from, candidate.offset + sector * kSector);
            if (at < first) {
                first = at;
                *area = &candidate;
            }
            break;
        }
    }
    return first;
}

// One failed read of [offset, end): every sector of it that still fails has failed once more. The
// longest delay of the areas met.
int CountFailure(Faults& faults, std::uint64_t offset, std::uint64_t end)
{
    int delayMs = 0;
    for (BadArea& area : faults.areas) {
        const std::uint64_t from = std::max(offset, area.offset);
        const std::uint64_t to = std::min(end, area.offset + area.length);
        if (from >= to)
            continue;
        bool met = false;
        for (std::uint64_t sector = (from - area.offset) / kSector; area.offset + sector * kSector < to; ++sector) {
            if (area.fails != kForEver && area.failedReads[sector] >= area.fails)
                continue;
            ++area.failedReads[sector];
            met = true;
        }
        if (met)
            delayMs = std::max(delayMs, area.delayMs);
    }
    return delayMs;
}

int ReadBytes(const OpenFile& file, char* buffer, std::size_t size, std::uint64_t offset)
{
    if (file.generated != nullptr) {
        if (offset >= file.generated->size)
            return 0;
        const std::size_t count = std::size_t(std::min<std::uint64_t>(size, file.generated->size - offset));
        tessevo::faultyfs::FillPattern(file.generated->seed, offset, reinterpret_cast<std::uint8_t*>(buffer), count);
        return int(count);
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(file.fd, buffer + done, size - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? int(done) : Errno();
        }
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return int(done);
}

std::uint64_t SizeOf(const OpenFile& file)
{
    if (file.generated != nullptr)
        return file.generated->size;
    struct stat st {};
    return ::fstat(file.fd, &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    const OpenFile& file = *Open(fi);
    if (file.faults == nullptr) {
        const int result = ReadBytes(file, buffer, size, std::uint64_t(offset));
        Log(file, std::uint64_t(offset), size, result);
        return result;
    }
    Faults& faults = *file.faults;
    std::lock_guard<std::mutex> drive(faults.drive);
    const std::uint64_t start = std::uint64_t(offset);
    const std::uint64_t end = std::min(start + size, std::max(start, SizeOf(file)));
    BadArea* area = nullptr;
    const std::uint64_t bad = FirstBad(faults, start, end, &area);
    int result = 0;
    if (bad == end) {
        result = ReadBytes(file, buffer, size, start);
    } else if (area->partial && bad > start) {
        result = ReadBytes(file, buffer, std::size_t(bad - start), start);
    } else {
        const int delayMs = CountFailure(faults, start, end);
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        result = -EIO;
    }
    Log(file, start, size, result);
    return result;
}

int Write(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    const OpenFile& file = *Open(fi);
    if (file.fd < 0)
        return -EBADF;
    const ssize_t written = ::pwrite(file.fd, buffer, size, offset);
    return written < 0 ? Errno() : int(written);
}

int StatFs(const char*, struct statvfs* info)
{
    if (!settings.folder.empty())
        return ::statvfs(settings.folder.c_str(), info) == 0 ? 0 : Errno();
    // Generated files only: a full disk just large enough for them.
    std::uint64_t bytes = 0;
    for (const auto& [name, file] : settings.generated)
        bytes += file.size;
    std::memset(info, 0, sizeof *info);
    info->f_bsize = info->f_frsize = 4096;
    info->f_blocks = (bytes + 4095) / 4096;
    info->f_files = settings.generated.size();
    info->f_namemax = 255;
    return 0;
}

int Release(const char*, struct fuse_file_info* fi)
{
    OpenFile* file = Open(fi);
    if (file->fd >= 0)
        ::close(file->fd);
    delete file;
    return 0;
}

int FileSync(const char*, int dataOnly, struct fuse_file_info* fi)
{
    const OpenFile& file = *Open(fi);
    if (file.fd < 0)
        return 0;
    return (dataOnly ? ::fdatasync(file.fd) : ::fsync(file.fd)) == 0 ? 0 : Errno();
}

int OpenFolder(const char* path, struct fuse_file_info* fi)
{
    auto* folder = new OpenFile;
    folder->folder = true;
    folder->name = Name(path);
    fi->fh = reinterpret_cast<std::uint64_t>(folder);
    return 0;
}

int ReleaseFolder(const char*, struct fuse_file_info* fi)
{
    delete Open(fi);
    return 0;
}

int ReadFolder(const char*, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info* fi,
               enum fuse_readdir_flags)
{
    const std::string path = '/' + Open(fi)->name;
    const bool root = path == "/";
    if (root) {
        for (const auto& [name, file] : settings.generated)
            if (name.find('/') == std::string::npos)
                fill(buffer, name.c_str(), nullptr, 0, fuse_fill_dir_flags(0));
    }
    if (settings.folder.empty()) {
        if (!root)
            return -ENOENT;
        fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
        fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
        return 0;
    }
    DIR* folder = ::opendir(Backing(path.c_str()).c_str());
    if (folder == nullptr)
        return Errno();
    while (const struct dirent* entry = ::readdir(folder)) {
        if (root && settings.generated.count(entry->d_name) != 0)
            continue;
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    }
    ::closedir(folder);
    return 0;
}

// ---- The layout ----

// A layout or command line this program refuses ends it with its own code, apart from libfuse's codes of a
// mount the system refused (1 to 7).
constexpr int kUsageExit = 64;

[[noreturn]] void Usage(const std::string& problem)
{
    std::fprintf(stderr, "tessevo-faultyfs: %s\nusage: tessevo-faultyfs LAYOUT MOUNTPOINT [FUSE options]\n",
                 problem.c_str());
    std::exit(kUsageExit);
}

std::uint64_t Number(std::istringstream& words, const std::string& line)
{
    std::string word;
    if (!(words >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        Usage("a number is missing or wrong in: " + line);
    return std::stoull(word);
}

void ReadSpec(const std::string& path)
{
    std::ifstream layout(path);
    if (!layout)
        Usage("cannot read the layout " + path);
    std::string line;
    while (std::getline(layout, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string directive;
        if (!(words >> directive))
            continue;
        if (directive == "folder") {
            words >> settings.folder;
            if (settings.folder.empty() || settings.folder[0] != '/')
                Usage("the folder must be an absolute path: " + line);
            while (settings.folder.size() > 1 && settings.folder.back() == '/')
                settings.folder.pop_back();
        } else if (directive == "pattern") {
            std::string name;
            words >> name;
            Generated file;
            file.size = Number(words, line);
            file.seed = Number(words, line);
            if (name.empty() || name[0] == '/' || name.find('/') != std::string::npos)
                Usage("a generated file lies at the root, named without a slash: " + line);
            settings.generated[name] = file;
        } else if (directive == "bad") {
            std::string name;
            words >> name;
            if (name.empty() || name[0] == '/')
                Usage("a bad area names its file without a leading slash: " + line);
            BadArea area;
            area.offset = Number(words, line);
            area.length = Number(words, line);
            if (area.length == 0)
                Usage("a bad area has a length: " + line);
            std::string option;
            while (words >> option) {
                if (option == "fails")
                    area.fails = int(Number(words, line));
                else if (option == "delay")
                    area.delayMs = int(Number(words, line));
                else if (option == "partial")
                    area.partial = true;
                else
                    Usage("unknown word '" + option + "' in: " + line);
            }
            area.failedReads.assign((area.length + kSector - 1) / kSector, 0);
            auto& faults = settings.faults[name];
            if (!faults)
                faults = std::make_unique<Faults>();
            faults->areas.push_back(std::move(area));
        } else if (directive == "readonly") {
            settings.readOnly = true;
        } else if (directive == "nostatfs") {
            settings.noStatfs = true;
        } else if (directive == "log") {
            words >> settings.log;
            if (settings.log.empty())
                Usage("log needs a path: " + line);
        } else {
            Usage("unknown directive: " + line);
        }
    }
    if (settings.folder.empty() && settings.generated.empty())
        Usage("the layout serves nothing (no folder, no pattern)");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        Usage("a layout and a mount point are needed");
    // Ends with the process that started it (a test that crashed), unmounting on the way.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 1;
    ReadSpec(argv[1]);
    ::clock_gettime(CLOCK_REALTIME, &settings.started);
    if (!settings.log.empty()) {
        settings.logFd = ::open(settings.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (settings.logFd < 0)
            Usage("cannot open the log " + settings.log + ": " + std::strerror(errno));
    }

    struct fuse_operations operations {};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readlink = ReadLink;
    operations.mknod = MakeNode;
    operations.mkdir = MakeFolder;
    operations.unlink = Unlink;
    operations.rmdir = RemoveFolder;
    operations.symlink = SymbolicLink;
    operations.rename = Rename;
    operations.link = Link;
    operations.chmod = ChangeMode;
    operations.chown = ChangeOwner;
    operations.truncate = Truncate;
    operations.open = OpenFileCall;
    operations.read = Read;
    operations.write = Write;
    // Left out with nostatfs, as a file system without the call: libfuse then answers 0 blocks and 0 free.
    operations.statfs = settings.noStatfs ? nullptr : StatFs;
    operations.release = Release;
    operations.fsync = FileSync;
    operations.opendir = OpenFolder;
    operations.readdir = ReadFolder;
    operations.releasedir = ReleaseFolder;
    operations.create = Create;
    operations.utimens = SetTimes;

    std::vector<std::string> arguments{argv[0], argv[2], "-f", "-o",
                                       "fsname=tessevo-faultyfs,subtype=faultyfs,default_permissions,max_threads=8"};
    if (settings.readOnly)
        arguments.insert(arguments.end(), {"-o", "ro"});
    for (int i = 3; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return fuse_main(int(pointers.size() - 1), pointers.data(), &operations, nullptr);
}
