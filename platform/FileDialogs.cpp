/*
 * Hands a dialog object's fields to the shared dialog service as one request and copies back only
 * the file name, and only on confirmation, so a cancel keeps the previous FileName.
 */
#include "platform/FileDialogs.h"

#include "core/DialogServices.h"

#include <QDir>

namespace tessevo {

TOpenDialog* OpenDialog1 = nullptr;
TSaveDialog* SaveDialog1 = nullptr;

bool TFileDialog::Execute()
{
    FileDialogRequest request;
    request.kind = save_ ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
    request.title = Title;
    request.initialDir = InitialDir;
    request.defaultExt = DefaultExt;
    request.fileName = FileName;
    if (!Dialogs().RunFileDialog(request))
        return false;
    FileName = request.fileName;
    return true;
}

QString HomeFolder() { return QDir::homePath(); }

QString RunDialogStep(TFileDialog& dialog, const QString& title)
{
    dialog.Title = title;
    const bool confirmed = dialog.Execute();
    dialog.Title.clear();
    // After a cancel FileName still holds the earlier choice, so the name alone cannot tell.
    if (!confirmed || dialog.FileName.isEmpty())
        return {};
    return dialog.FileName;
}

}  // namespace tessevo
