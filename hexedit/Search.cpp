#include "hexedit/Search.h"

#include "core/DialogServices.h"
#include "hexedit/Form2.h"
#include "platform/hexeditor/THexEditor.h"

#include <QApplication>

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

}  // namespace tessevo
