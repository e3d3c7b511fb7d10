#pragma once
// The dialog services shown with Qt's own widgets: QMessageBox, a prompt dialog of our own and the
// widget-based QFileDialog (never the desktop's native one, so the dialogs behave alike everywhere).

#include "core/DialogServices.h"

#include <QString>

#include <memory>

namespace tessevo {

class DialogStateFolder;

class QtDialogServices : public DialogServices {
public:
    // Qt's file dialog keeps its state (view mode, folders visited, side panel, column widths) in the
    // user's QSettings, QtProject.conf in ~/.config. The program keeps no settings: from the first file
    // dialog on, that file is in a private temporary folder of these services (DialogStateFolder.h), so
    // one dialog still hands its state to the next within the run, and the folder is removed with them
    // (Qt's place comes back).
    QtDialogServices();
    ~QtDialogServices() override;
    QtDialogServices(const QtDialogServices&) = delete;
    QtDialogServices& operator=(const QtDialogServices&) = delete;

    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    void ShowError(const QString& text) override;
    SaveChoice AskSaveChanges(const QString& text) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool RunFileDialog(FileDialogRequest& request) override;

private:
    void KeepDialogStateForTheRun();

    std::unique_ptr<DialogStateFolder> dialogState_;
    QString userSettingsBefore_;   // the folder of the user's settings before (empty: left alone)
};

}  // namespace tessevo
