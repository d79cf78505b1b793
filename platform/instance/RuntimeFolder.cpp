/*
 * Finds the per-user runtime folder and checks it. RuntimeFolder takes XDG_RUNTIME_DIR, or else
 * makes TMPDIR (or /tmp) plus "/quorvel-<euid>". PrivateFolderProblem then tests the result with
 * lstat, and the first problem found decides the outcome.
 */
#include "platform/instance/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvel {

std::string PrivateFolderProblem(const std::string& path) {
    const std::string name = "the runtime folder " + path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? name + " does not exist" : name + " cannot be read: " + std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return name + " is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return name + " is not a folder";
    // Compared with the effective uid, the same uid that names the fallback folder.
    if (info.st_uid != ::geteuid()) return name + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    // Any group or other bit fails: 0750 and 0701 are refused, while 0700 and 0500 pass; "%04o" of
    // a value up to 07777 fits the buffer.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return name + " is open to other users (mode " + mode + "; it must be 0700)";
    }
    return {};
}

std::optional<std::string> RuntimeFolder(std::string* problem) {
    std::string folder;
    std::string why;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0]) {
        // The web engine takes the variable as it is, so a relative one is
        // refused rather than passed over.
        if (runtime[0] != '/') why = std::string("XDG_RUNTIME_DIR is not an absolute path: ") + runtime;
        folder = runtime;
    } else {
        const char* temp = std::getenv("TMPDIR");
        // TMPDIR is used only when absolute; with no TMPDIR and euid 1000 this gives
        // /tmp/quorvel-1000.
        folder = std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/quorvel-" + std::to_string(::geteuid());
        // EEXIST is accepted; whatever already has that name is then judged by
        // PrivateFolderProblem.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            why = "cannot make the runtime folder " + folder + ": " + std::strerror(errno);
    }
    if (why.empty()) why = PrivateFolderProblem(folder);
    if (why.empty()) return folder;
    if (problem) *problem = why;
    return std::nullopt;
}

}  // namespace quorvel
