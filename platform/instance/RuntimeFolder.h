#pragma once
// The per-user folder that holds the instance block and the windows'
// message sockets.

#include <optional>
#include <string>

namespace quorvel {

// $XDG_RUNTIME_DIR; without it a folder of the user's own under the
// temporary folder, created on demand. Either must be a real folder owned by
// this user that nobody else can enter; nothing otherwise, since another user
// could then plant or read the block.
std::optional<std::string> RuntimeFolder();

// True when path is a folder (not a link) owned by this user, mode 0700 or
// tighter.
bool IsPrivateFolder(const std::string& path);

}  // namespace quorvel
