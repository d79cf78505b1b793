/*
 * Checks synchronously whether WebKit's bubblewrap sandbox can run here. Both helper programs must
 * be executable; then bubblewrap is spawned with WebKit's namespaces to run /bin/true, and its
 * exit status is awaited. The result is empty when the sandbox works, or a sentence saying why it
 * cannot be used.
 */
#include "platform/webview/WebSandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace quorvel {
namespace {

// WebKit starts these by their fixed paths.
constexpr const char* Bubblewrap = "/usr/bin/bwrap";
constexpr const char* DBusProxy = "/usr/bin/xdg-dbus-proxy";

}  // namespace

std::optional<std::string> WhyNoWebSandbox() {
    for (const char* program : {Bubblewrap, DBusProxy})
        if (::access(program, X_OK) != 0) return std::string(program) + " is not installed";
    // The namespaces WebKit puts its web process in.
    const char* argv[] = {Bubblewrap,     "--ro-bind",     "/",           "/",          "--unshare-pid",
                          "--unshare-ipc", "--unshare-uts", "--unshare-net", "--die-with-parent", "/bin/true",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Bubblewrap's own complaints are discarded; only its exit status decides the verdict.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int failure = ::posix_spawn(&child, Bubblewrap, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) return std::string("bubblewrap cannot be started: ") + std::strerror(failure);
    int status = 0;
    // A wait interrupted by a signal is retried, so the child is reaped before its status is read.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "bubblewrap cannot create the sandbox's namespaces (user namespaces off or not permitted)";
    return std::nullopt;
}

}  // namespace quorvel
