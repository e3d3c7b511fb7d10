#include "tools/Merge.h"

#include "core/DialogServices.h"
#include "core/FileHandle.h"
#include "core/Numbers.h"
#include "core/SharedState.h"
#include "platform/FileDialogs.h"
#include "platform/LoopPacer.h"
#include "platform/ToolLoop.h"
#include "tools/CopyLoop.h"

namespace tessevo {

void MergeCommand()
{
    const QString source = RunDialogStep(*OpenDialog1, QStringLiteral("Open file 1"));
    if (source.isEmpty())
        return;
    const QString destination = RunDialogStep(*OpenDialog1, QStringLiteral("Select destination file"));
    if (destination.isEmpty())
        return;
    // A cancelled prompt gives back its empty default, which is no number.
    const std::int64_t position =
        ParsePosition(Dialogs().InputBox(QStringLiteral("Merge"), QStringLiteral("Position to start in file 2"), {}));
    MergeFileInto(source, destination, position);
}

void MergeFileInto(const QString& source, const QString& destination, std::int64_t position)
{
    if (ToolLoopRunning())
        return;
    // Written into itself from a position, the copy would read back what it has just written.
    if (IsSameFile(source, destination)) {
        Dialogs().ShowMessage(SameFileMessage(destination));
        return;
    }
    if (RefusedAsEndless({source}))
        return;

    FileHandle from, into;
    from.Bind(source);
    from.OpenReadOnly();   // only read: a file one may only read is welcome
    into.Bind(destination);
    into.OpenExisting();
    ChunkSize = kDefaultChunkSize;
    into.Seek(position);

    ToolLoopScope loop;
    LoopPacer pacer;
    BlockLoopWatcher nothingShown;   // the merge shows nothing while it copies
    if (!CopyToTheEnd(from, into, pacer, nothingShown))
        return;   // the program is ending; the handles close as they go out of scope

    from.Close();
    into.Close();
    Dialogs().ShowMessage(QStringLiteral("Merge done"));
}

}  // namespace tessevo
