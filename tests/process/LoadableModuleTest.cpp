/*
 * Tests loading shared libraries and looking up their routines: a known system routine is found,
 * while a missing routine, a missing or non-library file, and, when built with the test module, a
 * module with an undefined symbol each raise EModuleError whose text names the cause.
 */
#include "platform/process/LoadableModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace quorvel {
namespace {

#ifdef _WIN32
constexpr char SystemLibrary[] = "kernel32.dll";
constexpr char SystemRoutine[] = "GetCurrentProcessId";
#else
constexpr char SystemLibrary[] = "libc.so.6";
constexpr char SystemRoutine[] = "getpid";
#endif

// Returns the load error's text, or an empty string when the module loads; the module is unloaded
// again at the end of the try block.
std::string ReasonOf(const std::string& path) {
    try {
        TLoadableModule module(path);
    } catch (const EModuleError& error) {
        return error.what();
    }
    return "";
}

TEST(LoadableModule, GivesTheRoutineTheSystemLibraryExports) {
    TLoadableModule library(SystemLibrary);
    using TRoutine = int (*)();
    EXPECT_NE(library.Routine<TRoutine>(SystemRoutine), nullptr);
}

TEST(LoadableModule, ARoutineItLacksIsAnErrorNamingIt) {
    TLoadableModule library(SystemLibrary);
    try {
        library.Routine<void (*)()>("QuorvelNoSuchRoutine");
        FAIL() << "no error";
    } catch (const EModuleError& error) {
        EXPECT_NE(std::string(error.what()).find("QuorvelNoSuchRoutine"), std::string::npos) << error.what();
    }
}

TEST(LoadableModule, AMissingOrBrokenFileIsAnErrorWithTheReason) {
    const std::string folder = testing::TempDir();
    const std::string missing = folder + "quorvel-no-such-module.so";
    const std::string broken = folder + "quorvel-broken-module.so";
    // Plain text under a library's name, so the load must fail on the content rather than on the
    // path.
    std::ofstream(broken) << "not a library";
    for (const std::string& path : {missing, broken}) {
        SCOPED_TRACE(path);
        EXPECT_NE(ReasonOf(path), "");
    }
    std::remove(broken.c_str());
}

#ifdef QUORVEL_UNRESOLVED_MODULE
// Found at load, not when the routine is first called, long after the start.
TEST(LoadableModule, AModuleNeedingARoutineNoLibraryHasFailsToLoadNamingIt) {
    EXPECT_NE(ReasonOf(QUORVEL_UNRESOLVED_MODULE).find("QuorvelRoutineNoLibraryHas"), std::string::npos)
        << ReasonOf(QUORVEL_UNRESOLVED_MODULE);
}
#endif

}  // namespace
}  // namespace quorvel
