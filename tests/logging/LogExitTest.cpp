// The client's log files when its process ends: a normal exit loses no line,
// a SIGKILL loses at most what was appended since the last flush.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "tests/logging/LogTestSupport.h"

extern char** environ;

namespace quorvel::test {
namespace {

// The texts of the entries that WriteLogLine makes, "HH:NN:SS:ZZZ text"
// and CR LF CR LF; a piece of any other form comes back as "<malformed>".
std::vector<std::string> EntryTexts(std::string_view Content) {
    constexpr std::string_view kEnd = "\r\n\r\n", kStamp = "00:00:00:000 ";
    std::vector<std::string> texts;
    while (!Content.empty()) {
        const std::size_t end = Content.find(kEnd);
        const std::string_view entry = Content.substr(0, end);
        bool stamped = entry.size() > kStamp.size() && end != std::string_view::npos;
        for (std::size_t i = 0; stamped && i < kStamp.size(); ++i)
            stamped = kStamp[i] == '0' ? std::isdigit(static_cast<unsigned char>(entry[i])) != 0 : entry[i] == kStamp[i];
        texts.push_back(stamped ? std::string(entry.substr(kStamp.size())) : "<malformed>");
        if (end == std::string_view::npos) break;
        Content.remove_prefix(end + kEnd.size());
    }
    return texts;
}

// The child runs from a folder of its own, so its log folder
// "desk-client.Log" lies there too.
class LogExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(QUORVEL_LOG_CHILD, FExecutable);
    }

    void TearDown() override {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        CloseChannels();
    }

    void CloseChannels() {
        if (FToChild >= 0) close(std::exchange(FToChild, -1));
        if (FFromChild >= 0) close(std::exchange(FFromChild, -1));
    }

    void Spawn(const std::string& Mode) {
        int input[2], output[2];
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::string path = FExecutable.string(), mode = Mode;
        char* argv[] = {path.data(), mode.data(), nullptr};
        const int spawned = posix_spawn(&FPid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        CloseChannels();
        FToChild = input[1];
        FFromChild = output[0];
        ASSERT_EQ(spawned, 0);
    }

    // Sends one line to log and waits for the child's "ok".
    void LogInChild(const std::string& Text) {
        const std::string line = Text + "\n";
        ASSERT_EQ(write(FToChild, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        char answer[3];
        ASSERT_EQ(read(FFromChild, answer, 3), 3);
        ASSERT_EQ(std::string(answer, 3), "ok\n");
    }

    int WaitForExit() {
        int status = 0;
        waitpid(FPid, &status, 0);
        FPid = -1;
        return status;
    }

    // Each type's files, oldest first (a run across midnight has two), with
    // their byte-order marks checked and taken off; keyed by the name's
    // prefix.
    std::map<std::string, std::string> ReadLogs() const {
        std::map<std::string, std::string> byName, byPrefix;
        for (const auto& entry : std::filesystem::directory_iterator(FLogFolder))
            byName[entry.path().filename().string()] = ReadFileBytes(entry.path());
        for (const auto& [name, content] : byName) {
            EXPECT_EQ(content.substr(0, 3), kByteOrderMark) << name;
            byPrefix[name.substr(0, name.size() - std::string("YYYY-MM-DD.log").size())] += content.substr(3);
        }
        return byPrefix;
    }

    TScratchFolder FFolder;
    std::filesystem::path FExecutable = FFolder.Root() / "desk-client";
    std::filesystem::path FLogFolder = FFolder.Root() / "desk-client.Log";
    pid_t FPid = -1;
    int FToChild = -1;
    int FFromChild = -1;
};

TEST_F(LogExitTest, NormalExitLosesNoLine) {
    for (const std::string mode : {"return", "exit"}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(FLogFolder);
        Spawn(mode);
        const int status = WaitForExit();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const auto logs = ReadLogs();
        std::vector<std::string> expected;
        for (int line = 0; line < 500; ++line) expected.push_back(std::to_string(line));
        std::vector<std::string> prefixes;
        for (const auto& [prefix, content] : logs) {
            prefixes.push_back(prefix);
            EXPECT_EQ(EntryTexts(content), expected) << prefix;
        }
        EXPECT_EQ(prefixes, (std::vector<std::string>{"", "ERR-", "WAR-", "\xE6\x93\x8D\xE4\xBD\x9C" "EXP-"}));
    }
}

TEST_F(LogExitTest, KillLosesAtMostTheLinesSinceTheLastFlush) {
    Spawn("commands");
    LogInChild("first");
    // The writer's thread flushes about a second later, while the process runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto flushed = [this] {
        if (!std::filesystem::exists(FLogFolder)) return false;
        for (const auto& entry : std::filesystem::directory_iterator(FLogFolder))
            if (ReadFileBytes(entry.path()).find("first") != std::string::npos) return true;
        return false;
    };
    while (!flushed()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never flushed";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    LogInChild("second");
    kill(FPid, SIGKILL);
    const int status = WaitForExit();
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> texts = EntryTexts(ReadLogs()[""]);
    EXPECT_TRUE(texts == std::vector<std::string>{"first"} || texts == (std::vector<std::string>{"first", "second"}))
        << ReadLogs()[""];
}

}  // namespace
}  // namespace quorvel::test
