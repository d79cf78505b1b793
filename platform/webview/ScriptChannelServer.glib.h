#pragma once
// The UI process's end of the script channel (protocol: ScriptChannelProtocol.h):
// accepts the web processes' connections on the GLib main loop and runs the
// bound functions there, one call at a time.

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/webview/ScriptCall.h"
#include "platform/webview/ScriptCallListener.h"
#include "platform/process/UniqueFd.h"

namespace quorvel {

class TMessageReader;

class TScriptChannelServer {
public:
    // Listens in a fresh private folder; raises EScriptChannelError when the
    // socket cannot be made.
    TScriptChannelServer();
    ~TScriptChannelServer();
    TScriptChannelServer(const TScriptChannelServer&) = delete;
    TScriptChannelServer& operator=(const TScriptChannelServer&) = delete;

    const std::string& Folder() const noexcept { return FFolder; }
    const std::string& SocketPath() const noexcept { return FSocketPath; }
    const std::string& Token() const noexcept { return FToken; }

    void Bind(const TScriptFunction& function) { FFunctions.push_back(function); }
    // One listener at a time; nullptr for none.
    void SetCallListener(TScriptCallListener* listener) noexcept { FCallListener = listener; }
    // Where a call that cannot be made is reported (the engine layer logs
    // nothing itself).
    void SetErrorReporter(TScriptErrorReporter reporter) { FReportError = std::move(reporter); }

private:
    struct TClient;

    static gboolean OnConnection(gint fd, GIOCondition condition, gpointer self);
    static gboolean OnClientMessage(gint fd, GIOCondition condition, gpointer client);
    bool Serve(TClient& client);
    std::string FunctionsFor(const std::string& origin);
    std::string Call(TMessageReader& request, int peer);
    std::string RefuseTooLarge(TMessageReader& request);
    std::string TooLargeResult(const TScriptFunction& function, std::uint64_t size, const char* what) const;
    void Watch(TClient& client);
    void Drop(TClient& client);
    void ResumeDeferredClients();

    std::string FFolder;
    std::string FSocketPath;
    std::string FToken;
    TUniqueFd FListener;
    guint FListenerWatch = 0;
    std::vector<std::unique_ptr<TClient>> FClients;
    std::vector<TScriptFunction> FFunctions;
    // The origin of the first page that asked for the functions: the page the
    // window was configured to load, after redirects.
    std::string FTrustedOrigin;
    bool FCallRunning = false;
    TScriptCallListener* FCallListener = nullptr;
    TScriptErrorReporter FReportError;
};

}  // namespace quorvel
