#include "platform/hexeditor/model/ByteModel.h"

#include "core/ByteFile.h"
#include "core/IoStatus.h"
#include "platform/hexeditor/model/FindPattern.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace tessevo {

namespace {

// Reads of a search are this large (and a little more, for a match across two of them).
constexpr std::int64_t kSearchBlock = std::int64_t(4) << 20;
// A read this large or larger goes straight into the caller's buffer, by-passing the page cache.
constexpr std::int64_t kDirectRead = std::int64_t(1) << 20;

}  // namespace

// ---- ByteRanges ----

void ByteRanges::Add(std::int64_t start, std::int64_t end)
{
    if (start >= end)
        return;
    // Take in every range that overlaps or touches [start, end).
    auto it = ranges_.upper_bound(start);
    if (it != ranges_.begin()) {
        auto before = std::prev(it);
        if (before->second >= start)
            it = before;
    }
    while (it != ranges_.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(start, end);
}

bool ByteRanges::Contains(std::int64_t offset) const
{
    auto it = ranges_.upper_bound(offset);
    if (it == ranges_.begin())
        return false;
    return std::prev(it)->second > offset;
}

// ---- Files ----

bool ByteModel::Load(const QString& name, int* hostError)
{
    OpenedBytes opened;
    if (const int error = OpenBytes(name, kPageSize, kSectorSize, opened)) {
        if (hostError)
            *hostError = error;
        return false;   // the editor goes on showing what it held
    }
    LoadFrom(std::move(opened.source), opened.size, name);
    disk_ = opened.state;
    isDevice_ = opened.isDevice;
    return true;
}

void ByteModel::LoadFrom(std::unique_ptr<ByteSource> source, std::int64_t size, const QString& name)
{
    source_ = std::move(source);
    size_ = std::max<std::int64_t>(size, 0);
    fileName_ = name;
    pages_.clear();
    uses_.clear();
    unreadable_.Clear();
    overlay_.clear();
    disk_ = {};
    isDevice_ = false;
    ForgetBackup();
    mayBeMixed_ = false;
    changedOnDisk_ = false;
    ++changeCount_;
    history_.clear();
    done_ = savedAt_ = 0;
    lostMarks_.Clear();
    marks_.Clear();
}

ByteReader ByteModel::Reader() const
{
    return [this](std::int64_t offset, std::int64_t count, std::uint8_t* into) {
        ByteRanges unreadable;
        Read(offset, count, into, &unreadable);
        return unreadable.Empty();
    };
}

void ByteModel::SaveInPlace(const QString& backupExtension, bool createBackup)
{
    // A read-only file takes no write, and so no backup either.
    if (!(WritableFileState(fileName_) == disk_))
        throw IoError(IoCode::ChangedElsewhere);
    if (!Modified())
        return;   // the file holds the data already
    // A disk has no folder to hold a backup or a mark: the window asks before its first write-back.
    if (isDevice_)
        createBackup = false;

    if (createBackup && !backupTaken_) {
        // Another opening may take the chosen name while the copy is made: the choice is made again.
        for (int attempt = 0;; ++attempt) {
            BackupPlace place = ChooseBackupPlace(fileName_, backupExtension);
            try {
                if (place.kept)
                    RemoveLeftOverBackupCopies(place.backup);   // CopyToBackup does it otherwise
                else
                    hold_ = CopyToBackup(fileName_, place.backup, disk_);
            } catch (const IoError& error) {
                if (error.Code() == IoCode::SharingViolation && attempt + 1 < kBackupSlots)
                    continue;
                throw;
            }
            backup_ = place.backup;
            keptBackup_ = place.kept;
            if (!place.passedOver.isEmpty())
                backupNotice_ = std::move(place);
            break;
        }
        backupTaken_ = true;
    }
    // A backup kept from a save cut short keeps its mark: the file may still be part old, part new.
    if (createBackup && !keptBackup_ && !ownMark_) {
        mark_ = PutUnfinishedMark(backup_, fileName_);
        ownMark_ = true;
    }

    FileState after;
    bool touched = false;
    try {
        WriteRangesInPlace(fileName_, disk_, marks_.Ranges(), size_, Reader(), after, touched);
    } catch (const IoError&) {
        if (touched) {
            // Some of the bytes may have reached the file, some not: until a save goes through, all of
            // them count as differing from it (an undo back to the saved state must not hide them),
            // and the mark stays to say the file may be part old, part new.
            if (after.known)
                disk_ = after;
            const ByteRanges attempted = marks_;
            for (const auto& [start, end] : attempted.Ranges())
                lostMarks_.Add(start, end);
            mayBeMixed_ = true;
        } else if (ownMark_ && !mayBeMixed_) {
            RemoveUnfinishedMark(backup_, mark_);   // the file was not touched
            ownMark_ = false;
        }
        throw;
    }
    disk_ = after;
    mayBeMixed_ = false;
    if (ownMark_) {
        RemoveUnfinishedMark(backup_, mark_);
        ownMark_ = false;
    }
}

void ByteModel::ForgetBackup()
{
    backupTaken_ = false;
    keptBackup_ = false;
    ownMark_ = false;
    backup_.clear();
    hold_ = BackupHold();
    backupNotice_.reset();
}

std::optional<BackupPlace> ByteModel::TakeBackupNotice()
{
    std::optional<BackupPlace> notice = std::move(backupNotice_);
    backupNotice_.reset();
    return notice;
}

void ByteModel::Save(const QString& name, bool createBackup, const QString& backupExtension)
{
    if (!fileName_.isEmpty() && name == fileName_) {
        SaveInPlace(backupExtension, createBackup);
    } else {
        WriteWholeFile(name, size_, Reader());
        // The bytes not in the cache are read from the new file from now on: it holds them all.
        OpenedBytes opened;
        if (const int error = OpenBytes(name, 0, kSectorSize, opened))
            throw IoError(HostErrorCode(error));
        source_ = std::move(opened.source);
        disk_ = opened.state;
        fileName_ = name;
        ForgetBackup();   // a new file: its first save after a change backs it up
        mayBeMixed_ = false;
    }
    savedAt_ = done_;
    lostMarks_.Clear();
    marks_.Clear();
    ++changeCount_;
}

// ---- Bytes ----

std::uint8_t ByteModel::At(std::int64_t offset) const
{
    if (offset < 0 || offset >= size_)
        throw Failure(QStringLiteral("Invalid GetMemory index"));
    std::uint8_t byte = 0;
    ByteRanges unreadable;
    Read(offset, 1, &byte, &unreadable);
    if (!unreadable.Empty())
        throw IoError(IoCode::MediumError);
    return byte;
}

bool ByteModel::IsUnreadable(std::int64_t offset) const
{
    std::uint8_t byte = 0;
    ByteRanges unreadable;
    Read(offset, 1, &byte, &unreadable);
    return !unreadable.Empty();
}

void ByteModel::ReadPage(std::int64_t index, Page& page) const
{
    const std::int64_t start = index * kPageSize;
    const std::int64_t length = std::min(kPageSize, size_ - start);
    page.bytes.assign(std::size_t(length), 0);
    if (OnDiskChanged()) {
        unreadable_.Add(start, start + length);
        return;
    }
    std::int64_t got = source_ ? source_->ReadAt(start, page.bytes.data(), length) : 0;
    if (got < 0) {
        // Sector by sector, so a damaged sector costs itself only, not the page around it.
        got = length;
        for (std::int64_t at = 0; at < length; at += kSectorSize) {
            const std::int64_t count = std::min(kSectorSize, length - at);
            const std::int64_t part = source_->ReadAt(start + at, page.bytes.data() + at, count);
            if (part < count) {
                std::fill(page.bytes.begin() + at, page.bytes.begin() + at + count, 0);
                unreadable_.Add(start + at, start + at + count);
            }
        }
    }
    // Data that end before the size said (the file cut meanwhile): what is not there cannot be read.
    if (got < length) {
        std::fill(page.bytes.begin() + got, page.bytes.end(), 0);
        unreadable_.Add(start + got, start + length);
    }
}

bool ByteModel::OnDiskChanged() const
{
    struct stat now {};
    if (!changedOnDisk_ && disk_.known && source_ && source_->Look(now))
        changedOnDisk_ = ContentMayDiffer(FileStateOf(now), disk_);
    return changedOnDisk_;
}

const ByteModel::Page& ByteModel::PageAt(std::int64_t index) const
{
    if (auto it = pages_.find(index); it != pages_.end()) {
        uses_.splice(uses_.begin(), uses_, it->second.use);
        return it->second;
    }
    if (pages_.size() >= kCachedPages) {
        pages_.erase(uses_.back());
        uses_.pop_back();
    }
    uses_.push_front(index);
    Page& page = pages_[index];
    page.use = uses_.begin();
    try {
        ReadPage(index, page);
    } catch (...) {
        pages_.erase(index);
        uses_.pop_front();
        throw;
    }
    return page;
}

std::int64_t ByteModel::Read(std::int64_t offset, std::int64_t count, std::uint8_t* into, ByteRanges* unreadable) const
{
    if (unreadable)
        unreadable->Clear();
    const std::int64_t first = std::max<std::int64_t>(offset, 0);
    const std::int64_t end = std::min(size_, count > 0 && offset <= size_ - count ? offset + count : size_);
    if (first >= end)
        return 0;
    into += first - offset;
    std::int64_t at = first;
    while (at < end) {
        const std::int64_t index = at / kPageSize;
        const std::int64_t within = at - index * kPageSize;
        std::int64_t n = std::min(end - at, kPageSize - within);
        if (within == 0 && end - at >= kDirectRead && !pages_.count(index) && source_ && !OnDiskChanged()) {
            // A long run of pages not in the cache (a search, a copy) goes straight into the caller's
            // buffer, in one read; one that fails is read again page by page to find what is damaged.
            n = (end - at) / kPageSize * kPageSize;
            const std::int64_t got = source_->ReadAt(at, into + (at - first), n);
            if (got == n) {
                at += n;
                continue;
            }
            n = kPageSize;
        }
        const Page& page = PageAt(index);
        std::memcpy(into + (at - first), page.bytes.data() + within, std::size_t(n));
        at += n;
    }
    if (unreadable && !unreadable_.Empty()) {
        auto it = unreadable_.Ranges().upper_bound(first);
        if (it != unreadable_.Ranges().begin())
            --it;
        for (; it != unreadable_.Ranges().end() && it->first < end; ++it)
            unreadable->Add(std::max(it->first, first), std::min(it->second, end));
    }
    ApplyOverlay(first, end - first, into, unreadable);
    return end - first;
}

void ByteModel::ApplyOverlay(std::int64_t offset, std::int64_t count, std::uint8_t* into, ByteRanges* unreadable) const
{
    const std::int64_t end = offset + count;
    auto it = overlay_.upper_bound(offset);
    if (it != overlay_.begin())
        --it;
    for (; it != overlay_.end() && it->first < end; ++it) {
        const std::int64_t from = std::max(it->first, offset);
        const std::int64_t to = std::min(it->first + std::int64_t(it->second.size()), end);
        if (from >= to)
            continue;
        std::memcpy(into + (from - offset), it->second.data() + (from - it->first), std::size_t(to - from));
        (void)unreadable;   // an unreadable byte is never typed over: the overlay holds none
    }
}

void ByteModel::WriteOverlay(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count)
{
    std::int64_t start = offset, end = offset + count;
    // Every range that overlaps or touches the new one joins it.
    auto it = overlay_.upper_bound(start);
    if (it != overlay_.begin()) {
        auto before = std::prev(it);
        if (before->first + std::int64_t(before->second.size()) >= start)
            it = before;
    }
    auto last = it;
    while (last != overlay_.end() && last->first <= end) {
        start = std::min(start, last->first);
        end = std::max(end, last->first + std::int64_t(last->second.size()));
        ++last;
    }
    std::vector<std::uint8_t> joined(static_cast<std::size_t>(end - start));
    for (auto part = it; part != last; ++part)
        std::memcpy(joined.data() + (part->first - start), part->second.data(), part->second.size());
    std::memcpy(joined.data() + (offset - start), bytes, std::size_t(count));
    overlay_.erase(it, last);
    overlay_.emplace(start, std::move(joined));
}

// ---- Search ----

std::int64_t ByteModel::Find(const std::uint8_t* pattern, std::int64_t length, std::int64_t start, std::int64_t end,
                             bool ignoreCase, const std::function<bool(std::int64_t)>& progress) const
{
    start = std::max<std::int64_t>(start, 0);
    end = std::min(end, size_ - 1);
    if (length < 1 || end - start + 1 < length)
        return -1;
    // Blocks overlap by length - 1 bytes, so a match across two of them is found in the first.
    std::vector<std::uint8_t> block(std::size_t(std::min(kSearchBlock, end - start + 1) + length - 1));
    ByteRanges unreadable;
    for (std::int64_t at = start; at <= end - length + 1;) {
        const std::int64_t firsts = std::min(kSearchBlock, end - length + 2 - at);   // positions tried here
        const std::int64_t count = firsts + length - 1;
        Read(at, count, block.data(), &unreadable);
        // Each readable run of the block on its own: a match never spans an unreadable byte.
        std::int64_t runStart = at;
        auto search = [&](std::int64_t runEnd) -> std::int64_t {
            if (runEnd - runStart < length)
                return -1;
            const std::int64_t found = FindPattern(block.data() + (runStart - at), runEnd - runStart, pattern,
                                                   length, 0, runEnd - runStart - 1, ignoreCase);
            return found < 0 ? -1 : runStart + found;
        };
        for (const auto& [badStart, badEnd] : unreadable.Ranges()) {
            if (const std::int64_t found = search(badStart); found >= 0)
                return found;
            runStart = badEnd;
        }
        if (const std::int64_t found = search(at + count); found >= 0)
            return found;
        at += firsts;
        if (progress && at <= end - length + 1 && !progress(at))
            return -2;
    }
    return -1;
}

// ---- Changes ----

bool ByteModel::Modified() const { return done_ != savedAt_ || !lostMarks_.Empty(); }

bool ByteModel::IsChanged(std::int64_t offset) const { return marks_.Contains(offset); }

void ByteModel::RebuildMarks()
{
    marks_ = lostMarks_;
    for (std::size_t i = std::min(done_, savedAt_); i < std::max(done_, savedAt_); ++i)
        marks_.Add(history_[i].offset, history_[i].End());
}

bool ByteModel::Overwrite(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count, bool mergeWithLast)
{
    if (count <= 0 || offset < 0 || offset > size_ - count)
        return false;
    std::vector<std::uint8_t> current(static_cast<std::size_t>(count));
    ByteRanges unreadable;
    Read(offset, count, current.data(), &unreadable);
    if (!unreadable.Empty())
        return false;   // what could not be read is not typed over
    ++changeCount_;

    // The records on the redo side go. Those between here and the save point changed the file on disk
    // and not these data: their bytes keep their marks.
    if (done_ < history_.size()) {
        if (savedAt_ > done_) {
            for (std::size_t i = done_; i < savedAt_; ++i)
                lostMarks_.Add(history_[i].offset, history_[i].End());
            savedAt_ = done_;
        }
        history_.resize(done_);
    }

    // Typing on: the last record grows, as long as it lies after the save point.
    if (mergeWithLast && done_ > savedAt_) {
        ByteEditRecord& last = history_.back();
        if (offset >= last.offset && offset <= last.End()) {
            const std::int64_t inside = std::min(count, last.End() - offset);
            std::memcpy(last.after.data() + (offset - last.offset), bytes, std::size_t(inside));
            last.before.insert(last.before.end(), current.begin() + inside, current.end());
            last.after.insert(last.after.end(), bytes + inside, bytes + count);
            WriteOverlay(offset, bytes, count);
            marks_.Add(offset, offset + count);
            return true;
        }
    }

    ByteEditRecord record;
    record.offset = offset;
    record.before = std::move(current);
    record.after.assign(bytes, bytes + count);
    history_.push_back(std::move(record));
    done_ = history_.size();
    WriteOverlay(offset, bytes, count);
    marks_.Add(offset, offset + count);
    return true;
}

// ---- Undo and redo ----

bool ByteModel::Undo(std::int64_t* changedStart, std::int64_t* changedEnd)
{
    if (!CanUndo())
        return false;
    ++changeCount_;
    const ByteEditRecord& record = history_[--done_];
    WriteOverlay(record.offset, record.before.data(), std::int64_t(record.before.size()));
    if (changedStart)
        *changedStart = record.offset;
    if (changedEnd)
        *changedEnd = record.End();
    RebuildMarks();
    return true;
}

bool ByteModel::Redo(std::int64_t* changedStart, std::int64_t* changedEnd)
{
    if (!CanRedo())
        return false;
    ++changeCount_;
    const ByteEditRecord& record = history_[done_++];
    WriteOverlay(record.offset, record.after.data(), std::int64_t(record.after.size()));
    if (changedStart)
        *changedStart = record.offset;
    if (changedEnd)
        *changedEnd = record.End();
    RebuildMarks();
    return true;
}

}  // namespace tessevo
