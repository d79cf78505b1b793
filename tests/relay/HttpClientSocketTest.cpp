// What the HTTP client shows beyond the relay, against real loopback peers
// (relay_peer.py); the relay's own tests cover the rest of the exchange.
#include "platform/http/HttpClientSocket.h"

#include <gtest/gtest.h>

#include "tests/relay/PeerProcess.h"

namespace quorvel {
namespace {

using test::TPeerProcess;

constexpr std::string_view kDataType = "text/plain; charset=UTF-8";
constexpr std::uint32_t kTimeOutMs = 30000;

std::string Port(const TPeerProcess& peer) { return std::to_string(peer.Port()); }

TEST(HttpClientSocket, ReadsEveryBodyFramingAlike) {
    const std::string body = "line one\r\nline two\r\n" + std::string(3000, 'z');
    for (const char* mode : {"length", "chunked", "close", "continue"}) {
        SCOPED_TRACE(mode);
        TPeerProcess peer(TPeerProcess::Peer({"--mode", mode, "--reply", test::ToHex(body)}));
        THttpClientSocket client("127.0.0.1", Port(peer), kTimeOutMs);
        EXPECT_EQ(client.Post("jfserver", "q", kDataType, 1), 200);
        EXPECT_EQ(client.Content(), body);
        EXPECT_EQ(peer.Reported("REQUEST").size(), 1u);
    }
}

TEST(HttpClientSocket, TakesStatusZeroForNoAnswerWithoutRetrying) {
    TPeerProcess peer(TPeerProcess::Peer({"--mode", "zero"}));
    THttpClientSocket client("127.0.0.1", Port(peer), kTimeOutMs);
    EXPECT_EQ(client.Post("jfserver", "q", kDataType, 1), THttpClientSocket::kStatusNoReply);
    EXPECT_EQ(peer.Reported("REQUEST").size(), 1u);
}

TEST(HttpClientSocket, RaisesASocketErrorWhenNobodyListens) {
    test::TRefusingPort refusing;
    try {
        THttpClientSocket client("127.0.0.1", std::to_string(refusing.Port()), kTimeOutMs);
        ADD_FAILURE() << "connected to a port nobody listens on";
    } catch (const ESocketError& error) {
        EXPECT_NE(std::string(error.what()).find("refused"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace quorvel
