#include "tools/Extract.h"

#include "core/AlignedBuffer.h"
#include "core/DialogServices.h"
#include "core/IoStatus.h"
#include "core/Numbers.h"
#include "core/SharedState.h"
#include "platform/FileDialogs.h"
#include "platform/LoopPacer.h"
#include "platform/ProgressBar.h"
#include "platform/ToolLoop.h"
#include "tools/CopyLoop.h"
#include "tools/Form3.h"

#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tessevo {

ExtractState Extraction;
std::int32_t& StartByte = Extraction.StartByte;
std::int32_t& EndByte = Extraction.EndByte;
std::int32_t& BytesWritten = Extraction.BytesWritten;
FileHandle& fromf = Extraction.fromf;
FileHandle& tof = Extraction.tof;

namespace {

bool g_copying = false;

// Marks the copy as running for as long as it is in its block loop, however it leaves it.
class CopyingScope {
public:
    CopyingScope() { g_copying = true; }
    ~CopyingScope() { g_copying = false; }
    CopyingScope(const CopyingScope&) = delete;
    CopyingScope& operator=(const CopyingScope&) = delete;
};

// Closes whichever of the two handles is open. A failing close is not reported: each takes its own
// code, so none is left for a later operation to raise.
void CloseBothQuietly()
{
    if (fromf.IsOpen()) {
        fromf.CloseQuiet();
        TakeIoStatus();
    }
    if (tof.IsOpen()) {
        tof.CloseQuiet();
        TakeIoStatus();
    }
}

// A failure the copy checks itself: its message, then the copy ends with both files closed.
void EndWithMessage(const QString& message)
{
    CloseBothQuietly();
    Dialogs().ShowMessage(message);
}

int ProgressValue(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

void ExtractCommand()
{
    const QString source = RunDialogStep(*OpenDialog1, QStringLiteral("Open file to extract bytes from"));
    if (source.isEmpty())
        return;
    StartByte = ParseInteger(
        Dialogs().InputBox(QStringLiteral("byte debut"), QStringLiteral("byte debut"), QStringLiteral("0")));
    EndByte = ParseInteger(Dialogs().InputBox(QStringLiteral("byte fin"),
                                              QStringLiteral("byte fin  (entrez 0 pour le dernier byte du fichier)"),
                                              QStringLiteral("0")));
    if (EndByte != 0 && EndByte < StartByte)
        return;
    if (RunDialogStep(*SaveDialog1, QStringLiteral("Select destination file")).isEmpty())
        return;
    Form3->ShowInFront();
}

void ExtractBytes(const QString& sourceName, const QString& destinationName)
{
    if (ToolLoopRunning())
        return;
    TForm3& window = *Form3;

    // ---- Start ----
    BytesWritten = 0;
    std::int32_t BytesFilled = 0;
    ChunkSize = kDefaultChunkSize;

    // Writing a file into itself would destroy the source as it is read.
    if (IsSameFile(sourceName, destinationName)) {
        Dialogs().ShowMessage(QStringLiteral("La destination est le fichier source lui-même : %1").arg(destinationName));
        return;
    }

    fromf.Bind(sourceName);
    if (const int code = TakeIoStatus()) {
        EndWithMessage(DecimalText(code) + QStringLiteral(" Erreur sur: ") + sourceName);
        return;
    }
    fromf.OpenExisting();

    // The range is checked before the destination is created, so a bad start leaves any existing
    // destination as it was.
    fromf.SeekQuiet(StartByte);
    if (const int code = TakeIoStatus()) {
        EndWithMessage(DecimalText(code) + QStringLiteral(" Erreur sur seek(fromf,") + DecimalText(StartByte)
                       + QStringLiteral(")"));
        return;
    }
    // An end of 0 becomes the source's size, stored only once the destination is there: a copy that
    // cannot create it leaves the range as the command stored it, so the next copy reads to the end of
    // the file as it is then.
    const std::int32_t end = EndByte == 0 ? fromf.SizeQuiet() : EndByte;
    if (const int code = TakeIoStatus()) {
        EndWithMessage(DecimalText(code) + QStringLiteral(" Erreur sur filesize(fromf)"));
        return;
    }

    tof.Bind(destinationName);
    if (const int code = TakeIoStatus()) {
        EndWithMessage(DecimalText(code) + QStringLiteral(" Erreur sur: ") + destinationName);
        return;
    }
    tof.Create();
    EndByte = end;

    const std::int64_t bytesToRead = std::int64_t(EndByte) - StartByte;
    window.Edit9->setText(QString::number(bytesToRead));
    window.ProgressBar1->SetMax(ProgressValue(bytesToRead));

    // ---- Blocks ----
    ToolLoopScope loop;
    CopyingScope copying;
    LoopPacer pacer;
    AlignedBuffer buffer(kExtractBufferSize);
    auto showCounters = [&window] {
        window.Edit10->setText(DecimalText(fromf.Tell()));
        window.Edit11->setText(DecimalText(BytesWritten));
        window.ProgressBar1->SetPosition(BytesWritten);
    };

    try {
        std::int32_t n = 0;
        do {
            pacer.LetEventsRun();
            if (ToolLoopStopRequested())
                break;
            const std::int32_t p = fromf.Position();
            // The Extract window's control may set any size up to the buffer.
            KeepChunkSizeInBuffer(kExtractBufferSize);
            ApplyBlockSizeRule(p, EndByte);
            const std::int32_t block = ChunkSize;

            const bool readable = fromf.CopyBlock(tof, buffer.data(), block, n);
            if (!readable) {
                TakeIoStatus();
                // An unreadable block: "0" characters in its place, and the copy goes on behind it.
                window.Edit12->setText(DecimalText(fromf.Position()));
                const std::int64_t behind = std::int64_t(p) + block;
                if (behind > std::numeric_limits<std::int32_t>::max())
                    throw IoError(IoCode::FileTooLarge);
                fromf.Seek(std::int32_t(behind));
                std::memset(buffer.data(), kFillByte, size_t(block));
                BytesFilled += block;
                window.Edit13->setText(DecimalText(BytesFilled));
                BytesWritten += tof.Write(buffer.data(), block);
                showCounters();
            } else {
                BytesWritten += n;
                if (pacer.CountersDue())
                    showCounters();
            }

            pacer.LetEventsRun();
            if (ToolLoopStopRequested())
                break;
        } while (fromf.Position() < EndByte && !fromf.EofAfterRead() && std::int64_t(EndByte) - StartByte > BytesWritten);
    } catch (...) {
        showCounters();   // the counters keep the values the copy reached
        throw;
    }
    showCounters();

    // ---- End ----
    if (ToolLoopStopRequested()) {   // the program is ending: close both files and leave
        CloseBothQuietly();
        return;
    }
    fromf.Close();
    tof.Close();
    window.Edit2->clear();
}

bool ExtractBytesRunning() { return g_copying; }

void ExtractState::Reset()
{
    StartByte = 0;
    EndByte = 0;
    BytesWritten = 0;
    CloseBothQuietly();
    fromf.Bind({});
    tof.Bind({});
}

}  // namespace tessevo
