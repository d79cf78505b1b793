// A writer killed with SIGKILL at arbitrary moments never leaves a torn
// settings file: after every kill the file is exactly the old or a newer
// complete version, and the next write leaves no temporary file behind.
#include "platform/profile/PrivateProfile.h"
#include "tests/profile/ScratchFolder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

namespace quorvel {
namespace {

const std::string kPadding(6000, 'x');  // big enough for a torn write to show

std::string Version(long counter) {
    return "; desk settings\r\n[con]\r\nhttpurl=http://desk/\r\n\r\n[page]\r\ncounter=" + std::to_string(counter) +
           "\r\npadding=" + kPadding + std::to_string(counter) + "\r\n[wbsp]\r\nip=10.0.0.1\r\n";
}

// Rewrites the file with counter values from First on and reports each
// finished write with one byte on Done; runs until it is killed.
[[noreturn]] void RunWriter(const std::string& path, long first, int done) {
    try {
        for (long counter = first;; ++counter) {
            std::u16string text = Utf8ToUtf16(std::to_string(counter));
            WritePrivateProfileString(u"page", u"counter", text, path);
            WritePrivateProfileString(u"page", u"padding", Utf8ToUtf16(kPadding) + text, path);
            if (write(done, "+", 1) != 1) _exit(1);
        }
    } catch (...) {
        _exit(1);
    }
}

TEST(CrashSafety, KilledWriterLeavesOldOrNewFile) {
    test::TScratchFolder folder;
    const std::string path = folder.Path("SetConfig.ini");
    folder.Write("SetConfig.ini", Version(0));
    std::mt19937 random(20261217);
    long finished = 0;  // the counter of the last write known to be complete
    for (int round = 0; round < 60; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(pipeEnds[0]);
            RunWriter(path, finished + 1, pipeEnds[1]);
        }
        close(pipeEnds[1]);
        // Let a random number of versions complete, then kill mid-stream.
        int wanted = std::uniform_int_distribution<int>(1, 8)(random);
        char byte;
        int acknowledged = 0;
        while (acknowledged < wanted && read(pipeEnds[0], &byte, 1) == 1) ++acknowledged;
        kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        close(pipeEnds[0]);
        ASSERT_EQ(acknowledged, wanted) << "the writer failed";
        ASSERT_TRUE(WIFSIGNALED(status));

        // Between the two writes of one version the counter is already new
        // while the padding is not: both are complete files.
        std::u16string counterText = ReadPrivateProfileString(u"page", u"counter", u"", path);
        long counter = std::stol(Utf16ToUtf8(counterText));
        ASSERT_GE(counter, finished + wanted) << "round " << round;
        std::optional<std::string> bytes = folder.Read("SetConfig.ini");
        std::string complete = Version(counter);
        std::string half = Version(counter - 1);
        half.replace(half.find("counter=") + 8, std::to_string(counter - 1).size(), std::to_string(counter));
        ASSERT_TRUE(bytes == complete || bytes == half) << "round " << round << ": torn file";
        finished = bytes == complete ? counter : counter - 1;
        EXPECT_EQ(ReadPrivateProfileString(u"wbsp", u"ip", u"", path), u"10.0.0.1");
    }
    // Kills between making and renaming a temporary file leave it behind; the
    // next write clears them all.
    WritePrivateProfileString(u"page", u"counter", u"last", path);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"SetConfig.ini"});
}

}  // namespace
}  // namespace quorvel
