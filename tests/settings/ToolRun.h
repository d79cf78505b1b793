#pragma once
// Runs quorvel-tool as the people around the client run it, for a test.
// The tool's texts are pinned to one code set: UTF-8 on Linux (LC_ALL=
// C.UTF-8). On Windows they are in the ANSI code page, which the tool shares
// with the test: Wine takes it from LC_ALL when the test starts, and a new
// LC_ALL in a child's environment does not change it.

#include <string>
#include <vector>

#include "tests/settings/ProcessRun.h"

namespace quorvel::test {

// The tool of this build.
std::string ToolPath();
// Arguments in UTF-8; standard input from InputFile (none when empty); what
// the tool (a copy of it, say) printed, byte for byte. Its errors pass
// through ErrorsFile.
TProcessResult RunTool(const std::vector<std::string>& Arguments, const std::string& InputFile,
                       const std::string& ErrorsFile, const std::string& Tool = ToolPath());
// UTF-8 text as the tool prints it.
std::string ToolText(const std::string& Utf8);

}  // namespace quorvel::test
