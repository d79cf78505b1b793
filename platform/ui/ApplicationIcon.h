#pragma once
// The application icon, compiled into the executable in several sizes.

#include <memory>

namespace quorvel {

// Every size of the icon, for the window and the tray; none when the
// executable has none.
class TApplicationIcons {
public:
    TApplicationIcons();
    ~TApplicationIcons();
    TApplicationIcons(const TApplicationIcons&) = delete;
    TApplicationIcons& operator=(const TApplicationIcons&) = delete;

private:
    // The back end's files reach the pictures through it.
    friend struct TApplicationIconsNative;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace quorvel
