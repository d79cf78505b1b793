#pragma once
// The application object: the toolkit on its display and its main loop, which
// is the program's UI thread.

#include <functional>
#include <string>

namespace quorvel {

// Connects to the display under programName (the window class); false
// when there is none.
bool InitializeApplication(const char* programName);
// Runs the main loop until TerminateApplication.
void RunApplication();
// Ends the main loop once the current event has been handled, and an
// error box that is up.
void TerminateApplication();

// Runs task on the main loop about every intervalSeconds, for the life of
// the program.
void RunEvery(unsigned intervalSeconds, std::function<void()> task);

// Runs handler on the main loop when the session asks the program to end
// (SIGTERM at logout, SIGHUP, SIGINT), so that it can end in order.
void OnTerminationRequest(std::function<void()> handler);

// A modal error box with text, on no window in particular.
void ShowErrorBox(const std::string& text);

}  // namespace quorvel
