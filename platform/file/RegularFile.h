#pragma once
// Existing regular files, opened to be read whole.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/file/SystemError.h"
#include "platform/file/SystemHandle.h"

namespace quorvel {

// A path that names no regular file (a FIFO, a pipe, a device, a folder):
// opening or reading it could block for good, so it is refused. The
// message says what the path names.
class ENotRegularFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRegularFile {
public:
    // Opens Path for reading without waiting for a FIFO's writer or a
    // device; nothing when Path does not exist. Raises ENotRegularFile, or
    // EFileError for any other failure.
    static std::optional<TRegularFile> Open(const std::filesystem::path& Path);

    // The bytes from here to the end. Raises EFileError.
    std::string ReadAll();
    const TSystemHandle& Handle() const noexcept { return FFile; }

private:
    explicit TRegularFile(TSystemHandle File) : FFile(std::move(File)) {}

    TSystemHandle FFile;
};

}  // namespace quorvel
