// A writer killed (SIGKILL, TerminateProcess) at arbitrary moments never
// leaves a torn settings file: after every kill the file is exactly the old
// or a newer complete version, and the next write leaves no temporary file
// behind.
#include "platform/profile/PrivateProfile.h"
#include "tests/profile/ScratchFolder.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvel {
namespace {

const std::string kPadding(6000, 'x');  // big enough for a torn write to show

std::string Version(long counter) {
    return "; desk settings\r\n[con]\r\nhttpurl=http://desk/\r\n\r\n[page]\r\ncounter=" + std::to_string(counter) +
           "\r\npadding=" + kPadding + std::to_string(counter) + "\r\n[wbsp]\r\nip=10.0.0.1\r\n";
}

TEST(CrashSafety, KilledWriterLeavesOldOrNewFile) {
    test::TScratchFolder folder;
    const std::string path = folder.Path("SetConfig.ini");
    folder.Write("SetConfig.ini", Version(0));
    std::mt19937 random(20261217);
    long finished = 0;  // the counter of the last write known to be complete
    for (int round = 0; round < 60; ++round) {
        test::TChildProcess writer(QUORVEL_PROFILE_WRITER, {path, std::to_string(finished + 1), kPadding});
        // Let a random number of versions complete, then kill mid-stream.
        const int wanted = std::uniform_int_distribution<int>(1, 8)(random);
        ASSERT_EQ(writer.ReceiveExactly(wanted), std::string(wanted, '+')) << "the writer failed";
        writer.Kill();
        ASSERT_TRUE(writer.Wait().Killed);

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
