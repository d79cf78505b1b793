#pragma once
// Process-wide logger: per-type daily files in "<exe name>.Log/" beside the
// executable.

#include <cstdint>

#include "platform/text/NarrowText.h"

namespace quorvel {

enum TLogType : std::uint8_t { ltNormal, ltWarning, ltError, ltException };

// Appends CR LF to Text (narrow, system code set) and hands it to the global
// logger. Raises an error naming the file when the log file cannot be opened.
void WriteLogLine(const TAnsiString& Text, TLogType LogType);

}  // namespace quorvel
