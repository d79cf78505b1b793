// The relay end to end against a real peer (relay_peer.py) that encrypts and
// decrypts with python3-cryptography, independently of the client's codec.
#include "relay/uHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>

#include "crypto/AES.h"
#include "relay/RelayKey.h"
#include "relay/ServerEndpoint.h"
#include "tests/relay/PeerProcess.h"
#include "tests/relay/RecordedLog.h"

namespace quorvel {
namespace {

using test::ExpectedPost;
using test::RecordedLog;
using test::TLogEntry;
using test::ToHex;
using test::TPeerProcess;

// TearDown fails any log entry that contains this key, so no error path may write the key out.
const std::string kKey = "k!Q;w]z+Mv=(R~b";

// A UTF-8 message as the log gets it: in the system code set.
std::string InCodeSet(const std::string& utf8) { return Narrow(Utf8ToUtf16(utf8)).Bytes(); }

// Pads to the next multiple of 16 with NULs, as the relay's results and the peer's plain texts
// come padded: 5 bytes become 16, 16 stay 16, 0 stays 0.
std::string ZeroFilled(std::string text) {
    text.resize((text.size() + 15) / 16 * 16, '\0');
    return text;
}

class Relay : public testing::Test {
protected:
    // The key and the log are process-wide, so every case sets the one and empties the other
    // first.
    void SetUp() override {
        SetRelayKey(TAnsiString(kKey));
        RecordedLog().clear();
    }
    void TearDown() override {
        for (const TLogEntry& entry : RecordedLog()) EXPECT_EQ(entry.Text.find(kKey), std::string::npos);
        // Clearing the endpoint keeps one test's server address out of the next.
        ServerIp = TAnsiString();
        ServerPort = TAnsiString();
    }
    // A peer that answers with Reply, encrypted under the relay key.
    static TPeerProcess Peer(const char* mode, const std::string& reply = "") {
        // The reply goes hex-encoded, so any bytes, NULs included, survive the command line.
        return TPeerProcess(TPeerProcess::Peer({"--mode", mode, "--key", kKey, "--reply", ToHex(reply)}));
    }
    static void PointAt(const TPeerProcess& peer) {
        // SendToServer takes its target from these process-wide values.
        ServerIp = TAnsiString("127.0.0.1");
        ServerPort = TAnsiString(std::to_string(peer.Port()));
    }
    static std::vector<TLogEntry> Errors(std::initializer_list<std::string> texts) {
        // The expected log: each text as one ltError entry, in the given order.
        std::vector<TLogEntry> entries;
        for (const std::string& text : texts) entries.push_back({text, ltError});
        return entries;
    }
};

TEST_F(Relay, PostsTheCipherTextOfTheText) {
    // 912 bytes make 16 full Base64 lines of 76: the payload ends in CR LF.
    for (const std::string& text : {std::string("hello"), std::string(), std::string(912, 'x'), std::string(913, 'y')}) {
        // Each size gets a fresh peer. The expected payload comes from the same EncryptText call
        // with the relay key, so the peer's recorded request is compared byte for byte.
        SCOPED_TRACE(text.size());
        TPeerProcess peer = Peer("length", "ok");
        PointAt(peer);
        EXPECT_EQ(SendToServer(TAnsiString(text)).Bytes(), ZeroFilled("ok"));
        const std::string payload = EncryptText(TAnsiString(text), TAnsiString(kKey), cks128, true).Bytes();
        if (text.size() == 912) {
            // The 912-byte cipher text makes 1216 Base64 characters, 16 lines of 76, and each line
            // gets CR LF: 1216 + 32 = 1248.
            EXPECT_EQ(payload.size(), 1248u);
            EXPECT_TRUE(payload.ends_with("\r\n"));
        }
        // Off port 80 the Host line carries the port number.
        const std::string host = "127.0.0.1:" + ServerPort.Bytes();
        EXPECT_EQ(peer.Reported("REQUEST"), std::vector{ExpectedPost(host, payload)});
        EXPECT_EQ(peer.Reported("PLAIN"), std::vector{ZeroFilled(text)});
    }
    EXPECT_TRUE(RecordedLog().empty());
}

TEST_F(Relay, NamesPortEightyNowhereInTheHostLine) {
    // Two loopback addresses, so both cases can hold port 80 side by side.
    for (const auto& [address, port] : {std::pair{"127.0.0.2", "80"}, std::pair{"127.0.0.3", ""}}) {
        std::unique_ptr<TPeerProcess> peer;
        try {
            peer = std::make_unique<TPeerProcess>(
                TPeerProcess::Peer({"--bind", address, "--port", "80", "--key", kKey, "--reply", ToHex("ok")}));
        } catch (const std::exception& error) {
            // Listening on port 80 may need rights the run lacks, so the case is skipped, not
            // failed.
            GTEST_SKIP() << "cannot listen on port 80: " << error.what();
        }
        ServerIp = TAnsiString(address);
        ServerPort = TAnsiString(port);
        EXPECT_EQ(SendToServer(TAnsiString("x")).Bytes(), ZeroFilled("ok"));
        const std::string payload = EncryptText(TAnsiString("x"), TAnsiString(kKey), cks128, true).Bytes();
        EXPECT_EQ(peer->Reported("REQUEST"), std::vector{ExpectedPost(address, payload)});
    }
}

TEST_F(Relay, AnswersOrFailsAsTheReplyDeserves) {
    // Its 12 bytes pad to 16 in ZeroFilled.
    const std::string reply = "\xe6\x94\xb6\xe5\x88\xb0 hello";  // UTF-8, 12 bytes
    // This value is sent unencrypted, and its 20 decoded bytes fit no 16-byte block, so decryption
    // refuses it.
    const std::string twentyBytes = "QUFBQUFBQUFBQUFBQUFBQUFBQUE=";
    struct TCase {
        const char* Mode;
        std::string Reply;
        bool Encrypted;
        std::string Result;
        std::vector<TLogEntry> Log;
        std::size_t Requests;
    };
    // Requests counts what the peer saw. The rows that expect 2 are failures the relay tried
    // twice.
    const TCase cases[] = {
        {"length", reply, true, ZeroFilled(reply), {}, 1},
        {"chunked", reply, true, ZeroFilled(reply), {}, 1},
        {"close", reply, true, ZeroFilled(reply), {}, 1},
        test::InterimReplyFails()
            ? TCase{"continue", reply, true, "", Errors({InCodeSet("ClientHttpSend失败：505")}), 2}
            : TCase{"continue", reply, true, ZeroFilled(reply), {}, 1},
        {"length", "hello", true, "hello" + std::string(11, '\0'), {}, 1},
        {"length", "", true, "", {}, 1},
        {"status500", "", true, "", Errors({InCodeSet("ClientHttpSend失败：500")}), 1},
        {"length", twentyBytes, false, "", Errors({"Invalid buffer size for decryption"}), 1},
        {"hangup", "", true, "", Errors({InCodeSet("ClientHttpSend失败：505")}), 2},
        {"huge", "", false, "", Errors({"Reply body larger than 64 MiB"}), 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Mode) + " " + ToHex(c.Reply));
        // Each row checks only the log entries it caused.
        RecordedLog().clear();
        std::vector<std::string> options{"--mode", c.Mode, "--reply", ToHex(c.Reply)};
        // Only the rows marked Encrypted give the peer the key.
        if (c.Encrypted) options.insert(options.end(), {"--key", kKey});
        TPeerProcess peer(TPeerProcess::Peer(options));
        PointAt(peer);
        EXPECT_EQ(SendToServer(TAnsiString("question")).Bytes(), c.Result);
        EXPECT_EQ(RecordedLog(), c.Log);
        EXPECT_EQ(peer.Reported("REQUEST").size(), c.Requests);
    }
}

// With a 1500 ms time-out and a peer that never answers, the relay connects twice and logs a
// single error with code 404.
TEST_F(Relay, WaitsTheTimeOutTwiceForASilentServer) {
    TPeerProcess peer = Peer("silent");
    TAnsiString response;
    TUnicodeString errorText;
    EXPECT_FALSE(ClientHttpSend(TAnsiString("question"), response, errorText, TAnsiString(kKey), u"127.0.0.1",
                                Utf8ToUtf16(std::to_string(peer.Port())), TAnsiString("jfserver"), nullptr, 1500));
    EXPECT_EQ(RecordedLog(), Errors({InCodeSet("ClientHttpSend失败：404")}));
    EXPECT_EQ(peer.Connections(), 2u);
    EXPECT_EQ(peer.Reported("REQUEST").size(), 2u);
}

// Status 200 at once, then a byte every 250 ms: a steady trickle that would
// take about 40 s for the whole reply. Each attempt ends at its time-out.
TEST_F(Relay, EndsEachAttemptOfADribblingServerAtTheTimeOut) {
    // The trickle takes 100 bytes at 250 ms each.
    TPeerProcess peer = Peer("dribble", std::string(100, 'r'));
    TAnsiString response;
    TUnicodeString errorText;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ClientHttpSend(TAnsiString("question"), response, errorText, TAnsiString(kKey), u"127.0.0.1",
                                Utf8ToUtf16(std::to_string(peer.Port())), TAnsiString("jfserver"), nullptr, 1500));
    // Two attempts of 1500 ms stay far under 30 s. A client that restarted its timer on every byte
    // would take the trickle's full time instead.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the trickle set the pace";
    EXPECT_EQ(RecordedLog(), Errors({InCodeSet("ClientHttpSend失败：404")}));
    EXPECT_EQ(peer.Connections(), 2u);
}

// A refused connection gives an empty result and writes nothing to the log.
TEST_F(Relay, StaysQuietWhenTheServerCannotBeReached) {
    test::TRefusingPort refusing;
    ServerIp = TAnsiString("127.0.0.1");
    ServerPort = TAnsiString(std::to_string(refusing.Port()));
    EXPECT_TRUE(SendToServer(TAnsiString("question")).IsEmpty());
    EXPECT_TRUE(RecordedLog().empty());
}

// Each missing or malformed piece stops SendToServer before it connects, so the peer counts no
// connection at the end.
TEST_F(Relay, SendsNothingWithoutAUsableEndpointOrKey) {
    TPeerProcess peer = Peer("length", "ok");
    ServerPort = TAnsiString(std::to_string(peer.Port()));
    ServerIp = TAnsiString();
    EXPECT_TRUE(SendToServer(TAnsiString("question")).IsEmpty());
    EXPECT_TRUE(RecordedLog().empty());

    // A settings value that tries to be a URL is no address at all.
    ServerIp = TAnsiString("127.0.0.1/jfserver?x=");
    EXPECT_TRUE(SendToServer(TAnsiString("question")).IsEmpty());
    EXPECT_TRUE(RecordedLog().empty());

    ServerIp = TAnsiString("127.0.0.1");
    // Of the three cases, only the missing key is logged, as an error that says it is not
    // configured.
    SetRelayKey(TAnsiString());
    EXPECT_TRUE(SendToServer(TAnsiString("question")).IsEmpty());
    ASSERT_EQ(RecordedLog().size(), 1u);
    EXPECT_EQ(RecordedLog()[0].Type, ltError);
    EXPECT_NE(RecordedLog()[0].Text.find("not configured"), std::string::npos);
    EXPECT_EQ(peer.Connections(), 0u);
}

// Given a socket, ClientHttpSend works with empty host and port arguments and reuses that socket
// in both rounds, so there is one connection in all.
TEST_F(Relay, LeavesAGivenSocketOpen) {
    TPeerProcess peer = Peer("length", "ok");
    THttpClientSocket socket("127.0.0.1", std::to_string(peer.Port()), kRelayTimeOutMs);
    for (int round = 0; round < 2; ++round) {
        TAnsiString response;
        TUnicodeString errorText;
        EXPECT_TRUE(ClientHttpSend(TAnsiString("question"), response, errorText, TAnsiString(kKey), u"", u"",
                                   TAnsiString("jfserver"), &socket, kRelayTimeOutMs));
        EXPECT_EQ(response.Bytes(), ZeroFilled("ok"));
    }
    EXPECT_EQ(peer.Connections(), 1u);
}

TEST_F(Relay, CarriesTextInTheSystemCodeSet) {
    // With GBK as the system code set, text crosses as GBK bytes both ways, and the failure
    // message is logged in GBK too.
    TScopedCodeSet gbk("GBK");
    const std::string question = "\xc4\xe3\xba\xc3";             // 你好 in GBK
    const std::string reply = "\xca\xd5\xb5\xbd\xa3\xba\xc4\xe3\xba\xc3";  // 收到：你好
    TPeerProcess peer = Peer("length", reply);
    PointAt(peer);
    EXPECT_EQ(SendToServer(TAnsiString(question)).Bytes(), ZeroFilled(reply));
    EXPECT_EQ(peer.Reported("PLAIN"), std::vector{ZeroFilled(question)});

    TPeerProcess failing = Peer("status500");
    PointAt(failing);
    EXPECT_TRUE(SendToServer(TAnsiString(question)).IsEmpty());
    EXPECT_EQ(RecordedLog(), Errors({"ClientHttpSend\xca\xa7\xb0\xdc\xa3\xba" "500"}));  // 失败： in GBK
}

}  // namespace
}  // namespace quorvel
