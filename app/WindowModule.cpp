// The first instance's window module: the main window and its main loop,
// then an orderly shut-down. The executable loads it after taking the
// single-instance guard.

#include <cstdio>
#include <exception>

#include "app/ProgramModules.h"
#include "app/UMapFile.h"
#include "logging/ULogger.h"
#include "platform/ui/Application.h"
#include "ui/uMain.h"

using namespace quorvel;

namespace {

// How often the first instance looks whether its block is still there.
constexpr unsigned GuardCheckIntervalSeconds = 2;

void KeepInstanceGuard() {
    if (!RenewInstanceGuard()) return;
    try {
        WriteLogLine(TAnsiString("The single-instance block was deleted or replaced; it has been made again"),
                     ltWarning);
    } catch (...) {
        // The block is back; a log that cannot be written changes nothing.
    }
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

}  // namespace

extern "C" int QuorvelRunFirstInstance() noexcept {
    try {
        return RunFirstInstance();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvel: %s\n", error.what());
    } catch (...) {
        std::fputs("quorvel: unknown error\n", stderr);
    }
    return 1;
}
