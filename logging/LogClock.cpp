/*
 * Supplies the system clock that SystemLogClock returns as one static instance. Local time comes
 * from CLOCK_REALTIME through localtime_r, ticks come from CLOCK_MONOTONIC, and the wait can be
 * cut short by a stop request.
 */
#include "logging/LogClock.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvel {
namespace {

class TSystemLogClock final : public TLogClock {
public:
    TDateTime Now() const override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // Local time is worked out once per second and thread: localtime_r
        // takes the time-zone lock, and log calls come many to the second.
        thread_local time_t cachedSecond = -1;
        thread_local TDateTime cachedStart = 0;
        if (now.tv_sec != cachedSecond) {
            tm local{};
            localtime_r(&now.tv_sec, &local);
            cachedStart = EncodeDateTime(
                {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0});
            cachedSecond = now.tv_sec;
        }
        // Nanoseconds are truncated to whole milliseconds and added to the cached second's start.
        // For example, 250,900,000 ns adds 250 / 86,400,000 of a day.
        return cachedStart + static_cast<double>(now.tv_nsec / 1'000'000) / 86'400'000;
    }

    std::uint32_t TickCount() const override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The cast keeps the low 32 bits, which makes the count wrap as the interface states.
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
    }

    void Sleep(std::uint32_t Milliseconds, std::stop_token Stop) const override {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock held(lock);
        // The predicate is always false, so only the timeout or a stop request ends the wait. The
        // mutex is local and never contended.
        wake.wait_for(held, Stop, std::chrono::milliseconds(Milliseconds), [] { return false; });
    }
};

}  // namespace

const TLogClock& SystemLogClock() {
    static const TSystemLogClock clock;
    return clock;
}

}  // namespace quorvel
