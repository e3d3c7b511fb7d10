#pragma once
// Ending the program: the message loop ends once the handler now running (and any command inside it)
// has returned.

namespace tessevo {

void TerminateApplication();
bool ApplicationTerminated();        // whether the program has been told to end
void ResetApplicationTerminated();   // for a fresh start in tests

}  // namespace tessevo
