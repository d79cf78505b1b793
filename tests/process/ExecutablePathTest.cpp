/*
 * Checks that the executable's name, folder and path describe the running binary even after moving
 * to the root folder, that folder plus name gives the path, and that the folder ends with a slash.
 */
#include "platform/process/ExecutablePath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace quorvel {
namespace {

TEST(ExecutablePath, NamesThisTestBinaryWhateverTheCurrentFolder) {
    std::filesystem::path before = std::filesystem::current_path();
    ASSERT_EQ(chdir("/"), 0);
#ifdef _WIN32
    EXPECT_EQ(ExecutableName(), "ExecutablePathTest.exe");
#else
    EXPECT_EQ(ExecutableName(), "ExecutablePathTest");
#endif
    EXPECT_EQ(ExecutableFolder() + ExecutableName(), ExecutablePath());
    EXPECT_TRUE(std::filesystem::exists(ExecutablePath()));
    EXPECT_EQ(ExecutableFolder().back(), '/');
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace quorvel
