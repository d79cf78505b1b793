#include "crypto/Stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvel {

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    if (FPosition >= FBytes.size()) return 0;
    std::size_t available = FBytes.size() - static_cast<std::size_t>(FPosition);
    std::size_t moved = std::min(count, available);
    std::memcpy(buffer, FBytes.data() + FPosition, moved);
    FPosition += moved;
    return moved;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    // A position past the end leaves a gap of zero bytes, as a file would.
    if (FPosition > FBytes.size()) FBytes.resize(static_cast<std::size_t>(FPosition));
    const auto position = static_cast<std::size_t>(FPosition);
    // Overwrites what lies under the position and appends the rest, without
    // zero-filling the new bytes first; the string grows geometrically.
    FBytes.replace(position, std::min(count, FBytes.size() - position), static_cast<const char*>(buffer), count);
    FPosition = position + count;
    return count;
}

std::string TMemoryStream::TakeBytes() noexcept {
    FPosition = 0;
    return std::exchange(FBytes, std::string());
}

void TMemoryStream::Clear() noexcept {
    FBytes.clear();
    FPosition = 0;
}

}  // namespace quorvel
