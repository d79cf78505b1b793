/*
 * Holds the process's main window in a plain global pointer, which stays null until
 * SetMainWindowActions stores one.
 */
#include "bridge/MainWindowActions.h"

namespace quorvel {
namespace {
TMainWindowActions* gMainWindow = nullptr;
}

TMainWindowActions* MainWindowActions() { return gMainWindow; }
void SetMainWindowActions(TMainWindowActions* window) { gMainWindow = window; }

}  // namespace quorvel
