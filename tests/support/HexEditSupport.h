#pragma once
// Driving the hex editor window in a test as a person would: the "HexaEdit" command answered by the
// scripted dialogs, keys typed into the editor, the byte at a position of the file on disk.

#include "support/AppFixture.h"

#include <QString>

#include <cstdint>

namespace tessevo::test {

// Runs "HexaEdit" on the file in the mode given (HexaEditMode is set first), answering the open dialog
// with the name and, when confirm is 0 or 1, the size confirmation with "Annuler" or "OK".
void OpenInHexEditor(AppFixture& app, const QString& path, std::uint8_t mode, int confirm = -1);

// Presses and releases each key of the text in the editor (QTest key clicks sent to HexEditor1).
void TypeInEditor(const QString& text);
// Presses and releases one key in the editor.
void KeyInEditor(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The bytes the editor holds now.
QByteArray EditorBytes();

}  // namespace tessevo::test
