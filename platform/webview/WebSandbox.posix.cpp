/*
 * Splits the same sandbox check across an object so that bubblewrap runs in the background. The
 * constructor checks that both helpers are executable and spawns bubblewrap; WhyNoSandbox waits
 * for it once and records the verdict; the destructor reaps a child that was never collected.
 * FFailure holds the first reason found, and FChild is nonzero only while a spawned child is
 * unreaped.
 */
#include "platform/webview/WebSandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace quorvel {
namespace {

// Blocks until the child ends, retrying waits interrupted by signals, and returns the raw wait
// status.
int WaitForExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

TWebSandboxProbe::TWebSandboxProbe(const char* Bubblewrap, const char* DBusProxy) {
    for (const char* program : {Bubblewrap, DBusProxy}) {
        if (::access(program, X_OK) != 0) {
            FFailure = std::string(program) + " is not installed";
            return;
        }
    }
    // The namespaces WebKit puts its web process in.
    const char* argv[] = {Bubblewrap,      "--ro-bind",     "/",             "/",
                          "--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-net",
                          "--die-with-parent", "/bin/true",  nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int failure = ::posix_spawn(&FChild, Bubblewrap, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        // Clearing FChild after a failed spawn keeps the destructor and WhyNoSandbox from waiting
        // on a child that does not exist.
        FChild = 0;
        FFailure = std::string("bubblewrap cannot be started: ") + std::strerror(failure);
    }
}

// Reaps a child that WhyNoSandbox never collected.
TWebSandboxProbe::~TWebSandboxProbe() {
    if (FChild) WaitForExit(FChild);
}

std::optional<std::string> TWebSandboxProbe::WhyNoSandbox() {
    if (FChild) {
        // std::exchange zeroes FChild before the wait, so later calls and the destructor only see
        // the stored verdict.
        int status = WaitForExit(std::exchange(FChild, 0));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            FFailure = "bubblewrap cannot create the sandbox's namespaces (user namespaces off or not permitted)";
    }
    return FFailure;
}

}  // namespace quorvel
