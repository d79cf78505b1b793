#include <windows.h>

#include <stdexcept>

#include "platform/file/SystemHandle.h"
#include "platform/text/NarrowText.h"
#include "tests/support/ChildProcess.h"

namespace quorvel::test {

struct TChildProcess::TImpl {
    TSystemHandle Process;
    bool Killed = false;
    bool Ended = false;
    TSystemHandle ToChild;
    TSystemHandle FromChild;
};

namespace {

// Not a code the children return by themselves.
constexpr UINT KilledExitCode = 0xDEAD;

HANDLE Native(const TSystemHandle& Handle) { return reinterpret_cast<HANDLE>(Handle.Get()); }
TSystemHandle Owned(HANDLE Handle) { return TSystemHandle(reinterpret_cast<std::intptr_t>(Handle)); }

std::wstring Wide(const std::string& Utf8) {
    const std::u16string text = Utf8ToUtf16(Utf8);
    return std::wstring(text.begin(), text.end());
}

// One argument as the C runtime splits a command line: backslashes double
// only before a quote.
std::wstring QuotedArgument(const std::wstring& Argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : Argument) {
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

SECURITY_ATTRIBUTES Inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

TSystemHandle OpenFile(const std::string& File, bool Input) {
    TSystemHandle file = Owned(CreateFileW(Wide(File).c_str(), Input ? GENERIC_READ : GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &Inheritable,
                                           Input ? OPEN_EXISTING : CREATE_ALWAYS, 0, nullptr));
    if (!file.IsValid()) throw std::runtime_error("cannot open " + File);
    return file;
}

// The child's end of one stream, inheritable: the file, or a pipe whose
// other end the test keeps in Ours, which the child does not inherit.
TSystemHandle ChildEnd(const std::string& File, bool Input, TSystemHandle& Ours) {
    if (!File.empty()) return OpenFile(File, Input);
    HANDLE reading = nullptr, writing = nullptr;
    if (!CreatePipe(&reading, &writing, &Inheritable, 0)) throw std::runtime_error("CreatePipe failed");
    Ours = Owned(Input ? writing : reading);
    SetHandleInformation(Native(Ours), HANDLE_FLAG_INHERIT, 0);
    return Owned(Input ? reading : writing);
}

TSystemHandle OwnErrors() {
    HANDLE copy = INVALID_HANDLE_VALUE;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return Owned(copy);
}

}  // namespace

TChildProcess::TChildProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                             const TChildStreams& Streams, const std::string& WorkingFolder)
    : FImpl(std::make_unique<TImpl>()) {
    const TSystemHandle input = ChildEnd(Streams.InputFile, true, FImpl->ToChild);
    const TSystemHandle output = ChildEnd(Streams.OutputFile, false, FImpl->FromChild);
    const TSystemHandle errors = Streams.ErrorsFile.empty() ? OwnErrors() : OpenFile(Streams.ErrorsFile, false);
    const std::wstring program = Wide(Program);
    std::wstring commandLine = QuotedArgument(program);
    for (const std::string& argument : Arguments) commandLine += L" " + QuotedArgument(Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Native(input);
    startup.hStdOutput = Native(output);
    startup.hStdError = Native(errors);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                        WorkingFolder.empty() ? nullptr : Wide(WorkingFolder).c_str(), &startup, &process))
        throw std::runtime_error("cannot start " + Program);
    CloseHandle(process.hThread);
    FImpl->Process = Owned(process.hProcess);
}

TChildProcess::~TChildProcess() {
    if (FImpl->Ended) return;
    Kill();
    Wait();
}

bool TChildProcess::Send(const std::string& Bytes) {
    DWORD written = 0;
    return WriteFile(Native(FImpl->ToChild), Bytes.data(), static_cast<DWORD>(Bytes.size()), &written, nullptr) &&
           written == Bytes.size();
}

void TChildProcess::CloseInput() { FImpl->ToChild.Reset(); }

std::string TChildProcess::Receive(std::size_t Size) {
    std::string bytes(Size, '\0');
    DWORD count = 0;
    if (!ReadFile(Native(FImpl->FromChild), bytes.data(), static_cast<DWORD>(Size), &count, nullptr)) count = 0;
    bytes.resize(count);
    return bytes;
}

// Under Wine the server stops the process's threads with a signal of their
// own (and SIGKILL after a grace time), so they run no code of the program
// either, as on Windows.
void TChildProcess::Kill() {
    if (!FImpl->Ended && TerminateProcess(Native(FImpl->Process), KilledExitCode)) FImpl->Killed = true;
}

// Ctrl+C reaches only the processes on the sender's console, and a test
// may have none: under Wine one started without a terminal has a stand-in
// that takes no console calls, so it first lets go of that. Its children
// share the new console; the test keeps its own standard handles, which
// AllocConsole points at the console.
void TChildProcess::ShareConsole() {
    static const bool shared = [] {
        DWORD processes[1];
        if (GetConsoleProcessList(processes, 1) != 0) return true;
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE), output = GetStdHandle(STD_OUTPUT_HANDLE),
                     errors = GetStdHandle(STD_ERROR_HANDLE);
        FreeConsole();
        if (!AllocConsole()) return false;
        if (HWND window = GetConsoleWindow()) ShowWindow(window, SW_HIDE);
        SetStdHandle(STD_INPUT_HANDLE, input);
        SetStdHandle(STD_OUTPUT_HANDLE, output);
        SetStdHandle(STD_ERROR_HANDLE, errors);
        return true;
    }();
    if (!shared) throw std::runtime_error("AllocConsole failed");
}

// Ctrl+C, not Ctrl+Break: Wine 8 refuses to send Ctrl+Break
// (ERROR_INVALID_HANDLE). The test ignores Ctrl+C itself, in case the
// system gives it to the whole console.
bool TChildProcess::Interrupt() {
    SetConsoleCtrlHandler(nullptr, TRUE);
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, GetProcessId(Native(FImpl->Process)));
}

bool TChildProcess::EndsWithin(unsigned Milliseconds) {
    return WaitForSingleObject(Native(FImpl->Process), Milliseconds) == WAIT_OBJECT_0;
}

TChildEnd TChildProcess::Wait() {
    WaitForSingleObject(Native(FImpl->Process), INFINITE);
    FImpl->Ended = true;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(Native(FImpl->Process), &exitCode)) return {};
    if (FImpl->Killed && exitCode == KilledExitCode) return {true, -1};
    return {false, static_cast<int>(exitCode)};
}

}  // namespace quorvel::test
