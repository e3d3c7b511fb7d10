#include "hexedit/Search.h"

#include "core/DialogServices.h"
#include "hexedit/PageWindow.h"
#include "platform/hexeditor/THexEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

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

// A search that takes long shows how far it got, after about 0.3 s, in a box the person can stop it from
// (Escape, or "Annuler"); the box keeps every window from input while it stands. Called between the
// blocks of a search with the offset reached; false once stopped.
class SearchProgress {
public:
    SearchProgress(std::int64_t from, std::int64_t to) : from_(from), to_(std::max(to, from + 1)) { clock_.start(); }
    ~SearchProgress() = default;
    SearchProgress(const SearchProgress&) = delete;
    SearchProgress& operator=(const SearchProgress&) = delete;

    bool operator()(std::int64_t at)
    {
        if (!dialog_) {
            if (clock_.elapsed() < kShowAfterMs)
                return true;
            dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Recherche en cours... (Échap pour arrêter)"),
                                                        QStringLiteral("Annuler"), 0, kSteps, HexWindow().Editor().window());
            dialog_->setWindowTitle(ApplicationTitle());
            dialog_->setWindowModality(Qt::ApplicationModal);
            dialog_->setMinimumDuration(0);
            dialog_->setAutoClose(false);
            dialog_->setAutoReset(false);
            // Escape closes the box as a rejection: that stops the search too.
            QObject::connect(dialog_.get(), &QDialog::rejected, dialog_.get(), [this] { stopped_ = true; });
        }
        // Scaled so the bar's int range holds any offset.
        const double done = double(at - from_) / double(to_ - from_);
        dialog_->setValue(std::clamp(int(done * kSteps), 0, kSteps - 1));   // lets events run: it is modal
        return !stopped_ && !dialog_->wasCanceled();
    }

private:
    static constexpr int kShowAfterMs = 300;
    static constexpr int kSteps = 1000;
    std::int64_t from_, to_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> dialog_;
    bool stopped_ = false;
};

constexpr std::int64_t kStopped = -2;   // what a search the person stopped returns

}  // namespace

void SearchData()
{
    THexEditor* editor = &HexWindow().Editor();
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
        SearchProgress progress(editor->CursorOffset(), editor->ByteCount() - 1);
        found = editor->FindPattern(pattern, length, editor->CursorOffset(), editor->ByteCount() - 1,
                                    request->ignoreCase, request->text, std::ref(progress));
    }
    if (found == kStopped)
        return;   // stopped: the cursor stays where it was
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
                            std::int64_t before, SearchProgress& progress)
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
        if (!progress(before - blockEnd))
            return kStopped;
    }
    return -1;
}

}  // namespace

void SearchAgain(SearchDirection direction)
{
    THexEditor* editor = &HexWindow().Editor();
    if (editor->ByteCount() < 1 || SearchPattern.isEmpty())
        return;
    const auto* pattern = reinterpret_cast<const std::uint8_t*>(SearchPattern.constData());
    const auto length = std::int64_t(SearchPattern.size());
    std::int64_t found = -1;
    {
        BusyPointer busy;
        if (direction == SearchDirection::Forward) {
            SearchProgress progress(editor->CursorOffset() + 1, editor->ByteCount() - 1);
            found = editor->FindPattern(pattern, length, editor->CursorOffset() + 1, editor->ByteCount() - 1,
                                        Search.SearchIgnoreCase, Search.SearchText, std::ref(progress));
        } else {
            const std::int64_t first = editor->HasSelection() ? std::min(editor->SelStart(), editor->SelEnd())
                                                              : editor->CursorOffset();
            SearchProgress progress(0, first);
            found = FindLastBefore(*editor, pattern, length, first, progress);
        }
    }
    if (found == kStopped)
        return;
    if (found < 0) {
        Dialogs().ShowMessage(QStringLiteral("Data not found."));
        return;
    }
    editor->SetSelStart(found + length - 1);
    editor->SetSelEnd(found);
}

}  // namespace tessevo
