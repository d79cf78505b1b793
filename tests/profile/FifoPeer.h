#pragma once
// A FIFO in place of a file, with a peer that opens it for writing whenever
// a reader waits on it and closes it again at once: a reader that would
// block on it for good sees an empty file instead, so a test of a refusal
// fails rather than hangs when the refusal is missing.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace quorvel::test {

class TFifoPeer {
public:
    explicit TFifoPeer(std::string path) : FPath(std::move(path)) {
        if (mkfifo(FPath.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
        FThread = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // Succeeds only while a reader has it open.
                int writer = open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) close(writer);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    TFifoPeer(const TFifoPeer&) = delete;
    TFifoPeer& operator=(const TFifoPeer&) = delete;

private:
    std::string FPath;
    std::jthread FThread;  // last: stops before the fields go
};

}  // namespace quorvel::test
