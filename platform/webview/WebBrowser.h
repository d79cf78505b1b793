#pragma once
// The browser control: a WebKitGTK web view that fills its parent.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/text/NarrowText.h"
#include "platform/webview/BusyPageGuard.gtk.h"
#include "platform/webview/WebSandbox.h"

namespace quorvel {

class TForm;

// The web engine or the program's own web extension cannot be loaded.
class EWebEngineError : public std::runtime_error {
public:
    EWebEngineError() : std::runtime_error("Load wke.dll Error,Please check the file!") {}
};

// A mouse-button press inside the view, as a move drag needs it.
struct TButtonPress {
    int Button = 0;
    int RootX = 0;
    int RootY = 0;
    std::uint32_t Time = 0;
};

class TWebBrowser {
public:
    // Starts checking for the sandbox at once.
    TWebBrowser() = default;
    ~TWebBrowser();
    TWebBrowser(const TWebBrowser&) = delete;
    TWebBrowser& operator=(const TWebBrowser&) = delete;

    // Starts the engine and puts its view into parent, filling it, white,
    // with the user agent, cookies on and zoom 100 %. Throws EWebEngineError.
    void CreateView(TForm& parent, const char* userAgent);
    // Loads the address as given; nothing without a view.
    void LoadUrl(const TUnicodeString& address);
    // The engine's view, or nullptr before CreateView.
    WebKitWebView* GetWebViewHandle() const noexcept { return FView; }
    void SetFocus();
    // The last press of a mouse button in the view.
    std::optional<TButtonPress> LastButtonPress() const { return FLastPress; }

private:
    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer browser);

    TWebSandboxProbe FSandboxProbe;
    WebKitWebContext* FContext = nullptr;
    WebKitWebView* FView = nullptr;
    std::optional<TButtonPress> FLastPress;
    std::unique_ptr<TBusyPageGuard> FBusyGuard;
};

}  // namespace quorvel
