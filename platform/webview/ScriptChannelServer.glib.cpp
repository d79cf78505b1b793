/*
 * Runs the UI process's end of the script channel on the GLib main loop. The constructor makes a
 * private folder and a listening socket. Each accepted connection becomes a TClient with an fd
 * watch. OnClientMessage hands one framed request at a time to Serve, which demands the token
 * first and then answers List, Call or Too-large requests. Call runs the bound handler, and a
 * handler may spin the main loop, so FCallRunning is set meanwhile. Other clients that speak
 * during a call are parked as Deferred, and their watches are re-added once the call returns. Any
 * malformed message drops the client.
 */
#include "platform/webview/ScriptChannelServer.glib.h"

#include <glib-unix.h>
#include <sys/random.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <stop_token>
#include <thread>

#include "platform/process/LocalSocket.h"
#include "platform/text/NarrowText.h"
#include "platform/webview/ScriptChannelProtocol.h"

namespace quorvel {

struct TScriptChannelServer::TClient {
    TClient(TScriptChannelServer& server, TUniqueFd socket) : Server(server), Socket(std::move(socket)) {}
    // WatchId is zeroed whenever GLib removes the source itself, so this removes only a watch that
    // is still installed.
    ~TClient() {
        if (WatchId != 0) g_source_remove(WatchId);
    }
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    TScriptChannelServer& Server;
    TUniqueFd Socket;
    guint WatchId = 0;
    bool Accepted = false;  // has shown the token
    bool Deferred = false;  // spoke while another call was running
};

namespace {

// A request, once begun, must arrive whole within this time: a stalled peer
// must not freeze the window.
constexpr int kMessageTimeoutSeconds = 10;

std::string RandomToken() {
    unsigned char bytes[16];
    // A short read or a failure throws, and the constructor then fails.
    if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) throw EScriptChannelError("no random bytes for the token");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // Each byte becomes two hex digits, high nibble first: the byte 0x3A gives "3a", so the
        // token is 32 characters.
        token += kHex[byte >> 4];
        token += kHex[byte & 0xF];
    }
    return token;
}

bool SameToken(const std::string& given, const std::string& expected) {
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    // Every byte is compared whatever the first difference, so the time taken depends only on the
    // length.
    for (std::size_t i = 0; i < given.size(); ++i) difference |= given[i] ^ expected[i];
    return difference == 0;
}

constexpr const char* kFolderPrefix = "quorvel-bridge-";
constexpr const char* kSocketName = "/channel";

// A program that was killed leaves its channel's folder behind. One whose
// socket is more than a minute old and refuses connections has no listener
// any more (a live one listens within moments of binding).
void RemoveStaleChannels(const std::string& parent) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(parent.c_str()), &closedir);
    if (!folder) return;
    while (dirent* entry = readdir(folder.get())) {
        if (std::strncmp(entry->d_name, kFolderPrefix, std::strlen(kFolderPrefix)) != 0) continue;
        std::string stale = parent + "/" + entry->d_name;
        std::string socketPath = stale + kSocketName;
        struct stat info {};
        std::optional<sockaddr_un> address = LocalSocketAddress(socketPath);
        // An entry is skipped unless its socket exists, is a socket owned by this user, was last
        // changed at least 60 seconds ago, and has a path that fits an address.
        if (lstat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != geteuid() ||
            std::time(nullptr) - info.st_mtime < 60 || !address)
            continue;
        TUniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // Without a probe socket no entry can be tested, so the scan stops.
        if (!probe.IsValid()) return;
        // errno is read only when connect failed, because of the short-circuit; any other failure,
        // or a success, leaves the folder alone.
        bool refused = connect(probe.Get(), reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0 &&
                       errno == ECONNREFUSED;
        if (!refused) continue;
        unlink(socketPath.c_str());
        // rmdir succeeds only once the socket file is gone and the folder is empty.
        rmdir(stale.c_str());
    }
}

// Asks a job to stop when the calling web process has gone (killed,
// crashed): its socket hangs up, and nobody waits for the answer any more.
class TPeerHangUpWatch {
public:
    TPeerHangUpWatch(int peer, std::stop_source& abandon)
        : FAbandon(abandon),
          FWatchId(g_unix_fd_add(peer, GIOCondition(G_IO_HUP | G_IO_ERR), &TPeerHangUpWatch::OnHangUp, this)) {}
    ~TPeerHangUpWatch() {
        if (FWatchId != 0) g_source_remove(FWatchId);
    }
    TPeerHangUpWatch(const TPeerHangUpWatch&) = delete;
    TPeerHangUpWatch& operator=(const TPeerHangUpWatch&) = delete;

private:
    static gboolean OnHangUp(gint, GIOCondition, gpointer self) {
        auto& watch = *static_cast<TPeerHangUpWatch*>(self);
        // GLib drops the source after G_SOURCE_REMOVE, so the id is cleared to keep the destructor
        // from removing it a second time.
        watch.FWatchId = 0;
        watch.FAbandon.request_stop();
        return G_SOURCE_REMOVE;
    }

    std::stop_source& FAbandon;
    guint FWatchId;
};

// A call whose blocking jobs run on a worker thread while the main loop keeps
// serving the window, the tray and the other sources, the new web process
// of a reloaded page among them.
class TMainLoopScriptCall : public TScriptCall {
public:
    TMainLoopScriptCall(std::vector<TArgumentValue> arguments, int peer)
        : TScriptCall(std::move(arguments)), FPeer(peer) {}

    void RunBlocking(const std::function<void(std::stop_token Stop)>& Job) const override {
        std::atomic<bool> done = false;
        std::exception_ptr failure;
        std::stop_source abandon;
        GMainContext* context = g_main_context_default();
        // Everything is captured by reference; this is sound only because the worker is joined
        // before RunBlocking returns.
        std::thread worker([&] {
            try {
                Job(abandon.get_token());
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
            // Wakes the loop's blocking iteration so the loop below sees done and stops.
            g_main_context_wakeup(context);
        });
        {
            // The watch lives only while the loop turns and is gone before join; a hang-up asks
            // the job to stop through abandon's token.
            TPeerHangUpWatch hangUp(FPeer, abandon);
            while (!done) g_main_context_iteration(context, TRUE);
        }
        worker.join();
        // A job's exception is carried across the thread and raised here, on the caller's thread.
        if (failure) std::rethrow_exception(failure);
    }

private:
    int FPeer;
};

std::string ResultMessage(const TScriptResult& result) {
    TMessageWriter reply(cyResult);
    reply.Byte(static_cast<char>(result.Kind()));
    // Only a text result carries a string; any other kind is the kind byte alone.
    if (result.Kind() == TScriptResult::rkText) reply.String(Utf16ToUtf8(result.TextValue()));
    return reply.Bytes();
}

}  // namespace

// A call or a result too large for the channel: one error report, and the
// page gets the function's value for a failure.
std::string TScriptChannelServer::TooLargeResult(const TScriptFunction& function, std::uint64_t size,
                                                 const char* what) const {
    if (FReportError)
        FReportError(std::string(function.Name) + ": a " + what + " of " + std::to_string(size) +
                     " bytes is over the page channel's limit of " + std::to_string(kMaxMessageBytes) +
                     " bytes; the page gets the value for a failure");
    // A text function fails with an empty text; every other kind gets the empty result.
    return ResultMessage(function.FailureKind == TScriptResult::rkText ? TScriptResult::Text(u"")
                                                                       : TScriptResult::Empty());
}

// The token is made in the initializer, so a missing random source throws before any folder
// exists.
TScriptChannelServer::TScriptChannelServer() : FToken(RandomToken()) {
    std::string parent = g_get_user_runtime_dir();
    RemoveStaleChannels(parent);
    std::string pattern = parent + "/" + kFolderPrefix + "XXXXXX";
    // mkdtemp replaces the XXXXXX and creates the folder with mode 0700.
    if (!mkdtemp(pattern.data())) throw EScriptChannelError("cannot make the channel's folder");
    FFolder = pattern;
    FSocketPath = FFolder + kSocketName;

    std::optional<sockaddr_un> address = LocalSocketAddress(FSocketPath);
    if (!address) {
        rmdir(FFolder.c_str());
        throw EScriptChannelError("channel path too long");
    }
    // The listener does not block, so a wake-up with no pending connection makes accept4 fail
    // instead of hanging the loop.
    FListener.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!FListener.IsValid() || bind(FListener.Get(), reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0 ||
        listen(FListener.Get(), 16) != 0) {
        // Each failure undoes the steps before it, so no socket file or folder is left behind.
        FListener.Reset();
        unlink(FSocketPath.c_str());
        rmdir(FFolder.c_str());
        throw EScriptChannelError("cannot listen on the channel");
    }
    FListenerWatch = g_unix_fd_add(FListener.Get(), G_IO_IN, &TScriptChannelServer::OnConnection, this);
}

TScriptChannelServer::~TScriptChannelServer() {
    // Clients go first; their destructors remove their own watches while the server is still
    // whole.
    FClients.clear();
    g_source_remove(FListenerWatch);
    FListener.Reset();
    unlink(FSocketPath.c_str());
    rmdir(FFolder.c_str());
}

gboolean TScriptChannelServer::OnConnection(gint fd, GIOCondition, gpointer self) {
    auto& server = *static_cast<TScriptChannelServer*>(self);
    // Client sockets are accepted blocking, so the channel's reads wait, bounded by the time-out
    // set below.
    TUniqueFd client(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
    // A rejected peer is not kept; the listener watch stays for the next connection.
    if (!client.IsValid() || !PeerIsThisUser(client.Get())) return G_SOURCE_CONTINUE;
    timeval timeout{kMessageTimeoutSeconds, 0};
    // The socket's receive time-out bounds each read, so a peer that stops mid-request ends that
    // request after 10 seconds.
    setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    server.FClients.push_back(std::make_unique<TClient>(server, std::move(client)));
    server.Watch(*server.FClients.back());
    return G_SOURCE_CONTINUE;
}

void TScriptChannelServer::Watch(TClient& client) {
    client.WatchId = g_unix_fd_add(client.Socket.Get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   &TScriptChannelServer::OnClientMessage, &client);
}

gboolean TScriptChannelServer::OnClientMessage(gint, GIOCondition, gpointer data) {
    auto& client = *static_cast<TClient*>(data);
    TScriptChannelServer& server = client.Server;
    // Zeroing first means that a Drop below, or the removal of a deferred watch, does not remove
    // the running source from the destructor.
    client.WatchId = 0;  // the source goes away whenever this returns G_SOURCE_REMOVE
    if (server.FCallRunning) {
        // A handler is inside a nested main loop (file chooser, relay): this
        // request waits until that call has returned.
        client.Deferred = true;
        // The pending bytes stay in the socket, and ResumeDeferredClients installs a fresh watch
        // for them.
        return G_SOURCE_REMOVE;
    }
    // A hang-up or error condition also lands here: ReceiveMessage then fails and the client is
    // dropped.
    if (!server.Serve(client)) {
        server.Drop(client);
        return G_SOURCE_REMOVE;
    }
    // The source lives on, so its id is stored again for the destructor.
    client.WatchId = g_source_get_id(g_main_current_source());
    return G_SOURCE_CONTINUE;
}

void TScriptChannelServer::Drop(TClient& client) {
    // Destroys the client; its socket watch is already being removed by the caller's return value.
    std::erase_if(FClients, [&](const std::unique_ptr<TClient>& each) { return each.get() == &client; });
}

bool TScriptChannelServer::Serve(TClient& client) {
    std::string message;
    if (!ReceiveMessage(client.Socket.Get(), message)) return false;
    try {
        TMessageReader request(message);
        char kind = request.Byte();
        std::string reply;
        if (!client.Accepted) {
            // Until the token has been shown, any other kind of request, or a wrong token, drops
            // the connection.
            if (kind != crHello || !SameToken(request.String(), FToken)) return false;
            request.ExpectEnd();
            client.Accepted = true;
            reply = TMessageWriter(cyAccepted).Bytes();
        } else if (kind == crList) {
            std::string origin = request.String();
            request.ExpectEnd();
            reply = FunctionsFor(origin);
        } else if (kind == crCall) {
            // The handler may run a nested main loop here, in which this server's other sources
            // keep being dispatched.
            reply = Call(request, client.Socket.Get());
        } else if (kind == crTooLarge) {
            reply = RefuseTooLarge(request);
        } else {
            return false;
        }
        return SendMessage(client.Socket.Get(), reply);
    } catch (const EScriptChannelError&) {
        return false;
    }
}

std::string TScriptChannelServer::FunctionsFor(const std::string& origin) {
    // The first origin asked for becomes the trusted one. An empty first origin sets nothing, and
    // the next non-empty one is adopted instead.
    if (FTrustedOrigin.empty()) FTrustedOrigin = origin;
    bool trusted = !origin.empty() && origin == FTrustedOrigin;
    TMessageWriter reply(cyFunctions);
    reply.UInt32(trusted ? static_cast<std::uint32_t>(FFunctions.size()) : 0);
    // An untrusted page gets a count of 0 and no functions.
    if (!trusted) return reply.Bytes();
    for (const TScriptFunction& function : FFunctions)
        reply.String(function.Name).Int32(function.DeclaredCount).String(function.ArgumentForms);
    return reply.Bytes();
}

std::string TScriptChannelServer::Call(TMessageReader& request, int peer) {
    std::uint32_t index = request.UInt32();
    if (index >= FFunctions.size()) throw EScriptChannelError("no such function");
    const TScriptFunction& function = FFunctions[index];
    // The request must use exactly the forms the function declared: the count, then each form byte
    // in order, or the connection drops.
    if (request.UInt32() != function.ArgumentForms.size()) throw EScriptChannelError("wrong argument count");
    std::vector<TArgumentValue> arguments;
    for (char form : function.ArgumentForms) {
        if (request.Byte() != form) throw EScriptChannelError("wrong argument form");
        if (form == afText)
            arguments.emplace_back(Utf8ToUtf16(request.String()));
        else
            arguments.emplace_back(request.Int32());
    }
    request.ExpectEnd();

    TScriptResult result = TScriptResult::Empty();
    {
        TMainLoopScriptCall call(std::move(arguments), peer);
        // From here until the handler returns, requests from other clients are deferred instead of
        // served.
        FCallRunning = true;
        if (FCallListener) FCallListener->CallBegan();
        try {
            result = function.Handler(call);
        } catch (...) {
            // Handlers turn their failures into results; this is the last guard.
        }
        // CallEnded runs before the reply is sent, as the listener's contract requires.
        if (FCallListener) FCallListener->CallEnded();
        FCallRunning = false;
    }
    // Parked clients are watched again only after the flag is cleared, so they are served by the
    // next loop iteration.
    ResumeDeferredClients();

    std::string reply = ResultMessage(result);
    // A reply over the limit could not be framed, so it is replaced by the failure value and a
    // report.
    if (reply.size() > kMaxMessageBytes) return TooLargeResult(function, reply.size(), "result");
    return reply;
}

std::string TScriptChannelServer::RefuseTooLarge(TMessageReader& request) {
    // The function index is checked like a call's, and the reported size is used only in the error
    // text.
    std::uint32_t index = request.UInt32();
    if (index >= FFunctions.size()) throw EScriptChannelError("no such function");
    std::uint64_t size = request.UInt64();
    request.ExpectEnd();
    return TooLargeResult(FFunctions[index], size, "call");
}

void TScriptChannelServer::ResumeDeferredClients() {
    for (const std::unique_ptr<TClient>& client : FClients) {
        if (!client->Deferred) continue;
        client->Deferred = false;
        // The socket still holds the unread request, so the new watch fires on the next iteration.
        Watch(*client);
    }
}

}  // namespace quorvel
