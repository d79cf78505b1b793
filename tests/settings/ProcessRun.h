/*
 * Runs a command through the POSIX shell and gathers what it printed. Standard output is read from
 * a pipe, and standard error is written to a file and then read back. Both are returned in a
 * TProcessResult with the exit code. Quoted prepares each argument for that command line.
 */
#pragma once
// Runs a shell command line for a test and collects what it printed.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace quorvel::test {

struct TProcessResult {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

#ifndef _WIN32

// Arguments must already be quoted for the shell.
inline TProcessResult RunCommand(const std::string& commandLine, const std::string& errorsFile) {
    TProcessResult result;
    FILE* pipe = popen((commandLine + " 2>'" + errorsFile + "'").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.Output.append(buffer, got);
    int status = pclose(pipe);
    // A child ended by a signal leaves ExitCode at -1, which is the same value as a failed popen.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Errors = ReadWholeFile(errorsFile);
    return result;
}

inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // Each quote is closed, escaped and reopened, so it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

#endif

}  // namespace quorvel::test
