#include "platform/ui/Application.h"

#include <exception>
#include <vector>

#include "platform/text/NarrowText.h"
#include "platform/ui/ApplicationNative.win32.h"

namespace quorvel {
namespace {

constexpr UINT TerminationMessage = WM_APP;

std::wstring Program = L"quorvel";
// Hidden, but top-level, so that it also hears of the session's end. It
// runs the timers too, which keeps them going under an error box's loop.
HWND ApplicationWindow = nullptr;
std::vector<std::function<void()>> Tasks;  // a timer's id is its index + 1
std::function<void()> OnRequest;

void RunQuietly(const std::function<void()>& task) noexcept {
    try {
        if (task) task();
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    } catch (...) {
    }
}

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_TIMER:
            if (wParam >= 1 && wParam <= Tasks.size()) RunQuietly(Tasks[wParam - 1]);
            return 0;
        case TerminationMessage:
            RunQuietly(OnRequest);
            return 0;
        case WM_QUERYENDSESSION:
            // The program ends in order while the system waits for the answer
            // to the WM_ENDSESSION that follows.
            RunQuietly(OnRequest);
            return TRUE;
        default:
            return ::DefWindowProcW(window, msg, wParam, lParam);
    }
}

// Console events come on a thread of their own.
BOOL WINAPI OnConsoleEvent(DWORD) {
    return ::PostMessageW(ApplicationWindow, TerminationMessage, 0, 0);
}

}  // namespace

const std::wstring& ProgramName() { return Program; }

std::wstring WideText(const std::string& text) {
    TUnicodeString wide = Utf8ToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

bool InitializeApplication(const char* programName) {
    Program = WideText(programName);
    const std::wstring className = Program + L".Application";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ApplicationWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    ::RegisterClassW(&windowClass);
    ApplicationWindow = ::CreateWindowExW(WS_EX_TOOLWINDOW, className.c_str(), Program.c_str(), WS_POPUP, 0, 0, 0,
                                          0, nullptr, nullptr, windowClass.hInstance, nullptr);
    return ApplicationWindow != nullptr;
}

void RunApplication() {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// WM_QUIT also ends the loop of an error box that is up.
void TerminateApplication() { ::PostQuitMessage(0); }

void RunEvery(unsigned intervalSeconds, std::function<void()> task) {
    Tasks.push_back(std::move(task));
    ::SetTimer(ApplicationWindow, Tasks.size(), intervalSeconds * 1000, nullptr);
}

void OnTerminationRequest(std::function<void()> handler) {
    OnRequest = std::move(handler);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ShowErrorBox(const std::string& text) {
    ::MessageBoxW(nullptr, WideText(text).c_str(), Program.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace quorvel
