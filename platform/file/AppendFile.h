#pragma once
// A file that one writer appends to while others may read it: opened, or
// made when missing, kept from other writers, flushed through to the disk.

#include <filesystem>
#include <span>
#include <string_view>

#include "platform/file/SystemError.h"
#include "platform/file/SystemHandle.h"

namespace quorvel {

// Another writer holds the file.
class EFileHeldError : public EFileError {
public:
    EFileHeldError() : EFileError("Another writer holds it.") {}
};

class TAppendFile {
public:
    // Opens Path for appending, or makes it when missing; Created() tells
    // which, with no window in which a file made meanwhile would count as
    // ours. Writers are kept out while it is open, readers never are.
    // Raises EFileHeldError, or EFileError with the system's reason.
    explicit TAppendFile(const std::filesystem::path& Path);

    bool Created() const noexcept { return FCreated; }
    // Writes the parts at the end of the file, in order and in as few calls
    // as the system takes, unless the disk refuses; what it refuses is lost.
    void Append(std::span<const std::string_view> Parts);
    // Flushes what was written through to the disk; a failure changes
    // nothing a writer could do.
    void Sync();
    // Whether the open file is still the one at Path: not deleted, renamed
    // away or replaced by another.
    bool IsAt(const std::filesystem::path& Path) const;

private:
    TSystemHandle FFile;
    bool FCreated = true;
};

}  // namespace quorvel
