#pragma once
// The commands of quorvel-tool. Each command lives in its own file and
// reports a wrong command line by throwing EUsageError; main turns that into
// exit code 2 with the reason and the usage.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::tool {

using TArguments = std::vector<std::string>;

class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TToolCommand {
    std::string_view Name;
    std::string_view Usage;  // one or more lines, each starting with "quorvel-tool "
    std::string_view Help;   // what the command is for, one paragraph
    int (*Run)(const TArguments& arguments);
};

int RunEncrypt(const TArguments& arguments);
int RunDecrypt(const TArguments& arguments);
int RunIni(const TArguments& arguments);
int RunSend(const TArguments& arguments);
int RunServe(const TArguments& arguments);

}  // namespace quorvel::tool
