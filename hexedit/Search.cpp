#include "hexedit/Search.h"

#include "core/DialogServices.h"
#include "hexedit/Form2.h"
#include "platform/hexeditor/THexEditor.h"

#include <QApplication>

#include <algorithm>
#include <cstdint>

namespace tessevo {

SearchState Search;
QString& SearchEntry = Search.SearchEntry;
QString& SearchKind = Search.SearchKind;
QByteArray& SearchPattern = Search.SearchPattern;

namespace {

// The busy pointer over every window while it lives: the scan runs without handling events.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace

void SearchData()
{
    THexEditor* editor = Form2->HexEditor1;
    if (editor->ByteCount() < 1)
        return;
    SearchPattern.clear();

    const QString caption = QStringLiteral("Search ") + SearchKind + QStringLiteral(" (ignore case)");
    if (!Dialogs().InputQuery(QStringLiteral("Find Data"), caption, SearchEntry) || SearchEntry.isEmpty())
        return;
    // The entry stays as typed: the "T" a text search puts in front is the reader's business.
    const std::optional<SearchRequest> request = ReadSearchEntry(SearchEntry, SearchKind);
    if (!request)
        return;
    SearchPattern = request->pattern;
    Search.SearchIgnoreCase = request->ignoreCase;
    Search.SearchText = request->text;

    const auto* pattern = reinterpret_cast<const std::uint8_t*>(SearchPattern.constData());
    const auto length = std::int64_t(SearchPattern.size());
    std::int64_t found = -1;
    {
        BusyPointer busy;
        found = editor->FindPattern(pattern, length, editor->CursorOffset(), editor->ByteCount() - 1,
                                    request->ignoreCase, request->text);
    }
    if (found < 0) {
        Dialogs().ShowMessage(QStringLiteral("Data not found."));
        return;
    }
    editor->SetSelStart(found + length - 1);
    editor->SetSelEnd(found);
}

namespace {

// The first byte of the last occurrence that begins before `before`, or -1: the data are searched
// backwards a block at a time, each block forwards for its last occurrence.
std::int64_t FindLastBefore(const THexEditor& editor, const std::uint8_t* pattern, std::int64_t length,
                            std::int64_t before)
{
    constexpr std::int64_t kBlock = 64 * 1024;
    const bool ignoreCase = Search.SearchIgnoreCase;
    const bool text = Search.SearchText;
    for (std::int64_t blockEnd = std::min(before, editor.ByteCount()); blockEnd > 0;) {
        const std::int64_t blockStart = std::max<std::int64_t>(0, blockEnd - kBlock);
        // Occurrences beginning in [blockStart, blockEnd) end by blockEnd - 1 + length - 1.
        const std::int64_t end = blockEnd - 1 + length - 1;
        std::int64_t last = -1;
        for (std::int64_t at = editor.FindPattern(pattern, length, blockStart, end, ignoreCase, text);
             at >= 0 && at < blockEnd; at = editor.FindPattern(pattern, length, at + 1, end, ignoreCase, text))
            last = at;
        if (last >= 0)
            return last;
        blockEnd = blockStart;
    }
    return -1;
}

}  // namespace

void SearchAgain(SearchDirection direction)
{
    THexEditor* editor = Form2->HexEditor1;
    if (editor->ByteCount() < 1 || SearchPattern.isEmpty())
        return;
    const auto* pattern = reinterpret_cast<const std::uint8_t*>(SearchPattern.constData());
    const auto length = std::int64_t(SearchPattern.size());
    std::int64_t found = -1;
    {
        BusyPointer busy;
        if (direction == SearchDirection::Forward) {
            found = editor->FindPattern(pattern, length, editor->CursorOffset() + 1, editor->ByteCount() - 1,
                                        Search.SearchIgnoreCase, Search.SearchText);
        } else {
            const std::int64_t first = editor->HasSelection() ? std::min(editor->SelStart(), editor->SelEnd())
                                                              : editor->CursorOffset();
            found = FindLastBefore(*editor, pattern, length, first);
        }
    }
    if (found < 0) {
        Dialogs().ShowMessage(QStringLiteral("Data not found."));
        return;
    }
    editor->SetSelStart(found + length - 1);
    editor->SetSelEnd(found);
}

}  // namespace tessevo
