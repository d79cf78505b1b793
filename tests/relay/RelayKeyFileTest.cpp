// The relay key comes from "relay.key" beside the executable. This test
// runs from a folder of its own, so no other test sees its key file.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/process/ExecutablePath.h"
#include "relay/RelayKey.h"

namespace quorvel {
namespace {

TEST(RelayKeyFile, IsReadFromBesideTheExecutableWithoutItsLineBreak) {
    const std::filesystem::path keyFile = ExecutableFolder() + "relay.key";
    std::ofstream(keyFile, std::ios::binary) << "k!Q;w]z+Mv=(R~b\r\n";
    const TAnsiString key = RelayKey();
    std::filesystem::remove(keyFile);
    EXPECT_EQ(key.Bytes(), "k!Q;w]z+Mv=(R~b");
}

}  // namespace
}  // namespace quorvel
