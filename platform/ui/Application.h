#pragma once
// The application object: GTK on its X11 back end and its main loop, which
// is the program's UI thread.

#include <string>

namespace quorvel {

// Connects to the display under programName (the window class); false
// when there is none.
bool InitializeApplication(const char* programName);
// Runs the main loop until TerminateApplication.
void RunApplication();
// Ends the main loop once the current event has been handled.
void TerminateApplication();

// A modal error box with text, on no window in particular.
void ShowErrorBox(const std::string& text);

}  // namespace quorvel
