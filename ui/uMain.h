#pragma once
// The main window: a web view filling it, a tray icon that keeps the program
// reachable while the window is hidden, and closing that only minimises.

#include <memory>

#include "platform/tray/TrayIcon.h"
#include "platform/ui/Form.h"
#include "platform/webview/WebBrowser.h"
#include "bridge/MainWindowActions.h"

namespace quorvel {

// The single-instance guard's restore message.
inline constexpr std::uint32_t RestoreMessage = 6032;

class TMainTavo : public TForm, public TMainWindowActions {
public:
    // Created hidden, without icons; they come with the first showing.
    TMainTavo();
    ~TMainTavo() override;

    // TMainWindowActions, for the page's script functions.
    void BeginMoveDrag() override;
    void Minimize() override;
    void Maximize() override;
    void HideWindow() override;
    void ActivateWindow() override;
    void N1Click() override;
    std::optional<std::string> ChooseFile() override;

    // Shows the window; the first showing starts the web engine, then puts
    // up the window's icons and the tray icon. Throws EWebEngineError when
    // the engine cannot be loaded.
    void ShowMainForm();

private:
    void FormCreate();
    void FormShow() override;
    bool FormClose() override;
    std::uint32_t WndProc(std::uint32_t msg) override;
    void trycn1Click();
    void RestoreWindow();
    void LoadMainPage();
    void ShowIcons();

    TWebBrowser WkeWebBrowser1;
    std::unique_ptr<TTrayIcon> trycn1;
    bool FIsLoad = false;
    bool FIsClose = false;
};

// The one main window, or nullptr outside its lifetime.
extern TMainTavo* MainTavo;

}  // namespace quorvel
