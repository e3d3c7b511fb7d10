/*
 * Drives the hex editor as a user would: dialog answers are scripted before the open action is
 * triggered, keys go to the editor widget, and its bytes are read back for comparison.
 */
#include "support/HexEditSupport.h"

#include "app/Form1.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAction>
#include <QTest>

namespace tessevo::test {

void OpenInHexEditor(AppFixture& app, const QString& path, std::uint8_t mode, int confirm)
{
    HexaEditMode = mode;
    app.dialogs.AnswerFile(path);
    // A negative confirm scripts no answer; 0 answers false and 1 true.
    if (confirm >= 0)
        app.dialogs.AnswerConfirm(confirm == 1);
    Form1->HexaEdit1->trigger();
}

void TypeInEditor(const QString& text)
{
    for (const QChar character : text)
        QTest::keyClick(Form2->HexEditor1, character.toLatin1());
}

void KeyInEditor(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(Form2->HexEditor1, Qt::Key(key), modifiers);
}

QByteArray EditorBytes()
{
    const THexEditor& editor = *Form2->HexEditor1;
    QByteArray bytes(editor.ByteCount(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(editor.GetMemory(i));
    return bytes;
}

}  // namespace tessevo::test
