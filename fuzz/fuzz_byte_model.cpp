// The hex editor's working copy (ByteModel) under random overwrites, undo, redo, saves and openings,
// against a plain model: every state the data went through is kept whole, as a tree (an edit after an
// undo starts a new branch; redo follows the newest branch). The change marks are the bytes of the
// edits on the way between the state last saved or opened and the state now, the data count as
// modified when those two states differ, and a save leaves on disk exactly the data, plus the backup
// of the file as it was when the save asks for one. The files live in a temporary folder.
//
// Input: the file's size (16 bits, cut to 600) and a byte its content is made from, then steps, each
// one byte (the step in its low three bits, its choices above) followed by the step's own bytes.

#include "FuzzSupport.h"

#include "core/IoStatus.h"
#include "platform/hexeditor/model/ByteModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kLargestFile = 600;
constexpr int kMostSteps = 300;
const QString kBackupExtension = QStringLiteral(".bak");
// Two files: the one opened first, and another one a save may write to (a name without extension).
const QString kFirstName = QStringLiteral("disk.img");
const QString kSecondName = QStringLiteral("notes");

// A file's backup: its extension replaced, or one added to a name without extension.
QString BackupOf(const QString& name)
{
    return name == kFirstName ? QStringLiteral("disk.bak") : QStringLiteral("notes.bak");
}

using Bytes = std::vector<std::uint8_t>;

// One state of the data, and the edit that made it from its parent: the range [start, end) it wrote.
struct State {
    int parent = -1;
    int redo = -1;   // the newest child: where a redo goes
    std::int64_t start = 0, end = 0;
    Bytes bytes;
};

struct Reference {
    std::vector<State> states;
    int now = 0;
    int saved = 0;        // the state last opened or saved
    QString fileName;     // the name last opened or saved
    bool backupTaken = false;   // this opening's backup is made: no later save of it makes another
    std::map<QString, Bytes> files;   // every file of the folder, by its name: the files and their backups

    const Bytes& Data() const { return states[std::size_t(now)].bytes; }
    std::int64_t Size() const { return std::int64_t(Data().size()); }

    void Open(const QString& name)
    {
        states.assign(1, State{});
        states[0].bytes = files.at(name);
        now = saved = 0;
        fileName = name;
        backupTaken = false;
    }

    bool IsAncestorOrSelf(int state, int of) const
    {
        for (int s = of; s >= 0; s = states[std::size_t(s)].parent)
            if (s == state)
                return true;
        return false;
    }

    // The bytes written on the way from the state last saved to the state now, one flag a byte.
    std::vector<bool> Marks() const
    {
        std::vector<bool> marks(std::size_t(Size()), false);
        auto mark = [&](int s) {
            for (std::int64_t b = states[std::size_t(s)].start; b < states[std::size_t(s)].end; ++b)
                marks[std::size_t(b)] = true;
        };
        std::vector<bool> onSavedPath(states.size(), false);   // the saved state and its ancestors
        for (int s = saved; s >= 0; s = states[std::size_t(s)].parent)
            onSavedPath[std::size_t(s)] = true;
        int meet = now;
        while (!onSavedPath[std::size_t(meet)]) {
            mark(meet);
            meet = states[std::size_t(meet)].parent;
        }
        for (int s = saved; s != meet; s = states[std::size_t(s)].parent)
            mark(s);
        return marks;
    }

    bool Modified() const { return now != saved; }
    bool CanUndo() const { return states[std::size_t(now)].parent >= 0; }
    bool CanRedo() const { return states[std::size_t(now)].redo >= 0; }

    // An overwrite as the model's contract puts it: inside the data, at least one byte. With merge it
    // joins the last edit when that edit was made after the state last saved (the state now lies
    // beyond it) and the new one begins inside it or right at its end.
    bool Overwrite(std::int64_t offset, const Bytes& bytes, bool merge)
    {
        const auto count = std::int64_t(bytes.size());
        if (count <= 0 || offset < 0 || offset + count > Size())
            return false;
        State& here = states[std::size_t(now)];
        const bool joins = merge && !IsAncestorOrSelf(now, saved) && offset >= here.start && offset <= here.end;
        if (joins) {
            std::copy(bytes.begin(), bytes.end(), here.bytes.begin() + offset);
            here.end = std::max(here.end, offset + count);
            here.redo = -1;
            return true;
        }
        State next;
        next.parent = now;
        next.start = offset;
        next.end = offset + count;
        next.bytes = here.bytes;
        std::copy(bytes.begin(), bytes.end(), next.bytes.begin() + offset);
        states.push_back(std::move(next));
        const int made = int(states.size()) - 1;
        states[std::size_t(now)].redo = made;
        now = made;
        return true;
    }
};

// In memory where the system offers a folder there (/dev/shm): thousands of saves a second, no disk.
QString Folder()
{
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/tessevo-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/tessevo-fuzz-XXXXXX"));
    if (!folder.isValid())
        fuzz::Mismatch("no temporary folder");
    return folder.path();
}

QString PathOf(const QString& name) { return Folder() + u'/' + name; }

Bytes ReadFile(const QString& name)
{
    QFile file(PathOf(name));
    if (!file.open(QIODevice::ReadOnly))
        fuzz::Mismatch("cannot read " + name.toStdString());
    const QByteArray all = file.readAll();
    return Bytes(all.begin(), all.end());
}

void WriteFile(const QString& name, const Bytes& bytes)
{
    QFile file(PathOf(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        fuzz::Mismatch("cannot write " + name.toStdString());
}

// The folder holds the reference's files and nothing else (no temporary copy left behind), each with
// the reference's bytes.
void CheckFiles(const Reference& reference, const std::string& step)
{
    const QStringList found = QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                       QDir::Name);
    QStringList expected;
    for (const auto& [name, bytes] : reference.files)
        expected.append(name);
    expected.sort();
    if (found != expected)
        fuzz::Mismatch(step + ": the folder holds [" + found.join(u' ').toStdString() + "], expected ["
                       + expected.join(u' ').toStdString() + "]");
    for (const auto& [name, bytes] : reference.files)
        FUZZ_CHECK(ReadFile(name) == bytes, step + ": the bytes of " + name.toStdString());
}

void CheckModel(const tessevo::ByteModel& model, const Reference& reference, const std::string& step)
{
    const Bytes& data = reference.Data();
    FUZZ_CHECK(model.Size() == reference.Size(), step + ": Size");
    Bytes held(data.size());
    FUZZ_CHECK(model.Read(0, model.Size(), held.data()) == std::int64_t(data.size()), step + ": Read");
    FUZZ_CHECK(held == data, step + ": the data");
    FUZZ_CHECK(model.FileName() == PathOf(reference.fileName), step + ": FileName");
    FUZZ_CHECK(model.Modified() == reference.Modified(), step + ": Modified " + std::to_string(model.Modified()));
    FUZZ_CHECK(model.CanUndo() == reference.CanUndo(), step + ": CanUndo");
    FUZZ_CHECK(model.CanRedo() == reference.CanRedo(), step + ": CanRedo");

    // The ranges are the runs of marked bytes, in order, none touching the next; each byte's mark is read
    // on both sides of every edge of a run.
    const std::vector<bool> marks = reference.Marks();
    std::map<std::int64_t, std::int64_t> runs;
    for (std::int64_t b = 0; b < reference.Size(); ++b) {
        if (!marks[std::size_t(b)])
            continue;
        if (b > 0 && marks[std::size_t(b - 1)])
            runs.rbegin()->second = b + 1;
        else
            runs.emplace(b, b + 1);
    }
    FUZZ_CHECK(model.ChangeMarks().Ranges() == runs, step + ": the ranges of the change marks");
    auto markAt = [&](std::int64_t b) { return b >= 0 && b < reference.Size() && marks[std::size_t(b)]; };
    for (const auto& [start, end] : runs)
        for (std::int64_t b : {start - 1, start, end - 1, end})
            if (model.IsChanged(b) != markAt(b))
                fuzz::Mismatch(step + ": the change mark of byte " + std::to_string(b) + " is "
                               + std::to_string(model.IsChanged(b)));
    for (std::int64_t b : {std::int64_t(-1), std::int64_t(0), reference.Size() / 2, reference.Size() - 1, reference.Size()})
        FUZZ_CHECK(model.IsChanged(b) == markAt(b), step + ": the change mark of byte " + std::to_string(b));
    FUZZ_CHECK(model.ChangeMarks().Empty() == runs.empty(), step + ": ChangeMarks().Empty()");
}

// One save as ByteModel offers it: into the file opened or saved last, in place, with the backup of
// the file as that opening found it, made by the first save after the first change of the opening and
// by no later one; into another name, every byte and no backup, that file's first save after a change
// backing it up again. No mark of an unfinished save is left.
// (The only step that knows the backup rule: a change of that rule changes this function alone.)
void SaveStep(tessevo::ByteModel& model, Reference& reference, const QString& name, bool createBackup)
{
    const bool sameFile = name == reference.fileName;
    try {
        model.Save(PathOf(name), createBackup, kBackupExtension);
    } catch (const tessevo::Failure& failure) {
        fuzz::Mismatch("Save of " + name.toStdString() + " failed: " + failure.Message().toStdString());
    }
    if (createBackup && reference.Modified() && sameFile && !reference.backupTaken) {
        reference.files[BackupOf(name)] = reference.files.at(name);
        reference.backupTaken = true;
    }
    if (!sameFile)
        reference.backupTaken = false;
    reference.files[name] = reference.Data();
    reference.fileName = name;
    reference.saved = reference.now;
}

struct Run {
    fuzz::Input& input;
    tessevo::ByteModel& model;
    Reference& reference;
    std::int64_t lastOffset = 0;   // where the last overwrite began, for one that goes on from it

    Bytes TakeBytes(std::int64_t count)
    {
        Bytes bytes(std::size_t(std::max<std::int64_t>(count, 0)));
        for (std::uint8_t& b : bytes)
            b = input.Byte();
        return bytes;
    }

    std::string Overwrite(std::int64_t offset, Bytes bytes, bool merge, bool same)
    {
        const auto count = std::int64_t(bytes.size());
        if (same && offset >= 0 && offset + count <= reference.Size())
            std::copy(reference.Data().begin() + offset, reference.Data().begin() + offset + count, bytes.begin());
        lastOffset = offset;
        const bool expected = reference.Overwrite(offset, bytes, merge);
        const bool done = model.Overwrite(offset, bytes.empty() ? nullptr : bytes.data(), count, merge);
        const std::string step = "Overwrite(" + std::to_string(offset) + ", " + std::to_string(count) + " bytes"
                                 + (merge ? ", merged" : "") + (same ? ", the same bytes" : "") + ")";
        FUZZ_CHECK(done == expected, step + " returned " + std::to_string(done));
        return step;
    }

    std::string UndoOrRedo(bool undo)
    {
        const State& before = reference.states[std::size_t(reference.now)];
        const bool can = undo ? reference.CanUndo() : reference.CanRedo();
        const State& moved = undo || !can ? before : reference.states[std::size_t(before.redo)];
        const std::int64_t start = moved.start, end = moved.end;
        std::int64_t changedStart = -7, changedEnd = -7;
        const bool done = undo ? model.Undo(&changedStart, &changedEnd) : model.Redo(&changedStart, &changedEnd);
        const std::string step = undo ? "Undo" : "Redo";
        FUZZ_CHECK(done == can, step + " returned " + std::to_string(done));
        if (can) {
            FUZZ_CHECK(changedStart == start && changedEnd == end,
                        step + " gave the range " + std::to_string(changedStart) + ".." + std::to_string(changedEnd)
                            + ", expected " + std::to_string(start) + ".." + std::to_string(end));
            reference.now = undo ? before.parent : before.redo;
        }
        return step;
    }

    std::string Open(const QString& name)
    {
        int hostError = 0;
        const bool exists = reference.files.count(name) != 0;
        const bool loaded = model.Load(PathOf(name), &hostError);
        const std::string step = "Load(" + name.toStdString() + ")";
        FUZZ_CHECK(loaded == exists, step + " returned " + std::to_string(loaded));
        if (exists)
            reference.Open(name);
        else
            FUZZ_CHECK(hostError == ENOENT, step + ": the error " + std::to_string(hostError));
        return step;
    }

    // One step; what it was, for a report.
    std::string Step()
    {
        const std::uint8_t code = input.Byte();
        const std::uint8_t choices = code >> 3;
        switch (code & 7) {
        case 0:
        case 1:
        case 2: {
            // Anywhere, a little beyond both ends too; mostly a few bytes, sometimes many.
            const std::int64_t offset = std::int64_t(input.Word() % std::uint64_t(reference.Size() + 4)) - 2;
            std::int64_t count = input.Byte() % 18;
            if (count == 17)
                count = input.Word() % std::uint64_t(reference.Size() + 2);
            return Overwrite(offset, TakeBytes(count), choices & 1, choices & 2);
        }
        case 3: {
            // Typing on: a byte or two where the last overwrite began, just before it or just after.
            const std::int64_t offset = lastOffset + std::int64_t(choices % 4) - 1;
            return Overwrite(offset, TakeBytes(1 + (choices >> 2 & 1)), true, false);
        }
        case 4:
            return UndoOrRedo(true);
        case 5:
            return UndoOrRedo(false);
        case 6: {
            const QString name = choices & 2 ? (reference.fileName == kFirstName ? kSecondName : kFirstName)
                                             : reference.fileName;
            SaveStep(model, reference, name, choices & 1);
            const std::string step = std::string("Save(") + name.toStdString() + (choices & 1 ? ", with a backup)" : ")");
            CheckFiles(reference, step);
            return step;
        }
        default:
            return Open(choices & 1 ? (reference.fileName == kFirstName ? kSecondName : kFirstName) : reference.fileName);
        }
    }
};

void ClearFolder()
{
    QDir folder(Folder());
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!folder.remove(name))
            fuzz::Mismatch("cannot remove " + name.toStdString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    ClearFolder();
    const std::int64_t fileSize = input.Word() % (kLargestFile + 1);
    const std::uint8_t seed = input.Byte();
    Bytes content(static_cast<std::size_t>(fileSize));
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = seed & 1 ? std::uint8_t(seed) : std::uint8_t(seed + i * 37);

    Reference reference;
    reference.files[kFirstName] = content;
    WriteFile(kFirstName, content);
    tessevo::ByteModel model;
    Run run{input, model, reference};
    run.Open(kFirstName);
    CheckModel(model, reference, "the first opening");
    for (std::int64_t offset : {std::int64_t(-1), reference.Size()}) {
        try {
            model.At(offset);
            fuzz::Mismatch("At(" + std::to_string(offset) + ") gave a byte");
        } catch (const tessevo::Failure& failure) {
            FUZZ_CHECK(failure.Message() == QStringLiteral("Invalid GetMemory index"), "At's message");
        }
    }

    std::string steps = "the first opening, then";
    for (int i = 0; i < kMostSteps && !input.Empty(); ++i) {
        steps += "\n  " + run.Step();
        CheckModel(model, reference, steps);
        if (reference.Size() > 0) {
            const std::int64_t spot = i % reference.Size();
            FUZZ_CHECK(model.At(spot) == reference.Data()[std::size_t(spot)], "At(" + std::to_string(spot) + ")");
        }
    }
    CheckFiles(reference, "at the end");
    return 0;
}
