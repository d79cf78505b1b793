// The script channel between the two processes, both ends real, the UI end
// served by a GLib main loop as in the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include "platform/process/LocalSocket.h"
#include "platform/webview/ScriptChannelProtocol.h"
#include "platform/webview/ScriptChannelServer.glib.h"
#include "platform/webview/extension/ScriptChannelClient.h"

namespace quorvel {
namespace {

// Joins the first argument as text, a '|', and the second as a decimal integer. For the arguments
// "中文" and -7 this gives "中文|-7".
TScriptResult Echo(const TScriptCall& call) {
    return TScriptResult::Text(call.Text(0) + u"|" + Utf8ToUtf16(std::to_string(call.Integer(1))));
}
TScriptResult Yes(const TScriptCall&) { return TScriptResult::True(); }

class ScriptChannelTest : public ::testing::Test {
protected:
    // Binding order gives the indexes: JsEcho is 0 and JsYes is 1. The tests call by these numbers
    // and expect List to return them in this order.
    ScriptChannelTest() {
        FServer.Bind({"JsEcho", 3, "ti", Echo});
        FServer.Bind({"JsYes", 0, "", Yes});
    }

    // Runs the web process's side on a thread while this one serves the loop.
    void AsWebProcess(const std::function<void()>& body) {
        // The web thread only sets done and wakes the default context. Meanwhile this thread
        // blocks in iterations of that context, so the server's handlers run here while body runs
        // on the other thread.
        std::atomic<bool> done = false;
        std::thread web([&] {
            body();
            done = true;
            // Without the wakeup, the final blocking iteration could wait forever with no source
            // ready, and done would never be re-read.
            g_main_context_wakeup(nullptr);
        });
        while (!done) g_main_context_iteration(nullptr, TRUE);
        web.join();
    }

    int Connect() {
        // Connects to the server's socket path directly, bypassing the client, so raw bytes can be
        // sent.
        sockaddr_un address = *LocalSocketAddress(FServer.SocketPath());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    // Sends raw pieces, a moment apart, after a correct hello (or none); true
    // when the server answered rather than closing the connection.
    bool Answered(const std::vector<std::string>& frames, bool hello = true) {
        bool answered = false;
        AsWebProcess([&] {
            int fd = Connect();
            std::string reply;
            if (hello) {
                // The hello carries the real token. Its reply is read and discarded so that only
                // the frames below decide the final read.
                SendMessage(fd, TMessageWriter(crHello).String(FServer.Token()).Bytes());
                ReceiveMessage(fd, reply);
            }
            for (const std::string& frame : frames) {
                // MSG_NOSIGNAL keeps a connection the server has already closed from raising
                // SIGPIPE. A failed send is ignored, because the final read judges the outcome.
                send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
                // The 20 ms pause lets the server see each piece as a separate read, which
                // exercises its handling of partial frames.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // ReceiveMessage succeeds only if the server sent a reply; a closed connection gives
            // false.
            answered = ReceiveMessage(fd, reply);
            close(fd);
        });
        return answered;
    }

    static std::string Framed(const std::string& payload) {
        // A frame is a 4-byte length in host byte order followed by the payload. On a
        // little-endian machine, a 5-byte payload gets the prefix 05 00 00 00.
        std::uint32_t length = static_cast<std::uint32_t>(payload.size());
        return std::string(reinterpret_cast<const char*>(&length), sizeof length) + payload;
    }

    TScriptChannelServer FServer;
};

TEST_F(ScriptChannelTest, ListsAndCallsForTheTrustedOriginOnly) {
    AsWebProcess([&] {
        TScriptChannelClient client(FServer.SocketPath(), FServer.Token());
        // The first origin passed to List is the one every later List is compared against.
        std::vector<TRemoteFunction> functions = client.List("http://127.0.0.1:8080");
        ASSERT_EQ(functions.size(), 2u);
        EXPECT_EQ(functions[0].Name, "JsEcho");
        EXPECT_EQ(functions[0].DeclaredCount, 3);
        EXPECT_EQ(functions[0].ArgumentForms, "ti");

        // The argument is the first 10 bytes of the literal: the two characters' six UTF-8 bytes,
        // a NUL and three more bytes. The echoed text stops at the NUL, so only the characters
        // come back.
        std::optional<TRemoteResult> result = client.Call(0, {std::string("中文\0tail", 10), std::int32_t{-7}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Kind, TScriptResult::rkText);
        EXPECT_EQ(result->Text, "中文|-7");
        result = client.Call(1, {});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Kind, TScriptResult::rkTrue);

        // The first page's origin stays the trusted one.
        EXPECT_TRUE(client.List("http://localhost:8080").empty());
        // An empty origin also differs from the first one and gets an empty list.
        EXPECT_TRUE(client.List("").empty());
        EXPECT_EQ(client.List("http://127.0.0.1:8080").size(), 2u);
    });
}

TEST_F(ScriptChannelTest, AWrongTokenGetsNothing) {
    AsWebProcess([&] {
        TScriptChannelClient client(FServer.SocketPath(), std::string(FServer.Token().size(), '0'));
        EXPECT_TRUE(client.List("http://127.0.0.1:8080").empty());
        // With the hello refused, a call gets no result at all, not even the empty value.
        EXPECT_FALSE(client.Call(1, {}));
    });
}

TEST_F(ScriptChannelTest, ClosesOnMalformedOrOversizedMessages) {
    // A well-formed call of index 1 (JsYes) with zero arguments; it serves as the baseline that
    // must get an answer.
    std::string goodCall = TMessageWriter(crCall).UInt32(1).UInt32(0).Bytes();
    ASSERT_TRUE(Answered({Framed(goodCall)}));
    std::string framed = Framed(goodCall);
    // The cuts at bytes 2 and 7 split the 4-byte length prefix itself, then split the payload.
    EXPECT_TRUE(Answered({framed.substr(0, 2), framed.substr(2, 5), framed.substr(7)})) << "in pieces";

    // Only the length prefix is sent, so the server must refuse on the declared length alone,
    // before any payload arrives.
    std::uint32_t tooLong = kMaxMessageBytes + 1;
    struct TCase {
        const char* Name;
        std::vector<std::string> Frames;
        bool Hello;
    } cases[] = {
        {"CallBeforeHello", {Framed(goodCall)}, false},
        {"Oversized", {std::string(reinterpret_cast<const char*>(&tooLong), 4)}, true},
        {"UnknownKind", {Framed("Z")}, true},
        {"NoSuchFunction", {Framed(TMessageWriter(crCall).UInt32(9).UInt32(0).Bytes())}, true},
        {"MissingArguments", {Framed(TMessageWriter(crCall).UInt32(0).UInt32(0).Bytes())}, true},
        {"WrongForm",
         {Framed(TMessageWriter(crCall).UInt32(0).UInt32(2).Byte(afInteger).Int32(1).Byte(afInteger).Int32(2).Bytes())},
         true},
        {"TextRunsPastTheEnd",
         {Framed(TMessageWriter(crCall).UInt32(0).UInt32(2).Byte(afText).UInt32(99).Bytes())},
         true},
        {"TrailingBytes", {Framed(goodCall + "x")}, true},
        {"TwoCallsAtOnce", {Framed(goodCall) + Framed(goodCall)}, true},
        {"ListWithoutOrigin", {Framed("L")}, true},
    };
    // Each case opens a fresh connection with Answered, so one refusal cannot affect the next
    // case.
    for (const TCase& c : cases) EXPECT_FALSE(Answered(c.Frames, c.Hello)) << c.Name;
}

// The text alone is kMaxMessageBytes units, so with any framing the result cannot fit in one
// message.
TScriptResult HugeText(const TScriptCall&) { return TScriptResult::Text(std::u16string(kMaxMessageBytes, u'x')); }

TEST_F(ScriptChannelTest, TooLargeCallsAndResultsGiveTheValueForAFailure) {
    // These become indexes 2 and 3. The extra field is the result kind that a refused call
    // returns.
    FServer.Bind({"JsEchoText", 3, "ti", Echo, TScriptResult::rkText});
    FServer.Bind({"JsHuge", 0, "", HugeText, TScriptResult::rkText});
    std::vector<std::string> reports;
    // Reports are collected on the loop thread and checked only after AsWebProcess has joined the
    // web thread.
    FServer.SetErrorReporter([&](const std::string& message) { reports.push_back(message); });
    AsWebProcess([&] {
        TScriptChannelClient client(FServer.SocketPath(), FServer.Token());
        // Text of exactly the limit; with the rest of the call message added, the call exceeds it.
        const std::string tooLarge(kMaxMessageBytes, 'x');
        struct TCase {
            const char* Name;
            std::uint32_t Index;
            std::vector<TRemoteArgument> Arguments;
            TScriptResult::TKind Kind;
        } cases[] = {
            {"CallOfAFunctionWithoutText", 0, {tooLarge, std::int32_t{1}}, TScriptResult::rkEmpty},
            {"CallOfAFunctionWithText", 2, {tooLarge, std::int32_t{1}}, TScriptResult::rkText},
            {"Result", 3, {}, TScriptResult::rkText},
        };
        // Each refusal still gets an answer: the function's declared kind with empty text. JsEcho
        // declares none, so it gets rkEmpty.
        for (const TCase& c : cases) {
            std::optional<TRemoteResult> result = client.Call(c.Index, c.Arguments);
            ASSERT_TRUE(result) << c.Name;
            EXPECT_EQ(result->Kind, c.Kind) << c.Name;
            EXPECT_EQ(result->Text, "") << c.Name;
        }
        // After the refusals the connection stays usable, and a normal call still echoes.
        std::optional<TRemoteResult> after = client.Call(0, {std::string("still"), std::int32_t{2}});
        ASSERT_TRUE(after);
        EXPECT_EQ(after->Text, "still|2");
    });
    // One report per refused call, naming the function and the size.
    const std::string limit = " bytes is over the page channel's limit of " + std::to_string(kMaxMessageBytes);
    // Three reports in call order: two calls that were too large, then one result that was too
    // large.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].starts_with("JsEcho: a call of ")) << reports[0];
    EXPECT_TRUE(reports[1].starts_with("JsEchoText: a call of ")) << reports[1];
    EXPECT_TRUE(reports[2].starts_with("JsHuge: a result of ")) << reports[2];
    for (const std::string& report : reports) EXPECT_NE(report.find(limit), std::string::npos) << report;
}

// Waits in a blocking job until the call is abandoned, for at most a bound
// that only a broken abandonment reaches.
std::atomic<bool> gAbandoned = false;
// The predicate never becomes true, so wait_for returns false whether it timed out or was stopped.
// stop_requested then tells the two apart, so gAbandoned is true only if the stop came within 20
// seconds.
TScriptResult AwaitAbandonment(const TScriptCall& call) {
    call.RunBlocking([](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        gAbandoned = never.wait_for(lock, stop, std::chrono::seconds(20), [] { return false; }) ||
                     stop.stop_requested();
    });
    return TScriptResult::Text(u"nobody reads this");
}

TEST_F(ScriptChannelTest, ACallWhosePeerHangsUpIsAbandoned) {
    // Third binding, so it is index 2, which the raw call below names.
    FServer.Bind({"JsAwait", 0, "", AwaitAbandonment});
    gAbandoned = false;
    AsWebProcess([&] {
        int gone = Connect();
        std::string reply;
        SendMessage(gone, TMessageWriter(crHello).String(FServer.Token()).Bytes());
        ReceiveMessage(gone, reply);
        // Calls index 2 with no arguments, then closes the connection without reading any answer.
        SendMessage(gone, TMessageWriter(crCall).UInt32(2).UInt32(0).Bytes());
        close(gone);  // the web process dies during the call

        // Another page's call is served once the orphan has been given up.
        TScriptChannelClient client(FServer.SocketPath(), FServer.Token());
        // Index 1 is JsYes. This call must still be answered while the job for the closed
        // connection is being given up.
        std::optional<TRemoteResult> result = client.Call(1, {});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Kind, TScriptResult::rkTrue);
    });
    // Read after the web thread has joined; the blocking job set it from its stop token.
    EXPECT_TRUE(gAbandoned);
}

// A killed program's channel folder: a socket nobody listens on.
std::string LeaveChannelBehind(const std::string& name, int ageSeconds) {
    std::string folder = std::string(g_get_user_runtime_dir()) + "/quorvel-bridge-" + name;
    // The result is ignored, so a folder left by an earlier run is reused.
    mkdir(folder.c_str(), 0700);
    sockaddr_un address = *LocalSocketAddress(folder + "/channel");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file, and closing it without listen leaves a path where connections
    // are refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
    // Both the access and modification times are set ageSeconds into the past. AT_SYMLINK_NOFOLLOW
    // stamps the socket file itself.
    timespec times[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
    utimensat(AT_FDCWD, (folder + "/channel").c_str(), times, AT_SYMLINK_NOFOLLOW);
    return folder;
}

TEST(ScriptChannelStartTest, RemovesChannelsLeftByKilledPrograms) {
    std::string stale = LeaveChannelBehind("test-stale", 600);
    std::string fresh = LeaveChannelBehind("test-fresh", 0);  // may be a program starting up
    TScriptChannelServer server;
    // Constructing a server removes the folder aged 600 seconds but keeps the one made just now.
    EXPECT_NE(access(stale.c_str(), F_OK), 0);
    EXPECT_EQ(access(fresh.c_str(), F_OK), 0);
    // The kept folder has to be removed here, or it would remain after the test.
    unlink((fresh + "/channel").c_str());
    rmdir(fresh.c_str());
}

}  // namespace
}  // namespace quorvel
