#pragma once
// Date-time values as the log files see them: days since 30 December 1899
// with the time of day as the fraction, in local time.

#include <cstdint>

namespace quorvel {

using TDateTime = double;

struct TDateTimeParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;

    friend bool operator==(const TDateTimeParts&, const TDateTimeParts&) = default;
};

TDateTime EncodeDateTime(const TDateTimeParts& Parts);
// Rounds to the nearest millisecond.
TDateTimeParts DecodeDateTime(TDateTime DateTime);

// The whole-day number: the fraction truncated toward zero. Two values fall
// on the same calendar date when their day numbers are equal.
std::int32_t DayNumber(TDateTime DateTime);

}  // namespace quorvel
