#pragma once
// The dialog services shown with Qt's own widgets: QMessageBox, a prompt dialog of our own and the
// widget-based QFileDialog (never the desktop's native one, so the dialogs behave alike everywhere).

#include "core/DialogServices.h"

namespace tessevo {

class QtDialogServices : public DialogServices {
public:
    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    void ShowError(const QString& text) override;
    SaveChoice AskSaveChanges(const QString& text) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool RunFileDialog(FileDialogRequest& request) override;
};

}  // namespace tessevo
