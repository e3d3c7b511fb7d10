#pragma once
// A stand-in for the dialog services: answers prompts, confirmations and file dialogs from a script and
// records every box shown, so a test can assert the exact captions, texts and icons.

#include "core/DialogServices.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessevo::test {

struct ShownBox {
    enum class Kind { Message, Confirm, Error, Prompt, FileDialog, SaveQuestion };
    Kind kind;
    QString caption;   // the window's caption (a file dialog's title)
    QString text;      // the box's text, the prompt line, or the name a file dialog opened on
    QString icon;      // "none", "question", "stop"
    QStringList buttons;
    QString value;     // a prompt's pre-filled text; a file dialog's default extension
};

class ScriptedDialogs : public DialogServices {
public:
    // ---- The script: answers are taken in order, one queue per kind ----
    void AnswerFile(const QString& fileName) { files_.enqueue(fileName); }
    void CancelFile() { files_.enqueue(std::nullopt); }
    void AnswerPrompt(const QString& text) { prompts_.enqueue(text); }
    void CancelPrompt() { prompts_.enqueue(std::nullopt); }
    void AnswerConfirm(bool ok) { confirms_.enqueue(ok); }
    void AnswerSaveQuestion(SaveChoice choice) { saveChoices_.enqueue(choice); }
    // Runs while a plain message or error box would be on screen (e.g. to act inside a nested loop).
    std::function<void(const ShownBox&)> onBox;

    // ---- What was shown ----
    QList<ShownBox> shown;
    QStringList unexpected;   // dialogs that found no answer left (answered as cancelled)

    QStringList Messages() const;   // texts of plain message boxes, in order
    QStringList Errors() const;     // texts of I/O error boxes, in order
    QList<ShownBox> OfKind(ShownBox::Kind kind) const;
    bool ScriptUsedUp() const
    {
        return files_.isEmpty() && prompts_.isEmpty() && confirms_.isEmpty() && saveChoices_.isEmpty();
    }
    void Clear();

    // ---- DialogServices ----
    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    void ShowError(const QString& text) override;
    SaveChoice AskSaveChanges(const QString& text) override;   // unscripted: Cancel, noted as unexpected
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool RunFileDialog(FileDialogRequest& request) override;

private:
    QQueue<std::optional<QString>> files_;
    QQueue<std::optional<QString>> prompts_;
    QQueue<bool> confirms_;
    QQueue<SaveChoice> saveChoices_;
};

}  // namespace tessevo::test
