#include "tests/relay/PeerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "crypto/Hex.h"

extern char** environ;

namespace quorvel::test {

TPeerProcess::TPeerProcess(std::vector<std::string> arguments) {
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
        close(FOutput);
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    const std::string first = ReadLine();
    auto end = first.find_last_of("0123456789");
    if (end == std::string::npos) {
        Stop();
        throw std::runtime_error("peer did not report its port: " + first);
    }
    auto start = first.find_last_not_of("0123456789", end);
    FPort = std::stoi(first.substr(start + 1, end - start));
}

TPeerProcess::~TPeerProcess() {
    Stop();
    close(FOutput);
}

std::vector<std::string> TPeerProcess::Peer(std::vector<std::string> options) {
    std::vector<std::string> command{"python3", SourcePath("tests/relay/relay_peer.py")};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

std::string TPeerProcess::ReadLine() {
    for (;;) {
        if (auto end = FPending.find('\n'); end != std::string::npos) {
            std::string line = FPending.substr(0, end);
            FPending.erase(0, end + 1);
            return line;
        }
        char buffer[65536];
        ssize_t count = read(FOutput, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            std::string rest = std::move(FPending);
            FPending.clear();
            return rest;
        }
        FPending.append(buffer, static_cast<std::size_t>(count));
    }
}

std::vector<std::string> TPeerProcess::Stop() {
    if (FStopped) return FLines;
    FStopped = true;
    kill(FPid, SIGTERM);
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) FLines.push_back(line);
    int status = 0;
    waitpid(FPid, &status, 0);
    return FLines;
}

std::vector<std::string> TPeerProcess::Reported(const std::string& Kind) {
    std::vector<std::string> reported;
    for (const std::string& line : Stop())
        if (line.starts_with(Kind + " ")) reported.push_back(FromHex(line.substr(Kind.size() + 1)));
    return reported;
}

TRefusingPort::TRefusingPort() : FHandle(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (FHandle < 0 || bind(FHandle, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(FHandle, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    FPort = ntohs(address.sin_port);
}

TRefusingPort::~TRefusingPort() { close(FHandle); }

std::size_t TPeerProcess::Connections() {
    std::size_t count = 0;
    for (const std::string& line : Stop()) count += line == "ACCEPT";
    return count;
}

std::string FromHex(const std::string& hex) { return HexToBytes(TAnsiString(hex)).Bytes(); }

std::string ToHex(const std::string& bytes) { return BytesToHex(TAnsiString(bytes)).Bytes(); }

std::string ExpectedPost(const std::string& Host, const std::string& Payload) {
    std::string request =
        "POST /jfserver HTTP/1.1\r\n"
        "Host: " + Host + "\r\n"
        "Accept: */*\r\n"
        "User-Agent: Mozilla/5.0 (Windows; mORMot 1.18 THttpClientSocket)\r\n"
        "Keep-Alive: 1\r\n"
        "Connection: Keep-Alive\r\n"
        "Content-Length: " + std::to_string(Payload.size()) + "\r\n";
    if (!Payload.empty()) request += "Content-Type: text/plain; charset=UTF-8\r\n";
    return request + "\r\n" + Payload;
}

std::string SourcePath(const std::string& relative) {
    const char* root = std::getenv("QUORVEL_SOURCE_DIR");
    if (!root) throw std::runtime_error("QUORVEL_SOURCE_DIR is not set");
    return std::string(root) + "/" + relative;
}

}  // namespace quorvel::test
