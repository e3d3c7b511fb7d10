#pragma once
// The "HexaEdit" command of the main window's "Tools" menu.

namespace tessevo {

// Asks for the file ("Open file for Hexaedit"), checks that it can be opened for reading and writing
// and takes its size (a failure ends the command through the error box, the window untouched), asks
// before a file of more than 10,000,000 bytes is opened in normal mode, shows the hex editor window and
// opens the file there in the mode the main window's option names now.
void HexaEditCommand();

constexpr int kNormalModeConfirmSize = 10000000;

}  // namespace tessevo
