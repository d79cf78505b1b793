#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/relay/PeerProcess.h"

extern char** environ;

namespace quorvel::test {

void TPeerProcess::Start(std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int failed = posix_spawnp(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    FOutput = pipeEnds[0];
    if (failed != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + arguments[0]);
    }
}

std::ptrdiff_t TPeerProcess::ReadSome(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t count = read(static_cast<int>(FOutput), buffer, size);
        if (count < 0 && errno == EINTR) continue;
        return count < 0 ? 0 : count;
    }
}

void TPeerProcess::RequestEnd() { kill(FPid, SIGTERM); }

void TPeerProcess::Close() {
    int status = 0;
    waitpid(FPid, &status, 0);
    close(static_cast<int>(FOutput));
}

bool UnderWine() { return false; }

namespace {

sockaddr_in LoopbackAddress() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

TRefusingPort::TRefusingPort() : FHandle(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = LoopbackAddress();
    socklen_t size = sizeof address;
    if (FHandle < 0 || bind(static_cast<int>(FHandle), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(static_cast<int>(FHandle), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    FPort = ntohs(address.sin_port);
}

TRefusingPort::~TRefusingPort() { close(static_cast<int>(FHandle)); }

TStalledListener::TStalledListener() : FListener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = LoopbackAddress();
    socklen_t size = sizeof address;
    const int listener = static_cast<int>(FListener);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 0) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot listen on loopback");
    FPort = ntohs(address.sin_port);
    for (int attempt = 0; attempt < 16; ++attempt) {
        int queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        FQueued.push_back(queued);
        connect(queued, reinterpret_cast<sockaddr*>(&address), size);
        pollfd connected{queued, POLLOUT, 0};
        if (poll(&connected, 1, 200) == 0) return;
    }
    throw std::runtime_error("the accept queue does not fill");
}

TStalledListener::~TStalledListener() {
    for (std::intptr_t queued : FQueued) close(static_cast<int>(queued));
    close(static_cast<int>(FListener));
}

}  // namespace quorvel::test
