#pragma once
// The medium of the passes that try a rescue's unreadable areas again (core/RescuePasses.h) over two
// open files: the source only read (a block device around the system's cache where it takes it, as the
// range copier reads it), the destination written in place at its offsets.
//
// Errors: every call answers an errno (0 for none), as RescueMedium says; nothing here sets the I/O
// status or raises. The command that retries turns them into its status or IoError, once.

#include "core/RangeCopier.h"
#include "core/RescuePasses.h"

#include <cstdint>

namespace tessevo {

class FileHandle;

class FileRescueMedium : public RescueMedium {
public:
    // Both handles must be open, and stay open while the medium is used.
    FileRescueMedium(const FileHandle& source, const FileHandle& destination);

    MediumRead Read(std::int64_t pos, char* buffer, std::int64_t size) override;
    int Write(std::int64_t offset, const char* buffer, std::int64_t size) override;
    int Flush() override;

    // The unit the source is read in: a block device's logical sector (BLKSSZGET), 512 for anything else.
    std::int64_t SectorSize() const { return sectorSize_; }
    bool ReadsAroundTheCache() const { return copier_.ReadsAroundTheCache(); }

private:
    const FileHandle& destination_;
    RangeCopier copier_;
    std::int64_t sectorSize_ = 512;
};

}  // namespace tessevo
