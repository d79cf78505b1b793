// Whatever stands at the instance block's path, a start ends, and says why
// when it cannot use it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/UMapFile.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
// The block's name; BlockPath expects a file of this name directly under XDG_RUNTIME_DIR.
constexpr char16_t Name[] = u"8F521016-2B4F-4951-9244-45138466D685}webtavo";

class InstanceBlockFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "block-XXXXXX").string();
        // A fresh folder per test becomes XDG_RUNTIME_DIR, so each case's block path lies inside
        // it.
        FFolder = ::mkdtemp(pattern.data());
        ::setenv("XDG_RUNTIME_DIR", FFolder.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    fs::path BlockPath() const { return fs::path(FFolder) / "8F521016-2B4F-4951-9244-45138466D685}webtavo"; }

    // What the child reported. Ended is false when it did not finish within a minute. Outcome
    // stays -1 and Problem stays empty when nothing was read.
    struct TStart {
        bool Ended = false;
        int Outcome = -1;
        std::string Problem;
    };

    // A start in a child process, killed when it has not ended after a minute.
    static TStart StartInChild() {
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        pid_t child = ::fork();
        if (child == 0) {
            TGuardResult result = OpenInstanceGuard(Name, 6032);
            std::string report = std::to_string(static_cast<int>(result.Outcome)) + " " + result.Problem;
            ::write(pipe[1], report.data(), report.size());
            ::_exit(0);
        }
        ::close(pipe[1]);
        TStart start;
        pollfd waiting{pipe[0], POLLIN, 0};
        // The parent waits on the pipe rather than the child, so a start that hangs on the special
        // file can be killed. poll returns 1 once the report is written or the child's end closes.
        start.Ended = ::poll(&waiting, 1, 60000) == 1;
        if (!start.Ended) ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        char report[4096] = {};
        ssize_t got = ::read(pipe[0], report, sizeof report - 1);
        ::close(pipe[0]);
        if (got > 0) {
            start.Outcome = std::atoi(report);
            // The report is the outcome number, a space, then the problem text; for example, "3
            // text" gives Outcome 3 and Problem "text".
            start.Problem = std::strchr(report, ' ') + 1;
        }
        return start;
    }

    std::string FFolder;
};

TEST_F(InstanceBlockFilesTest, ASpecialFileInTheBlocksPlaceIsRefusedWithoutWaitingOnIt) {
    struct Case {
        const char* What;
        std::function<void(const fs::path&)> Make;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a symbolic link", [this](const fs::path& p) {
             // The target is 128 zero bytes, the size of a fresh block, so the refusal must come
             // from the link itself.
             std::ofstream(FFolder + "/target") << std::string(128, '\0');
             fs::create_symlink(FFolder + "/target", p);
         }},
        {"a symbolic link", [](const fs::path& p) { fs::create_symlink("/nowhere", p); }},
        {"a socket", [](const fs::path& p) {
             int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, p.c_str());
             ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(listener);
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty path, so nothing is left over from the previous case.
        fs::remove_all(BlockPath());
        c.Make(BlockPath());
        TStart start = StartInChild();
        EXPECT_TRUE(start.Ended) << c.What;
        EXPECT_EQ(start.Outcome, static_cast<int>(TGuardOutcome::goRefused)) << c.What;
        // The problem text must name both the path and the kind of file found there.
        EXPECT_NE(start.Problem.find(BlockPath().string() + " is " + c.What), std::string::npos)
            << c.What << ": " << start.Problem;
    }
}

}  // namespace
}  // namespace quorvel
