#pragma once
// Start-up: the five windows in their order, and the program's start.

namespace tessevo {

// Creates Form1 (the main window) .. Form5, hidden, each running its creation handler.
void CreateForms();
// Destroys the five windows (in reverse order) and clears their globals.
void DestroyForms();

// What start-up sets on the application object before the windows exist: the launcher's name, the
// program's icon for every window, and Qt's French words: its catalogue and the French locale.
void SetUpApplication();

// Shows the main window, centred on the screen; the other four stay hidden.
void ShowMainWindow();

struct CommandLine;

// What the command line asks once the windows exist: the hex-edit mode set through the main window's
// option item (its caption and Tag follow), and the file opened in the hex editor as "HexaEdit" opens
// the file it asked for, once the message loop runs.
void ApplyCommandLine(const CommandLine& commandLine);

// The program: the command line read (help, version and mistakes answered without a display), the
// window system chosen (WindowSystem.h), the application object, the file dialog folders of ended runs
// removed (DialogStateFolder.h), the windows, the main window shown centred, what the command line
// asks, the message loop.
int tessevo_main(int argc, char** argv);

}  // namespace tessevo
