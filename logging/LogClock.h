#pragma once
// The one place where logging reads time and waits, so that tests can move
// the clock across midnight or the tick wrap without waiting for either.

#include <cstdint>
#include <stop_token>

#include "logging/DateTime.h"

namespace quorvel {

class TLogClock {
public:
    virtual ~TLogClock() = default;
    // The local date and time, to the millisecond.
    virtual TDateTime Now() const = 0;
    // Milliseconds of a monotonic clock, wrapping after about 49.7 days.
    virtual std::uint32_t TickCount() const = 0;
    // Waits Milliseconds, or less once Stop is requested.
    virtual void Sleep(std::uint32_t Milliseconds, std::stop_token Stop) const = 0;
};

// The system's clocks: local time from the real-time clock, ticks from the
// monotonic one.
const TLogClock& SystemLogClock();

}  // namespace quorvel
