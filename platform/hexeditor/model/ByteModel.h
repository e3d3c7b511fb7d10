#pragma once
// The hex editor's working copy of a file: one contiguous buffer of the file's size, the marks of the
// bytes changed since the last load or save, and the undo history of overwrites.
//
// The data never change size (overwrite only). Marks and history are ranges, never a byte of bookkeeping
// per byte, so the memory of an open file stays its own size plus a little. Files reach the system only
// through the call table of core/SystemCalls.h, so tests can make them fail.
//
// Units: every offset, size and count is a byte count of 64 bits.

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace tessevo {

// A set of byte offsets kept as sorted, disjoint, non-touching half-open ranges [start, end).
class ByteRanges {
public:
    void Add(std::int64_t start, std::int64_t end);   // empty ranges are ignored
    bool Contains(std::int64_t offset) const;
    bool Empty() const { return ranges_.empty(); }
    void Clear() { ranges_.clear(); }
    std::size_t RangeCount() const { return ranges_.size(); }
    // The ranges as (start, end) pairs in order.
    const std::map<std::int64_t, std::int64_t>& Ranges() const { return ranges_; }

private:
    std::map<std::int64_t, std::int64_t> ranges_;   // start → end
};

// One overwrite as the history keeps it: where, what was there, what was put.
struct ByteEditRecord {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    std::int64_t End() const { return offset + std::int64_t(after.size()); }
};

class ByteModel {
public:
    ByteModel() = default;
    ByteModel(const ByteModel&) = delete;
    ByteModel& operator=(const ByteModel&) = delete;

    // ---- Files ----
    // Reads the whole file (opened read-only, so a file one may only read loads too) into a new working
    // copy. true when loaded: the name is kept, marks and history are cleared. false when the file is
    // missing, cannot be read or is no plain file (a folder, a pipe, a device): nothing changes, and
    // hostError (when given) receives why, as an errno (EACCES for a file that is no plain file). Throws
    // std::bad_alloc, nothing changed, when the memory for the copy cannot be had.
    bool Load(const QString& name, int* hostError = nullptr);
    // Writes every byte into the file in place (opened without truncation, so it keeps its inode, owner
    // and links; cut to Size() when it was longer). A new name is created; the loaded name must still
    // exist. A read-only file (no write permission for its owner) is refused, even where the system
    // would let this user write it, before any backup. First, when createBackup is on, the data changed since the last load or save and name is
    // FileName(): copies the file on disk to BackupName(name, backupExtension); when that copy fails
    // nothing is written (the incomplete copy is removed, an older backup stays). On success marks are cleared, the data count
    // as unchanged and the name is kept. Throws IoError with the program's code on a failure; marks,
    // history and the modified state then stay, and a backup this save made stays on disk.
    void Save(const QString& name, bool createBackup, const QString& backupExtension);
    QString FileName() const { return fileName_; }

    // The backup's name: the extension of the file's name replaced by extension ("disk.img" → "disk.bak"),
    // or extension appended to a name without one ("notes" → "notes.bak", ".profile" → ".profile.bak").
    static QString BackupName(const QString& name, const QString& extension);
    // The backup copy itself: name's content on disk into a new hidden file beside backupName (with name's
    // permission bits), inside the system (a clone, else copy_file_range, else through a buffer), renamed
    // to backupName once complete; a link standing there is replaced, never followed. Refuses
    // (AccessDenied) a backupName that is the file itself or no plain file (a folder, a pipe, a device).
    // Throws IoError; the temporary copy is then removed and an older backup stays as it was.
    static void CopyToBackup(const QString& name, const QString& backupName);

    // ---- Bytes ----
    std::int64_t Size() const { return size_; }
    // The byte at offset; throws Failure("Invalid GetMemory index") when offset < 0 or >= Size().
    std::uint8_t At(std::int64_t offset) const;
    // The working copy itself (nullptr when empty), for painting and searching.
    const std::uint8_t* Data() const { return data_.get(); }

    // ---- Changes ----
    bool Modified() const;                        // changed since the last load or save
    bool IsChanged(std::int64_t offset) const;    // the byte's change mark
    const ByteRanges& ChangeMarks() const { return marks_; }

    // Overwrites count bytes from offset (the range must lie inside the data; false and nothing done
    // otherwise). With mergeWithLast the edit joins the last history record when it overlaps it or
    // continues it, so a run of typing undoes in one step.
    bool Overwrite(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count, bool mergeWithLast = false);

    // ---- Undo and redo ----
    // Each takes back (or puts again) one history record; false when there is none. The record's range
    // goes to changedStart/changedEnd when given, so the caller can show it.
    bool Undo(std::int64_t* changedStart = nullptr, std::int64_t* changedEnd = nullptr);
    bool Redo(std::int64_t* changedStart = nullptr, std::int64_t* changedEnd = nullptr);
    bool CanUndo() const { return done_ > 0; }
    bool CanRedo() const { return done_ < history_.size(); }

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    using Buffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

    static Buffer Allocate(std::int64_t size);    // page-aligned; throws std::bad_alloc
    void WriteInPlace(const QString& name, bool mayCreate) const;
    void RebuildMarks();

    Buffer data_;
    std::int64_t size_ = 0;
    QString fileName_;

    // The history is one line of records; done_ of them are applied. The file on disk matches the data
    // at savedAt_ records, apart from the bytes of lostMarks_ (changes whose records a new edit dropped
    // from the redo side), so the marks are lostMarks_ plus the records between savedAt_ and done_.
    std::vector<ByteEditRecord> history_;
    std::size_t done_ = 0;
    std::size_t savedAt_ = 0;
    ByteRanges lostMarks_;
    ByteRanges marks_;
};

}  // namespace tessevo
