#pragma once
// What the tray's back ends share: the menu's entries and the rule that no
// exception leaves a toolkit callback.

#include <glib.h>

#include <deque>
#include <exception>
#include <functional>
#include <string>

namespace quorvel {

using TTrayAction = std::function<void()>;

struct TTrayMenuItem {
    std::string Caption;
    TTrayAction OnClick;
};

// A deque: entries keep their address as more are added, and the back ends
// keep pointers to them.
using TTrayMenuItems = std::deque<TTrayMenuItem>;

inline void RunGuarded(const TTrayAction& action) {
    try {
        if (action) action();
    } catch (const std::exception& error) {
        g_warning("tray action failed: %s", error.what());
    }
}

}  // namespace quorvel
