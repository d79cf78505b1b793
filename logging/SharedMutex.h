#pragma once
// A std::shared_mutex that is ready before any thread shares it.

#include <shared_mutex>

namespace quorvel {

class TSharedMutex : public std::shared_mutex {
public:
    // On Windows, winpthreads makes a read-write lock on its first use, and
    // two first uses at once can each make one, so that two "exclusive"
    // holders run together. Taking it once here makes it while we are alone.
    TSharedMutex() {
        lock();
        unlock();
    }
};

}  // namespace quorvel
