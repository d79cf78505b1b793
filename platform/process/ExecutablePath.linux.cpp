/*
 * Reads the kernel's /proc/self/exe link; read_symlink throws filesystem_error when that fails.
 */
#include <filesystem>

#include "platform/process/ExecutablePath.h"

namespace quorvel {

std::string ExecutablePath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace quorvel
