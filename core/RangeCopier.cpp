#include "core/RangeCopier.h"

#include "core/AlignedBuffer.h"
#include "core/FileHandle.h"
#include "core/FileRules.h"
#include "core/ReadAhead.h"
#include "core/SystemCalls.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>

namespace tessevo {

namespace {

// A buffer of a run, made at its first use: a copy of a few bytes never makes the second one.
char* RunBuffer(std::unique_ptr<AlignedBuffer>& buffer)
{
    if (!buffer)
        buffer = std::make_unique<AlignedBuffer>(std::size_t(RangeCopier::kLongestRun));
    return buffer->data();
}

}  // namespace

CopierSettings& SpeedSettings()
{
    static CopierSettings settings;
    return settings;
}

RangeCopier::RangeCopier(const FileHandle& source, const FileHandle& destination, CopierSettings settings)
    : source_(source), destination_(destination), settings_(settings)
{
    if (settings_.aroundTheCache && source_.IsBlockDevice())
        OpenAroundTheCache();
    // The system reads nothing ahead for reads around its cache; through it, it does so itself.
    if (settings_.readAhead && direct_ >= 0)
        reader_ = std::make_unique<ReadAhead>();
}

RangeCopier::~RangeCopier()
{
    reader_.reset();   // the read under way, if any, ends first
    if (direct_ >= 0)
        Sys().close(direct_);
}

void RangeCopier::OpenAroundTheCache()
{
    // Opened again by name (never created or emptied), without waiting at a fifo put there since; the
    // name must still reach the device the handle has open.
    OpenedFile again;
    if (OpenFile(HostName(source_.Name()), O_RDONLY | O_NONBLOCK | O_DIRECT, 0, again) != 0)
        return;
    struct stat opened {};
    if (Sys().fstat(source_.Descriptor(), &opened) != 0 || !again.IsBlockDevice()
        || again.info.st_rdev != opened.st_rdev) {
        Sys().close(again.fd);
        return;
    }
    direct_ = again.fd;
    sectorSize_ = again.sectorSize;
}

TransferResult RangeCopier::Copy(std::int64_t from, std::int64_t to, std::int64_t length, std::int64_t grain)
{
    length = std::clamp<std::int64_t>(length, 0, kLongestRun);
    grain = std::max<std::int64_t>(grain, 1);
    if (length == 0)
        return {};
    return settings_.systemCopy ? InSystem(from, to, length, grain) : ThroughBuffer(from, to, length, grain);
}

TransferResult RangeCopier::InSystem(std::int64_t from, std::int64_t to, std::int64_t length, std::int64_t grain)
{
    const int out = destination_.Descriptor();
    const std::int64_t sizeBefore = SizeOfOpen(out);
    if (sizeBefore < 0 || to < sizeBefore)   // over content, which a failure could not give back
        return ThroughBuffer(from, to, length, grain);
    const TransferResult copied = CopyInSystem(source_.Descriptor(), from, out, to, length);
    if (copied.error == 0 && !copied.ended)
        return copied;
    if (copied.error == 0) {
        // An end where the size says there is more is not believed: some file systems copy nothing of
        // files they cannot copy (sysfs, procfs). The buffer reads on from there, and tells which.
        const std::int64_t size = SizeOfOpen(source_.Descriptor());
        if (size >= 0 && from + copied.done >= size)
            return copied;
        settings_.systemCopy = false;
    } else if (SystemCannotCopyHere(copied.error)) {
        settings_.systemCopy = false;   // these two files go through the buffer from now on
    }
    // After a failure the buffer goes on from the last whole grain copied, which tells a failed read
    // from a failed write; what the system wrote past that grain is cut off again, unless the file has
    // grown past it meanwhile (another writer's bytes).
    const std::int64_t whole = copied.error != 0 ? copied.done / grain * grain : copied.done;
    if (whole < copied.done && SizeOfOpen(out) <= to + copied.done)
        Sys().ftruncate(out, off_t(std::max(sizeBefore, to + whole)));
    TransferResult rest = ThroughBuffer(from + whole, to + whole, length - whole, grain);
    rest.done += whole;
    return rest;
}

TransferResult RangeCopier::ThroughBuffer(std::int64_t from, std::int64_t to, std::int64_t length, std::int64_t grain)
{
    if (length <= 0)
        return {};
    char* data = nullptr;
    const bool streak = ahead_.ready && ahead_.offset == from;   // this run was read ahead
    TransferResult read = ReadRun(from, length, data);
    // The next run is read while this one is written. A single grain (a block of a loop that goes block
    // by block) reads nothing more than it asks for, but where it was itself read ahead: runs down to
    // one block still overlap, and each pays for the read of the next, as longer runs do.
    if (read.error == 0 && read.done == length && (length > grain || streak))
        StartReadAhead(from + length, length);
    if (read.error != 0)
        read.done = read.done / grain * grain;
    TransferResult written = WriteAt(destination_.Descriptor(), data, read.done, to, settings_.largestWrite);
    WaitForReadAhead();
    if (written.error != 0) {
        written.inWrite = true;
        return written;
    }
    return read;
}

TransferResult RangeCopier::ReadRun(std::int64_t from, std::int64_t length, char*& data)
{
    if (ahead_.ready) {
        ahead_.ready = false;
        char* const read = RunBuffer(buffers_[1 - current_]);
        // A device that refused the read around the cache (EINVAL) is read again now, through the cache.
        const bool same = ahead_.offset == from && ahead_.fd == ReadDescriptorFor(from, ahead_.count, read)
            && ahead_.result.error != EINVAL;
        if (same) {
            current_ = 1 - current_;
            data = read;
            const TransferResult got = ahead_.result;
            if (got.error != 0)
                failedReadEnd_ = std::max(failedReadEnd_, ahead_.offset + ahead_.count);
            if (got.done >= length)
                return {length, 0, false, false};
            // A read that failed stands for this run, whatever its length now: reads fail whole where any
            // part of them cannot be read, and asking again would cost a damaged medium another failure.
            // Where the data ended, a longer read ends there too.
            if (got.error != 0 || got.ended)
                return got;
            TransferResult rest = Read(from + got.done, data + got.done, length - got.done);
            rest.done += got.done;
            return rest;
        }
    }
    data = RunBuffer(buffers_[current_]);
    const TransferResult got = Read(from, data, length);
    if (got.error != 0)
        failedReadEnd_ = std::max(failedReadEnd_, from + length);
    return got;
}

int RangeCopier::ReadDescriptorFor(std::int64_t offset, std::int64_t count, const void* into) const
{
    const auto sector = std::uintptr_t(sectorSize_);
    const bool aligned = std::uintptr_t(offset) % sector == 0 && std::uintptr_t(count) % sector == 0
        && reinterpret_cast<std::uintptr_t>(into) % sector == 0;
    return direct_ >= 0 && aligned ? direct_ : source_.Descriptor();
}

TransferResult RangeCopier::Read(std::int64_t offset, void* into, std::int64_t count)
{
    const int fd = ReadDescriptorFor(offset, count, into);
    if (fd == direct_) {
        const TransferResult direct = ReadAt(fd, into, count, offset);
        if (direct.error != EINVAL)
            return direct;
        // The device refuses reads around the cache after all: through the cache from now on.
        Sys().close(direct_);
        direct_ = -1;
    }
    return ReadAt(source_.Descriptor(), into, count, offset);
}

void RangeCopier::StartReadAhead(std::int64_t offset, std::int64_t count)
{
    // Never past the range, nor into what a read found damaged: that goes as the caller asks.
    if (!reader_ || offset + count > aheadLimit_ || offset < failedReadEnd_)
        return;
    char* const into = RunBuffer(buffers_[1 - current_]);
    const int fd = ReadDescriptorFor(offset, count, into);
    if (reader_->Start(fd, into, count, offset))
        ahead_ = {fd, offset, count, {}, false};
}

void RangeCopier::WaitForReadAhead()
{
    if (reader_ && reader_->Started()) {
        ahead_.result = reader_->Wait();
        ahead_.ready = true;
    }
}

}  // namespace tessevo
