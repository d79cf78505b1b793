#pragma once
// The running executable's own location. The program is deployed as a
// portable folder: settings, relay key, logs and the web extension live
// beside the executable, whatever the current folder is.

#include <string>

namespace quorvel {

// Full path of the executable, as the system knows it.
std::string ExecutablePath();
// Its folder, with a trailing "/".
std::string ExecutableFolder();
// Its file name without the folder.
std::string ExecutableName();

}  // namespace quorvel
