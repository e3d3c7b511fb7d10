#include "hexedit/PageView.h"

#include "core/ByteFile.h"
#include "core/DialogServices.h"
#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/Numbers.h"
#include "hexedit/PageWindow.h"
#include "hexedit/HexEditState.h"
#include "hexedit/PageMath.h"
#include "platform/LoopPacer.h"
#include "platform/hexeditor/THexEditor.h"
#include "platform/hexeditor/model/ByteModel.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <vector>

namespace tessevo {

namespace {

const QString kPageFileName = QStringLiteral("page.tmp");

// A page load under way, for the time of the load.
class LoadingScope {
public:
    LoadingScope() { HexEditModule.Loading = true; }
    ~LoadingScope() { HexEditModule.Loading = false; }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;
};

void HoldWholeFile(const QString& file)
{
    HexEditModuleState::HeldData& held = HexEditModule.Held;
    held = {};
    held.Valid = true;
    held.Mode = kNormalMode;
    held.File = file;
}

void HoldPage(const QString& file, std::int64_t page)
{
    const THexEditor& editor = HexWindow().Editor();
    HexEditModuleState::HeldData& held = HexEditModule.Held;
    held = {};
    held.Valid = true;
    held.Mode = kSectorMode;
    held.File = file;
    held.Page = page;
    if (editor.ByteCount() > 0)
        held.LastByteOnDisk = editor.GetMemory(editor.ByteCount() - 1);
}

// How many times a page is loaded when the page file keeps holding other bytes than the load wrote.
constexpr int kLoadsOfAChangedPage = 3;

// Whether the editor holds the bytes the page load read: all of them, or the first of them when the
// page file took fewer (a short write of the page file is not reported).
bool EditorHoldsPage(const THexEditor& editor, const QByteArray& pageBytes)
{
    const std::int64_t count = editor.ByteCount();
    if (count > pageBytes.size())
        return false;
    for (std::int64_t i = 0; i < count; ++i) {
        if (editor.GetMemory(i) != std::uint8_t(pageBytes[qsizetype(i)]))
            return false;
    }
    return true;
}

// Brings the editor to what the module names now: in sector mode the page the scroll bar names, in
// normal mode the whole file. A request that comes while a load is under way (from the events the load
// lets run, or from the scroll bar's maximum it lowers) only marks itself pending; the running load then
// goes round again for what is named by then, so the last load always matches the scroll bar. A load
// that a newer request overtook is not shown: the page file it wrote is replaced by the next one.
void LoadEditorData()
{
    HexEditModuleState& module = HexEditModule;
    if (module.Loading) {
        module.LoadPending = true;
        return;
    }
    LoadingScope loading;
    THexEditor& editor = HexWindow().Editor();
    int foreignLoads = 0;   // loads in a row that found another page in the page file
    do {
        module.LoadPending = false;
        const QString file = module.EditFileName;
        if (module.ActiveEditMode == kNormalMode) {
            // A file that cannot be read whole (an unreadable block, a device, a pipe) is said so: the
            // editor would go on showing the bytes of the file it held before, and a write-back would
            // save them into that file, under a caption that names this one.
            int hostError = 0;
            if (!editor.LoadDataFile(file, &hostError))
                throw IoError(HostErrorCode(hostError));
            HoldWholeFile(file);
            continue;
        }
        const std::int64_t page = HexWindow().PageIndex();
        module.PageFile = PageFilePath();
        QByteArray pageBytes;
        const bool loaded = LoadPage(file, module.PageFile, PageOffset(page), &pageBytes);
        if (module.LoadPending)
            continue;
        if (!loaded)
            continue;
        // The page file written but not read back (its own medium failing): said so, as a page that
        // cannot be read is; the editor keeps the page it holds.
        int hostError = 0;
        if (!editor.LoadDataFile(module.PageFile, &hostError))
            throw IoError(HostErrorCode(hostError));
        if (EditorHoldsPage(editor, pageBytes)) {
            HoldPage(file, page);
            foreignLoads = 0;
            continue;
        }
        // Another running copy of the program wrote its own page into the page file meanwhile: those
        // bytes must never be written back into this file.
        module.Held = {};
        module.Held.Withheld = true;
        if (++foreignLoads >= kLoadsOfAChangedPage)
            throw IoError(IoCode::SharingViolation);
        module.LoadPending = true;
    } while (module.LoadPending);
}

// What a normal-mode opening changes before it loads, to put back when the editor cannot get the memory
// or cannot read the file.
struct OpeningSnapshot {
    std::uint8_t mode;
    QString fileName;
    std::int64_t page;
    bool pageControls;
    PageWindow::Commands commands;

    static OpeningSnapshot Take(const PageWindow& window)
    {
        return {ActiveEditMode, EditFileName, window.PageIndex(), window.PageControlsShown(), window.EnabledCommands()};
    }

    void Restore(PageWindow& window) const
    {
        ActiveEditMode = mode;
        EditFileName = fileName;
        window.SetPageIndexQuietly(page);
        window.ShowPageControls(pageControls);
        window.EnableCommands(commands);
    }
};

}  // namespace

QString DollarHex(std::int64_t value)
{
    return QStringLiteral("$") + HexText64(value);
}

QString PageFolderPath()
{
    if (!HexEditModule.PageFolder.isEmpty())
        return HexEditModule.PageFolder;
    // The runtime folder is the user's own (mode 0700) and emptied at log-out; a relative name there
    // is no valid setting.
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(QStringLiteral("tessevo"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(QStringLiteral("tessevo"));
}

QString PageFilePath() { return QDir(PageFolderPath()).filePath(kPageFileName); }

void RefreshCurrentOffset()
{
    PageWindow& window = HexWindow();
    window.SetOffsetText(DollarHex(FilePosition(window.Editor().SelStart(), window.PageIndex())));
}

void OpenForEdit(const QString& fileName, std::uint8_t mode)
{
    if (!SettleUnwrittenEdits())
        return;   // the edits of the file held stay, and so does that file
    HexEditModule.DiskWritesAllowed = false;   // a disk opened again is asked about again
    PageWindow& window = HexWindow();
    const OpeningSnapshot before = OpeningSnapshot::Take(window);
    EditFileName = fileName;
    ActiveEditMode = mode;
    const bool moved = window.PageIndex() != 0;
    if (moved)
        window.SetPageIndexQuietly(0);   // the change runs below, where a failure ends the opening
    if (mode == kSectorMode) {
        // After a normal-mode opening the page controls come back, with the window's own width: without
        // them the pages could be reached only through "Goto".
        window.ShowPageControls(true);
        try {
            if (moved)
                PageChange();
            PageFile = PageFilePath();
            LoadEditorData();
        } catch (...) {
            // The new file's first page could not be shown: the window names that file and its pages,
            // which stay there to be chosen, while the editor still shows the page of the file held
            // before. Those bytes belong to no file the window names now; a write-back must not send
            // what is typed over them into that other file.
            HexEditModule.Held = {};
            HexEditModule.Held.Withheld = true;
            throw;
        }
        PageWindow::Commands commands = window.EnabledCommands();
        commands.gotoPosition = true;
        window.EnableCommands(commands);
        ReportUnfinishedSave(fileName);
        return;
    }
    // In normal mode the page change would load the whole file, which the opening does just below.
    try {
        window.ShowPageControls(false);
        window.EnableCommands({true, true, true});
        LoadEditorData();
    } catch (const std::bad_alloc&) {
        before.Restore(window);   // the editor itself keeps what it held
        throw;
    } catch (const IoError&) {
        before.Restore(window);   // the file could not be read: the window goes on showing what it held
        throw;
    }
    // The file's size: when this opening came during a page load, the editor loads it once that ends.
    const std::int64_t size = FileSizeOf(fileName);
    window.SetCaption(QStringLiteral("HexaEditor - size=") +
                      QString::number(size >= 0 ? size : window.Editor().ByteCount()));
    ReportUnfinishedSave(fileName);
}

bool LoadPage(const QString& sourceName, const QString& pageFileName, std::int64_t pageOffset, QByteArray* pageBytes)
{
    if (pageBytes)
        pageBytes->clear();
    PageWindow& window = HexWindow();
    SetArchiveAttributeOnly(sourceName);   // its result is not looked at: the open decides
    // A status an earlier quiet operation left pending abandons the load, said in a message.
    if (const int pending = TakeIoStatus()) {
        Dialogs().ShowMessage(DecimalText(pending) + QStringLiteral(" Erreur sur: ") + sourceName);
        return false;
    }
    // The first failure below ends the load as the I/O error (the raising operations of the file
    // handle), both files closed as their handles go.
    FileHandle source;
    source.Bind(sourceName);
    source.OpenExisting();
    const QString folder = QFileInfo(pageFileName).absolutePath();
    int code = MakePrivateFolder(folder);
    if (code == IoCode::PathNotFound && QDir().mkpath(QFileInfo(folder).absolutePath()))
        code = MakePrivateFolder(folder);   // the folder above was missing: ~/.cache on a fresh account
    if (code != 0)
        throw IoError(code);   // a link, another user's folder, or one others may write: never used
    // The page file chosen as the file to edit (by its name or through a link): creating the page
    // file anew would empty the very file the page is read from.
    if (IsSameFile(sourceName, pageFileName))
        throw IoError(IoCode::AccessDenied);
    FileHandle page;
    page.Bind(pageFileName);
    page.CreateNoLink();   // a link standing at the name is refused, never followed
    source.SeekQuiet(pageOffset);
    if (TakeIoStatus() != 0) {
        Dialogs().ShowMessage(QStringLiteral("erreur sur seek fromf1"));
        page.Close();
        source.Close();
        return true;   // the page file is empty; the caller shows it
    }
    const std::int64_t size = source.Size();
    window.SetLastPageIndex(LastPageIndex(size));
    if (ActiveEditMode == kSectorMode)
        window.SetCaption(QStringLiteral("HexaEditor - size=") + DecimalText64(size) +
                          QStringLiteral(" / sectors=") + DecimalText64(window.LastPageIndex()));
    ProcessMessages();
    std::array<std::uint8_t, SectorSize> buffer;
    const std::int64_t n = source.Read(buffer.data(), SectorSize);
    page.Write(buffer.data(), n);   // a short write is not reported
    if (pageBytes)
        *pageBytes = QByteArray(reinterpret_cast<const char*>(buffer.data()), n);
    ProcessMessages();
    source.Close();
    page.Close();
    return true;
}

void PageChange()
{
    PageWindow& window = HexWindow();
    if (ActiveEditMode == kSectorMode) {
        const std::int64_t page = window.PageIndex();
        window.SetSectorText(DollarHex(page));
        // The cursor is still on the page shown before the change.
        window.SetOffsetText(DollarHex(FilePosition(window.Editor().SelStart(), page)));
        PageFile = PageFilePath();
    }
    LoadEditorData();   // normal mode: the whole file again, edits not written back are dropped
}

namespace {

// Where the editor's bytes go: where the window's loads took them from, or, for bytes the editor took
// by another way, where the window names (in normal mode the editor's own file, in sector mode the open
// file's page the scroll bar names). Invalid when the bytes belong to no file the window names.
HexEditModuleState::HeldData& DestinationOfHeldBytes(HexEditModuleState::HeldData& named)
{
    if (HexEditModule.Held.Valid)
        return HexEditModule.Held;
    named = {};
    if (!HexEditModule.Held.Withheld) {
        named.Valid = true;
        named.Mode = ActiveEditMode;
        named.File = EditFileName;
        named.Page = HexWindow().PageIndex();
    }
    return named;
}

// A box once the save made the backup under another name than its own: where it is, and why the
// name passed over and what stands there were kept.
void TellWhereTheBackupWent(THexEditor& editor)
{
    const std::optional<BackupPlace> place = editor.TakeBackupNotice();
    if (!place)
        return;
    const QString file = editor.DataFileName();
    const QString mark = UnfinishedMarkName(place->passedOver);
    QString why;
    switch (place->reason) {
    case BackupPlace::Reason::InUse:
        why = QStringLiteral("%1 est celle d'une autre ouverture de ce fichier, encore en cours : elle reste telle "
                             "quelle.").arg(place->passedOver);
        break;
    case BackupPlace::Reason::AnotherFilesMark: {
        const QString owner = QFileInfo::exists(place->mark.file)
            ? place->mark.file : QStringLiteral("%1 (introuvable)").arg(place->mark.file);
        why = place->passedOverExists
            ? QStringLiteral("%1 est gardée telle quelle : c'est la copie de %2, dont la dernière écriture a été "
                             "interrompue (%3 existe).").arg(place->passedOver, owner, mark)
            : QStringLiteral("la marque %1 dit que la dernière écriture de %2 a été interrompue ; elle reste telle "
                             "quelle.").arg(mark, owner);
        break;
    }
    case BackupPlace::Reason::ForeignMark:
        why = QStringLiteral("%1 n'est pas une marque d'écriture interrompue de ce programme mais %2, laissé tel quel")
                  .arg(mark, NameHoldsText(place->mark.holds));
        why += place->passedOverExists ? QStringLiteral(", comme %1.").arg(place->passedOver) : QStringLiteral(".");
        break;
    case BackupPlace::Reason::None:
        return;
    }
    Dialogs().ShowMessage(QStringLiteral("La copie de sauvegarde de %1 est faite dans %2, car ").arg(file, place->backup) + why);
}

// Normal mode: the editor's data into its file (the backup rule and the refusals are the editor's).
void SaveWholeFile()
{
    THexEditor& editor = HexWindow().Editor();
    if (editor.DataFileName().isEmpty())
        return;   // nothing was ever loaded
    // No backup can be made of a disk: its first write-back of an opening asks once.
    if (editor.IsDevice() && editor.Modified() && !HexEditModule.DiskWritesAllowed) {
        if (!Dialogs().Confirm(QStringLiteral("Aucune copie de sauvegarde ne peut être faite d'un disque (%1) : les "
                                              "octets changés y seront écrits directement. Écrire sur ce disque ?")
                                   .arg(editor.DataFileName())))
            return;   // nothing written; the edits stay, and the next write-back asks again
        HexEditModule.DiskWritesAllowed = true;
    }
    try {
        editor.SaveDataFile(editor.DataFileName());   // a failure raises: the error box, and the edits stay changed
    } catch (const IoError&) {
        TellWhereTheBackupWent(editor);   // made before the write failed
        throw;
    }
    TellWhereTheBackupWent(editor);
    editor.ClearUndoneBytes();                     // the file holds them now
}

// Sector mode: the given bytes of the page the editor holds (editor indexes) into the page of the file
// they were loaded from. The file is looked at as it is now: a byte at or past its end (another program
// cut it) refuses the whole write-back, nothing written.
void WritePageBytes(HexEditModuleState::HeldData& held, const ByteRanges& bytes)
{
    THexEditor& editor = HexWindow().Editor();
    const std::int64_t count = editor.ByteCount();
    struct Run {
        std::int64_t first, last;
    };
    std::vector<Run> runs;
    for (const auto& [first, end] : bytes.Ranges()) {
        const std::int64_t last = std::min(end, count);
        if (first < last && last - first <= SectorSize)
            runs.push_back({first, last});   // else outside the data the editor holds
    }
    if (runs.empty())
        return;
    FileHandle file;
    file.Bind(held.File);
    file.OpenExisting();
    const std::int64_t size = file.Size();
    for (const Run& run : runs) {
        if (FilePosition(run.last - 1, held.Page) >= size)
            throw IoError(IoCode::CutElsewhere);   // the handle closes on the way out
    }
    std::array<std::uint8_t, SectorSize> buffer;
    for (const Run& run : runs) {
        for (std::int64_t index = run.first; index < run.last; ++index)
            buffer[std::size_t(index - run.first)] = editor.GetMemory(index);
        const auto length = static_cast<std::int32_t>(run.last - run.first);
        file.Seek(FilePosition(run.first, held.Page));
        if (file.Write(buffer.data(), length) != length)
            throw IoError(IoCode::WriteIncomplete);
        if (run.last == count)
            held.LastByteOnDisk = buffer[std::size_t(length - 1)];
    }
    file.Close();
}

}  // namespace

namespace {

// The write-back's two forms: after a key release (sparse: the bytes the key may have completed) or
// for Ctrl+S (every byte of the page changed since it was loaded). In normal mode both save the file.
void WriteBackTo(bool everyChange);
void WriteBack(bool everyChange)
{
    // Once the refusal of a changed file was said, a key release asks nothing and writes nothing: a
    // box answered from the keyboard would otherwise come back at every key. Ctrl+S still tries.
    if (!everyChange && HexEditModule.Held.RefusalSaid)
        return;
    try {
        WriteBackTo(everyChange);
    } catch (const IoError& error) {
        if (!everyChange && (error.Code() == IoCode::ChangedElsewhere || error.Code() == IoCode::CutElsewhere))
            HexEditModule.Held.RefusalSaid = true;
        throw;
    }
}

void WriteBackTo(bool everyChange)
{
    THexEditor& editor = HexWindow().Editor();
    HexEditModuleState::HeldData named;
    HexEditModuleState::HeldData& held = DestinationOfHeldBytes(named);
    if (!held.Valid)
        return;
    if (held.Mode == kNormalMode) {
        SaveWholeFile();
        return;
    }
    // What undo and redo took back: the cursor stands on those bytes, so the byte before it is not theirs.
    ByteRanges bytes = editor.UndoneBytes();
    if (everyChange) {
        for (const auto& [first, end] : editor.ChangeMarks().Ranges())
            bytes.Add(first, end);
    } else {
        // The typed byte, and the page's last one when the cursor cannot move past it.
        const std::int64_t count = editor.ByteCount();
        const bool lastDiffers =
            count > 0 && held.LastByteOnDisk && editor.GetMemory(count - 1) != *held.LastByteOnDisk;
        for (const std::int64_t index : SectorWriteBackIndexes(editor.SelStart(), count, lastDiffers))
            bytes.Add(index, index + 1);
    }
    WritePageBytes(held, bytes);
    editor.ClearUndoneBytes();   // written: a later key release leaves them to whoever changes them next
}

}  // namespace

void WriteBackEdit() { WriteBack(false); }

void SaveEditsNow() { WriteBack(true); }

bool HoldsUnwrittenEdits()
{
    const THexEditor& editor = HexWindow().Editor();
    HexEditModuleState& module = HexEditModule;
    if (module.Held.Withheld || !module.Held.Valid || module.Held.Mode != kNormalMode)
        return false;
    return editor.Modified() && !editor.DataFileName().isEmpty() && editor.ChangeCount() != module.DroppedAt;
}

bool SettleUnwrittenEdits()
{
    if (!HoldsUnwrittenEdits())
        return true;
    const THexEditor& editor = HexWindow().Editor();
    const QString text = QStringLiteral("Les modifications de %1 ne sont pas écrites dans le fichier. "
                                        "Voulez-vous les enregistrer ?").arg(editor.DataFileName());
    switch (Dialogs().AskSaveChanges(text)) {
    case DialogServices::SaveChoice::Save:
        SaveEditsNow();   // a failure raises: whatever asked goes no further
        return true;
    case DialogServices::SaveChoice::Discard:
        HexEditModule.DroppedAt = editor.ChangeCount();   // not asked again for the same edits
        return true;
    case DialogServices::SaveChoice::Cancel:
        break;
    }
    return false;
}

void ReportUnfinishedSave(const QString& fileName)
{
    const THexEditor& editor = HexWindow().Editor();
    // Only a mark of this program that names this file; a backup that is gone keeps nothing any more:
    // the next save makes one, and takes the mark away.
    const QStringList kept = UnfinishedBackupsOf(fileName, editor.BackupExtension());
    if (kept.isEmpty())
        return;
    const QString backup = kept.front();
    Dialogs().ShowMessage(QStringLiteral("La dernière écriture de %1 a été interrompue : le fichier peut mêler "
                                         "l'ancien et le nouveau contenu. Sa copie %2 est gardée telle quelle et "
                                         "ne sera pas remplacée tant que %3 existe.")
                              .arg(fileName, backup, UnfinishedMarkName(backup)));
}

}  // namespace tessevo
