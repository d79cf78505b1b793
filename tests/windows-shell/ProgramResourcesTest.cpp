// The resources of each Windows executable, read from the file as the shell
// reads them: the program's icon in every size the pictures have, the
// manifest and the version.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One executable under test; ShowsWindows says whether its manifest must declare DPI awareness.
struct TProgram {
    const char* Path;
    bool ShowsWindows;
};

// Lets gtest print the parameter as its path in failure messages rather than as raw bytes.
void PrintTo(const TProgram& Program, std::ostream* Out) { *Out << Program.Path; }

struct TModuleFree {
    void operator()(HMODULE Module) const { FreeLibrary(Module); }
};
using TResourceModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, TModuleFree>;

// Returns the resource's raw bytes, or an empty string when it is not found; copying them into the
// string keeps them valid after the module is freed.
std::string Resource(HMODULE Module, LPCWSTR Name, LPCWSTR Type) {
    HRSRC found = FindResourceW(Module, Name, Type);
    if (!found) return {};
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(Module, found)));
    return std::string(bytes, SizeofResource(Module, found));
}

#pragma pack(push, 2)
// Packed to 2 so that an entry is 14 bytes, as in the file; with default alignment the struct
// would be padded to 16 and every offset after the first entry would drift.
struct TIconGroupEntry {
    BYTE Width, Height, ColorCount, Reserved;
    WORD Planes, BitCount;
    DWORD BytesInRes;
    WORD Id;
};
#pragma pack(pop)

class ProgramResourcesTest : public ::testing::TestWithParam<TProgram> {
protected:
    // Loaded as a data file and image resource, so none of the executable's code runs; each byte
    // of the path becomes one wide character.
    void SetUp() override {
        const std::string path = GetParam().Path;
        FModule.reset(LoadLibraryExW(std::wstring(path.begin(), path.end()).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(FModule) << GetLastError();
    }
    TResourceModule FModule;
};

TEST_P(ProgramResourcesTest, CarriesTheProgramIconInEverySize) {
    // The group starts with a 6-byte header of three WORDs (reserved, type, count), so the entry
    // count is read at offset 4.
    const std::string group = Resource(FModule.get(), L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_GE(group.size(), 6u);
    const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    // The size must be exactly header plus entries: five sizes give 6 + 5 × 14 = 76 bytes.
    ASSERT_EQ(group.size(), 6 + count * sizeof(TIconGroupEntry));
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        TIconGroupEntry entry;
        // Copied out because an entry at offset 6 + 14·i is not aligned for a direct read.
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        EXPECT_EQ(entry.Width, entry.Height);
        // Each entry's Id names an RT_ICON resource whose size must equal the entry's BytesInRes.
        EXPECT_EQ(Resource(FModule.get(), MAKEINTRESOURCEW(entry.Id), MAKEINTRESOURCEW(3)).size(),  // RT_ICON
                  entry.BytesInRes);
        sizes.push_back(entry.Width);
    }
    // The order counts: the entries must list the sizes in exactly this ascending order.
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64}));
}

TEST_P(ProgramResourcesTest, ManifestRunsAsInvokerWithCommonControls6OnWindows7To11) {
    // Manifest resource id 1 is the one the system reads when the process is created.
    const std::string manifest = Resource(FModule.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    // Matched as literal text, so the attributes must appear in this order and spacing even where
    // other XML would mean the same.
    EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"), std::string::npos);
    for (const char* system : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",   // 7
                               "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",   // 8
                               "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",   // 8.1
                               "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})  // 10 and 11
        EXPECT_NE(manifest.find(std::string(R"(<supportedOS Id=")") + system + "\"/>"), std::string::npos) << system;
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"), std::string::npos);
    // The settings and the file names go through the ANSI code page.
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
    // The DPI declarations must be present for each program that shows windows and absent for the
    // tool.
    EXPECT_EQ(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>") != std::string::npos, GetParam().ShowsWindows);
    EXPECT_EQ(manifest.find(">true/pm</dpiAware>") != std::string::npos, GetParam().ShowsWindows);
}

TEST_P(ProgramResourcesTest, VersionIsTheProjectsAndTheProductQuorvel) {
    const std::string version = Resource(FModule.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    ASSERT_FALSE(version.empty());
    std::vector<char> copy(version.begin(), version.end());  // VerQueryValueW may write into its block
    const auto text = [&copy](const wchar_t* Key) {
        wchar_t* value = nullptr;
        UINT length = 0;
        // Only the string table under this one language and code-page key is read; strings stored
        // under any other key come back empty.
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + Key;
        if (!VerQueryValueW(copy.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
            return std::wstring();
        return std::wstring(value);
    };
    EXPECT_TRUE(text(L"ProductName") == L"Quorvel");
    // The empty L"" literal joins the macro by adjacent-literal concatenation, so
    // QUORVEL_VERSION_WIDE must expand to a string literal.
    EXPECT_TRUE(text(L"ProductVersion") == L"" QUORVEL_VERSION_WIDE);
    EXPECT_FALSE(text(L"FileDescription").empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Major in the high word, minor in the low one: version 2.3 gives 0x00020003.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(QUORVEL_VERSION_MAJOR << 16 | QUORVEL_VERSION_MINOR));
    // Patch in the high word and a zero build word: patch 4 gives 0x00040000.
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(QUORVEL_VERSION_PATCH << 16));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResourcesTest,
                         ::testing::Values(TProgram{QUORVEL_PROGRAM, true}, TProgram{QUORVEL_TOOL, false},
                                           TProgram{QUORVEL_SHELL_PROBE, true}),
                         [](const ::testing::TestParamInfo<TProgram>& Info) {
                             // Names come from the position in Values, so this mapping must follow
                             // the order of the three programs above.
                             return std::string(Info.index == 0 ? "quorvel" : Info.index == 1 ? "tool" : "ShellProbe");
                         });

}  // namespace
