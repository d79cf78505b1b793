/*
 * Checks the single-instance guard inside a private runtime folder. The first start clears and
 * owns a 128-byte block that holds the window handle. A later start sends the message to that
 * window's channel. Folders others could reach are refused. Later instances run in forked
 * children, keeping their guard state and environment apart from the test process, which closes
 * its own guard in TearDown.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "app/UMapFile.h"
#include "platform/instance/RuntimeFolder.h"
#include "platform/instance/WindowChannel.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
constexpr char16_t Name[] = u"8F521016-2B4F-4951-9244-45138466D685}webtavo";
// The message number every later instance sends, checked on arrival.
constexpr std::uint32_t Msg = 6032;

// A private runtime folder per test; a later instance is a forked process.
class InstanceGuardTest : public ::testing::Test {
protected:
    // The startup tokens are cleared, so only a test that sets DESKTOP_STARTUP_ID sees one
    // forwarded.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "guard-XXXXXX").string();
        FFolder = ::mkdtemp(pattern.data());
        ::setenv("XDG_RUNTIME_DIR", FFolder.c_str(), 1);
        ::unsetenv("DESKTOP_STARTUP_ID");
        ::unsetenv("XDG_ACTIVATION_TOKEN");
    }
    void TearDown() override {
        CloseInstanceGuard();
        fs::remove_all(FFolder);
    }

    fs::path BlockPath() const { return fs::path(FFolder) / "8F521016-2B4F-4951-9244-45138466D685}webtavo"; }

    std::string BlockBytes() const {
        std::ifstream in(BlockPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs body in a child process; its exit code.
    static int InChild(const std::function<int()>& body) {
        pid_t child = ::fork();
        if (child == 0) ::_exit(body());
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child killed by a signal gives 128 plus the signal number, as shells report it, so
        // SIGKILL gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static pid_t StartChild(const std::function<int()>& body) {
        pid_t child = ::fork();
        if (child == 0) ::_exit(body());
        return child;
    }

    static int Wait(pid_t child) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // Unlike InChild, a death by signal gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static bool IsFirst() { return OpenInstanceGuard(Name, Msg).Outcome == TGuardOutcome::goFirstInstance; }
    // Exit code 0 when another instance is already first, 1 when this child became first.
    static int LaterInstance() { return IsFirst() ? 1 : 0; }
    // The guard's outcome, as a child's exit code.
    static int GuardOutcome() { return static_cast<int>(OpenInstanceGuard(Name, Msg).Outcome); }

    std::string FFolder;
};

TEST_F(InstanceGuardTest, FirstInstanceGetsAZeroBlockAndWritesTheHandleLittleEndian) {
    // Leftover content, here 200 bytes of 0xFF, must be replaced by 128 zero bytes.
    std::ofstream(BlockPath(), std::ios::binary) << std::string(200, '\xff');  // a crashed run's block
    ASSERT_TRUE(IsFirst());
    EXPECT_EQ(BlockBytes(), std::string(128, '\0'));
    WriteGuardWindowHandle(0x12345678);
    // 0x12345678 is stored lowest byte first (78 56 34 12), followed by 124 zeros.
    EXPECT_EQ(BlockBytes(), std::string("\x78\x56\x34\x12", 4) + std::string(124, '\0'));
}

TEST_F(InstanceGuardTest, LaterInstanceSendsTheMessageToTheWindowAndWaitsForItsHandler) {
    ASSERT_TRUE(IsFirst());
    TWindowChannel window(FFolder, 4242);
    WriteGuardWindowHandle(4242);
    pid_t later = StartChild([] {
        ::setenv("DESKTOP_STARTUP_ID", "launcher-1_TIME77", 1);
        return LaterInstance();
    });
    std::optional<TWindowMessage> received;
    pollfd waiting{window.Fd(), POLLIN, 0};
    // Serving stops at the first message, or after a minute with nothing to read.
    while (!received && ::poll(&waiting, 1, 60000) == 1)
        window.Serve([&](const TWindowMessage& message) {
            received = message;
            return 0u;
        });
    EXPECT_EQ(Wait(later), 0);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->Msg, Msg);
    EXPECT_EQ(received->WParam, 0u);
    EXPECT_EQ(received->LParam, 0u);
    // The later instance's DESKTOP_STARTUP_ID is carried along with the message.
    EXPECT_EQ(received->StartupToken, "launcher-1_TIME77");
}

TEST_F(InstanceGuardTest, LaterInstanceWithAZeroOrStaleHandleEndsQuietly) {
    ASSERT_TRUE(IsFirst());
    // Handle 0 is tried before anything is written; 4243 has no channel listening for it.
    for (TWindowHandle handle : {0u, 4243u}) {  // not written yet; no such window
        if (handle) WriteGuardWindowHandle(handle);
        EXPECT_EQ(InChild(LaterInstance), 0) << handle;
    }
}

TEST_F(InstanceGuardTest, ReleasedOrCrashedFirstInstanceLetsTheNextStartBeFirst) {
    ASSERT_TRUE(IsFirst());
    CloseInstanceGuard();
    // After the release, a child becomes first and so exits 1.
    EXPECT_EQ(InChild(LaterInstance), 1);
    EXPECT_EQ(InChild([] {
                  // A first instance that dies without closing its guard must not keep the next
                  // start out.
                  if (IsFirst()) ::raise(SIGKILL);
                  return 0;
              }),
              128 + SIGKILL);
    EXPECT_TRUE(IsFirst());
}

TEST_F(InstanceGuardTest, NoGuardInAFolderOthersCouldReach) {
    fs::path linked = fs::path(FFolder + "-link");
    fs::create_directory_symlink(FFolder, linked);
    struct Case {
        const char* What;
        std::string Folder;
        mode_t Mode;
    };
    // Mode 0755 lets group and others enter the folder. A symbolic link to the folder is refused
    // even at 0700.
    for (const Case& c : {Case{"group and others may enter", FFolder, 0755}, Case{"a link", linked.string(), 0700}}) {
        ::chmod(FFolder.c_str(), c.Mode);
        ::setenv("XDG_RUNTIME_DIR", c.Folder.c_str(), 1);
        EXPECT_EQ(InChild(GuardOutcome), static_cast<int>(TGuardOutcome::goRefused)) << c.What;
        // The refusal comes before any block is made.
        EXPECT_FALSE(fs::exists(BlockPath())) << c.What;
    }
    ::chmod(FFolder.c_str(), 0700);
    fs::remove(linked);
}

TEST_F(InstanceGuardTest, WithoutARuntimeFolderAPrivateOneUnderTheTemporaryFolderServes) {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", FFolder.c_str(), 1);
    // With no XDG_RUNTIME_DIR, the folder is quorvel-<euid> under TMPDIR, for example quorvel-1000
    // for user 1000.
    fs::path fallback = fs::path(FFolder) / ("quorvel-" + std::to_string(::geteuid()));
    EXPECT_EQ(RuntimeFolder(), fallback.string());
    // An empty string means the fallback folder passes the privacy check.
    EXPECT_EQ(PrivateFolderProblem(fallback), "");
    EXPECT_TRUE(IsFirst());
    EXPECT_TRUE(fs::exists(fallback / "8F521016-2B4F-4951-9244-45138466D685}webtavo"));
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace quorvel
