#include "logging/ULogger.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "logging/IocpLogger.h"
#include "logging/SharedMutex.h"
#include "platform/process/ExecutablePath.h"

namespace quorvel {
namespace {

struct TGlobalState {
    TSharedMutex Lock;  // shared by log calls, exclusive for start and stop
    TIocpLoggerRef Logger;
    std::once_flag StopAtExit;
};

// Never destroyed, so that a static object's destructor may still log.
TGlobalState& Global() {
    static TGlobalState* const state = new TGlobalState;
    return *state;
}

// Where lines go while no logger runs.
void WriteToStandardError(std::string_view Text) { std::fwrite(Text.data(), 1, Text.size(), stderr); }

}  // namespace

void StartGlobalLogger(const std::filesystem::path& LogFolder, const TLogClock& Clock) {
    TGlobalState& global = Global();
    // Registered at the first start, so the stop runs after the destructors of
    // everything created later.
    std::call_once(global.StopAtExit, [] { std::atexit(StopGlobalLogger); });
    std::unique_lock lock(global.Lock);
    if (!global.Logger) global.Logger = TIocpLogger::Create(LogFolder, Clock);
}

void StartGlobalLogger() {
    StartGlobalLogger(std::filesystem::path(ExecutableFolder()) / (ExecutableName() + ".Log"), SystemLogClock());
}

void StopGlobalLogger() {
    TIocpLoggerRef owner;
    {
        // Taking the lock exclusively waits for the calls in flight.
        std::unique_lock lock(Global().Lock);
        owner = std::move(Global().Logger);
    }
    // Giving up the owner's reference destroys the logger unless someone
    // still holds a GlobalLogger() reference; then that holder's release does.
}

TIocpLoggerRef GlobalLogger() {
    std::shared_lock lock(Global().Lock);
    return Global().Logger;
}

void AppendGlobalLog(std::u16string_view Log, TLogType LogType, std::u16string_view CRLF) {
    TGlobalState& global = Global();
    std::shared_lock lock(global.Lock);
    if (global.Logger) {
        global.Logger->AppendLog(Log, LogType, CRLF);
    } else {
        WriteToStandardError(Utf16ToUtf8(Log));
    }
}

void WriteLogLine(const TAnsiString& Text, TLogType LogType) {
    const std::string line = NarrowToUtf8(TAnsiString(Text.Bytes() + "\r\n"));
    TGlobalState& global = Global();
    std::shared_lock lock(global.Lock);
    if (global.Logger) {
        global.Logger->AppendUtf8Log(line, LogType);
    } else {
        WriteToStandardError(line);
    }
}

}  // namespace quorvel
