// quorvel-tool serve and send, run as the programs they are, against each
// other and against the relay in this process.
#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "relay/RelayKey.h"
#include "relay/ServerEndpoint.h"
#include "relay/uHttpClient.h"
#include "tests/profile/ScratchFolder.h"
#include "tests/relay/PeerProcess.h"
#include "tests/relay/RecordedLog.h"
#include "tests/settings/ProcessRun.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::TPeerProcess;

const std::string kKey = "k!Q;w]z+Mv=(R~b";
const std::string kGbkHello = "\xc4\xe3\xba\xc3";  // 你好 in GBK

std::string Tool() { return std::string(std::getenv("QUORVEL_BIN_DIR")) + "/quorvel-tool"; }

// The reply's plain text without its zero fill.
std::string Unfilled(std::string text) {
    text.erase(text.find_last_not_of('\0') + 1);
    return text;
}

class QuorvelToolRelay : public testing::Test {
protected:
    void SetUp() override {
        FFolder.Write("relay.key", kKey + "\r\n");
        fs::create_directories(FFolder.Path("root/js"));
        FFolder.Write("root/index.html", "<!doctype html><title>desk</title>");
        FFolder.Write("root/js/app.js", "console.log(1);");
        FFolder.Write("secret.txt", "not for the web");
        fs::create_directory_symlink(FFolder.Folder(), FFolder.Path("root/outside"));
        SetRelayKey(TAnsiString(kKey));
    }
    void TearDown() override { ServerIp = ServerPort = TAnsiString(); }

    void Serve(std::vector<std::string> extra = {}, const std::string& tool = Tool()) {
        std::vector<std::string> command{tool,       "serve",       "--key-file", FFolder.Path("relay.key"),
                                         "--listen", "127.0.0.1:0", "--root",     FFolder.Path("root")};
        command.insert(command.end(), extra.begin(), extra.end());
        FServer = std::make_unique<TPeerProcess>(command);
        ServerIp = TAnsiString("127.0.0.1");
        ServerPort = TAnsiString(std::to_string(FServer->Port()));
    }

    // quorvel-tool send with the settings pointing at Port.
    // The terminal is pinned to UTF-8, which the cases are written in.
    test::TProcessResult Send(const std::string& input, int port, const std::string& options = "",
                              const std::string& tool = Tool()) {
        FFolder.Write("SetConfig.ini", "[wbsp]\r\nip=127.0.0.1\r\nport=" + std::to_string(port) + "\r\n");
        FFolder.Write("input", input);
        const std::string command = "LC_ALL=C.UTF-8 " + test::Quoted(tool) + " send --config " +
                                    test::Quoted(FFolder.Path("SetConfig.ini")) + " --key-file " +
                                    test::Quoted(FFolder.Path("relay.key")) + " " + options + " < " +
                                    test::Quoted(FFolder.Path("input"));
        return test::RunCommand(command, FFolder.Path("errors"));
    }

    std::string Get(const std::string& path, std::string* contentType = nullptr) {
        httplib::Client client("127.0.0.1", FServer->Port());
        auto result = client.Get(path.c_str());
        if (!result) return "no answer";
        if (contentType) *contentType = result->get_header_value("Content-Type");
        return std::to_string(result->status) + " " + result->body;
    }

    test::TScratchFolder FFolder;  // declared first, so the server stops before it goes
    std::unique_ptr<TPeerProcess> FServer;
};

// {"ok":true,"echo":<Echo>,"time":"YYYY-MM-DD HH:MM:SS"}
void ExpectEcho(const std::string& reply, const std::string& echo) {
    const std::string head = R"({"ok":true,"echo":)" + echo + R"(,"time":")";
    const std::string timeForm = "dddd-dd-dd dd:dd:dd\"}";
    ASSERT_TRUE(reply.starts_with(head)) << reply;
    ASSERT_EQ(reply.size(), head.size() + timeForm.size()) << reply;
    for (std::size_t i = 0; i < timeForm.size(); ++i) {
        const char c = reply[head.size() + i];
        EXPECT_TRUE(timeForm[i] == 'd' ? c >= '0' && c <= '9' : c == timeForm[i]) << reply;
    }
}

TEST_F(QuorvelToolRelay, ServeEchoesWhatTheRelaySends) {
    Serve();
    ExpectEcho(Unfilled(SendToServer(TAnsiString("hello \xe4\xbd\xa0\xe5\xa5\xbd \"q\"")).Bytes()),
               R"("hello \u4f60\u597d \"q\"")");
    EXPECT_TRUE(test::RecordedLog().empty());
}

TEST_F(QuorvelToolRelay, ServeReadsTheDesksCodeSet) {
    Serve({"--code-set", "GBK"});
    TScopedCodeSet gbk("GBK");
    ExpectEcho(Unfilled(SendToServer(TAnsiString(kGbkHello)).Bytes()), R"("\u4f60\u597d")");
}

TEST_F(QuorvelToolRelay, SendPrintsWhatThePageGets) {
    // Typed in the terminal's UTF-8, relayed in the desk's GBK, printed back
    // in UTF-8, without the zero fill.
    Serve({"--code-set", "GBK"});
    const test::TProcessResult run = Send("\xe4\xbd\xa0\xe5\xa5\xbd", FServer->Port(), "--code-set GBK");
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    ExpectEcho(run.Output, R"("\u4f60\u597d")");
}

// What the back-end receives for the terminal's text: the page's narrowing,
// cut at a NUL, into the desk's code set.
TEST_F(QuorvelToolRelay, SendNarrowsItsInputAsAPageText) {
    struct TCase {
        std::string Input, CodeSet, Received;
    } cases[] = {
        {std::string("ping\0tail", 9), "", "ping"},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", "--code-set GBK", kGbkHello},
        {"caf\xc3\xa9", "--code-set ISO-8859-1", "caf\xe9"},
        {"caf\xc3\xa9", "", "caf\xc3\xa9"},
    };
    for (const TCase& c : cases) {
        TPeerProcess peer(TPeerProcess::Peer({"--key", kKey, "--reply", test::ToHex("ok")}));
        const test::TProcessResult run = Send(c.Input, peer.Port(), c.CodeSet);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        const std::vector<std::string> received = peer.Reported("PLAIN");
        ASSERT_EQ(received.size(), 1u) << c.CodeSet;
        EXPECT_EQ(test::ToHex(Unfilled(received[0])), test::ToHex(c.Received)) << c.CodeSet;
    }
}

// What the page's text conversion makes of the reply: the zero fill and
// everything from a NUL on are gone, the desk's code set is read.
TEST_F(QuorvelToolRelay, SendPrintsTheReplyAsThePageReadsIt) {
    struct TCase {
        std::string Reply, CodeSet, Printed;
    } cases[] = {
        {"{\"ok\":1}", "", "{\"ok\":1}"},
        {std::string("ok\0tail", 7), "", "ok"},
        {std::string("\0tail", 5), "", ""},
        {kGbkHello, "--code-set GBK", "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {"", "", ""},
    };
    for (const TCase& c : cases) {
        TPeerProcess peer(TPeerProcess::Peer({"--key", kKey, "--reply", test::ToHex(c.Reply)}));
        const test::TProcessResult run = Send("ping", peer.Port(), c.CodeSet);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        EXPECT_EQ(test::ToHex(run.Output), test::ToHex(c.Printed)) << test::ToHex(c.Reply);
    }
}

TEST_F(QuorvelToolRelay, SendExplainsAFailure) {
    test::TRefusingPort refusing;
    test::TProcessResult run = Send("hello", refusing.Port());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Errors.find("Connection refused"), std::string::npos) << run.Errors;
    EXPECT_TRUE(run.Output.empty());

    Serve();
    run = Send("hello", FServer->Port(), "--code-set NO-SUCH-SET");
    EXPECT_EQ(run.ExitCode, 2) << run.Errors;
}

TEST_F(QuorvelToolRelay, SendLogsTheRelaysErrorsBesideTheTool) {
    const std::string tool = FFolder.Path("quorvel-tool");
    fs::copy_file(Tool(), tool);
    TPeerProcess peer(TPeerProcess::Peer({"--mode", "status500"}));
    const test::TProcessResult run = Send("ping", peer.Port(), "", tool);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Errors.find("ClientHttpSend\xe5\xa4\xb1\xe8\xb4\xa5\xef\xbc\x9a" "500"), std::string::npos)
        << run.Errors;
    std::string errors;
    for (const auto& entry : fs::directory_iterator(FFolder.Path("quorvel-tool.Log")))
        if (entry.path().filename().string().starts_with("ERR-")) errors += FFolder.Read("quorvel-tool.Log/" + entry.path().filename().string()).value_or("");
    EXPECT_NE(errors.find("ClientHttpSend\xe5\xa4\xb1\xe8\xb4\xa5\xef\xbc\x9a" "500"), std::string::npos) << errors;
}

TEST_F(QuorvelToolRelay, ServeAnswersAnUndecryptableBodyWith400) {
    Serve();
    httplib::Client client("127.0.0.1", FServer->Port());
    auto result = client.Post("/jfserver", "QUFBQUFBQUFBQUFBQUFBQUFBQUE=", "text/plain; charset=UTF-8");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
}

TEST_F(QuorvelToolRelay, ServeServesFilesUnderItsRootOnly) {
    Serve();
    std::string type;
    EXPECT_EQ(Get("/", &type), "200 <!doctype html><title>desk</title>");
    EXPECT_EQ(type, "text/html; charset=utf-8");
    EXPECT_EQ(Get("/js/app.js", &type), "200 console.log(1);");
    EXPECT_EQ(type, "text/javascript; charset=utf-8");
    for (const char* path : {"/missing.html", "/../secret.txt", "/js/../../secret.txt", "/%2e%2e/secret.txt",
                             "/outside/secret.txt"})
        EXPECT_EQ(Get(path).substr(0, 3), "404") << path;
}

TEST_F(QuorvelToolRelay, ServeLogsEachRequestToItsOwnLog) {
    // A copy of its own, so that no other test's tool holds the log beside it.
    const std::string tool = FFolder.Path("quorvel-tool");
    fs::copy_file(Tool(), tool);
    Serve({}, tool);
    const std::string probe = "/log-probe-" + std::to_string(getpid());
    EXPECT_EQ(Get(probe).substr(0, 3), "404");
    FServer->Stop();  // a clean stop writes the log out
    std::string found;
    for (const auto& entry : fs::directory_iterator(FFolder.Path("quorvel-tool.Log"))) {
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);)
            if (line.find(probe) != std::string::npos) found = line;
    }
    EXPECT_NE(found.find("GET " + probe + " 404"), std::string::npos) << found;
}

}  // namespace
}  // namespace quorvel
