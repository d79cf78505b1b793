#pragma once
// The open-file dialog.

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace quorvel {

// One existing file chosen in a modal dialog on parent: its path in the file
// system's encoding, nothing when the user cancels.
std::optional<std::string> ChooseOpenFile(GtkWindow* parent);

}  // namespace quorvel
