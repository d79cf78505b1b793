#pragma once
// The per-user folder that holds the instance block and the windows'
// message sockets.

#include <optional>
#include <string>

namespace quorvel {

// $XDG_RUNTIME_DIR; without it a folder of the user's own under the
// temporary folder, created on demand. Either must be a real folder owned by
// this user that nobody else can enter; nothing otherwise, since another user
// could then plant or read the block, and problem (when given) says why.
std::optional<std::string> RuntimeFolder(std::string* problem = nullptr);

// Why path is not a folder (a link does not count) owned by this user with
// mode 0700 or tighter; empty when it is one.
std::string PrivateFolderProblem(const std::string& path);

}  // namespace quorvel
