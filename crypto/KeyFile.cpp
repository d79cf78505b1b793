#include "crypto/KeyFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process/UniqueFd.h"

namespace quorvel {
namespace {

[[noreturn]] void Fail(const std::string& path) {
    throw EKeyFileError("cannot read key file \"" + path + "\": " + std::strerror(errno));
}

}  // namespace

TAnsiString ReadKeyFile(const std::string& path) {
    TUniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid()) Fail(path);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(path);
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (bytes.ends_with("\r\n"))
        bytes.resize(bytes.size() - 2);
    else if (bytes.ends_with('\n'))
        bytes.pop_back();
    return TAnsiString(std::move(bytes));
}

}  // namespace quorvel
