#include "tools/Concat.h"

#include "core/DialogServices.h"
#include "core/FileHandle.h"
#include "core/Numbers.h"
#include "core/SharedState.h"
#include "platform/FileDialogs.h"
#include "platform/LoopPacer.h"
#include "platform/ProgressBar.h"
#include "platform/ToolLoop.h"
#include "tools/CopyLoop.h"
#include "tools/Form5.h"

#include <QLineEdit>

namespace tessevo {

namespace {

// The running count lives in the text of Edit4: a count step reads it back, adds the bytes written
// since the last step and writes the sum, then sets the bar from that text. Steps are paced, so one
// may carry several blocks; but the field is looked at after every pass of events (the only time a
// person can type into it), and a text changed there is counted at the end of that block's cycle, as
// if every block had its own step: a non-number stops the copy after that block, a number goes on
// from itself.
class CountInEdit4 : public BlockLoopWatcher {
public:
    void BlockWritten(std::int64_t n) override
    {
        pending_ += n;   // counted even when the program ends before the next step
        uncounted_ = n;
    }
    void EventsRan() override
    {
        if (Form5->Edit4->text() != shown_) {
            // The steps the count was paced over went to the text that was replaced; only the block
            // of this cycle, not stepped yet, adds to what was typed.
            pending_ = uncounted_;
            due_ = true;
        }
    }
    void BlockDone(LoopPacer& pacer) override
    {
        uncounted_ = 0;
        if (due_ || pacer.CountersDue())
            Show();
    }

    // A count step now; a text that is no number raises the conversion error.
    void Show()
    {
        TForm5& window = *Form5;
        const std::int64_t pending = pending_;
        pending_ = 0;
        due_ = false;
        // Whatever the user typed there, the sum wraps as a 64-bit count instead of overflowing.
        const auto sum = std::uint64_t(ParsePosition(window.Edit4->text())) + std::uint64_t(pending);
        shown_ = DecimalText64(std::int64_t(sum));
        window.Edit4->setText(shown_);
        window.ProgressBar1->SetPosition(ParsePosition(window.Edit4->text()));
    }

    // The count reached, after a failure: a text that is no number is left as it stands (it is the
    // failure being reported, or one the next step would have reported).
    void ShowReached()
    {
        if (TryParsePosition(Form5->Edit4->text()))
            Show();
    }

    void Start()
    {
        shown_ = QStringLiteral("0");
        Form5->Edit4->setText(shown_);
    }

private:
    QString shown_;              // the text the count last wrote
    std::int64_t pending_ = 0;   // bytes written since the last step
    std::int64_t uncounted_ = 0; // the bytes of the block in its cycle, before its end
    bool due_ = false;           // a changed text waits for the end of the block's cycle
};

}  // namespace

void ConcatCommand()
{
    const QString first = RunDialogStep(*OpenDialog1, QStringLiteral("Open file 1"));
    if (first.isEmpty())
        return;
    const QString second = RunDialogStep(*OpenDialog1, QStringLiteral("open file 2"));
    if (second.isEmpty())
        return;
    const QString destination = RunDialogStep(*SaveDialog1, QStringLiteral("Select destination file"));
    if (destination.isEmpty())
        return;
    ConcatFiles(first, second, destination);
}

void ConcatFiles(const QString& first, const QString& second, const QString& destination)
{
    if (ToolLoopRunning())
        return;
    // Emptying the destination would destroy a source before it is read.
    if (IsSameFile(destination, first) || IsSameFile(destination, second)) {
        Dialogs().ShowMessage(SameFileMessage(destination));
        return;
    }
    if (RefusedAsEndless({first, second}))
        return;

    // Both sources are only read: a file one may only read, or one on a read-only medium, is welcome.
    FileHandle source1, source2, target;
    source1.Bind(first);
    source1.OpenReadOnly();
    target.Bind(destination);
    target.Create();
    source2.Bind(second);
    source2.OpenReadOnly();
    ChunkSize = kDefaultChunkSize;

    TForm5& window = *Form5;
    window.ShowInFront();
    const std::int64_t total = source1.Size() + source2.Size();
    window.Edit2->setText(DecimalText64(total));
    CountInEdit4 count;
    count.Start();
    window.ProgressBar1->SetMax(ParsePosition(window.Edit2->text()));

    ToolLoopScope loop;
    LoopPacer pacer;
    bool complete = false;
    try {
        complete = CopyToTheEnd(source1, target, pacer, count);
        if (complete) {
            ChunkSize = kDefaultChunkSize;
            complete = CopyToTheEnd(source2, target, pacer, count);
        }
    } catch (...) {
        count.ShowReached();   // the window shows the count reached
        throw;
    }
    if (!complete) {
        count.ShowReached();
        return;   // the program is ending; the handles close as they go out of scope
    }
    count.Show();
    source1.Close();
    source2.Close();
    target.Close();
}

}  // namespace tessevo
