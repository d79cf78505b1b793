#pragma once
// Whole-file reads and crash-safe whole-file replacement. A replacement
// writes a temporary file in the same folder, flushes it to the device,
// renames it over the file and flushes the folder, so a crash or a power
// loss leaves either the old or the new file, never a torn one.

#include <functional>
#include <optional>
#include <string>

#include "platform/file/RegularFile.h"
#include "platform/file/SystemError.h"

namespace quorvel {

// A replacement that was refused or failed; the file is as it was.
using EFileReplaceError = EFileError;

// The file's bytes; nothing when it is missing or cannot be read. Raises
// ENotRegularFile.
std::optional<std::string> ReadFileBytes(const std::string& path);

// Replaces the file by Edit(its bytes, empty when it does not exist yet).
// Writers in the same folder take turns, so no update is lost. A file
// without any write permission bit and a folder without one are read-only,
// for root too (on Windows: a file with the read-only attribute). The file
// keeps its permission bits (a new one gets those the umask leaves) and its
// owner where the process may keep it; on Windows the new file takes the
// folder's inherited permissions, as MoveFileExW leaves it. A path
// that is a symbolic link replaces the file it points to, and makes it when
// the link dangles. Temporary files that a killed writer left beside the
// file go at the next replacement. Throws EFileReplaceError or
// ENotRegularFile; an exception of Edit passes through unchanged.
void ReplaceFile(const std::string& path, const std::function<std::string(const std::string&)>& edit);

}  // namespace quorvel
