/*
 * Serves a rescue's reads, writes and flushes over two open handles: reads go through a range
 * copier set up for single sectors, writes and the flush straight to the destination's descriptor.
 * Each read and write brings its own offset, so the position kept in the destination handle is
 * neither used nor moved.
 */
#include "core/FileRescueMedium.h"

#include "core/FileHandle.h"
#include "core/PositionedIo.h"
#include "core/SystemCalls.h"

#include <cerrno>

namespace tessevo {

namespace {

CopierSettings SectorReads()
{
    CopierSettings settings;
    settings.readAhead = false;      // one sector at a time: nothing to read ahead of
    settings.aroundTheCache = true;  // an unreadable sector costs that sector only
    return settings;
}

std::int64_t SectorSizeOf(const FileHandle& source)
{
    if (!source.IsBlockDevice())
        return 512;
    std::uint64_t bytes = 0;
    int sector = 0;
    // A device that gives no usable sector size falls back to 512, so SectorSize stays above zero.
    if (Sys().block_device_size(source.Descriptor(), &bytes, &sector) != 0 || sector <= 0)
        return 512;
    return sector;
}

}  // namespace

FileRescueMedium::FileRescueMedium(const FileHandle& source, const FileHandle& destination)
    : destination_(destination), copier_(source, destination, SectorReads()), sectorSize_(SectorSizeOf(source))
{
}

MediumRead FileRescueMedium::Read(std::int64_t pos, char* buffer, std::int64_t size)
{
    const TransferResult read = copier_.ReadSource(pos, buffer, size);
    return {read.done, read.error};
}

int FileRescueMedium::Write(std::int64_t offset, const char* buffer, std::int64_t size)
{
    return WriteAt(destination_.Descriptor(), buffer, size, offset).error;
}

int FileRescueMedium::Flush()
{
    return Sys().fsync(destination_.Descriptor()) == 0 ? 0 : errno;
}

}  // namespace tessevo
