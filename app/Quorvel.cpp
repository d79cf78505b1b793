// The program block: one instance per user login, its main window and
// main loop, then an orderly shut-down.

#include <cstdio>
#include <exception>

#include "app/UMapFile.h"
#include "logging/ULogger.h"
#include "platform/ui/Application.h"
#include "ui/uMain.h"

using namespace quorvel;

namespace {

constexpr char16_t GuardName[] = u"8F521016-2B4F-4951-9244-45138466D685}webtavo";

int RunFirstInstance() {
    if (!InitializeApplication("quorvel")) {
        std::fputs("quorvel: cannot open the display\n", stderr);
        return 1;
    }
    {
        TMainTavo mainTavo;
        WriteGuardWindowHandle(mainTavo.Handle());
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
    if (!OpenInstanceGuard(GuardName, RestoreMessage)) return 0;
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
