#include "platform/ui/Form.h"

#include <exception>
#include <system_error>

#include "platform/ui/Application.h"
#include "platform/ui/ApplicationIconNative.win32.h"
#include "platform/ui/ApplicationNative.win32.h"
#include "platform/ui/FormNative.win32.h"

namespace quorvel {

struct TForm::TImpl {
    explicit TImpl(TForm& owner);
    ~TImpl() { ::DestroyWindow(Window); }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    static const wchar_t* ClassName();
    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
    void SetZOrder(HWND after) { ::SetWindowPos(Window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

    TForm& Owner;
    HWND Window = nullptr;
};

namespace {

// Messages of the program's own numbers, from other processes among others.
bool IsPrivateMessage(UINT msg) { return msg >= WM_USER && msg < 0xC000; }

}  // namespace

// The form's window class, named after the program.
const wchar_t* TForm::TImpl::ClassName() {
    static const std::wstring name = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = ProgramName().c_str();
        ::RegisterClassW(&windowClass);
        return ProgramName();
    }();
    return name.c_str();
}

TForm::TImpl::TImpl(TForm& owner) : Owner(owner) {
    Window = ::CreateWindowExW(0, ClassName(), L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!Window) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateWindowExW");
}

LRESULT CALLBACK TForm::TImpl::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* impl = static_cast<TImpl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
    }
    auto* impl = reinterpret_cast<TImpl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!impl || impl->Window != window) return ::DefWindowProcW(window, msg, wParam, lParam);
    // No exception leaves through the system's dispatch.
    try {
        return impl->Dispatch(msg, wParam, lParam);
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    } catch (...) {
    }
    return 0;
}

LRESULT TForm::TImpl::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsPrivateMessage(msg)) return Owner.WndProc(msg);
    switch (msg) {
        case WM_CLOSE:
            Owner.Close();
            return 0;
        case WM_SHOWWINDOW:
            // Sent before the window shows, as the form's own showing event.
            if (wParam) {
                try {
                    Owner.FormShow();
                } catch (const std::exception& error) {
                    ShowErrorBox(error.what());
                }
            }
            break;
        default:
            break;
    }
    return ::DefWindowProcW(Window, msg, wParam, lParam);
}

TForm::TForm() : FImpl(std::make_unique<TImpl>(*this)) {}

TForm::~TForm() = default;

HWND TFormNative::Window(const TForm& form) { return form.FImpl->Window; }

// Handles are 32 bits wide on 64-bit Windows too, for processes of either width.
TWindowHandle TForm::Handle() const noexcept {
    return static_cast<TWindowHandle>(reinterpret_cast<std::uintptr_t>(FImpl->Window));
}

void TForm::SetCaption(const char* caption) { ::SetWindowTextW(FImpl->Window, WideText(caption).c_str()); }

// The window's rectangle is its outer size, frame included.
void TForm::SetOuterSize(int width, int height) {
    ::SetWindowPos(FImpl->Window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::HideMaximizeButton() {
    LONG_PTR style = ::GetWindowLongPtrW(FImpl->Window, GWL_STYLE);
    ::SetWindowLongPtrW(FImpl->Window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MAXIMIZEBOX));
    ::SetWindowPos(FImpl->Window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetIcons(const TApplicationIcons& icons) {
    ::SendMessageW(FImpl->Window, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(TApplicationIconsNative::Large(icons)));
    ::SendMessageW(FImpl->Window, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(TApplicationIconsNative::Small(icons)));
}

bool TForm::Visible() const { return ::IsWindowVisible(FImpl->Window); }

bool TForm::Minimized() const { return ::IsIconic(FImpl->Window); }

void TForm::Show() {
    ::ShowWindow(FImpl->Window, SW_SHOW);
    FImpl->SetZOrder(HWND_TOP);
}

void TForm::Hide() { ::ShowWindow(FImpl->Window, SW_HIDE); }

void TForm::Minimize() { ::ShowWindow(FImpl->Window, SW_MINIMIZE); }

// A maximised window that was minimised comes back maximised.
void TForm::Unminimize() { ::ShowWindow(FImpl->Window, SW_RESTORE); }

// Works without the maximise button too, as for the program's own calls.
void TForm::Maximize() { ::ShowWindow(FImpl->Window, SW_MAXIMIZE); }

void TForm::SetTopmost(bool topmost) { FImpl->SetZOrder(topmost ? HWND_TOPMOST : HWND_NOTOPMOST); }

// A later start has allowed this process the foreground before its message.
void TForm::Activate() { ::SetForegroundWindow(FImpl->Window); }

void TForm::Close() {
    if (FormClose()) TerminateApplication();
}

// The press itself is the system's, still going on: a drag on the caption.
void TForm::BeginMoveDrag(int, int, int, std::uint32_t) {
    ::ReleaseCapture();
    ::SendMessageW(FImpl->Window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

}  // namespace quorvel
