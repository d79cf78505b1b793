#pragma once
// What the page's script functions may ask of the main window. The bridge
// owns it, free of any toolkit, so that its handlers stay portable; the main
// window (ui/) implements it.

#include <optional>
#include <string>

namespace quorvel {

class TMainWindowActions {
public:
    virtual ~TMainWindowActions() = default;

    // A move drag started from the mouse-button press that led to the call.
    virtual void BeginMoveDrag() = 0;
    virtual void Minimize() = 0;
    virtual void Maximize() = 0;
    // Hides the window; the tray icon and a second start bring it back.
    virtual void HideWindow() = 0;
    // Raises and activates the window and gives the web view the keyboard
    // focus; never shows a hidden window or restores a minimised one.
    virtual void ActivateWindow() = 0;
    // The tray menu's exit entry: ends the program once control is back in
    // the main loop.
    virtual void N1Click() = 0;
    // A modal open-file dialog on the window; the chosen file's path in the
    // file system's encoding (platform/file/FileName.h), nothing when the
    // user cancels.
    virtual std::optional<std::string> ChooseFile() = 0;
};

// The one main window of the process, or nullptr before it exists.
TMainWindowActions* MainWindowActions();
void SetMainWindowActions(TMainWindowActions* window);

}  // namespace quorvel
