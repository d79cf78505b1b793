/*
 * Starts quorvel-tool as a child process. Output goes to a file named after ErrorsFile, and both
 * files are read back afterwards. Expected texts are converted from UTF-8 into the locale's code
 * set.
 */
#include "tests/settings/ToolRun.h"

#include <cstdlib>

#include "platform/text/NarrowText.h"
#include "tests/support/ChildProcess.h"

namespace quorvel::test {

std::string ToolPath() { return std::string(std::getenv("QUORVEL_BIN_DIR")) + "/quorvel-tool.exe"; }

TProcessResult RunTool(const std::vector<std::string>& Arguments, const std::string& InputFile,
                       const std::string& ErrorsFile, const std::string& Tool) {
    TProcessResult result;
    const std::string outputFile = ErrorsFile + ".out";
    {
        // With no input file, standard input comes from NUL; output is ErrorsFile plus .out.
        TChildProcess tool(Tool, Arguments, {InputFile.empty() ? "NUL" : InputFile, outputFile, ErrorsFile});
        result.ExitCode = tool.Wait().ExitCode;
    }
    result.Output = ReadWholeFile(outputFile);
    result.Errors = ReadWholeFile(ErrorsFile);
    return result;
}

std::string ToolText(const std::string& Utf8) { return ConvertCodeSet(Utf8, "UTF-8", LocaleCodeSet()); }

}  // namespace quorvel::test
