/*
 * Tests a drag and its later drop alike, for one local URL that is no folder while no tool loop
 * runs, then opens the file from a zero timer, once control is back in the event loop.
 */
#include "platform/FileDrop.h"

#include "core/CommandBoundary.h"
#include "platform/ToolLoop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace tessevo {

QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return {};
    const QString name = urls.front().toLocalFile();
    // A name that does not exist passes here, since isDir is false for it too.
    if (name.isEmpty() || QFileInfo(name).isDir())
        return {};
    return QFileInfo(name).absoluteFilePath();
}

void AcceptFileDrag(QDragEnterEvent* event)
{
    if (!ToolLoopRunning() && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TakeFileDrop(QDropEvent* event, void (*open)(const QString& fileName))
{
    const QString name = DroppedFile(event->mimeData());
    if (name.isEmpty() || ToolLoopRunning()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QTimer::singleShot(0, [name, open] {
        // A tool loop may have started since the drop; the file is then passed over silently.
        if (!ToolLoopRunning())
            RunGuarded([&] { open(name); });
    });
}

}  // namespace tessevo
