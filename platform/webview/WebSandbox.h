#pragma once
// Whether the web process can run in WebKit's bubblewrap sandbox here.

#include <sys/types.h>

#include <optional>
#include <string>

namespace quorvel {

// Starts bubblewrap once the way WebKit would need it; the check runs while
// the program goes on starting and is collected once, before the engine
// starts its first process. WebKit starts both helpers by these fixed paths.
class TWebSandboxProbe {
public:
    explicit TWebSandboxProbe(const char* Bubblewrap = "/usr/bin/bwrap",
                              const char* DBusProxy = "/usr/bin/xdg-dbus-proxy");
    ~TWebSandboxProbe();
    TWebSandboxProbe(const TWebSandboxProbe&) = delete;
    TWebSandboxProbe& operator=(const TWebSandboxProbe&) = delete;

    // Nothing when the sandbox works; otherwise why it cannot be used.
    std::optional<std::string> WhyNoSandbox();

private:
    pid_t FChild = 0;
    std::optional<std::string> FFailure;
};

}  // namespace quorvel
