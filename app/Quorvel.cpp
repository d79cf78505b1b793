// The program block: one instance per user login. It links no toolkit: a
// later start hands over to the running window and ends; the first loads
// the window module beside it.

#include <cstdio>
#include <string>

#include "app/ProgramModules.h"
#include "app/UMapFile.h"
#include "logging/ULogger.h"
#include "platform/process/ExecutablePath.h"
#include "platform/process/LoadableModule.h"
#include "ui/uMain.h"

using namespace quorvel;

namespace {

constexpr char16_t GuardName[] = u"8F521016-2B4F-4951-9244-45138466D685}webtavo";

void LogLine(const std::string& text, TLogType type) noexcept {
    try {
        WriteLogLine(Narrow(Utf8ToUtf16(text)), type);
    } catch (...) {
        // Standard error has it already, or the log cannot be had.
    }
}

// The box comes from a module of its own, so that only a start that fails
// loads the toolkit; without it standard error and the log say it alone.
void ShowStartErrorBox(const std::string& text) {
    try {
        TLoadableModule box(ExecutableFolder() + StartErrorBoxModuleName);
        box.Routine<TShowStartErrorBox>(ShowStartErrorBoxRoutine)(text.c_str());
    } catch (const EModuleError& error) {
        std::fprintf(stderr, "quorvel: no error box: %s\n", error.what());
    }
}

// A start that cannot go on says why everywhere the user or the operator
// may look, and fails.
int FailStart(const std::string& problem) {
    std::fprintf(stderr, "quorvel: %s\n", problem.c_str());
    LogLine(problem, ltError);
    ShowStartErrorBox(problem);
    return 1;
}

int RunFirstInstance() {
    try {
        TLoadableModule window(ExecutableFolder() + WindowModuleName);
        return window.Routine<TRunFirstInstance>(RunFirstInstanceRoutine)();
    } catch (const EModuleError& error) {
        std::fprintf(stderr, "quorvel: %s\n", error.what());
        LogLine(error.what(), ltError);
        return FailStart(WindowModuleError);
    }
}

int RunProgram() {
    TGuardResult guard = OpenInstanceGuard(GuardName, RestoreMessage);
    switch (guard.Outcome) {
        case TGuardOutcome::goFirstInstance:
            return RunFirstInstance();
        case TGuardOutcome::goLaterInstance:
            return 0;
        case TGuardOutcome::goNoAnswer:
        case TGuardOutcome::goRefused:
            break;
    }
    return FailStart(guard.Problem);
}

}  // namespace

int main() {
    StartGlobalLogger();
    int exitCode = RunProgram();
    // Every buffered line reaches the disk after the window and the engine
    // are gone.
    StopGlobalLogger();
    return exitCode;
}
