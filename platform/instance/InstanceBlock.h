#pragma once
// A named block of 128 bytes shared by the processes of one user: a file in
// the runtime folder. The process that holds an exclusive flock on it has
// created it; the kernel drops the lock when that process dies, so a crash
// never leaves a block behind that blocks the next start.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/process/UniqueFd.h"

namespace quorvel {

inline constexpr std::size_t InstanceBlockSize = 128;

struct TBlockCreation {
    TUniqueFd Handle;         // invalid when the block could not be created or opened
    bool AlreadyExists = false;  // another living process holds the block
    std::string Problem;      // why the block could not be had, when it could not
};

// Opens or creates the block file and tries to take its lock. A new block
// (lock taken) starts all zero. Anything but a regular file at the path (a
// link, a folder, a FIFO) is refused, without waiting on it.
TBlockCreation CreateInstanceBlock(const std::string& path);

// Opens an existing block, for reading or for reading and writing; invalid
// for anything but a regular file.
TUniqueFd OpenInstanceBlock(const std::string& path, bool writable);

// Whether block is the file now at path.
bool IsFileAt(const TUniqueFd& block, const std::string& path);

// A block once at path, since deleted or replaced, that another living
// process of this user still holds locked: the first instance, before it has
// made its block again. Opened for reading; invalid when there is none.
TUniqueFd OpenLostBlockHeldElsewhere(const std::string& path);

// A shared mapping of the whole block; unmapped on destruction.
class TBlockView {
public:
    TBlockView() = default;
    // Invalid when the block is shorter than its size (its creator has not
    // sized it yet) or cannot be mapped.
    TBlockView(const TUniqueFd& block, bool writable);
    TBlockView(TBlockView&& other) noexcept;
    TBlockView& operator=(TBlockView&& other) noexcept;
    TBlockView(const TBlockView&) = delete;
    TBlockView& operator=(const TBlockView&) = delete;
    ~TBlockView();

    bool IsValid() const noexcept { return FData != nullptr; }
    // 32-bit little-endian number at offset 0.
    std::uint32_t ReadHandle() const;
    void WriteHandle(std::uint32_t handle);

private:
    void Unmap() noexcept;

    unsigned char* FData = nullptr;
};

}  // namespace quorvel
