// quorvel-tool serve and send, run as the programs they are, against each
// other and against the relay in this process.
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "relay/RelayKey.h"
#include "relay/ServerEndpoint.h"
#include "relay/uHttpClient.h"
#include "tests/profile/ScratchFolder.h"
#include "tests/relay/PeerProcess.h"
#include "tests/relay/RecordedLog.h"
#include "tests/settings/ToolRun.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::TPeerProcess;

const std::string kKey = "k!Q;w]z+Mv=(R~b";
const std::string kGbkHello = "\xc4\xe3\xba\xc3";  // 你好 in GBK

std::string Tool() { return test::ToolPath(); }

// A copy of the tool in Folder, so that no other test's tool holds the log
// beside it.
std::string ToolCopy(const test::TScratchFolder& folder) {
    const std::string copy = folder.Path(fs::path(Tool()).filename().string());
    fs::copy_file(Tool(), copy);
    return copy;
}

// These cases type UTF-8 text as the terminal's and the desk's: on Windows
// both are the ANSI code page, which is never UTF-8 by default (the GBK
// cases cover Windows' own code page).
#ifdef _WIN32
#define SKIP_UNLESS_UTF8_TERMINAL() GTEST_SKIP() << "the terminal's code set is the ANSI code page"
#else
#define SKIP_UNLESS_UTF8_TERMINAL()
#endif

// The log folder beside a tool: its file name (".exe" included) and ".Log".
std::string LogFolder(const std::string& tool) { return tool + ".Log"; }

// One request by a client of its own (http_fetch.py): "<status> <body>".
std::string Fetch(int port, const std::string& method, const std::string& path, const std::string& body = "",
                  std::string* contentType = nullptr) {
    std::vector<std::string> command{"python3", test::SourcePath("tests/relay/http_fetch.py"), std::to_string(port),
                                     method, path};
    if (!body.empty()) command.push_back(test::ToHex(body));
    TPeerProcess fetch(command);
    const std::vector<std::string> status = fetch.Reported("STATUS");
    if (status.empty() || status[0].empty()) return "no answer";
    if (contentType) *contentType = fetch.Reported("TYPE").at(0);
    return status[0] + " " + fetch.Reported("BODY").at(0);
}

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
        // Where no symbolic link can be made (Wine may refuse), "/outside/"
        // is just a missing file.
        std::error_code error;
        fs::create_directory_symlink(FFolder.Folder(), FFolder.Path("root/outside"), error);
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
    test::TProcessResult Send(const std::string& input, int port, const std::vector<std::string>& options = {},
                              const std::string& tool = Tool()) {
        FFolder.Write("SetConfig.ini", "[wbsp]\r\nip=127.0.0.1\r\nport=" + std::to_string(port) + "\r\n");
        FFolder.Write("input", input);
        std::vector<std::string> arguments{"send", "--config", FFolder.Path("SetConfig.ini"), "--key-file",
                                           FFolder.Path("relay.key")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return test::RunTool(arguments, FFolder.Path("input"), FFolder.Path("errors"), tool);
    }

    std::string Get(const std::string& path, std::string* contentType = nullptr) {
        return Fetch(FServer->Port(), "GET", path, "", contentType);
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
    SKIP_UNLESS_UTF8_TERMINAL();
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
    SKIP_UNLESS_UTF8_TERMINAL();
    // Typed in the terminal's UTF-8, relayed in the desk's GBK, printed back
    // in UTF-8, without the zero fill.
    Serve({"--code-set", "GBK"});
    const test::TProcessResult run = Send("\xe4\xbd\xa0\xe5\xa5\xbd", FServer->Port(), {"--code-set", "GBK"});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    ExpectEcho(run.Output, R"("\u4f60\u597d")");
}

// What the back-end receives for the terminal's text: the page's narrowing,
// cut at a NUL, into the desk's code set.
TEST_F(QuorvelToolRelay, SendNarrowsItsInputAsAPageText) {
    SKIP_UNLESS_UTF8_TERMINAL();
    struct TCase {
        std::string Input;
        std::vector<std::string> CodeSet;
        std::string Received;
    } cases[] = {
        {std::string("ping\0tail", 9), {}, "ping"},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", {"--code-set", "GBK"}, kGbkHello},
        {"caf\xc3\xa9", {"--code-set", "ISO-8859-1"}, "caf\xe9"},
        {"caf\xc3\xa9", {}, "caf\xc3\xa9"},
    };
    for (const TCase& c : cases) {
        TPeerProcess peer(TPeerProcess::Peer({"--key", kKey, "--reply", test::ToHex("ok")}));
        const test::TProcessResult run = Send(c.Input, peer.Port(), c.CodeSet);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        const std::vector<std::string> received = peer.Reported("PLAIN");
        ASSERT_EQ(received.size(), 1u) << c.Received;
        EXPECT_EQ(test::ToHex(Unfilled(received[0])), test::ToHex(c.Received));
    }
}

// What the page's text conversion makes of the reply: the zero fill and
// everything from a NUL on are gone, the desk's code set is read.
TEST_F(QuorvelToolRelay, SendPrintsTheReplyAsThePageReadsIt) {
    SKIP_UNLESS_UTF8_TERMINAL();
    struct TCase {
        std::string Reply;
        std::vector<std::string> CodeSet;
        std::string Printed;
    } cases[] = {
        {"{\"ok\":1}", {}, "{\"ok\":1}"},
        {std::string("ok\0tail", 7), {}, "ok"},
        {std::string("\0tail", 5), {}, ""},
        {kGbkHello, {"--code-set", "GBK"}, "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {"", {}, ""},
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
    run = Send("hello", FServer->Port(), {"--code-set", "NO-SUCH-SET"});
    EXPECT_EQ(run.ExitCode, 2) << run.Errors;
}

TEST_F(QuorvelToolRelay, SendLogsTheRelaysErrorsBesideTheTool) {
    const std::string tool = ToolCopy(FFolder);
    TPeerProcess peer(TPeerProcess::Peer({"--mode", "status500"}));
    const test::TProcessResult run = Send("ping", peer.Port(), {}, tool);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Errors.find("ClientHttpSend\xe5\xa4\xb1\xe8\xb4\xa5\xef\xbc\x9a" "500"), std::string::npos)
        << run.Errors;
    std::string errors;
    for (const auto& entry : fs::directory_iterator(LogFolder(tool)))
        if (entry.path().filename().string().starts_with("ERR-")) errors += test::ReadWholeFile(entry.path().string());
    EXPECT_NE(errors.find("ClientHttpSend\xe5\xa4\xb1\xe8\xb4\xa5\xef\xbc\x9a" "500"), std::string::npos) << errors;
}

TEST_F(QuorvelToolRelay, ServeAnswersAnUndecryptableBodyWith400) {
    Serve();
    EXPECT_EQ(Fetch(FServer->Port(), "POST", "/jfserver", "QUFBQUFBQUFBQUFBQUFBQUFBQUE=").substr(0, 3), "400");
}

TEST_F(QuorvelToolRelay, ServeServesFilesUnderItsRootOnly) {
    Serve();
    std::string type;
    EXPECT_EQ(Get("/", &type), "200 <!doctype html><title>desk</title>");
    EXPECT_EQ(type, "text/html; charset=utf-8");
    EXPECT_EQ(Get("/js/app.js", &type), "200 console.log(1);");
    EXPECT_EQ(type, "text/javascript; charset=utf-8");
    for (const char* path : {"/missing.html", "/../secret.txt", "/js/../../secret.txt", "/%2e%2e/secret.txt",
                             "/outside/secret.txt", "/..%5csecret.txt", "/%2e%2e%2fsecret.txt", "/js/..%2f..%2fsecret.txt",
                             "/js/app.js%00.html", "/js", "/C:/Windows/win.ini", "/index.html::$DATA"})
        EXPECT_EQ(Get(path).substr(0, 3), "404") << path;
}

TEST_F(QuorvelToolRelay, ServeLogsEachRequestToItsOwnLog) {
    const std::string tool = ToolCopy(FFolder);
    Serve({}, tool);
    const std::string probe = "/log-probe-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    EXPECT_EQ(Get(probe).substr(0, 3), "404");
    FServer->Stop();  // a clean stop writes the log out
    std::string found;
    for (const auto& entry : fs::directory_iterator(LogFolder(tool))) {
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);)
            if (line.find(probe) != std::string::npos) found = line;
    }
    EXPECT_NE(found.find("GET " + probe + " 404"), std::string::npos) << found;
}

}  // namespace
}  // namespace quorvel
