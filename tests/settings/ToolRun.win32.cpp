#include "tests/settings/ToolRun.h"

#include <windows.h>

#include <cstdlib>

#include "platform/text/NarrowText.h"

namespace quorvel::test {
namespace {

std::wstring Wide(const std::string& utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

// One argument as the C runtime splits a command line: backslashes double
// only before a quote.
std::wstring QuotedArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

}  // namespace

std::wstring CommandLine(const std::vector<std::string>& Program) {
    std::wstring commandLine;
    for (const std::string& argument : Program)
        commandLine += (commandLine.empty() ? L"" : L" ") + QuotedArgument(Wide(argument));
    return commandLine;
}

namespace {

HANDLE Inherited(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

}  // namespace

std::string ToolPath() { return std::string(std::getenv("QUORVEL_BIN_DIR")) + "/quorvel-tool.exe"; }

TProcessResult RunTool(const std::vector<std::string>& Arguments, const std::string& InputFile,
                       const std::string& ErrorsFile, const std::string& Tool) {
    TProcessResult result;
    const std::wstring tool = Wide(Tool);
    std::vector<std::string> program{Tool};
    program.insert(program.end(), Arguments.begin(), Arguments.end());
    std::wstring commandLine = CommandLine(program);
    const std::string outputFile = ErrorsFile + ".out";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = InputFile.empty() ? Inherited("NUL", false) : Inherited(InputFile, false);
    startup.hStdOutput = Inherited(outputFile, true);
    startup.hStdError = Inherited(ErrorsFile, true);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD exitCode = 0;
        if (GetExitCodeProcess(process.hProcess, &exitCode)) result.ExitCode = static_cast<int>(exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(handle);
    result.Output = ReadWholeFile(outputFile);
    result.Errors = ReadWholeFile(ErrorsFile);
    return result;
}

std::string ToolText(const std::string& Utf8) { return ConvertCodeSet(Utf8, "UTF-8", LocaleCodeSet()); }

}  // namespace quorvel::test
