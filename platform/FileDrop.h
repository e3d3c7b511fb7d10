#pragma once
// A file dragged onto a window from a file manager.

#include <QString>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;

namespace tessevo {

// The local file a drag carries: its full name, or empty when the drag carries no URL, several, or one
// that is no local file (a web address, a folder of a remote share the system does not mount).
QString DroppedFile(const QMimeData* data);

// Takes the drag when it carries one local file and no tool loop runs (the "Tools" menu is off then).
void AcceptFileDrag(QDragEnterEvent* event);

// Takes the drop and hands its file to open once the drop is over (the boxes of an opening must not
// run inside the drag-and-drop exchange with the file manager). Ignores a drop it cannot use.
void TakeFileDrop(QDropEvent* event, void (*open)(const QString& fileName));

}  // namespace tessevo
