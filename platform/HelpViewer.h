#pragma once
// "About": the help page that ships with the program, shown by the desktop's viewer.

#include <QString>

namespace tessevo {

// Where the help page lies: beside the program, or in the installed share folder. Empty when missing.
QString HelpPagePath();

// Starts the desktop's viewer on the help page without waiting. Reports nothing: a missing page or
// viewer simply shows nothing.
void ShowHelpPage();

}  // namespace tessevo
