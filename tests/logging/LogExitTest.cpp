// The client's log files when its process ends: a normal exit loses no line,
// a kill (SIGKILL, TerminateProcess) loses at most what was appended since
// the last flush.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "tests/logging/LogTestSupport.h"
#include "tests/support/ChildProcess.h"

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

// The child runs from a folder of its own, so its log folder (its file's
// name and ".Log") lies there too.
class LogExitTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::copy_file(QUORVEL_LOG_CHILD, FExecutable); }

    void Spawn(const std::string& Mode) {
        FChild.reset();
        FChild = std::make_unique<TChildProcess>(FExecutable.string(), std::vector<std::string>{Mode});
    }

    // Sends one line to log and waits for the child's "ok".
    void LogInChild(const std::string& Text) {
        ASSERT_TRUE(FChild->Send(Text + "\n"));
        ASSERT_EQ(FChild->ReceiveExactly(3), "ok\n");
    }

    // Each type's files, oldest first (a run across midnight has two), with
    // their byte-order marks checked and taken off; keyed by the name's
    // prefix.
    std::map<std::string, std::string> ReadLogs() const {
        std::map<std::string, std::string> byName, byPrefix;
        for (const auto& entry : std::filesystem::directory_iterator(FLogFolder))
            byName[Utf8Name(entry.path())] = ReadFileBytes(entry.path());
        for (const auto& [name, content] : byName) {
            EXPECT_EQ(content.substr(0, 3), kByteOrderMark) << name;
            byPrefix[name.substr(0, name.size() - std::string("YYYY-MM-DD.log").size())] += content.substr(3);
        }
        return byPrefix;
    }

    static std::string Utf8Name(const std::filesystem::path& File) {
        const std::u8string name = File.filename().u8string();
        return std::string(name.begin(), name.end());
    }

    TScratchFolder FFolder;
    const std::string FName = std::string("desk-client") + ExecutableSuffix;
    std::filesystem::path FExecutable = FFolder.Root() / FName;
    std::filesystem::path FLogFolder = FFolder.Root() / (FName + ".Log");
    std::unique_ptr<TChildProcess> FChild;
};

TEST_F(LogExitTest, NormalExitLosesNoLine) {
    for (const std::string mode : {"return", "exit"}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(FLogFolder);
        Spawn(mode);
        const TChildEnd end = FChild->Wait();
        ASSERT_FALSE(end.Killed);
        ASSERT_EQ(end.ExitCode, 0);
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
    FChild->Kill();
    ASSERT_TRUE(FChild->Wait().Killed);
    const std::vector<std::string> texts = EntryTexts(ReadLogs()[""]);
    EXPECT_TRUE(texts == std::vector<std::string>{"first"} || texts == (std::vector<std::string>{"first", "second"}))
        << ReadLogs()[""];
}

}  // namespace
}  // namespace quorvel::test
