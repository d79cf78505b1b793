/*
 * Implements the manual log clock, which hands a sleeping writer thread one slice at a time under
 * a single lock, and the byte-exact file helpers the logging tests compare against.
 */
#include "tests/logging/LogTestSupport.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace quorvel::test {

namespace {
constexpr auto kPatience = std::chrono::seconds(60);
}

TDateTime TManualLogClock::Now() const {
    std::scoped_lock lock(FLock);
    return FNow;
}

void TManualLogClock::SetNow(TDateTime Now) {
    std::scoped_lock lock(FLock);
    FNow = Now;
}

std::uint32_t TManualLogClock::TickCount() const {
    std::scoped_lock lock(FLock);
    return FTicks;
}

void TManualLogClock::Sleep(std::uint32_t Milliseconds, std::stop_token Stop) const {
    std::unique_lock lock(FLock);
    ++FSleepers;
    FChanged.notify_all();
    // A stop ends the wait without a grant, so the ticks stay as they were.
    if (FChanged.wait(lock, Stop, [this] { return FGrants > 0; })) {
        --FGrants;
        FTicks += Milliseconds;
    }
    // The sleeper leaves the count before waking Step, so Step returns only once the thread has
    // come back into Sleep.
    --FSleepers;
    FChanged.notify_all();
}

bool TManualLogClock::Step() {
    std::unique_lock lock(FLock);
    if (!FChanged.wait_for(lock, kPatience, [this] { return FSleepers > 0; })) return false;
    ++FGrants;
    FChanged.notify_all();
    return FChanged.wait_for(lock, kPatience, [this] { return FGrants == 0 && FSleepers > 0; });
}

std::string ReadFileBytes(const std::filesystem::path& File) {
    std::ifstream in(File, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& File, const std::string& Bytes) {
    std::ofstream(File, std::ios::binary) << Bytes;
}

}  // namespace quorvel::test
