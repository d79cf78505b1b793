// The start-error box as a module of its own: a start that fails before
// the window loads the toolkit for this box only, and a start without the
// window module can still show one.

#include "app/ProgramModules.h"
#include "platform/ui/Application.h"

using namespace quorvel;

extern "C" void QuorvelShowStartErrorBox(const char* text) noexcept {
    try {
        if (!InitializeApplication("quorvel")) return;
        // A logout ends the box like its button.
        OnTerminationRequest(TerminateApplication);
        ShowErrorBox(text);
    } catch (...) {
        // Standard error and the log have the text already.
    }
}
