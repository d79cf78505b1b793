#pragma once
// A top-level window with the form's life cycle: created hidden with its
// handle, shown and hidden, minimised and restored, closed through a query
// that may refuse, and reachable from other processes through its handle.

#include <cstdint>
#include <memory>

#include "platform/instance/WindowChannel.h"
#include "platform/ui/ApplicationIcon.h"

namespace quorvel {

class TForm {
public:
    // The window exists hidden, with its handle and message socket; throws
    // std::system_error when the socket cannot be opened.
    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TWindowHandle Handle() const noexcept;

    void SetCaption(const char* caption);
    // Outer size, window-manager frame included.
    void SetOuterSize(int width, int height);
    // No maximise button or action for the user; Maximize still works.
    void HideMaximizeButton();
    void SetIcons(const TApplicationIcons& icons);

    bool Visible() const;
    bool Minimized() const;
    // Shows the window and brings it to the front of the window order.
    void Show();
    void Hide();
    void Minimize();
    void Unminimize();
    void Maximize();
    void SetTopmost(bool topmost);
    // Activates the window with the best timestamp at hand: a passed-on
    // startup token's, the current event's, or the display's clock.
    void Activate();
    // Asks FormClose; closing the main form ends the main loop.
    void Close();
    // Starts a move drag as if from the given mouse-button press.
    void BeginMoveDrag(int button, int rootX, int rootY, std::uint32_t time);

protected:
    // Runs whenever the window changes from hidden to shown.
    virtual void FormShow() = 0;
    // Runs on every close request: the close button, Alt+F4, another
    // process, Close. True: the window closes. False: it stays open.
    virtual bool FormClose() = 0;
    // A message from another process; the result goes back to the sender.
    virtual std::uint32_t WndProc(std::uint32_t msg) = 0;

private:
    // The back end's files reach the native window through it.
    friend struct TFormNative;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace quorvel
