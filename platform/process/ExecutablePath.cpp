#include "platform/process/ExecutablePath.h"

#include <filesystem>

namespace quorvel {

std::string ExecutablePath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string ExecutableFolder() {
    std::string path = ExecutablePath();
    return path.substr(0, path.rfind('/') + 1);
}

std::string ExecutableName() {
    std::string path = ExecutablePath();
    return path.substr(path.rfind('/') + 1);
}

}  // namespace quorvel
