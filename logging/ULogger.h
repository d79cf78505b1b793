#pragma once
// Process-wide logger: per-type daily files in "<exe name>.Log/" beside the
// executable.
//
// Lifetime: the program entry calls StartGlobalLogger() before anything
// logs. The logger stops by itself at exit (return from main or std::exit),
// after every object created after the start is gone, and no line is lost;
// StopGlobalLogger() stops it earlier. Lines written while no logger runs
// go to standard error.

#include <filesystem>
#include <string_view>

#include "logging/LogType.h"
#include "platform/text/NarrowText.h"

namespace quorvel {

class TIocpLoggerRef;
class TLogClock;

// Starts the global logger on "<exe name>.Log/" beside the executable;
// a running one is kept.
void StartGlobalLogger();
// Starts it on LogFolder with Clock, which must outlive it (tests).
void StartGlobalLogger(const std::filesystem::path& LogFolder, const TLogClock& Clock);
// Waits for the calls in flight, writes every buffered line to disk and
// closes the files; nothing happens when no logger runs.
void StopGlobalLogger();

// The running global logger, empty when none runs. The reference keeps it
// alive.
TIocpLoggerRef GlobalLogger();

// AppendLog(Log, LogType, CRLF) on the global logger.
void AppendGlobalLog(std::u16string_view Log, TLogType LogType, std::u16string_view CRLF);

// Appends CR LF to Text (narrow, system code set) and hands it to the global
// logger as AppendGlobalLog(widened text, LogType, empty CRLF) would, so
// that an empty line follows the entry in the file. Raises an
// error naming the file when the log file cannot be opened.
void WriteLogLine(const TAnsiString& Text, TLogType LogType);

}  // namespace quorvel
