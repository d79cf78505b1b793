#pragma once
// The settings the main window takes once, at its first showing.

#include "platform/text/NarrowText.h"

#include <string>

namespace quorvel {

// Reads [con] httpurl (default "127.0.0.1"), [wbsp] ip (default empty) and
// [wbsp] port (default "8001") from the settings file, in that order; stores
// the narrowed ip and port in ServerIp and ServerPort and returns the page
// address narrowed and widened again. Missing keys are no error. A path
// that names no regular file counts as a missing file, with an ltError line.
TUnicodeString ReadMainPageSettings();
// The same from the settings file at the given path.
TUnicodeString ReadMainPageSettings(const std::string& settingsPath);

}  // namespace quorvel
