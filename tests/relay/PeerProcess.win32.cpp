#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/relay/PeerProcess.h"
#include "tests/support/ChildProcess.h"

namespace quorvel::test {
namespace {

void StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}

sockaddr_in LoopbackAddress(int port = 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    return address;
}

SOCKET Socket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }


// A Linux peer runs outside Wine: peer_host.py, which runs this test, starts
// it for the arguments sent over its loopback port and sends its output back.
void TPeerProcess::Start(std::vector<std::string>& arguments) {
    if (arguments[0].ends_with(".exe")) {
        if (!UnderWine()) TChildProcess::ShareConsole();  // for RequestEnd's Ctrl+C, not sent under Wine
        FProgram = std::make_unique<TChildProcess>(
            arguments[0], std::vector<std::string>(arguments.begin() + 1, arguments.end()), TChildStreams{"NUL", {}, {}});
        return;
    }
    StartWinsock();
    const char* hostPort = std::getenv("QUORVEL_PEER_HOST");
    if (!hostPort) throw std::runtime_error("QUORVEL_PEER_HOST is not set: run the test under peer_host.py");
    SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connection == INVALID_SOCKET) throw std::runtime_error("socket failed");
    FOutput = static_cast<std::intptr_t>(connection);
    sockaddr_in address = LoopbackAddress(std::atoi(hostPort));
    std::string line;
    for (const std::string& argument : arguments) line += ToHex(argument) + " ";
    line += "\n";
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(connection, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size())) {
        closesocket(connection);
        throw std::runtime_error("cannot reach peer_host.py to start " + arguments[0]);
    }
}

std::ptrdiff_t TPeerProcess::ReadSome(char* buffer, std::size_t size) {
    if (FProgram) {
        const std::string bytes = FProgram->Receive(size);
        bytes.copy(buffer, bytes.size());
        return static_cast<std::ptrdiff_t>(bytes.size());
    }
    int count = recv(Socket(FOutput), buffer, static_cast<int>(size), 0);
    return count < 0 ? 0 : count;
}

// A program must end by itself on Ctrl+C, with exit code 0: that is the
// stop that writes its log out. One still running after a generous while
// is ended hard, and the test fails. Not under Wine 8: the Ctrl+C arrives
// and serve's handler runs, but Wine's http.sys has no
// HttpShutdownRequestQueue ("Call from ... to unimplemented function
// httpapi.dll.HttpShutdownRequestQueue, aborting"), and Wine's debugger
// then holds every thread, the logger's too. So there the program gets no
// Ctrl+C, runs 10 s, long enough for the logger's periodic flush, and is
// ended hard: the clean stop stays unproven under Wine.
void TPeerProcess::RequestEnd() {
    if (!FProgram) {
        shutdown(Socket(FOutput), SD_SEND);
        return;
    }
    if (UnderWine()) {
        FProgram->EndsWithin(10000);
        FProgram->Kill();
        return;
    }
    if (!FProgram->Interrupt()) ADD_FAILURE() << "cannot send Ctrl+C to the program";
    if (!FProgram->EndsWithin(60000)) {
        FProgram->Kill();
        ADD_FAILURE() << "the program did not end on Ctrl+C within 60 s";
    }
    const TChildEnd end = FProgram->Wait();
    if (end.Killed || end.ExitCode != 0) ADD_FAILURE() << "the program ended with exit code " << end.ExitCode;
}

void TPeerProcess::Close() {
    if (FProgram)
        FProgram.reset();
    else
        closesocket(Socket(FOutput));
}

TRefusingPort::TRefusingPort() {
    StartWinsock();
    FHandle = static_cast<std::intptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = LoopbackAddress();
    int size = sizeof address;
    if (Socket(FHandle) == INVALID_SOCKET ||
        bind(Socket(FHandle), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(Socket(FHandle), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    FPort = ntohs(address.sin_port);
}

TRefusingPort::~TRefusingPort() { closesocket(Socket(FHandle)); }

// Under Wine these are Linux sockets, whose full accept queue drops further
// connects. Windows itself refuses them instead (WSAECONNREFUSED), so there
// this listener would refuse rather than stall.
TStalledListener::TStalledListener() {
    StartWinsock();
    FListener = static_cast<std::intptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = LoopbackAddress();
    int size = sizeof address;
    if (bind(Socket(FListener), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(Socket(FListener), 0) != 0 ||
        getsockname(Socket(FListener), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot listen on loopback");
    FPort = ntohs(address.sin_port);
    for (int attempt = 0; attempt < 16; ++attempt) {
        SOCKET queued = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        FQueued.push_back(static_cast<std::intptr_t>(queued));
        u_long nonBlocking = 1;
        ioctlsocket(queued, FIONBIO, &nonBlocking);
        connect(queued, reinterpret_cast<sockaddr*>(&address), size);
        WSAPOLLFD connected{queued, POLLOUT, 0};
        if (WSAPoll(&connected, 1, 200) == 0) return;
    }
    throw std::runtime_error("the accept queue does not fill");
}

TStalledListener::~TStalledListener() {
    for (std::intptr_t queued : FQueued) closesocket(Socket(queued));
    closesocket(Socket(FListener));
}

}  // namespace quorvel::test
