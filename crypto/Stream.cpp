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
    std::size_t end = static_cast<std::size_t>(FPosition) + count;
    // A position past the end leaves a gap of zero bytes, as a file would.
    if (end > FBytes.size()) FBytes.resize(end);
    std::memcpy(FBytes.data() + FPosition, buffer, count);
    FPosition = end;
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
