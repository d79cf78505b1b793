// quorvel-tool ini get / set, run as the people around the client run it.
#include "tests/profile/ScratchFolder.h"
#include "tests/settings/ToolRun.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "tests/profile/FifoPeer.h"
#endif

namespace quorvel {
namespace {

class IniToolTest : public ::testing::Test {
protected:
    // Runs the tool with an empty input path, its error output in errors.txt, against
    // SetConfig.ini in the scratch folder.
    test::TProcessResult Tool(const std::vector<std::string>& arguments) {
        return test::RunTool(arguments, "", FFolder.Path("errors.txt"));
    }
    std::string Settings() const { return FFolder.Path("SetConfig.ini"); }
    test::TScratchFolder FFolder;
};

// A missing file or key prints the given default, or an empty line without one, and get creates no
// file.
TEST_F(IniToolTest, GetPrintsTheDefaultForAMissingFileOrKey) {
    test::TProcessResult result = Tool({"ini", "get", Settings(), "wbsp", "port", "8001"});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(result.Output, "8001\n");
    EXPECT_EQ(Tool({"ini", "get", Settings(), "wbsp", "ip"}).Output, "\n");
    EXPECT_FALSE(FFolder.Read("SetConfig.ini"));
}

// Section and key match regardless of case. A new key is appended to its existing section with CR
// LF, and the comment and older lines keep their bytes.
TEST_F(IniToolTest, SetThenGetWithTheClientsRules) {
    FFolder.Write("SetConfig.ini", "; desk\r\n[wbsp]\r\nip=10.0.0.1\r\n");
    test::TProcessResult set = Tool({"ini", "set", Settings(), "WBSP", "Port", "9000"});
    EXPECT_EQ(set.ExitCode, 0) << set.Errors;
    EXPECT_EQ(set.Output, "");
    EXPECT_EQ(FFolder.Read("SetConfig.ini"), "; desk\r\n[wbsp]\r\nip=10.0.0.1\r\nPort=9000\r\n");
    EXPECT_EQ(Tool({"ini", "get", Settings(), "wbsp", "port", "8001"}).Output, "9000\n");
    // Non-ASCII keys and values round-trip. The expected output passes through ToolText, as the
    // tool prints it.
    EXPECT_EQ(Tool({"ini", "set", Settings(), "page", "名前", "中文 €"}).ExitCode, 0);
    EXPECT_EQ(Tool({"ini", "get", Settings(), "PAGE", "名前"}).Output, test::ToolText("中文 €\n"));
}

// A 3000-character value prints as its first 2047 characters and a line break.
TEST_F(IniToolTest, GetGivesAtMost2047Characters) {
    FFolder.Write("SetConfig.ini", "[page]\nlong=" + std::string(3000, 'z') + "\n");
    EXPECT_EQ(Tool({"ini", "get", Settings(), "page", "long"}).Output, std::string(2047, 'z') + "\n");
}

// A read-only file, and a value whose line breaks would add a section, both exit with 1 and name
// the file in the error. The file keeps its content.
TEST_F(IniToolTest, RefusedSetExitsOneNamingTheFile) {
    const std::string before = "[con]\nhttpurl=http://shop/\n";
    FFolder.Write("SetConfig.ini", before);
    chmod(Settings().c_str(), 0444);
    test::TProcessResult readOnly = Tool({"ini", "set", Settings(), "con", "httpurl", "http://evil/"});
    EXPECT_EQ(readOnly.ExitCode, 1);
    EXPECT_NE(readOnly.Errors.find(Settings()), std::string::npos) << readOnly.Errors;
    // Write access is restored, so only the line breaks can cause the second refusal.
    chmod(Settings().c_str(), 0644);
    test::TProcessResult lineBreak = Tool({"ini", "set", Settings(), "con", "httpurl", "x\n[wbsp]\nip=1"});
    EXPECT_EQ(lineBreak.ExitCode, 1);
    EXPECT_NE(lineBreak.Errors.find(Settings()), std::string::npos) << lineBreak.Errors;
    EXPECT_EQ(FFolder.Read("SetConfig.ini"), before);
}

#ifndef _WIN32
// A FIFO would block the tool for good, in get as in set.
TEST_F(IniToolTest, FifoRefusedNamingTheFile) {
    // The settings path is a FIFO, and both get and set must refuse it with exit code 1 rather
    // than block on it.
    test::TFifoPeer fifo(Settings());
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"ini", "get", Settings(), "con", "httpurl", "default"},
                                               {"ini", "set", Settings(), "con", "httpurl", "http://shop/"}}) {
        test::TProcessResult result = Tool(arguments);
        EXPECT_EQ(result.ExitCode, 1) << arguments[1];
        EXPECT_EQ(result.Output, "") << arguments[1];
        EXPECT_NE(result.Errors.find(Settings()), std::string::npos) << result.Errors;
        EXPECT_NE(result.Errors.find("FIFO"), std::string::npos) << result.Errors;
    }
    // lstat looks at the path itself, showing the FIFO was neither replaced nor followed.
    struct stat status {};
    ASSERT_EQ(lstat(Settings().c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO stays";
}
#endif

// Too few or too many arguments, or an unknown subcommand, exit with 2 and print usage, and none
// of them creates the file.
TEST_F(IniToolTest, WrongCommandLinesExitTwo) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"ini"},
                                               {"ini", "get", Settings(), "con"},
                                               {"ini", "get", Settings(), "con", "k", "d", "extra"},
                                               {"ini", "set", Settings(), "con", "k"},
                                               {"ini", "delete", Settings(), "con", "k"}}) {
        test::TProcessResult result = Tool(arguments);
        EXPECT_EQ(result.ExitCode, 2) << arguments.size();
        EXPECT_NE(result.Errors.find("Usage:"), std::string::npos);
    }
    EXPECT_FALSE(FFolder.Read("SetConfig.ini"));
}

}  // namespace
}  // namespace quorvel
