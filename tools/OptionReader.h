#pragma once
// Walks a command's "--name [value]" options in order; each command decides
// what a name means and reports names it does not know.

#include <optional>
#include <string>

#include "tools/ToolCommand.h"

namespace quorvel::tool {

class TOptionReader {
public:
    explicit TOptionReader(const TArguments& arguments) : FArguments(arguments) {}

    // The next option's name; nothing once all are read.
    std::optional<std::string> Next() {
        if (FNext >= FArguments.size()) return std::nullopt;
        FName = FArguments[FNext++];
        return FName;
    }

    // The value that follows the current option's name.
    const std::string& Value() {
        if (FNext >= FArguments.size()) throw EUsageError(FName + " needs a value");
        return FArguments[FNext++];
    }

    [[noreturn]] void Unknown() const { throw EUsageError("unknown option \"" + FName + "\""); }

private:
    const TArguments& FArguments;
    std::size_t FNext = 0;
    std::string FName;
};

}  // namespace quorvel::tool
