#pragma once
// The notification-area icon with its menu. Where the desktop hosts
// StatusNotifierItems (a watcher on the session bus) the icon is one of
// those; elsewhere it is an XEmbed tray icon. Never both at once. Without
// any tray host the icon is simply not shown and the program runs on.

#include <functional>
#include <memory>
#include <string>

namespace quorvel {

class TApplicationIcons;

class TTrayIcon {
public:
    using TAction = std::function<void()>;

    // Shown from creation on, as soon as the main loop runs. The icon copies
    // the pictures it needs.
    TTrayIcon(const std::string& hint, const TApplicationIcons& icons, TAction onClick);
    ~TTrayIcon();
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    // Adds an entry to the menu that the right button opens.
    void AddMenuItem(const std::string& caption, TAction onClick);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace quorvel
