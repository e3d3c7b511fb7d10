#pragma once
// The hex editor window's two find commands, "Find hexa" and "Find text": one routine, SearchData,
// asks for an entry, reads it into a byte pattern and selects the first match from the cursor on.

#include "hexedit/SearchEntry.h"

#include <QByteArray>
#include <QString>

namespace tessevo {

// ---- The state the two commands share for the whole run ----
struct SearchState {
    // The last confirmed entry, as typed; pre-fills the prompt of either command.
    QString SearchEntry;
    // "hexa" or "text", set by the command before each search; shown in the prompt.
    QString SearchKind = kSearchKindHexa;
    // The bytes of the current search; released when the next search begins.
    QByteArray SearchPattern;
    // How the current search compares them, for the search again (F3).
    bool SearchIgnoreCase = false;
    bool SearchText = false;

    void Reset() { *this = SearchState(); }   // the values of a fresh start
};
extern SearchState Search;

// The names the window's module uses for them.
extern QString& SearchEntry;
extern QString& SearchKind;
extern QByteArray& SearchPattern;

// ---- The search ----
// Prompts "Find Data" with SearchEntry, reads the confirmed entry as SearchKind says and searches the
// editor's bytes from the cursor's byte to its last byte, without wrapping. A match is selected from
// its first to its last byte with the cursor on the last; none shows "Data not found.". Nothing happens
// when the editor is empty; a cancel, an empty entry or one that asks for no search end it silently.
void SearchData();

// ---- The search again (F3, Shift+F3) ----
enum class SearchDirection { Forward, Backward };
// Searches SearchPattern again, compared as the search that made it: forward, the first occurrence that
// begins after the cursor's byte; backward, the last one that begins before the selection's first byte
// (the cursor's byte without a selection). A match is selected as SearchData selects it; none shows
// "Data not found.". Nothing happens without a pattern or with an empty editor.
void SearchAgain(SearchDirection direction);

}  // namespace tessevo
