#include "platform/instance/InstanceBlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/instance/LittleEndian.h"

namespace quorvel {

TBlockCreation CreateInstanceBlock(const std::string& path) {
    TBlockCreation result;
    TUniqueFd block(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!block.IsValid()) return result;
    if (::flock(block.Get(), LOCK_EX | LOCK_NB) != 0) {
        result.AlreadyExists = errno == EWOULDBLOCK;
        if (result.AlreadyExists) result.Handle = std::move(block);
        return result;
    }
    // The size is set before the content is cleared and never shrinks below
    // the block, so a reader's mapping of an older block stays valid.
    static constexpr std::array<char, InstanceBlockSize> Zeros{};
    if (::ftruncate(block.Get(), InstanceBlockSize) != 0 ||
        ::pwrite(block.Get(), Zeros.data(), Zeros.size(), 0) != static_cast<ssize_t>(Zeros.size()))
        return result;
    result.Handle = std::move(block);
    return result;
}

TUniqueFd OpenInstanceBlock(const std::string& path, bool writable) {
    return TUniqueFd(::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC));
}

TBlockView::TBlockView(const TUniqueFd& block, bool writable) {
    struct stat info {};
    if (!block.IsValid() || ::fstat(block.Get(), &info) != 0 || info.st_size < static_cast<off_t>(InstanceBlockSize))
        return;
    int protection = PROT_READ | (writable ? PROT_WRITE : 0);
    void* data = ::mmap(nullptr, InstanceBlockSize, protection, MAP_SHARED, block.Get(), 0);
    if (data != MAP_FAILED) FData = static_cast<unsigned char*>(data);
}

TBlockView::TBlockView(TBlockView&& other) noexcept : FData(std::exchange(other.FData, nullptr)) {}

TBlockView& TBlockView::operator=(TBlockView&& other) noexcept {
    if (this != &other) {
        Unmap();
        FData = std::exchange(other.FData, nullptr);
    }
    return *this;
}

TBlockView::~TBlockView() { Unmap(); }

void TBlockView::Unmap() noexcept {
    if (FData) ::munmap(FData, InstanceBlockSize);
    FData = nullptr;
}

std::uint32_t TBlockView::ReadHandle() const { return ReadLittleEndian32(FData); }

void TBlockView::WriteHandle(std::uint32_t handle) { WriteLittleEndian32(FData, handle); }

}  // namespace quorvel
