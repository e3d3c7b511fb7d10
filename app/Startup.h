#pragma once
// Start-up: the five windows in their order, and the program's start.

namespace tessevo {

// Creates Form1 (the main window) .. Form5, hidden, each running its creation handler.
void CreateForms();
// Destroys the five windows (in reverse order) and clears their globals.
void DestroyForms();

// Shows the main window, centred on the screen; the other four stay hidden.
void ShowMainWindow();

// The program: the application object, the windows, the main window shown centred, the message loop.
int tessevo_main(int argc, char** argv);

}  // namespace tessevo
