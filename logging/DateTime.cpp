/*
 * Converts between calendar parts and day counts from 30 December 1899, with the time of day as
 * the fraction, using std::chrono civil-date arithmetic. EncodeDateTime adds whole days and the
 * share of a day's milliseconds. DecodeDateTime rounds back to whole milliseconds and splits them
 * up again. DayNumber truncates.
 */
#include "logging/DateTime.h"

#include <chrono>
#include <cmath>

namespace quorvel {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// 30 December 1899 counted from the Unix epoch.
constexpr std::chrono::sys_days kEpoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};

}  // namespace

TDateTime EncodeDateTime(const TDateTimeParts& Parts) {
    using namespace std::chrono;
    const sys_days date{year{Parts.Year} / month{static_cast<unsigned>(Parts.Month)} /
                        day{static_cast<unsigned>(Parts.Day)}};
    const std::int64_t milliseconds =
        ((Parts.Hour * 60LL + Parts.Minute) * 60 + Parts.Second) * 1000 + Parts.Millisecond;
    // For example, 1 January 1900 at 12:00 is 2 days plus 43,200,000 / 86,400,000, giving 2.5.
    return static_cast<double>((date - kEpoch).count()) + static_cast<double>(milliseconds) / kMillisecondsPerDay;
}

TDateTimeParts DecodeDateTime(TDateTime DateTime) {
    using namespace std::chrono;
    const std::int64_t total = std::llround(DateTime * kMillisecondsPerDay);
    std::int64_t days = total / kMillisecondsPerDay;
    std::int64_t ofDay = total % kMillisecondsPerDay;
    // Division truncates toward zero, so negative values are moved down a day. For example, -0.25
    // gives total -21,600,000 and ofDay 64,800,000 with days -1, which is 29 December 1899 at
    // 18:00.
    if (ofDay < 0) {
        ofDay += kMillisecondsPerDay;
        --days;
    }
    const year_month_day date{kEpoch + std::chrono::days{days}};
    TDateTimeParts parts;
    parts.Year = static_cast<int>(date.year());
    parts.Month = static_cast<int>(static_cast<unsigned>(date.month()));
    parts.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    parts.Millisecond = static_cast<int>(ofDay % 1000);
    parts.Second = static_cast<int>(ofDay / 1000 % 60);
    parts.Minute = static_cast<int>(ofDay / 60'000 % 60);
    parts.Hour = static_cast<int>(ofDay / 3'600'000);
    return parts;
}

std::int32_t DayNumber(TDateTime DateTime) { return static_cast<std::int32_t>(std::trunc(DateTime)); }

}  // namespace quorvel
