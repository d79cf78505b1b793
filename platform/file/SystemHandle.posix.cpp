/*
 * Closes descriptors with close() and takes the last failure's text from errno.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file/SystemError.h"
#include "platform/file/SystemHandle.h"

namespace quorvel {

void TSystemHandle::Reset(std::intptr_t Handle) noexcept {
    if (IsValid()) ::close(static_cast<int>(FHandle));
    FHandle = Handle;
}

// The handle is emptied before closing, so it is never closed twice.
bool TSystemHandle::Close() noexcept { return ::close(static_cast<int>(std::exchange(FHandle, kNone))) == 0; }

std::string LastSystemErrorText() { return std::strerror(errno); }

}  // namespace quorvel
