// The settings file beside the executable and the main page's settings.
#include "platform/process/ExecutablePath.h"
#include "tests/profile/ScratchFolder.h"
#include "tests/settings/ProcessRun.h"
#include "tests/support/ChildProcess.h"
#include "settings/MainPageSettings.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include "tests/profile/FifoPeer.h"
#endif

namespace quorvel {
namespace {

// One row of the parameterised test. Settings is written as SetConfig.ini only when present.
// PageAddress, Ip and Port are the expected results, read under CodeSet.
struct TMainPageCase {
    const char* Name;
    std::optional<std::string> Settings;  // nothing: no settings file
    std::u16string PageAddress;
    std::string Ip;
    std::string Port;
    const char* CodeSet = "UTF-8";
};

// Lets gtest print a case by its name instead of the struct's bytes.
void PrintTo(const TMainPageCase& c, std::ostream* out) { *out << c.Name; }

class MainPageSettingsTest : public ::testing::TestWithParam<TMainPageCase> {};

TEST_P(MainPageSettingsTest, GivesThePageAddressAndTheServerEndpoint) {
    const TMainPageCase& c = GetParam();
    // The code set is in force before the file is read, since the GBK and CP1252 rows expect their
    // bytes decoded or narrowed through it.
    TScopedCodeSet codeSet(c.CodeSet);
    test::TScratchFolder folder;
    if (c.Settings) folder.Write("SetConfig.ini", *c.Settings);
    const TMainPageSettings settings = ReadMainPageSettings(folder.Path("SetConfig.ini"));
    EXPECT_EQ(settings.PageAddress, c.PageAddress);
    EXPECT_EQ(settings.ServerIp.Bytes(), c.Ip);
    EXPECT_EQ(settings.ServerPort.Bytes(), c.Port);
}

// Rows are named by Name in the gtest output. In EmptyPortIsNotTheDefault, a key present but empty
// gives empty rather than 8001. In NarrowedThroughTheCodeSet, 中 cannot be held by CP1252 and
// becomes ?, while ü becomes the single byte 0xFC.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainPageSettingsTest,
    ::testing::Values(
        TMainPageCase{"NoFileGivesTheDefaults", std::nullopt, u"127.0.0.1", "", "8001"},
        TMainPageCase{"AllThree", "[con]\r\nhttpurl=http://shop/desk.html\r\n[wbsp]\r\nip=10.1.2.3\r\nport=9000\r\n",
                      u"http://shop/desk.html", "10.1.2.3", "9000"},
        TMainPageCase{"EmptyPortIsNotTheDefault", "[wbsp]\nip=10.1.2.3\nport=\n", u"127.0.0.1", "10.1.2.3", ""},
        TMainPageCase{"OnlyThePageAddress", "[con]\nhttpurl=http://a/\n", u"http://a/", "", "8001"},
        TMainPageCase{"GbkFile", "[con]\nhttpurl=http://shop/\xD6\xD0\n[wbsp]\nip=h\xD6\xD0\n", u"http://shop/中",
                      "h\xD6\xD0", "8001", "GBK"},
        TMainPageCase{"NarrowedThroughTheCodeSet", "\xEF\xBB\xBF[con]\nhttpurl=http://shop/中ü\n[wbsp]\nip=ü\n",
                      u"http://shop/?ü", "\xFC", "8001", "CP1252"}),
    [](const ::testing::TestParamInfo<TMainPageCase>& info) { return std::string(info.param.Name); });

#ifndef _WIN32
// A FIFO in place of the file must not hold the window's first showing.
// (Windows has no FIFO that a folder could hold.)
TEST(MainPageSettings, FifoCountsAsMissingFile) {
    test::TScratchFolder folder;
    // A FIFO stands where the settings file would be, and the values expected below are the same
    // defaults as with no file at all.
    test::TFifoPeer fifo(folder.Path("SetConfig.ini"));
    const TMainPageSettings settings = ReadMainPageSettings(folder.Path("SetConfig.ini"));
    EXPECT_EQ(settings.PageAddress, u"127.0.0.1");
    EXPECT_EQ(settings.ServerIp.Bytes(), "");
    EXPECT_EQ(settings.ServerPort.Bytes(), "8001");
}
#endif

TEST(IniFile, CreateAndReadTouchNothingOnDisk) {
    test::TScratchFolder folder;
    {
        TIniFile settings(folder.Path("SetConfig.ini"));
        EXPECT_EQ(settings.ReadString(u"con", u"httpurl", u"127.0.0.1"), u"127.0.0.1");
        EXPECT_EQ(settings.FileName(), folder.Path("SetConfig.ini"));
    }
    // Neither constructing TIniFile nor reading a missing key may create the file, so the folder
    // must stay empty.
    EXPECT_TRUE(folder.Entries().empty());
}

TEST(IniFile, WriteIsOnDiskWhenItReturns) {
    test::TScratchFolder folder;
    TIniFile settings(folder.Path("SetConfig.ini"));
    settings.WriteString(u"page", u"theme", u"dark");
    EXPECT_EQ(folder.Read("SetConfig.ini"), "[page]\ntheme=dark\n");
    // A fresh TIniFile reads the key back with the section and key in a different case, so lookups
    // ignore case.
    EXPECT_EQ(TIniFile(folder.Path("SetConfig.ini")).ReadString(u"PAGE", u"Theme", u""), u"dark");
}

// A copy of the probe executable in its own folder, run from another one.
class ProbeInItsOwnFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(FFolder.Path("app"));
        std::filesystem::create_directory(FFolder.Path("elsewhere"));
        // Only the probe is copied into app; each test places whatever settings file it needs.
        std::filesystem::copy_file(ExecutableFolder() + FProbe, FFolder.Path("app/" + FProbe));
    }
    test::TProcessResult Run(const std::vector<std::string>& Arguments) {
        test::TProcessResult result;
        {
            // Output and errors go to files in the scratch folder, and elsewhere is the working
            // folder. A settings file found through the working folder would therefore be the
            // wrong one.
            test::TChildProcess probe(FFolder.Path("app/" + FProbe), Arguments,
                                      {"", FFolder.Path("output.txt"), FFolder.Path("errors.txt")},
                                      FFolder.Path("elsewhere"));
            result.ExitCode = probe.Wait().ExitCode;
        }
        // Read gives an optional; a missing file counts as empty output.
        result.Output = FFolder.Read("output.txt").value_or("");
        result.Errors = FFolder.Read("errors.txt").value_or("");
        return result;
    }
    test::TScratchFolder FFolder;
    const std::string FProbe = std::string("SettingsProbe") + test::ExecutableSuffix;
};

TEST_F(ProbeInItsOwnFolder, ReadsTheSettingsBesideTheExecutable) {
    FFolder.Write("app/SetConfig.ini", "[con]\nhttpurl=http://shop/\n[wbsp]\nip=10.0.0.7\nport=8123\n");
    // This decoy in the working folder carries another address, and the expected output shows that
    // it is ignored.
    FFolder.Write("elsewhere/SetConfig.ini", "[con]\nhttpurl=http://wrong/\n");
    test::TProcessResult result = Run({});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(result.Output, "http://shop/\n10.0.0.7\n8123\n");
}

TEST_F(ProbeInItsOwnFolder, FirstWriteCreatesTheFileBesideTheExecutable) {
    test::TProcessResult result = Run({"write", "page", "theme", "dark"});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(FFolder.Read("app/SetConfig.ini"), "[page]\ntheme=dark\n");
    // No file in elsewhere shows that the write went only beside the executable.
    EXPECT_FALSE(FFolder.Read("elsewhere/SetConfig.ini"));
}

}  // namespace
}  // namespace quorvel
