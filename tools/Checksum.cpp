#include "tools/Checksum.h"

#include "core/AlignedBuffer.h"
#include "core/FileHandle.h"
#include "core/Numbers.h"
#include "platform/FileDialogs.h"
#include "platform/LoopPacer.h"
#include "platform/ToolLoop.h"
#include "tools/CopyLoop.h"
#include "tools/Crc32.h"
#include "tools/Form4.h"

#include <QLineEdit>

namespace tessevo {

namespace {
constexpr std::int32_t kChecksumBufferSize = 32768;
}

void ChecksumCommand()
{
    const QString name = RunDialogStep(*OpenDialog1, {});
    if (name.isEmpty())
        return;
    ComputeCrc32(name);
}

void ComputeCrc32(const QString& fileName)
{
    if (ToolLoopRunning())
        return;
    TForm4& window = *Form4;
    window.ShowInFront();
    window.Edit2->clear();
    window.Edit4->clear();
    std::uint32_t value = kCrc32Initial;
    if (RefusedAsEndless({fileName}))
        return;
    FileHandle file;
    file.Bind(fileName);
    file.OpenReadOnly();

    ToolLoopScope loop;
    LoopPacer pacer;
    AlignedBuffer buffer(kChecksumBufferSize);
    std::int64_t n = 0;
    bool blockRead = false;   // a failed first read leaves Edit2 as empty as it was
    try {
        do {
            n = file.Read(buffer.data(), kChecksumBufferSize);
            blockRead = true;
            value = Crc32Update(value, buffer.data(), std::size_t(n));
            if (pacer.CountersDue())
                window.Edit2->setText(DecimalText64(file.Position()));
            pacer.LetEventsRun();
            if (ToolLoopStopRequested())
                return;   // the program is ending; the handle closes as it goes out of scope
        } while (n != 0);
    } catch (...) {
        if (blockRead)
            window.Edit2->setText(DecimalText64(file.Tell()));   // the position after the last good block
        throw;
    }
    window.Edit2->setText(DecimalText64(file.Position()));
    file.Close();
    window.Edit4->setText(QStringLiteral("$%1").arg(value ^ kCrc32FinalXor, 8, 16, QLatin1Char('0')).toUpper());
}

}  // namespace tessevo
