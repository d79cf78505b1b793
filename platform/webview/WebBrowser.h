#pragma once
// The browser control: the engine's web view, filling the form it is put in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/text/NarrowText.h"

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
    // Why the page's process runs without the engine's sandbox.
    using TNoSandboxReport = std::function<void(const std::string& reason)>;

    // Starts checking for the sandbox at once. onNoSandbox is told, while
    // CreateView starts the engine, when the page runs without it.
    explicit TWebBrowser(TNoSandboxReport onNoSandbox);
    ~TWebBrowser();
    TWebBrowser(const TWebBrowser&) = delete;
    TWebBrowser& operator=(const TWebBrowser&) = delete;

    // Starts the engine and puts its view into parent, filling it, white,
    // with the user agent, cookies on and zoom 100 %. Throws EWebEngineError.
    void CreateView(TForm& parent, const char* userAgent);
    bool HasView() const noexcept;
    // Loads the address as given; nothing without a view.
    void LoadUrl(const TUnicodeString& address);
    void SetFocus();
    // The last press of a mouse button in the view.
    std::optional<TButtonPress> LastButtonPress() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace quorvel
