// The window's socket against peers that send slowly or not at all, with a
// real serving loop on a thread of its own.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance/LittleEndian.h"
#include "platform/instance/WindowChannel.h"
#include "platform/process/UniqueFd.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr TWindowHandle Handle = 31;
constexpr int Patient = 60000;  // ms; longer than any case here lasts

// A 16-byte header with a 4-byte token: 20 bytes.
std::string Frame() {
    std::string frame(16, '\0');
    WriteLittleEndian32(reinterpret_cast<unsigned char*>(frame.data()), 6032);
    WriteLittleEndian32(reinterpret_cast<unsigned char*>(frame.data()) + 12, 4);
    return frame + "tokn";
}

class WindowChannelPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "peers-XXXXXX").string();
        FFolder = ::mkdtemp(pattern.data());
        ::unsetenv("DESKTOP_STARTUP_ID");
        ::unsetenv("XDG_ACTIVATION_TOKEN");
    }
    void TearDown() override {
        FStop = true;
        if (FLoop.joinable()) FLoop.join();
        FWindow.reset();
        fs::remove_all(FFolder);
    }

    // The window's main loop: it serves whatever comes, and counts the
    // messages its handler has run for.
    void StartWindow(int requestTimeoutMs) {
        FWindow = std::make_unique<TWindowChannel>(FFolder, Handle, requestTimeoutMs);
        FLoop = std::thread([this] {
            while (!FStop) {
                pollfd waiting{FWindow->Fd(), POLLIN, 0};
                if (::poll(&waiting, 1, 100) == 1) FWindow->Serve([this](const TWindowMessage&) {
                    ++FHandled;
                    return 0u;
                });
            }
        });
    }

    TUniqueFd Connect() const {
        TUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = WindowSocketPath(FFolder, Handle);
        std::strcpy(address.sun_path, path.c_str());
        EXPECT_EQ(::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return socket;
    }

    // Whether the window has closed this connection.
    static bool ClosedByWindow(const TUniqueFd& socket) {
        pollfd waiting{socket.Get(), POLLIN, 0};
        char byte;
        return ::poll(&waiting, 1, 0) == 1 && ::recv(socket.Get(), &byte, 1, MSG_DONTWAIT) <= 0;
    }

    // Sends the frame one byte every gap until it is sent or the window has
    // closed the connection; the number of bytes sent.
    static std::size_t Dribble(const TUniqueFd& socket, std::chrono::milliseconds gap,
                               const std::atomic<bool>& stop) {
        std::string frame = Frame();
        std::size_t sent = 0;
        while (sent < frame.size() && !stop && !ClosedByWindow(socket)) {
            if (::send(socket.Get(), frame.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
            ++sent;
            std::this_thread::sleep_for(gap);
        }
        return sent;
    }

    std::string FFolder;
    std::unique_ptr<TWindowChannel> FWindow;
    std::thread FLoop;
    std::atomic<bool> FStop = false;
    std::atomic<int> FHandled = 0;
};

// One byte each 500 ms keeps every single read well within any per-read
// limit, so only a window that never waits on a sender serves the next one
// before the dribble ends.
TEST_F(WindowChannelPeersTest, ASlowSenderHoldsNobodyElse) {
    StartWindow(Patient);
    TUniqueFd slow = Connect();
    std::atomic<std::size_t> slowSent = 0;
    std::atomic<bool> slowStop = false;
    std::thread dribbler([&] {
        std::string frame = Frame();
        for (std::size_t i = 0; i < frame.size() && !slowStop; ++i) {
            ASSERT_EQ(::send(slow.Get(), frame.data() + i, 1, MSG_NOSIGNAL), 1);
            slowSent = i + 1;
            std::this_thread::sleep_for(500ms);
        }
    });
    while (slowSent == 0) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(SendWindowMessage(FFolder, Handle, 6032, 0, 0, Patient), TSendOutcome::soAnswered);
    EXPECT_LT(slowSent.load(), Frame().size()) << "the quick sender waited for the slow one";
    EXPECT_EQ(FHandled.load(), 1);
    slowStop = true;
    dribbler.join();
}

// Each byte comes in time for a per-read limit; the frame as a whole does not.
TEST_F(WindowChannelPeersTest, AFrameMustBeCompleteWithinItsTime) {
    StartWindow(1000);
    TUniqueFd dribbling = Connect();
    std::atomic<bool> never = false;
    std::size_t sent = Dribble(dribbling, 300ms, never);
    EXPECT_LT(sent, Frame().size());
    EXPECT_TRUE(ClosedByWindow(dribbling));
    EXPECT_EQ(FHandled.load(), 0);
}

TEST_F(WindowChannelPeersTest, IdleConnectionsAreCappedAndDelayNobody) {
    StartWindow(Patient);
    std::vector<TUniqueFd> idle;
    for (int i = 0; i < 40; ++i) idle.push_back(Connect());
    EXPECT_EQ(SendWindowMessage(FFolder, Handle, 6032, 0, 0, Patient), TSendOutcome::soAnswered);
    std::size_t closed = 0;
    for (const TUniqueFd& socket : idle) closed += ClosedByWindow(socket);
    EXPECT_GE(closed, idle.size() - TWindowChannel::MaxPendingSenders);
    EXPECT_LT(closed, idle.size()) << "the window dropped them all, not just those over its limit";
}

// The window's socket file deleted or replaced by a clean-up: the window
// makes it again and can be reached.
TEST_F(WindowChannelPeersTest, ADeletedSocketFileIsMadeAgain) {
    StartWindow(Patient);
    std::string path = WindowSocketPath(FFolder, Handle);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(SendWindowMessage(FFolder, Handle, 6032, 0, 0, Patient), TSendOutcome::soAnswered);
}

// A window that takes the message and never answers, or is stopped: the
// sender gives up after its time.
TEST_F(WindowChannelPeersTest, TheSenderGivesUpOnAWindowThatNeverAnswers) {
    TWindowChannel silent(FFolder, Handle);  // listening, never served
    EXPECT_EQ(SendWindowMessage(FFolder, Handle, 6032, 0, 0, 500), TSendOutcome::soNoAnswer);
}

}  // namespace
}  // namespace quorvel
