#pragma once
// The settings the main window takes once, at its first showing.

#include "platform/text/NarrowText.h"

#include <string>

namespace quorvel {

struct TMainPageSettings {
    TUnicodeString PageAddress;  // narrowed and widened again
    TAnsiString ServerIp;        // the relay's back-end
    TAnsiString ServerPort;
};

// Reads [con] httpurl (default "127.0.0.1"), [wbsp] ip (default empty) and
// [wbsp] port (default "8001") from the settings file, in that order.
// Missing keys are no error. A path that names no regular file counts as a
// missing file, with an ltError line.
TMainPageSettings ReadMainPageSettings();
// The same from the settings file at the given path.
TMainPageSettings ReadMainPageSettings(const std::string& settingsPath);

}  // namespace quorvel
