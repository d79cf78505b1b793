#include "platform/instance/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorvel {

bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<std::string> RuntimeFolder() {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        folder = runtime;
    } else {
        const char* temp = std::getenv("TMPDIR");
        folder = std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/quorvel-" + std::to_string(::geteuid());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    }
    if (!IsPrivateFolder(folder)) return std::nullopt;
    return folder;
}

}  // namespace quorvel
