/*
 * Splits ExecutablePath() at its last "/"; a path without one gives an empty folder and the whole
 * path as the name.
 */
#include "platform/process/ExecutablePath.h"

namespace quorvel {

std::string ExecutableFolder() {
    std::string path = ExecutablePath();
    return path.substr(0, path.rfind('/') + 1);
}

std::string ExecutableName() {
    std::string path = ExecutablePath();
    return path.substr(path.rfind('/') + 1);
}

}  // namespace quorvel
