/*
 * Checks the page-callable function table: the names, declared counts and argument forms of its
 * nineteen rows, in order, and what the handlers do when looked up by name and run directly. Each
 * test installs a strict gmock main window in SetUp and removes it in TearDown. This lets the
 * window functions be checked to call exactly their one action, and lets calls made with no window
 * installed be checked to still give the empty value. Other cases compare the computer name with
 * the system's own and check the JSON that describes a chosen file. The rest cover how TScriptCall
 * reads and narrows arguments and how TScriptResult keeps text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "bridge/HostServiceFunctions.h"
#include "bridge/ScriptFunctionTable.h"
#include "bridge/WindowFunctions.h"
#include "bridge/MainWindowActions.h"
#include "platform/file/FileName.h"

namespace quorvel {
namespace {

using ::testing::Return;

// Stands in for the main window; a StrictMock wrapper turns any call that was not expected into a
// failure.
class TFakeWindow : public TMainWindowActions {
public:
    MOCK_METHOD(void, BeginMoveDrag, (), (override));
    MOCK_METHOD(void, Minimize, (), (override));
    MOCK_METHOD(void, Maximize, (), (override));
    MOCK_METHOD(void, HideWindow, (), (override));
    MOCK_METHOD(void, ActivateWindow, (), (override));
    MOCK_METHOD(void, N1Click, (), (override));
    MOCK_METHOD(std::optional<std::string>, ChooseFile, (), (override));
};

class ScriptFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainWindowActions(&FWindow); }
    // The installed pointer is global, so clearing it keeps later tests from reaching this
    // fixture's destroyed mock.
    void TearDown() override { SetMainWindowActions(nullptr); }

    // Searches the table by name and runs the handler directly on a TScriptCall, with no channel
    // involved. An unknown name fails the test and returns Empty so the caller's comparison still
    // runs.
    TScriptResult CallByName(std::string_view name, std::vector<TArgumentValue> arguments = {}) {
        for (const TScriptFunction& function : ScriptFunctionTable)
            if (function.Name == name) return function.Handler(TScriptCall(std::move(arguments)));
        ADD_FAILURE() << "no function " << name;
        return TScriptResult::Empty();
    }

    ::testing::StrictMock<TFakeWindow> FWindow;
};

TEST_F(ScriptFunctionsTest, TableHoldsTheNineteenRowsInBindingOrder) {
    // Each row reads as "name count forms". For example, "JsPrintReport 3 tit" declares three
    // arguments in three forms, while "JsMoveFrm 2 " declares two arguments but lists no forms.
    const char* expected[] = {"JsMoveFrm 2 ", "JsMinFrm 0 ", "JsMaxFrm 0 ", "JsPrintReport 3 tit", "JsGetExeStr 0 ",
                              "JsReadIni 2 tt", "JsWriteIni 3 ttt", "JsLoginSaveAccWbid 2 ", "JsCloseFrm 0 ",
                              "JsEditXiaoShouReport 0 ", "JsEditJiaoBanReport 0 ", "JsGetFileName 0 ",
                              "JsActiveFrm 0 ", "JsGetFileBase64 1 ", "JsGetPrintNames 0 ", "JsWriteLog 1 t",
                              "JsGetComputerName 0 ", "JsExitExe 0 ", "JsGetHttpSend 1 t"};
    ASSERT_EQ(ScriptFunctionTable.size(), std::size(expected));
    for (std::size_t row = 0; row < ScriptFunctionTable.size(); ++row) {
        const TScriptFunction& function = ScriptFunctionTable[row];
        EXPECT_EQ(std::string(function.Name) + " " + std::to_string(function.DeclaredCount) + " " +
                      std::string(function.ArgumentForms),
                  expected[row]);
    }
}

struct TWindowCase {
    const char* Name;
    void (*Expect)(TFakeWindow& window);
};

TEST_F(ScriptFunctionsTest, WindowFunctionsActOnceAndGiveTheEmptyValue) {
    const TWindowCase cases[] = {
        {"JsMoveFrm", [](TFakeWindow& window) { EXPECT_CALL(window, BeginMoveDrag()); }},
        {"JsMinFrm", [](TFakeWindow& window) { EXPECT_CALL(window, Minimize()); }},
        {"JsMaxFrm", [](TFakeWindow& window) { EXPECT_CALL(window, Maximize()); }},
        {"JsCloseFrm", [](TFakeWindow& window) { EXPECT_CALL(window, HideWindow()); }},
        {"JsActiveFrm", [](TFakeWindow& window) { EXPECT_CALL(window, ActivateWindow()); }},
        {"JsExitExe", [](TFakeWindow& window) { EXPECT_CALL(window, N1Click()); }},
    };
    for (const TWindowCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Expect(FWindow);
        // Arguments these functions do not read are passed anyway. The strict mock fails if
        // anything other than the one expected action is called.
        EXPECT_EQ(CallByName(c.Name, {u"extra", 7}), TScriptResult::Empty());
        ::testing::Mock::VerifyAndClearExpectations(&FWindow);
    }
}

TEST_F(ScriptFunctionsTest, WithoutAMainWindowEveryWindowFunctionStillAnswers) {
    // Clears the window that SetUp installed, so every handler below runs with no window.
    SetMainWindowActions(nullptr);
    for (const char* name : {"JsMoveFrm", "JsMinFrm", "JsMaxFrm", "JsCloseFrm", "JsActiveFrm", "JsExitExe",
                             "JsGetFileName"})
        EXPECT_EQ(CallByName(name), TScriptResult::Empty()) << name;
}

// Told by the system apart from the handler: the kernel's host name, or
// the name Windows puts in the environment.
std::string SystemsComputerName() {
#ifdef _WIN32
    const char* name = std::getenv("COMPUTERNAME");
    return name ? name : "";
#else
    // The kernel keeps the host name on one line, and getline drops the newline.
    std::ifstream file("/proc/sys/kernel/hostname");
    std::string name;
    std::getline(file, name);
    return name;
#endif
}

TEST_F(ScriptFunctionsTest, ComputerNameIsTheSystemsOwn) {
    const std::string name = SystemsComputerName();
    // An empty name would make the comparison meaningless, so the test stops here.
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(Utf16ToUtf8(CallByName("JsGetComputerName").TextValue()), name);
}

TEST_F(ScriptFunctionsTest, FixedAndEmptyFunctions) {
    // JsGetExeStr ignores its argument and always gives the same text.
    EXPECT_EQ(CallByName("JsGetExeStr", {u"ignored"}), TScriptResult::Text(u"kl"));
    // Each of these gives the empty value, even with arguments of mixed forms.
    for (const char* name : {"JsPrintReport", "JsLoginSaveAccWbid", "JsEditXiaoShouReport", "JsEditJiaoBanReport",
                             "JsGetFileBase64", "JsGetPrintNames"})
        EXPECT_EQ(CallByName(name, {u"a", 1, u"b"}), TScriptResult::Empty()) << name;
}

class FileNameTest : public ScriptFunctionsTest {
protected:
    // Records every path so TearDown can delete it; TearDown then runs the base TearDown, which
    // clears the window.
    std::string WriteFile(const std::string& name, const std::string& content) {
        std::string path = ::testing::TempDir() + name;
        std::ofstream(path, std::ios::binary) << content;
        FPaths.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::string& path : FPaths) std::remove(path.c_str());
        ScriptFunctionsTest::TearDown();
    }
    std::vector<std::string> FPaths;
};

TEST_F(FileNameTest, DescribesTheChosenFileAsJson) {
    // In the file system's encoding, as the file chooser gives it. The name
    // fits the ANSI code pages of Western and Chinese desks alike.
    std::string path = WriteFile(FileNameFromUtf16(u"Données €.txt"), "twelve bytes");
    // The mock returns the path as the chooser would give it, in the file system's encoding.
    EXPECT_CALL(FWindow, ChooseFile()).WillOnce(Return(path));
    std::string folder;  // the temporary folder is ASCII: only its (back) solidi change
    for (char c : ::testing::TempDir())
        folder += c == '/' ? std::string("\\/") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(Utf16ToUtf8(CallByName("JsGetFileName").TextValue()),
              "{\"filename\":\"" + folder + "Donn\\u00e9es \\u20ac.txt\",\"size\":12}");
}

TEST_F(FileNameTest, AnEmptyFileHasSizeZero) {
    // A zero-length file still has a description; only its size is checked.
    std::string path = WriteFile("empty", "");
    EXPECT_CALL(FWindow, ChooseFile()).WillOnce(Return(path));
    std::string json = Utf16ToUtf8(CallByName("JsGetFileName").TextValue());
    EXPECT_TRUE(json.ends_with(",\"size\":0}")) << json;
}

TEST_F(FileNameTest, CancelOrAnUnreadableFileGivesTheEmptyValue) {
    // The first call is cancelled and the second names a missing file; both must give Empty rather
    // than fail.
    EXPECT_CALL(FWindow, ChooseFile())
        .WillOnce(Return(std::nullopt))
        .WillOnce(Return(::testing::TempDir() + "no such file"));
    EXPECT_EQ(CallByName("JsGetFileName"), TScriptResult::Empty());
    EXPECT_EQ(CallByName("JsGetFileName"), TScriptResult::Empty());
}

TEST(ScriptCallTest, ReadsArgumentsByPositionAndForm) {
    // The first argument is 12 units: six letters, a NUL and five letters. Text stops at the NUL.
    TScriptCall call({std::u16string(u"before\0after", 12), std::int32_t{-5}, u""});
    EXPECT_EQ(call.Text(0), u"before");
    EXPECT_EQ(call.Integer(1), -5);
    EXPECT_EQ(call.Text(2), u"");
    // Positions the page did not pass, or that hold the other form.
    EXPECT_EQ(call.Text(3), u"");
    EXPECT_EQ(call.Integer(3), 0);
    // Position 1 holds an integer, so reading it as text gives empty rather than its digits.
    EXPECT_EQ(call.Text(1), u"");
}

TEST(ScriptCallTest, NarrowsThroughTheSystemCodeSet) {
    // The process code set is GBK only for the lifetime of codeSet.
    TScopedCodeSet codeSet("GBK");
    TScriptCall call({u"中文😀"});
#ifdef _WIN32
    // Windows gives its default character for each half of a surrogate pair.
    EXPECT_EQ(call.NarrowText(0).Bytes(), "\xD6\xD0\xCE\xC4??");
#else
    // The emoji has no GBK mapping and becomes a single '?', whereas the Windows branch expects
    // one per surrogate unit.
    EXPECT_EQ(call.NarrowText(0).Bytes(), "\xD6\xD0\xCE\xC4?");
#endif
}

TEST(ScriptResultTest, TextStopsAtTheFirstNulAndStaysTextWhenEmpty) {
    // Text stops at the first NUL, so "ab\0c" keeps only "ab".
    EXPECT_EQ(TScriptResult::Text(std::u16string(u"ab\0c", 4)).TextValue(), u"ab");
    TScriptResult empty = TScriptResult::Text(u"");
    // Empty text keeps the rkText kind and so differs from Empty().
    EXPECT_EQ(empty.Kind(), TScriptResult::rkText);
    EXPECT_NE(empty, TScriptResult::Empty());
}

}  // namespace
}  // namespace quorvel
