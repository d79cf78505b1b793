/*
 * Starts a test's child with posix_spawnp. Its standard input and output go to files or to pipes
 * whose other ends TImpl keeps, and its standard error optionally goes to a file. Send and Receive
 * move bytes through the kept pipe ends, retrying on EINTR. Kill and Interrupt signal the pid only
 * until Wait has reaped it and set Ended. The same flag stops the destructor from killing or
 * reaping a second time.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/process/UniqueFd.h"
#include "tests/support/ChildProcess.h"

// environ is passed unchanged, so the child inherits the test's environment.
extern char** environ;

namespace quorvel::test {

struct TChildProcess::TImpl {
    pid_t Pid = -1;
    bool Ended = false;
    TUniqueFd ToChild;
    TUniqueFd FromChild;
};

namespace {

TUniqueFd OpenFile(const std::string& File, bool Input) {
    const int flags = Input ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    // O_CLOEXEC keeps this descriptor out of the child; only the dup2 copies made by the spawn
    // file actions survive the exec. Output files are truncated, or created with mode 0600.
    TUniqueFd file(open(File.c_str(), flags | O_CLOEXEC, 0600));
    if (!file.IsValid()) throw std::runtime_error("cannot open " + File);
    return file;
}

// The child's end of one stream: the file, or a pipe whose other end the
// test keeps in Ours.
TUniqueFd ChildEnd(const std::string& File, bool Input, TUniqueFd& Ours) {
    if (!File.empty()) return OpenFile(File, Input);
    int ends[2];
    // Both pipe ends are close-on-exec. The child gets its end only through dup2 onto a standard
    // descriptor and never holds the test's end, which would keep its input pipe from reaching end
    // of file.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // For input, the test writes ends[1] and the child reads ends[0]; for output it is the
    // reverse.
    Ours = TUniqueFd(Input ? ends[1] : ends[0]);
    return TUniqueFd(Input ? ends[0] : ends[1]);
}

}  // namespace

TChildProcess::TChildProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                             const TChildStreams& Streams, const std::string& WorkingFolder)
    : FImpl(std::make_unique<TImpl>()) {
    const TUniqueFd input = ChildEnd(Streams.InputFile, true, FImpl->ToChild);
    const TUniqueFd output = ChildEnd(Streams.OutputFile, false, FImpl->FromChild);
    // An invalid TUniqueFd adds no dup2 for standard error, so the child shares the test's own.
    const TUniqueFd errors = Streams.ErrorsFile.empty() ? TUniqueFd() : OpenFile(Streams.ErrorsFile, false);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.Get(), STDOUT_FILENO);
    if (errors.IsValid()) posix_spawn_file_actions_adddup2(&actions, errors.Get(), STDERR_FILENO);
    if (!WorkingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, WorkingFolder.c_str());
    // argv[0] is Program, followed by Arguments. The char pointers point into words, which must
    // outlive the posix_spawnp call.
    std::vector<std::string> words{Program};
    words.insert(words.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // posix_spawnp searches PATH when Program has no slash. The local descriptors close at the end
    // of the constructor, leaving the child's copies and the test's pipe ends.
    const int failed = posix_spawnp(&FImpl->Pid, Program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + Program);
}

TChildProcess::~TChildProcess() {
    // Once Wait has reaped the child there is nothing left to kill.
    if (FImpl->Ended) return;
    Kill();
    Wait();
}

bool TChildProcess::Send(const std::string& Bytes) {
    for (std::size_t sent = 0; sent < Bytes.size();) {
        const ssize_t count = write(FImpl->ToChild.Get(), Bytes.data() + sent, Bytes.size() - sent);
        if (count < 0 && errno == EINTR) continue;
        // A zero count, or any error other than EINTR (for example once the child has closed its
        // input), ends the send with false.
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

void TChildProcess::CloseInput() { FImpl->ToChild.Reset(); }

std::string TChildProcess::Receive(std::size_t Size) {
    std::string bytes(Size, '\0');
    for (;;) {
        const ssize_t count = read(FImpl->FromChild.Get(), bytes.data(), Size);
        if (count < 0 && errno == EINTR) continue;
        // A failed read is reported as an empty string, the same as the end of the output.
        bytes.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
        return bytes;
    }
}

bool TChildProcess::Interrupt() { return !FImpl->Ended && kill(FImpl->Pid, SIGTERM) == 0; }

void TChildProcess::Kill() {
    if (!FImpl->Ended) kill(FImpl->Pid, SIGKILL);
}

TChildEnd TChildProcess::Wait() {
    int status = 0;
    // The wait is retried only while waitpid fails with EINTR.
    while (waitpid(FImpl->Pid, &status, 0) < 0 && errno == EINTR) {
    }
    FImpl->Ended = true;
    // Killed is true only for SIGKILL. Other signals, such as SIGTERM from Interrupt, give Killed
    // false and ExitCode -1.
    if (WIFSIGNALED(status)) return {WTERMSIG(status) == SIGKILL, -1};
    return {false, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace quorvel::test
