#pragma once
// The "HexaEdit" command of the main window's "Tools" menu, and the opening it shares with the command
// line (`tessevo FILE`) and with a file dropped on a window.

#include <QString>

namespace tessevo {

// Asks for the file ("Open file for Hexaedit"), then opens it as HexaEditFile does.
void HexaEditCommand();

// Refuses a character device or a fifo as the tools do (core/EndlessSource.h), checks that the file
// can be opened for reading and writing and takes its size (a failure ends it through the error box,
// the window untouched), asks before a file of more than 10,000,000 bytes is opened in normal mode,
// shows the hex editor window and opens the file there in the mode the main window's option names now.
void HexaEditFile(const QString& fileName);

constexpr int kNormalModeConfirmSize = 10000000;

}  // namespace tessevo
