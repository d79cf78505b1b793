// The notification-area icon of the Windows shell, with a hidden window of
// its own that hears its clicks and the shell's restarts.
#include "platform/tray/TrayIcon.h"

#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/ApplicationIconNative.win32.h"
#include "platform/ui/ApplicationNative.win32.h"

namespace quorvel {

// Owns the hidden window, the popup menu, its own copy of the icon and the shell's entry for it.
// The constructor adds the icon to the shell and the destructor removes it.
struct TTrayIcon::TImpl {
    TImpl(const std::string& hint, const TApplicationIcons& icons, TAction onClick);
    ~TImpl();
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    // The shell sends this to Window for mouse events over the icon, with the mouse message in the
    // low word of lParam.
    static constexpr UINT CallbackMessage = WM_APP + 1;
    static const wchar_t* ClassName();
    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
    void AddIcon() { ::Shell_NotifyIconW(NIM_ADD, &Data); }
    void PopUpMenu();

    HWND Window = nullptr;
    HMENU Menu = ::CreatePopupMenu();
    NOTIFYICONDATAW Data{};
    TAction OnClick;
    std::vector<TAction> MenuActions;  // an entry's command is its index + 1
    bool LeftPressed = false;
    UINT TaskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
};

// Registers the window class once, on the first call, under the program name plus ".Tray". Later
// calls only return the stored name.
const wchar_t* TTrayIcon::TImpl::ClassName() {
    static const std::wstring name = [] {
        std::wstring className = ProgramName() + L".Tray";
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className.c_str();
        ::RegisterClassW(&windowClass);
        return className;
    }();
    return name.c_str();
}

namespace {

// Keeps any exception from leaving the window procedure: a std::exception shows its text in an
// error box, and any other is dropped.
void Run(const TTrayIcon::TAction& action) noexcept {
    try {
        if (action) action();
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    } catch (...) {
    }
}

}  // namespace

// Member initialisers run before the body, so Menu and TaskbarCreated already exist when
// CreateWindowExW sends its first messages.
TTrayIcon::TImpl::TImpl(const std::string& hint, const TApplicationIcons& icons, TAction onClick)
    : OnClick(std::move(onClick)) {
    // Top-level though never shown: a message-only window would not hear
    // the shell's broadcast when it restarts.
    Window = ::CreateWindowExW(WS_EX_TOOLWINDOW, ClassName(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), this);
    if (!Window) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "tray window");
    Data.cbSize = sizeof Data;
    Data.hWnd = Window;
    // There is one icon per window, so a fixed id is enough to name it in every Shell_NotifyIconW
    // call.
    Data.uID = 1;
    Data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    Data.uCallbackMessage = CallbackMessage;
    // A copy of its own, destroyed in ~TImpl, so the tray icon does not depend on how long icons
    // lives.
    if (HICON icon = TApplicationIconsNative::Small(icons)) Data.hIcon = ::CopyIcon(icon);
    // Cut to the buffer's length minus one. Data{} zeroed the buffer, so its last element stays
    // the terminator.
    std::wstring tip = WideText(hint).substr(0, std::size(Data.szTip) - 1);
    tip.copy(Data.szTip, tip.size());
    AddIcon();
}

// Removes the shell's icon while the window that Data names still exists.
TTrayIcon::TImpl::~TImpl() {
    ::Shell_NotifyIconW(NIM_DELETE, &Data);
    ::DestroyWindow(Window);
    ::DestroyMenu(Menu);
    if (Data.hIcon) ::DestroyIcon(Data.hIcon);
}

LRESULT CALLBACK TTrayIcon::TImpl::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the this passed to CreateWindowExW. Storing it lets later messages find
    // their TImpl.
    if (msg == WM_NCCREATE)
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* impl = reinterpret_cast<TImpl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages before WM_NCCREATE, and those sent before CreateWindowExW returns (Window still
    // null), get the default handling.
    if (!impl || impl->Window != window) return ::DefWindowProcW(window, msg, wParam, lParam);
    return impl->Dispatch(msg, wParam, lParam);
}

LRESULT TTrayIcon::TImpl::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A restarted shell has no icons, so the entry is added again.
    if (msg == TaskbarCreated) {
        AddIcon();
        return 0;
    }
    if (msg != CallbackMessage) return ::DefWindowProcW(Window, msg, wParam, lParam);
    switch (LOWORD(lParam)) {
        case WM_LBUTTONDOWN:
            LeftPressed = true;
            break;
        // Only after a press on the icon, so that a double click (whose
        // second press comes as WM_LBUTTONDBLCLK) counts once.
        case WM_LBUTTONUP:
            if (std::exchange(LeftPressed, false)) Run(OnClick);
            break;
        case WM_RBUTTONUP:
            PopUpMenu();
            break;
        default:
            break;
    }
    return 0;
}

void TTrayIcon::TImpl::PopUpMenu() {
    POINT at{};
    ::GetCursorPos(&at);
    // The menu closes on a click elsewhere only while its window is in front.
    ::SetForegroundWindow(Window);
    // With TPM_RETURNCMD the call returns the chosen entry's id, or 0 when the menu is dismissed,
    // instead of posting WM_COMMAND.
    UINT command = ::TrackPopupMenu(Menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, Window,
                                    nullptr);
    ::PostMessageW(Window, WM_NULL, 0, 0);
    // Ids start at 1, so 0 (nothing chosen) falls outside the range. Id 3 runs MenuActions[2], the
    // third entry added.
    if (command >= 1 && command <= MenuActions.size()) Run(MenuActions[command - 1]);
}

TTrayIcon::TTrayIcon(const std::string& hint, const TApplicationIcons& icons, TAction onClick)
    : FImpl(std::make_unique<TImpl>(hint, icons, std::move(onClick))) {}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::AddMenuItem(const std::string& caption, TAction onClick) {
    // After the push, size() is the new entry's index + 1, and AppendMenuW takes that as its id:
    // the first entry gets 1.
    FImpl->MenuActions.push_back(std::move(onClick));
    ::AppendMenuW(FImpl->Menu, MF_STRING, FImpl->MenuActions.size(), WideText(caption).c_str());
}

}  // namespace quorvel
