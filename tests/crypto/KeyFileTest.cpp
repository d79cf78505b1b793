// Key files as editors save them: one final line break goes, every other
// byte stays; a file that cannot be read is named in the error.
#include "crypto/KeyFile.h"

#include <gtest/gtest.h>

#include "tests/profile/ScratchFolder.h"

namespace quorvel {
namespace {

TEST(KeyFile, DropsOneFinalLineBreakOnly) {
    struct TCase {
        std::string Bytes, Key;
    } cases[] = {
        {"k!Q;w]z+Mv=(R~b", "k!Q;w]z+Mv=(R~b"},
        {"key\n", "key"},
        {"key\r\n", "key"},
        {"key\n\n", "key\n"},
        {"key\r\n\r\n", "key\r\n"},
        {"key\r", "key\r"},
        {" key \t\n", " key \t"},
        {std::string("k\0y\xFF\n", 5), std::string("k\0y\xFF", 4)},
        {"\n", ""},
        {"", ""},
    };
    test::TScratchFolder folder;
    for (const TCase& c : cases) {
        folder.Write("relay.key", c.Bytes);
        EXPECT_EQ(ReadKeyFile(folder.Path("relay.key")).Bytes(), c.Key) << c.Bytes;
    }
}

TEST(KeyFile, UnreadableFileIsNamedInTheError) {
    test::TScratchFolder folder;
    for (const std::string& path : {folder.Path("missing.key"), folder.Folder()}) {
        try {
            ReadKeyFile(path);
            ADD_FAILURE() << "read " << path;
        } catch (const EKeyFileError& error) {
            EXPECT_NE(std::string(error.what()).find("cannot read key file \"" + path + "\""), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace quorvel
