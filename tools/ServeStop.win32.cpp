// The console's control events: Ctrl+C, Ctrl+Break and a closed console
// window, logoff or shutdown. The system calls the handler on a thread of
// its own.
#include <windows.h>

#include <mutex>
#include <utility>

#include "tools/ServeStop.h"

namespace quorvel::tool {
namespace {

std::mutex GLock;
std::function<void()> GStop;

BOOL WINAPI OnControl(DWORD event) {
    {
        std::scoped_lock held(GLock);
        if (GStop) std::exchange(GStop, nullptr)();
    }
    // The process ends when this returns from a close, logoff or shutdown:
    // wait instead, so that the run ends on its own (the system gives it a
    // few seconds).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

struct TStopOnRequest::TImpl {};

TStopOnRequest::TStopOnRequest(std::function<void()> Stop) {
    {
        std::scoped_lock held(GLock);
        GStop = std::move(Stop);
    }
    // Started in a process group of its own, or by a program that ignores
    // Ctrl+C, it would ignore Ctrl+C too; Ctrl+C is how it is stopped.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

TStopOnRequest::~TStopOnRequest() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    std::scoped_lock held(GLock);
    GStop = nullptr;
}

}  // namespace quorvel::tool
