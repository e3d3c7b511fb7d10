#pragma once
// The open and save dialog objects the commands share.
//
// Each keeps its last FileName between commands, so it opens on the file chosen last. A command sets
// Title, runs Execute and clears Title again (RunDialogStep does the four steps).

#include <QString>

namespace tessevo {

class TFileDialog {
public:
    QString Title;
    QString InitialDir;
    QString DefaultExt;
    QString FileName;

    // Modal. True when the user confirmed; FileName then holds the chosen full name.
    bool Execute();

protected:
    explicit TFileDialog(bool save) : save_(save) {}

private:
    bool save_;
};

class TOpenDialog : public TFileDialog {
public:
    TOpenDialog() : TFileDialog(false) {}
};

class TSaveDialog : public TFileDialog {
public:
    TSaveDialog() : TFileDialog(true) {}
};

// "c:\" of the dialogs: the user's home folder on this host.
QString HomeFolder();

// The dialog steps: set Title, run the dialog, clear Title. Returns the confirmed, non-empty file name,
// or an empty text when the command should end silently.
QString RunDialogStep(TFileDialog& dialog, const QString& title);

// The main window's two dialogs. They belong to the main window, which creates them; every command
// reaches them here.
extern TOpenDialog* OpenDialog1;
extern TSaveDialog* SaveDialog1;

}  // namespace tessevo
