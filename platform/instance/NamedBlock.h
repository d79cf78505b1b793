#pragma once
// The Windows single-instance block: a named mapping of 128 bytes backed by
// the paging file, in the logon session's own namespace. The system frees
// it with its last handle, so a crash never leaves one behind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file/SystemHandle.h"

namespace quorvel {

inline constexpr std::size_t NamedBlockSize = 128;

struct TNamedBlockCreation;

// One handle to a block, and a view of all of it once mapped.
class TNamedBlock {
public:
    TNamedBlock() = default;
    TNamedBlock(TNamedBlock&& other) noexcept;
    TNamedBlock& operator=(TNamedBlock&& other) noexcept;
    TNamedBlock(const TNamedBlock&) = delete;
    TNamedBlock& operator=(const TNamedBlock&) = delete;
    ~TNamedBlock();

    // Creates the block, all zero, or finds the one that exists. Not mapped.
    static TNamedBlockCreation Create(std::u16string_view name);
    // Opens an existing block by name and maps it, for reading or for
    // reading and writing; not mapped when either fails.
    static TNamedBlock OpenMapped(std::u16string_view name, bool writable);

    bool IsValid() const noexcept { return FHandle.IsValid(); }
    bool IsMapped() const noexcept { return FView != nullptr; }
    // 32-bit little-endian number at offset 0 of the view.
    std::uint32_t ReadHandle() const;
    void WriteHandle(std::uint32_t handle);

private:
    void Unmap() noexcept;

    TSystemHandle FHandle;
    unsigned char* FView = nullptr;
};

struct TNamedBlockCreation {
    TNamedBlock Block;           // not valid when the call failed
    bool AlreadyExists = false;  // another process made it first
    std::string Problem;         // the system's reason, when the call failed
};

}  // namespace quorvel
