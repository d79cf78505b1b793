#pragma once
// The byte streams the cipher layers read and write: size, position, and
// Read / Write that report how many bytes they moved.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// A stream that delivers or accepts fewer bytes than the cipher layers need.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStream {
public:
    virtual ~TStream() = default;
    virtual std::uint64_t Size() const = 0;
    virtual std::uint64_t Position() const = 0;
    virtual void SetPosition(std::uint64_t position) = 0;
    // Returns the number of bytes read, fewer than count only at the end.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Returns the number of bytes written.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
};

// A growable block of memory; writing past the end extends it.
class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : FBytes(std::move(bytes)) {}

    std::uint64_t Size() const override { return FBytes.size(); }
    std::uint64_t Position() const override { return FPosition; }
    void SetPosition(std::uint64_t position) override { FPosition = position; }
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;

    // Room for `size` bytes in all, so that writes up to it do not reallocate.
    void Reserve(std::size_t size) { FBytes.reserve(size); }
    const std::string& Bytes() const noexcept { return FBytes; }
    // Hands the bytes over and leaves the stream empty.
    std::string TakeBytes() noexcept;
    void Clear() noexcept;

private:
    std::string FBytes;
    std::uint64_t FPosition = 0;
};

}  // namespace quorvel
