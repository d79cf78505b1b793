#pragma once
// The application's side that the Windows back end's files share.

#include <windows.h>

#include <string>

namespace quorvel {

// The name given to InitializeApplication: the main window's class and the
// error boxes' title.
const std::wstring& ProgramName();

// UTF-8 text of the layer's interface as the system's calls take it.
std::wstring WideText(const std::string& text);

}  // namespace quorvel
