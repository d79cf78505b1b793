#pragma once
// Owns one open handle of the system's file calls (a descriptor, or a
// Windows handle, in an integer wide enough for either) and closes it on
// every path.

#include <cstdint>
#include <utility>

namespace quorvel {

class TSystemHandle {
public:
    // -1 is no handle for both: no descriptor, INVALID_HANDLE_VALUE.
    static constexpr std::intptr_t kNone = -1;

    TSystemHandle() = default;
    explicit TSystemHandle(std::intptr_t Handle) noexcept : FHandle(Handle) {}
    TSystemHandle(TSystemHandle&& Other) noexcept : FHandle(std::exchange(Other.FHandle, kNone)) {}
    TSystemHandle& operator=(TSystemHandle&& Other) noexcept {
        if (this != &Other) Reset(std::exchange(Other.FHandle, kNone));
        return *this;
    }
    ~TSystemHandle() { Reset(); }

    std::intptr_t Get() const noexcept { return FHandle; }
    bool IsValid() const noexcept { return FHandle != kNone; }
    void Reset(std::intptr_t Handle = kNone) noexcept;
    // Closes now, for a caller that needs to know whether that worked.
    bool Close() noexcept;

private:
    std::intptr_t FHandle = kNone;
};

}  // namespace quorvel
