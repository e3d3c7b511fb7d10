#pragma once
// The hex editor window's view of the open file: the opening in normal or sector mode, the page load
// through the page file, the page change and the write-back of edits. All of it works on Form2.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tessevo {

// ---- Opening ----
// Opens the file in the hex editor window in the mode given (kNormalMode, kSectorMode), after the
// question on edits not written (a cancel ends it, nothing changed). Failures end it through the error
// box; an editor that cannot get the memory for the whole file is left as it was,
// and so are the window and the module's state.
void OpenForEdit(const QString& fileName, std::uint8_t mode);

// ---- Pages ----
// Copies at most 512 bytes from pageOffset of the source into a new page file, sets the scroll bar's
// maximum and, in sector mode, the caption. Lets window events run twice. Returns false when it
// abandoned the load over a pending I/O status (shown as a message, then taken): the caller then keeps
// what the editor holds. A failed file operation raises, with both files closed; so does a source that
// is the page file itself (AccessDenied, nothing created). pageBytes, when given,
// receives the bytes read (written to the page file), so the caller can check what it loads from there.
bool LoadPage(const QString& sourceName, const QString& pageFileName, std::int64_t pageOffset,
              QByteArray* pageBytes = nullptr);

// The page change, after every change of the scroll bar's position: in sector mode the "Sector" and
// "Current offset" fields, then the page the scroll bar names; in normal mode the whole file again.
void PageChange();

// The name of the page file: page.tmp in the private folder (which is made when a page is loaded).
QString PageFolderPath();
QString PageFilePath();

// ---- Write-back ----
// Sends the edit to the file: in normal mode the whole file (a failure shows the error box); in sector
// mode the byte before the cursor, the last byte of the page when the cursor stands on it and it
// differs from the file, and the bytes an undo or a redo changed since the last write-back. Bytes always
// go to the file and page they were loaded from.
void WriteBackEdit();

// Ctrl+S: the edits to the file now, whether "Write to file" is ticked or not: in normal mode the whole
// file's changes (with the backup rule of the first save of an opening), in sector mode every byte of
// the page changed since it was loaded. Failures raise (the error box).
void SaveEditsNow();

// ---- Edits not written ----
// Whether the editor holds edits of a normal-mode opening that its file does not hold (and that the user
// did not already choose to drop).
bool HoldsUnwrittenEdits();
// Asked before what would drop such edits (closing the window or the program, opening a file): the
// question "Enregistrer" / "Ne pas enregistrer" / "Annuler". true to go on: nothing to ask, the edits
// written, or dropped; false when cancelled. A failed save raises, and whatever asked must stop.
bool SettleUnwrittenEdits();

// At an opening: a box when a save of this file was cut short earlier (its unfinished mark stands beside
// the backup), naming the backup that is kept.
void ReportUnfinishedSave(const QString& fileName);

// ---- Fields ----
// "Current offset" := "$" and the hexadecimal file position of the cursor (SelStart + 512 × page index).
void RefreshCurrentOffset();

// "$" and the upper-case hexadecimal digits of a file position or page index, no leading zeros.
QString DollarHex(std::int64_t value);

}  // namespace tessevo
