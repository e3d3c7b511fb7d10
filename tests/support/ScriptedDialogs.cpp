/*
 * Answers the application's dialogs from queues filled beforehand, so nothing waits for a person.
 * A request is first recorded in shown; a question then takes the front answer of the queue for
 * its kind. When that queue is empty, the question is noted in unexpected and answered as
 * cancelled, so the code under test goes on. The queues are separate, so the order of answers
 * matters within a kind but not between kinds.
 */
#include "support/ScriptedDialogs.h"

namespace tessevo::test {

QStringList ScriptedDialogs::Messages() const
{
    QStringList texts;
    for (const ShownBox& box : shown)
        if (box.kind == ShownBox::Kind::Message)
            texts << box.text;
    return texts;
}

QStringList ScriptedDialogs::Errors() const
{
    QStringList texts;
    for (const ShownBox& box : shown)
        if (box.kind == ShownBox::Kind::Error)
            texts << box.text;
    return texts;
}

QList<ShownBox> ScriptedDialogs::OfKind(ShownBox::Kind kind) const
{
    QList<ShownBox> boxes;
    for (const ShownBox& box : shown)
        if (box.kind == kind)
            boxes << box;
    return boxes;
}

// Answers not yet used are dropped along with the records, while the onBox hook stays in place.
void ScriptedDialogs::Clear()
{
    shown.clear();
    unexpected.clear();
    files_.clear();
    prompts_.clear();
    confirms_.clear();
    saveChoices_.clear();
}

void ScriptedDialogs::ShowMessage(const QString& text)
{
    shown << ShownBox{ShownBox::Kind::Message, ApplicationTitle(), text, QStringLiteral("none"), {QStringLiteral("OK")}, {}};
    // The hook finds the box already in shown. Messages and errors call it; the questions below do
    // not.
    if (onBox)
        onBox(shown.back());
}

void ScriptedDialogs::ShowError(const QString& text)
{
    shown << ShownBox{ShownBox::Kind::Error, ApplicationTitle(), text, QStringLiteral("stop"), {QStringLiteral("OK")}, {}};
    if (onBox)
        onBox(shown.back());
}

bool ScriptedDialogs::Confirm(const QString& text)
{
    shown << ShownBox{ShownBox::Kind::Confirm, QStringLiteral("Confirmation"), text, QStringLiteral("question"),
                      {QStringLiteral("OK"), QStringLiteral("Annuler")}, {}};
    if (confirms_.isEmpty()) {
        unexpected << QStringLiteral("confirm: ") + text;
        return false;
    }
    return confirms_.dequeue();
}

DialogServices::SaveChoice ScriptedDialogs::AskSaveChanges(const QString& text)
{
    shown << ShownBox{ShownBox::Kind::SaveQuestion, ApplicationTitle(), text, QStringLiteral("question"),
                      {QStringLiteral("Enregistrer"), QStringLiteral("Ne pas enregistrer"), QStringLiteral("Annuler")}, {}};
    if (saveChoices_.isEmpty()) {
        unexpected << QStringLiteral("save question: ") + text;
        return SaveChoice::Cancel;
    }
    return saveChoices_.dequeue();
}

bool ScriptedDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    // Recorded before any answer replaces it, so the box keeps the value the prompt first offered.
    shown << ShownBox{ShownBox::Kind::Prompt, caption, prompt, QStringLiteral("none"),
                      {QStringLiteral("OK"), QStringLiteral("Annuler")}, value};
    if (prompts_.isEmpty()) {
        unexpected << QStringLiteral("prompt: ") + caption;
        return false;
    }
    // An answer without a value means the prompt was cancelled and leaves value untouched; an
    // empty string is a real answer.
    const std::optional<QString> answer = prompts_.dequeue();
    if (!answer)
        return false;
    // A longer answer is cut to kPromptMaxLength, not refused.
    value = answer->left(kPromptMaxLength);
    return true;
}

bool ScriptedDialogs::RunFileDialog(FileDialogRequest& request)
{
    // The last field, a prompt's initial value elsewhere, holds the default extension here.
    shown << ShownBox{ShownBox::Kind::FileDialog, request.title, request.fileName, QStringLiteral("none"), {},
                      request.defaultExt};
    if (files_.isEmpty()) {
        unexpected << QStringLiteral("file dialog: ") + request.title;
        return false;
    }
    const std::optional<QString> answer = files_.dequeue();
    if (!answer)
        return false;
    // The answer goes in as it stands: no extension is added and no check is made that the file
    // exists.
    request.fileName = *answer;
    return true;
}

}  // namespace tessevo::test
