#pragma once
// The modules beside the executable that hold the toolkit, and their entry
// routines. The executable itself never links the toolkit: a later start
// hands over to the running window without loading it.

namespace quorvel {

// The main window, the tray icon and the web view: loaded by the first
// instance only.
#ifdef _WIN32
inline constexpr char WindowModuleName[] = "quorvel-window.dll";
#else
inline constexpr char WindowModuleName[] = "quorvel-window.so";
#endif
// Runs the first instance's window until the program ends; its exit code.
inline constexpr char RunFirstInstanceRoutine[] = "QuorvelRunFirstInstance";
using TRunFirstInstance = int (*)();

// The error box of a start that cannot go on; it links the toolkit alone.
#ifdef _WIN32
inline constexpr char StartErrorBoxModuleName[] = "quorvel-box.dll";
#else
inline constexpr char StartErrorBoxModuleName[] = "quorvel-box.so";
#endif
// Shows the box with the UTF-8 text until it is closed; nothing without a
// display.
inline constexpr char ShowStartErrorBoxRoutine[] = "QuorvelShowStartErrorBox";
using TShowStartErrorBox = void (*)(const char* text);

// What the user is told when the window module is missing or broken.
inline constexpr char WindowModuleError[] = "Load wke.dll Error,Please check the file!";

}  // namespace quorvel
