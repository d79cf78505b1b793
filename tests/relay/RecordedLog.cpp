/*
 * Keeps every WriteLogLine call in one process-wide vector, in call order, until a test clears it.
 */
#include "tests/relay/RecordedLog.h"

namespace quorvel {
namespace test {

std::vector<TLogEntry>& RecordedLog() {
    static std::vector<TLogEntry> entries;
    return entries;
}

}  // namespace test

void WriteLogLine(const TAnsiString& Text, TLogType LogType) { test::RecordedLog().push_back({Text.Bytes(), LogType}); }

}  // namespace quorvel
