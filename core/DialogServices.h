#pragma once
// The boxes, prompts and file dialogs every command asks through.
//
// The program shows them through Qt (platform/QtDialogServices); tests put a scripted stand-in in its
// place that answers from a script and records what would have been shown.

#include <QString>

namespace tessevo {

// What a file dialog is asked to show, and what it hands back.
struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;        // empty: the dialog's own default caption
    QString initialDir;   // the folder the dialog starts in
    QString defaultExt;   // added to a name typed without an extension (no dot)
    QString fileName;     // in: the name it opens on; out: the chosen full name
};

class DialogServices {
public:
    virtual ~DialogServices() = default;

    // ---- Boxes ----
    // Modal; the application's title as caption, no icon, one "OK" button.
    virtual void ShowMessage(const QString& text) = 0;
    // Modal; caption "Confirmation", question icon, "OK" and "Annuler". Escape or closing is "Annuler".
    virtual bool Confirm(const QString& text) = 0;
    // Modal; the application's title as caption, stop icon, one "OK" button. The text is shown as given.
    virtual void ShowError(const QString& text) = 0;
    // Modal; the application's title as caption, question icon, the standard buttons to save, to go on
    // without saving and to cancel ("Enregistrer", "Ne pas enregistrer", "Annuler" in Qt's French
    // catalogue), saving the default. Escape or closing is Cancel.
    enum class SaveChoice { Save, Discard, Cancel };
    virtual SaveChoice AskSaveChanges(const QString& text) = 0;

    // ---- The text prompt ----
    // Asking form: one line pre-filled with value and fully selected, at most 255 characters, "OK"
    // (default) and "Annuler". Returns whether "OK" was pressed; only then is value replaced.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // Defaulting form: the edited text on "OK", the default unchanged on "Annuler".
    QString InputBox(const QString& caption, const QString& prompt, const QString& defaultText);

    // ---- File dialogs ----
    // Modal; returns whether the user confirmed. On confirmation request.fileName is the full name.
    virtual bool RunFileDialog(FileDialogRequest& request) = 0;
};

// The services in force. The program installs the Qt ones at start; a test installs its own. Asked for
// with none installed, it ends the program with a message (in every build).
DialogServices& Dialogs();
void SetDialogs(DialogServices* services);   // not owned

// The caption of the plain and error boxes: the program's file name without its extension.
QString ApplicationTitle();

constexpr int kPromptMaxLength = 255;

}  // namespace tessevo
