// The HTTP client against real loopback peers (relay_peer.py).
#include "platform/http/HttpClientSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/relay/PeerProcess.h"

namespace quorvel {
namespace {

using test::ExpectedPost;
using test::TPeerProcess;

constexpr std::string_view kDataType = "text/plain; charset=UTF-8";
constexpr std::uint32_t kTimeOutMs = 30000;
// Long enough not to fire on a loaded machine while the peer answers,
// short enough for the tests that wait it out twice.
constexpr std::uint32_t kShortTimeOutMs = 1500;

std::string Port(const TPeerProcess& peer) { return std::to_string(peer.Port()); }

TEST(HttpClientSocket, SendsExactlyTheRequestLines) {
    for (const std::string& body : {std::string("QUJD\r\nREVG"), std::string()}) {
        TPeerProcess peer(TPeerProcess::Peer({"--mode", "length"}));
        THttpClientSocket client("127.0.0.1", Port(peer), kTimeOutMs);
        EXPECT_EQ(client.Post("jfserver", body, kDataType, 1), 200);
        EXPECT_EQ(peer.Reported("REQUEST"), std::vector{ExpectedPost("127.0.0.1:" + Port(peer), body)});
    }
}

TEST(HttpClientSocket, LeavesPortEightyOutOfTheHostLine) {
    // Two loopback addresses, so the two cases can bind port 80 side by side.
    struct TCase {
        std::string Address, Port;
    };
    for (const TCase& c : {TCase{"127.0.0.2", "80"}, TCase{"127.0.0.3", ""}}) {
        std::unique_ptr<TPeerProcess> peer;
        try {
            peer = std::make_unique<TPeerProcess>(TPeerProcess::Peer({"--bind", c.Address, "--port", "80"}));
        } catch (const std::exception& error) {
            GTEST_SKIP() << "cannot listen on port 80: " << error.what();
        }
        THttpClientSocket client(c.Address, c.Port, kTimeOutMs);
        EXPECT_EQ(client.Post("/jfserver", "x", kDataType, 1), 200);
        EXPECT_EQ(peer->Reported("REQUEST"), std::vector{ExpectedPost(c.Address, "x")});
    }
}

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

TEST(HttpClientSocket, RetriesOnceAndReportsWhyTheExchangeFailed) {
    struct TCase {
        const char* Mode;
        int Status;
        std::size_t Requests;
        std::uint32_t TimeOutMs;
    };
    const TCase cases[] = {
        {"status500", 500, 1, kTimeOutMs},  // an answer, however bad, is final
        {"hangup", 505, 2, kTimeOutMs},     // no status line, twice
        {"silent", 404, 2, kShortTimeOutMs},  // the wait times out, twice
        {"zero", 505, 1, kTimeOutMs},       // status 0 is no answer, and not worth a retry
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mode);
        TPeerProcess peer(TPeerProcess::Peer({"--mode", c.Mode}));
        THttpClientSocket client("127.0.0.1", Port(peer), c.TimeOutMs);
        EXPECT_EQ(client.Post("jfserver", "q", kDataType, 1), c.Status);
        EXPECT_EQ(peer.Reported("REQUEST").size(), c.Requests);
    }
}

TEST(HttpClientSocket, RefusesAReplyBodyOverTheLimit) {
    TPeerProcess peer(TPeerProcess::Peer({"--mode", "huge"}));
    THttpClientSocket client("127.0.0.1", Port(peer), kTimeOutMs);
    EXPECT_THROW(client.Post("jfserver", "q", kDataType, 1), EHttpError);
}

TEST(HttpClientSocket, RaisesASocketErrorWhenNobodyListens) {
    // A bound socket that does not listen holds the port and refuses.
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
    try {
        THttpClientSocket client("127.0.0.1", std::to_string(ntohs(address.sin_port)), kTimeOutMs);
        ADD_FAILURE() << "connected to a port nobody listens on";
    } catch (const ESocketError& error) {
        EXPECT_NE(std::string(error.what()).find("refused"), std::string::npos) << error.what();
    }
    close(holder);
}

}  // namespace
}  // namespace quorvel
