#pragma once
// A program started by a test, its standard streams on pipes or files, and
// ended the hard way when the test asks: SIGKILL, or TerminateProcess on
// Windows. Either way the child gets no say: nothing is flushed, no stack
// unwound, no exit handler run.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

#ifdef _WIN32
inline constexpr char ExecutableSuffix[] = ".exe";
#else
inline constexpr char ExecutableSuffix[] = "";
#endif

struct TChildStreams {
    std::string InputFile;   // empty: a pipe that Send feeds
    std::string OutputFile;  // empty: a pipe that Receive reads
    std::string ErrorsFile;  // empty: the test's own standard error
};

struct TChildEnd {
    bool Killed = false;  // ended by Kill, not by itself
    int ExitCode = -1;    // when it ended by itself
};

class TChildProcess {
public:
    // Arguments in UTF-8; a Program without a folder is looked for in PATH.
    // Throws std::runtime_error when the program cannot be started.
    TChildProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                  const TChildStreams& Streams = {}, const std::string& WorkingFolder = {});
    // Kills a child that still runs.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // False when the child no longer reads its input.
    bool Send(const std::string& Bytes);
    void CloseInput();
    // Up to Size bytes of its output, as they come; "" at its end.
    std::string Receive(std::size_t Size);
    // Exactly Size bytes, fewer only at the end of its output.
    std::string ReceiveExactly(std::size_t Size);
    void Kill();
    TChildEnd Wait();
    // Asks the child to end: SIGTERM, or on Windows Ctrl+C, as a user's key
    // press, to the child's process group (each child runs in a group of
    // its own, which starts with Ctrl+C ignored, so only a child that turns
    // it on again gets it). False when it could not be sent.
    bool Interrupt();
#ifdef _WIN32
    // Gives the test a console of its own that the children started after
    // it share, so that Interrupt reaches them.
    static void ShareConsole();
    // Whether it ends within Milliseconds.
    bool EndsWithin(unsigned Milliseconds);
#endif

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace quorvel::test
