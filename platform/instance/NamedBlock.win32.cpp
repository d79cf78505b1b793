#include "platform/instance/NamedBlock.h"

#include <windows.h>

#include <utility>

#include "platform/file/SystemError.h"
#include "platform/instance/LittleEndian.h"

namespace quorvel {
namespace {

std::wstring WideName(std::u16string_view name) { return std::wstring(name.begin(), name.end()); }

// The mapping calls give null, not INVALID_HANDLE_VALUE, for no handle.
TSystemHandle Owned(HANDLE handle) {
    return handle ? TSystemHandle(reinterpret_cast<std::intptr_t>(handle)) : TSystemHandle();
}

}  // namespace

TNamedBlock::TNamedBlock(TNamedBlock&& other) noexcept
    : FHandle(std::move(other.FHandle)), FView(std::exchange(other.FView, nullptr)) {}

TNamedBlock& TNamedBlock::operator=(TNamedBlock&& other) noexcept {
    if (this != &other) {
        Unmap();
        FHandle = std::move(other.FHandle);
        FView = std::exchange(other.FView, nullptr);
    }
    return *this;
}

TNamedBlock::~TNamedBlock() { Unmap(); }

void TNamedBlock::Unmap() noexcept {
    if (FView) ::UnmapViewOfFile(std::exchange(FView, nullptr));
}

TNamedBlockCreation TNamedBlock::Create(std::u16string_view name) {
    TNamedBlockCreation result;
    // Default security, not inheritable; the paging file gives a new block
    // all zero.
    HANDLE handle = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, NamedBlockSize,
                                         WideName(name).c_str());
    result.AlreadyExists = handle && ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (!handle) result.Problem = LastSystemErrorText();
    result.Block.FHandle = Owned(handle);
    return result;
}

TNamedBlock TNamedBlock::OpenMapped(std::u16string_view name, bool writable) {
    const DWORD access = writable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ;
    TNamedBlock block;
    block.FHandle = Owned(::OpenFileMappingW(access, FALSE, WideName(name).c_str()));
    if (!block.IsValid()) return block;
    // A view is whole pages, so even a smaller block of the name made by
    // someone else reads safely at offset 0.
    block.FView = static_cast<unsigned char*>(
        ::MapViewOfFile(reinterpret_cast<HANDLE>(block.FHandle.Get()), access, 0, 0, 0));
    return block;
}

std::uint32_t TNamedBlock::ReadHandle() const { return ReadLittleEndian32(FView); }

void TNamedBlock::WriteHandle(std::uint32_t handle) { WriteLittleEndian32(FView, handle); }

}  // namespace quorvel
