// The program block: one instance per user login, its main window and
// main loop, then an orderly shut-down.

#include <cstdio>
#include <exception>
#include <string>

#include "app/UMapFile.h"
#include "logging/ULogger.h"
#include "platform/ui/Application.h"
#include "ui/uMain.h"

using namespace quorvel;

namespace {

constexpr char16_t GuardName[] = u"8F521016-2B4F-4951-9244-45138466D685}webtavo";
// How often the first instance looks whether its block is still there.
constexpr unsigned GuardCheckIntervalSeconds = 2;

void LogLine(const std::string& text, TLogType type) noexcept {
    try {
        WriteLogLine(Narrow(Utf8ToUtf16(text)), type);
    } catch (...) {
        // Standard error has it already, or the log cannot be had.
    }
}

// The only toolkit use of a start that does not become the first instance.
void ShowStartErrorBox(const std::string& text) {
    if (!InitializeApplication("quorvel")) return;
    // A logout ends the box like its button.
    OnTerminationRequest(TerminateApplication);
    ShowErrorBox(text);
}

// A start that cannot go on says why everywhere the user or the operator
// may look, and fails.
int FailStart(const std::string& problem) {
    std::fprintf(stderr, "quorvel: %s\n", problem.c_str());
    LogLine(problem, ltError);
    ShowStartErrorBox(problem);
    return 1;
}

void KeepInstanceGuard() {
    if (RenewInstanceGuard())
        LogLine("The single-instance block was deleted or replaced; it has been made again", ltWarning);
}

int RunFirstInstance() {
    if (!InitializeApplication("quorvel")) {
        std::fputs("quorvel: cannot open the display\n", stderr);
        return 1;
    }
    {
        TMainTavo mainTavo;
        WriteGuardWindowHandle(mainTavo.Handle());
        RunEvery(GuardCheckIntervalSeconds, KeepInstanceGuard);
        // A logout ends the program like the tray's exit entry: logs written.
        OnTerminationRequest([&mainTavo] { mainTavo.N1Click(); });
        try {
            mainTavo.ShowMainForm();
        } catch (const EWebEngineError& error) {
            std::fprintf(stderr, "quorvel: %s\n", error.what());
            ShowErrorBox(error.what());
            return 1;
        }
        RunApplication();
        // A new start during the rest of the shut-down becomes the first.
        CloseInstanceGuard();
    }
    return 0;
}

int RunProgram() {
    TGuardResult guard = OpenInstanceGuard(GuardName, RestoreMessage);
    switch (guard.Outcome) {
        case TGuardOutcome::goFirstInstance:
            break;
        case TGuardOutcome::goLaterInstance:
            return 0;
        case TGuardOutcome::goNoAnswer:
        case TGuardOutcome::goRefused:
            return FailStart(guard.Problem);
    }
    try {
        return RunFirstInstance();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvel: %s\n", error.what());
        return 1;
    }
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
