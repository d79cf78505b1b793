/*
 * Reads standard input to its end and writes a whole buffer to standard output through the raw
 * descriptors, retrying any call that a signal interrupts.
 */
#include "tools/StandardStreams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quorvel::tool {

std::string ReadStandardInput() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        // EINTR means a signal cut the call short before any byte moved, so it is retried instead
        // of reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(errno));
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

void WriteStandardOutput(const std::string& Bytes) {
    for (std::size_t done = 0; done < Bytes.size();) {
        ssize_t put = write(STDOUT_FILENO, Bytes.data() + done, Bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(errno));
        // A write can take fewer bytes than offered; the offset moves past them and the rest goes
        // on the next turn.
        done += static_cast<std::size_t>(put);
    }
}

}  // namespace quorvel::tool
