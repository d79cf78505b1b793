/*
 * Starts quorvel-tool through the shell with LC_ALL=C.UTF-8, quoting the tool and every argument,
 * and redirects input when a file is given. Output needs no conversion.
 */
#include "tests/settings/ToolRun.h"

#include <cstdlib>

namespace quorvel::test {

std::string ToolPath() { return std::string(std::getenv("QUORVEL_BIN_DIR")) + "/quorvel-tool"; }

TProcessResult RunTool(const std::vector<std::string>& Arguments, const std::string& InputFile,
                       const std::string& ErrorsFile, const std::string& Tool) {
    std::string commandLine = "LC_ALL=C.UTF-8 " + Quoted(Tool);
    for (const std::string& argument : Arguments) commandLine += " " + Quoted(argument);
    if (!InputFile.empty()) commandLine += " < " + Quoted(InputFile);
    return RunCommand(commandLine, ErrorsFile);
}

std::string ToolText(const std::string& Utf8) { return Utf8; }

}  // namespace quorvel::test
