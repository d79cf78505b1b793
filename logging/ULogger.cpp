// Placeholder until the logger is built.
#include "logging/ULogger.h"

#include <cstdio>

namespace quorvel {

void WriteLogLine(const TAnsiString& Text, TLogType LogType) {
    std::fprintf(stderr, "[%d] %s\n", static_cast<int>(LogType), Text.Bytes().c_str());
}

}  // namespace quorvel
