#pragma once
// Owns one file descriptor and closes it on every path.

#include <unistd.h>

#include <utility>

namespace quorvel {

class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int fd) noexcept : FFd(fd) {}
    TUniqueFd(TUniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TUniqueFd& operator=(TUniqueFd&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.FFd, -1));
        return *this;
    }
    ~TUniqueFd() { Reset(); }

    int Get() const noexcept { return FFd; }
    bool IsValid() const noexcept { return FFd >= 0; }
    void Reset(int fd = -1) noexcept {
        if (FFd >= 0) ::close(FFd);
        FFd = fd;
    }
    // Closes now, for a caller that needs to know whether that worked.
    bool Close() noexcept { return ::close(std::exchange(FFd, -1)) == 0; }

private:
    int FFd = -1;
};

}  // namespace quorvel
