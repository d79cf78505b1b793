#pragma once
// The open-file dialog.

#include <optional>
#include <string>

#include "platform/ui/Form.h"

namespace quorvel {

// One existing file chosen in a modal dialog on parent: its path in the file
// system's encoding, nothing when the user cancels.
std::optional<std::string> ChooseOpenFile(TForm& parent);

}  // namespace quorvel
