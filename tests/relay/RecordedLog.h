#pragma once
// Takes the logger's place in the relay tests (linked instead of it), so a
// test sees exactly the lines the relay writes.

#include <string>
#include <vector>

#include "logging/ULogger.h"

namespace quorvel::test {

struct TLogEntry {
    std::string Text;
    TLogType Type;
    friend bool operator==(const TLogEntry&, const TLogEntry&) = default;
};

std::vector<TLogEntry>& RecordedLog();

}  // namespace quorvel::test
