/*
 * Tests a numbered channel in a folder, reached over a Unix socket: one side builds TWindowChannel
 * and calls Serve whenever its Fd is readable, and the other calls SendWindowMessage and gets a
 * TSendOutcome. SetUp gives each test a fresh temporary folder and clears both startup variables.
 * ServeUntil plays the window's main loop on the test thread, while the sender runs on another
 * thread or process. The cases cover the delivered message and token, the choice of token, a
 * request cut short, a missing window and peers of another user.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/instance/WindowChannel.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class WindowChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must sit in a writable
        // string whose data() is passed. The new folder keeps the channels of separate test runs
        // apart.
        std::string pattern = (fs::temp_directory_path() / "channel-XXXXXX").string();
        // Both startup variables are cleared after the folder is made, so a token inherited from
        // the process running the tests cannot reach StartupTokenOfThisProcess.
        FFolder = ::mkdtemp(pattern.data());
        ::unsetenv("DESKTOP_STARTUP_ID");
        ::unsetenv("XDG_ACTIVATION_TOKEN");
    }
    // remove_all also takes whatever the test's channels created inside the folder.
    void TearDown() override { fs::remove_all(FFolder); }

    static bool WaitReadable(int fd) {
        pollfd waiting{fd, POLLIN, 0};
        // A timeout or poll error returns false, which ends ServeUntil's loop, so a test whose
        // message never comes finishes after a minute instead of hanging.
        return ::poll(&waiting, 1, 60000) == 1;
    }

    // Serves the window as its main loop would, until done or no more work
    // comes for a minute.
    static void ServeUntil(TWindowChannel& window, const std::function<bool()>& done,
                           const TWindowChannel::THandler& handler) {
        while (!done() && WaitReadable(window.Fd())) window.Serve(handler);
    }

    std::string FFolder;
};

TEST_F(WindowChannelTest, SendReturnsAfterTheHandlerRanWithTheMessageAndToken) {
    // The window exists before the sender starts, so the send finds the window and does not report
    // soNoWindow.
    TWindowChannel window(FFolder, 7);
    ::setenv("XDG_ACTIVATION_TOKEN", "wayland-token", 1);
    std::atomic<bool> handled = false;
    std::atomic<bool> handledBeforeReturn = false;
    std::thread sender([&] {
        // SendWindowMessage blocks until the window answers. Reading handled right after it shows
        // that the handler had already run when the send returned.
        bool sent = SendWindowMessage(FFolder, 7, 6032, 1, 2, 60000) == TSendOutcome::soAnswered;
        handledBeforeReturn = sent && handled;
    });
    ServeUntil(window, [&] { return handled.load(); }, [&](const TWindowMessage& message) {
        EXPECT_EQ(message.Msg, 6032u);
        EXPECT_EQ(message.WParam, 1u);
        EXPECT_EQ(message.LParam, 2u);
        // The token comes from XDG_ACTIVATION_TOKEN because SetUp cleared DESKTOP_STARTUP_ID,
        // which would otherwise be preferred.
        EXPECT_EQ(message.StartupToken, "wayland-token");
        handled = true;
        return 0u;
    });
    // The join comes before the check, so handledBeforeReturn holds its final value.
    sender.join();
    EXPECT_TRUE(handledBeforeReturn);
    ::unsetenv("XDG_ACTIVATION_TOKEN");
}

TEST_F(WindowChannelTest, AStartupIdIsPreferredAndAnOversizedTokenIsNotSent) {
    ::setenv("XDG_ACTIVATION_TOKEN", "wayland-token", 1);
    ::setenv("DESKTOP_STARTUP_ID", "x11-id", 1);
    EXPECT_EQ(StartupTokenOfThisProcess(), "x11-id");
    ::setenv("DESKTOP_STARTUP_ID", std::string(5000, 'x').c_str(), 1);
    // A 5000-byte startup id is too long to send, so the activation token is taken instead.
    EXPECT_EQ(StartupTokenOfThisProcess(), "wayland-token");
    ::unsetenv("DESKTOP_STARTUP_ID");
    ::unsetenv("XDG_ACTIVATION_TOKEN");
}

TEST_F(WindowChannelTest, ABrokenRequestIsDroppedWithoutRunningTheHandler) {
    TWindowChannel window(FFolder, 8);
    // A raw client bypasses SendWindowMessage so that a malformed request can be written.
    int raw = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = WindowSocketPath(FFolder, 8);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // After these three bytes the write side is shut, so the window reaches end of input inside
    // the header.
    ASSERT_EQ(::write(raw, "\x90\x17\0", 3), 3);  // a header cut short
    ::shutdown(raw, SHUT_WR);
    bool called = false;
    pollfd closed{raw, POLLIN, 0};
    // A zero-timeout poll only checks whether raw has become readable, which happens once the
    // window closes its end of the connection.
    ServeUntil(window, [&] { return ::poll(&closed, 1, 0) == 1; }, [&](const TWindowMessage&) {
        called = true;
        return 0u;
    });
    EXPECT_FALSE(called);
    char reply;
    // A read of 0 is end of stream: the window wrote no reply byte before closing.
    EXPECT_EQ(::read(raw, &reply, 1), 0);  // closed without an answer
    ::close(raw);
}

TEST_F(WindowChannelTest, NoWindowMeansFalse) {
    // Number 0, a number with no channel and a folder that does not exist all give soNoWindow
    // rather than a wait or an error.
    EXPECT_EQ(SendWindowMessage(FFolder, 0, 6032, 0, 0, 60000), TSendOutcome::soNoWindow);
    EXPECT_EQ(SendWindowMessage(FFolder, 9, 6032, 0, 0, 60000), TSendOutcome::soNoWindow);
    EXPECT_EQ(SendWindowMessage(FFolder + "/missing", 9, 6032, 0, 0, 60000), TSendOutcome::soNoWindow);
}

// Both ends refuse a peer of another user, even where the folder lets it in.
TEST_F(WindowChannelTest, AnotherUsersProcessIsRefusedBothWays) {
    // Only root can setuid to another user, so everywhere else the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t Nobody = 65534;
    ::chmod(FFolder.c_str(), 0777);
    {
        // The folder and socket are opened to everyone, so only the channel's own check on the
        // peer's user can turn the child away.
        TWindowChannel window(FFolder, 10);
        ::chmod(WindowSocketPath(FFolder, 10).c_str(), 0777);
        pid_t other = ::fork();
        // The child exits with 0 only if it became the other user and its send to root's window
        // came back as soNoWindow.
        if (other == 0)
            ::_exit(::setuid(Nobody) == 0 &&
                            SendWindowMessage(FFolder, 10, 6032, 0, 0, 60000) == TSendOutcome::soNoWindow
                        ? 0
                        : 1);
        bool called = false;
        int status = 0;
        // WNOHANG makes each check immediate. Once the child is reaped, status holds its exit code
        // for the check below.
        ServeUntil(window, [&] { return ::waitpid(other, &status, WNOHANG) == other; }, [&](const TWindowMessage&) {
            called = true;
            return 0u;
        });
        EXPECT_FALSE(called);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // ready tells the parent that the child's window exists, and sent tells the child that the
    // parent's attempt is over.
    int ready[2], sent[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(sent), 0);
    pid_t other = ::fork();
    if (other == 0) {
        if (::setuid(Nobody) != 0) ::_exit(1);
        // The roles are reversed here: the window belongs to the other user, and root sends to it.
        TWindowChannel window(FFolder, 11);
        ::chmod(WindowSocketPath(FFolder, 11).c_str(), 0777);
        ::write(ready[1], "r", 1);
        bool called = false;
        pollfd done{sent[0], POLLIN, 0};
        ServeUntil(window, [&] { return ::poll(&done, 1, 0) == 1; }, [&](const TWindowMessage&) {
            called = true;
            return 0u;
        });
        ::_exit(called ? 2 : 0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // A window of another user refuses even a sender running as root.
    EXPECT_EQ(SendWindowMessage(FFolder, 11, 6032, 0, 0, 60000), TSendOutcome::soNoWindow);
    ASSERT_EQ(::write(sent[1], "d", 1), 1);
    int status = 0;
    ::waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int end : {ready[0], ready[1], sent[0], sent[1]}) ::close(end);
}

}  // namespace
}  // namespace quorvel
