#include "hexedit/HexaEdit.h"

#include "core/DialogServices.h"
#include "core/EndlessSource.h"
#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "hexedit/PageMath.h"
#include "hexedit/PageView.h"
#include "platform/FileDialogs.h"
#include "platform/hexeditor/THexEditor.h"

namespace tessevo {

void HexaEditCommand()
{
    const QString name = RunDialogStep(*OpenDialog1, QStringLiteral("Open file for Hexaedit"));
    // Cleared before the cancel check, so the title goes even when no name was chosen.
    SaveDialog1->Title.clear();
    if (name.isEmpty())
        return;
    HexaEditFile(name);
}

void HexaEditFile(const QString& name)
{
    // Neither has a size or an end to show: refused as the tools refuse them, before anything is
    // opened, so a fifo is never waited at.
    if (RefusedAsEndless({name}))
        return;
    FileHandle file;
    file.Bind(name);
    file.OpenExisting();
    const std::int64_t size = file.Size();
    file.Close();
    if (HexaEditMode == kNormalMode && size > kNormalModeConfirmSize &&
        !Dialogs().Confirm(QStringLiteral("file is over 10 mb, are you sure you want to edit it in normal mode?")))
        return;
    Form2->ShowInFront();
    // What is typed next goes into the editor, wherever the focus stood in the window before.
    Form2->HexEditor1->setFocus(Qt::OtherFocusReason);
    OpenForEdit(name, HexaEditMode);
}

}  // namespace tessevo
