#include "tools/Concat.h"

#include "core/AlignedBuffer.h"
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

// The running count lives in the text of Edit4: each update reads it back, adds the bytes written
// since the last update and writes the sum, then sets the bar from that text. Updates are paced, so
// one update may carry several blocks.
class CountInEdit4 {
public:
    void Add(std::int32_t n) { pending_ += n; }
    void Show()
    {
        TForm5& window = *Form5;
        const std::int32_t pending = pending_;
        pending_ = 0;
        // Whatever the user typed there, the sum wraps as a 32-bit count instead of overflowing.
        const auto sum = std::uint32_t(ParseInteger(window.Edit4->text())) + std::uint32_t(pending);
        window.Edit4->setText(DecimalText(std::int32_t(sum)));
        window.ProgressBar1->SetPosition(ParseInteger(window.Edit4->text()));
    }

private:
    std::int32_t pending_ = 0;
};

// Copies the whole source after what the destination holds. False when the program is ending.
bool CopySource(FileHandle& source, FileHandle& destination, AlignedBuffer& buffer, LoopPacer& pacer,
                CountInEdit4& count)
{
    const std::int32_t size = source.Size();
    do {
        pacer.LetEventsRun();
        if (ToolLoopStopRequested())
            return false;
        UsableChunkSize();
        ApplyBlockSizeRule(source.Position(), size);
        const std::int32_t n = source.Read(buffer.data(), ChunkSize);
        destination.Write(buffer.data(), n);
        count.Add(n);   // counted even when the program ends before the next update
        pacer.LetEventsRun();
        if (pacer.CountersDue())
            count.Show();
        if (ToolLoopStopRequested())
            return false;
    } while (!source.EofAfterRead());
    return true;
}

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
    const std::int64_t size1 = FileSizeOf(first);
    const std::int64_t size2 = FileSizeOf(second);
    RefuseTooLarge(size1, first);
    RefuseTooLarge(size2, second);
    if (size1 >= 0 && size2 >= 0)
        RefuseTooLarge(size1 + size2, QStringLiteral("Le résultat"));

    FileHandle source1, source2, target;
    source1.Bind(first);
    source1.OpenExisting();
    target.Bind(destination);
    target.Create();
    source2.Bind(second);
    source2.OpenExisting();
    ChunkSize = kDefaultChunkSize;

    TForm5& window = *Form5;
    window.show();
    window.raise();
    const std::int64_t total = std::int64_t(source1.Size()) + source2.Size();
    RefuseTooLarge(total, QStringLiteral("Le résultat"));
    window.Edit2->setText(DecimalText(std::int32_t(total)));
    window.Edit4->setText(QStringLiteral("0"));
    window.ProgressBar1->SetMax(ParseInteger(window.Edit2->text()));

    ToolLoopScope loop;
    LoopPacer pacer;
    AlignedBuffer buffer(kCopyBufferSize);
    CountInEdit4 count;
    bool complete = false;
    try {
        complete = CopySource(source1, target, buffer, pacer, count);
        if (complete) {
            ChunkSize = kDefaultChunkSize;
            complete = CopySource(source2, target, buffer, pacer, count);
        }
    } catch (...) {
        try {
            count.Show();   // the window shows the count reached
        } catch (...) {
        }
        throw;
    }
    count.Show();
    if (!complete)
        return;   // the program is ending; the handles close as they go out of scope
    source1.Close();
    source2.Close();
    target.Close();
}

}  // namespace tessevo
