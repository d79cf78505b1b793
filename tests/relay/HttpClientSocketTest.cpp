// What the HTTP client shows beyond the relay, against real loopback peers
// (relay_peer.py); the relay's own tests cover the rest of the exchange.
#include "platform/http/HttpClientSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "tests/relay/PeerProcess.h"

namespace quorvel {
namespace {

using test::TPeerProcess;

constexpr std::string_view kDataType = "text/plain; charset=UTF-8";
// Used for every client here except the stalled connect, which gives 5000 ms.
constexpr std::uint32_t kTimeOutMs = 30000;

// The client takes its port as text.
std::string Port(const TPeerProcess& peer) { return std::to_string(peer.Port()); }

TEST(HttpClientSocket, ReadsEveryBodyFramingAlike) {
    // The body holds CRLF pairs and 3000 more bytes, so framing that stopped at a line end or
    // after one read would show.
    const std::string body = "line one\r\nline two\r\n" + std::string(3000, 'z');
    for (const char* mode : {"length", "chunked", "close", "continue"}) {
        SCOPED_TRACE(mode);
        // The reply travels to the peer hex-encoded as a command-line argument.
        TPeerProcess peer(TPeerProcess::Peer({"--mode", mode, "--reply", test::ToHex(body)}));
        THttpClientSocket client("127.0.0.1", Port(peer), kTimeOutMs);
        // Where the interim reply fails, the expected outcome is no reply with the request sent
        // twice, and the loop then goes on to the next mode.
        if (std::string_view(mode) == "continue" && test::InterimReplyFails()) {
            EXPECT_EQ(client.Post("jfserver", "q", kDataType, 1), THttpClientSocket::kStatusNoReply);
            EXPECT_EQ(peer.Reported("REQUEST").size(), 2u);
            continue;
        }
        EXPECT_EQ(client.Post("jfserver", "q", kDataType, 1), 200);
        EXPECT_EQ(client.Content(), body);
        EXPECT_EQ(peer.Reported("REQUEST").size(), 1u);
    }
}

// The zero mode makes the post return kStatusNoReply, and the peer must see exactly one request,
// so the client does not send it again.
TEST(HttpClientSocket, TakesStatusZeroForNoAnswerWithoutRetrying) {
    TPeerProcess peer(TPeerProcess::Peer({"--mode", "zero"}));
    THttpClientSocket client("127.0.0.1", Port(peer), kTimeOutMs);
    EXPECT_EQ(client.Post("jfserver", "q", kDataType, 1), THttpClientSocket::kStatusNoReply);
    EXPECT_EQ(peer.Reported("REQUEST").size(), 1u);
}

// A peer that never answers would hold a post for two time-outs; a stop
// request abandons it at once, with no second attempt.
TEST(HttpClientSocket, AStopRequestAbandonsThePost) {
    // Three moments for the stop: before the socket is built, between building it and posting, and
    // while the post waits on the silent peer.
    enum TWhen { BeforeTheConnect, BeforeThePost, DuringTheWait };
    for (TWhen when : {BeforeTheConnect, BeforeThePost, DuringTheWait}) {
        SCOPED_TRACE(when);
        TPeerProcess peer(TPeerProcess::Peer({"--mode", "silent"}));
        std::stop_source abandon;
        if (when == BeforeTheConnect) {
            abandon.request_stop();
            // A token that is already stopped makes the constructor itself throw.
            EXPECT_THROW(THttpClientSocket("127.0.0.1", Port(peer), kTimeOutMs, abandon.get_token()), ESocketError);
        } else {
            THttpClientSocket client("127.0.0.1", Port(peer), kTimeOutMs, abandon.get_token());
            if (when == BeforeThePost) abandon.request_stop();
            // Joined at the end of the block. For DuringTheWait it stops the post 300 ms in; in
            // the other case, asking again for a stop changes nothing.
            std::jthread stopper([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                abandon.request_stop();
            });
            EXPECT_THROW(client.Post("jfserver", "q", kDataType, 1), EHttpError);
        }
        std::size_t accepted = 0, requests = 0;
        for (const std::string& line : peer.Stop()) {
            accepted += line == "ACCEPT";
            requests += line.starts_with("REQUEST ");
        }
        EXPECT_LE(accepted, 1u);  // no second attempt
        // Only a post stopped during its wait may have sent its request.
        EXPECT_LE(requests, when == DuringTheWait ? 1u : 0u);
    }
}

// The listener's full accept queue keeps the connect pending until the stop 300 ms later; the
// error must then say canceled.
TEST(HttpClientSocket, AStopRequestEndsAConnectUnderWay) {
    test::TStalledListener stalled;
    std::stop_source abandon;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        abandon.request_stop();
    });
    try {
        THttpClientSocket client("127.0.0.1", stalled.Port(), 5000, abandon.get_token());
        client.Post("jfserver", "q", kDataType, 1);  // WinHTTP connects here
        ADD_FAILURE() << "connected to a listener that accepts nothing";
    } catch (const ESocketError& error) {
        EXPECT_NE(std::string(error.what()).find("canceled"), std::string::npos) << error.what();
    }
}

// TRefusingPort is bound but not listening, so the connect is refused and the error must say so.
TEST(HttpClientSocket, RaisesASocketErrorWhenNobodyListens) {
    test::TRefusingPort refusing;
    try {
        THttpClientSocket client("127.0.0.1", std::to_string(refusing.Port()), kTimeOutMs);
        client.Post("jfserver", "q", kDataType, 1);  // WinHTTP connects here
        ADD_FAILURE() << "connected to a port nobody listens on";
    } catch (const ESocketError& error) {
        EXPECT_NE(std::string(error.what()).find("refused"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace quorvel
