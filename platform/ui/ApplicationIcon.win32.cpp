/*
 * Loads the executable's icon twice, at the system's large and small icon sizes, and holds both
 * handles for the object's life. The helper functions return the held handles, and the destructor
 * destroys each one.
 */
#include "platform/ui/ApplicationIcon.h"

#include "platform/ui/ApplicationIconNative.win32.h"

namespace quorvel {
namespace {

// The executable's icon resource "MAINICON", in the size nearest to the
// system's metric.
HICON LoadMainIcon(int widthMetric, int heightMetric) {
    // LoadImageW returns null when no such resource exists. That null is kept, and the destructor
    // skips it.
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                           ::GetSystemMetrics(widthMetric), ::GetSystemMetrics(heightMetric),
                                           LR_DEFAULTCOLOR));
}

}  // namespace

struct TApplicationIcons::TImpl {
    TImpl() : Large(LoadMainIcon(SM_CXICON, SM_CYICON)), Small(LoadMainIcon(SM_CXSMICON, SM_CYSMICON)) {}
    ~TImpl() {
        if (Large) ::DestroyIcon(Large);
        if (Small) ::DestroyIcon(Small);
    }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    HICON Large;
    HICON Small;
};

TApplicationIcons::TApplicationIcons() : FImpl(std::make_unique<TImpl>()) {}

TApplicationIcons::~TApplicationIcons() = default;

HICON TApplicationIconsNative::Large(const TApplicationIcons& icons) { return icons.FImpl->Large; }

HICON TApplicationIconsNative::Small(const TApplicationIcons& icons) { return icons.FImpl->Small; }

}  // namespace quorvel
