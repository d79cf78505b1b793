#pragma once
// Clocks and files for the logging tests.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "logging/LogClock.h"
#include "tests/profile/ScratchFolder.h"

namespace quorvel::test {

// A clock that moves only when the test moves it. Its Sleep blocks until
// Step() lets one slice pass (the ticks then advance by the slice) or until
// the sleeper is stopped, so a writer on it never flushes by itself.
class TManualLogClock final : public TLogClock {
public:
    explicit TManualLogClock(TDateTime Now, std::uint32_t Ticks = 0) : FNow(Now), FTicks(Ticks) {}

    TDateTime Now() const override;
    void SetNow(TDateTime Now);
    std::uint32_t TickCount() const override;
    void Sleep(std::uint32_t Milliseconds, std::stop_token Stop) const override;

    // Lets the one sleeping thread finish its slice and waits until it
    // sleeps again, having done whatever its loop does in between. False
    // when no thread came to sleep within a generous time.
    bool Step();

private:
    mutable std::mutex FLock;
    mutable std::condition_variable_any FChanged;
    TDateTime FNow;
    mutable std::uint32_t FTicks;
    mutable int FSleepers = 0;
    mutable int FGrants = 0;
};

// Local time fixed at one date and time; ticks and sleeps are the system's,
// so writers flush by themselves.
class TFixedDateClock final : public TLogClock {
public:
    explicit TFixedDateClock(TDateTime Now) : FNow(Now) {}
    TDateTime Now() const override { return FNow; }
    std::uint32_t TickCount() const override { return SystemLogClock().TickCount(); }
    void Sleep(std::uint32_t Milliseconds, std::stop_token Stop) const override {
        SystemLogClock().Sleep(Milliseconds, Stop);
    }

private:
    const TDateTime FNow;
};

std::string ReadFileBytes(const std::filesystem::path& File);
void WriteFileBytes(const std::filesystem::path& File, const std::string& Bytes);

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace quorvel::test
