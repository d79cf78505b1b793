/*
 * Gives TPeerProcess its POSIX back end and builds the two loopback sockets the client tests need.
 * The peer runs as a TChildProcess with its input from /dev/null; its output is read through
 * Receive, and ending it means an interrupt followed by a wait. TRefusingPort and TStalledListener
 * both bind to a port the system picks and read it back with getsockname.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/relay/PeerProcess.h"

namespace quorvel::test {

// arguments[0] is the program and the rest are its arguments, so the list must not be empty.
void TPeerProcess::Start(std::vector<std::string>& arguments) {
    FProgram = std::make_unique<TChildProcess>(
        arguments[0], std::vector<std::string>(arguments.begin() + 1, arguments.end()), TChildStreams{"/dev/null", {}, {}});
}

// An empty receive gives 0, which ReadLine takes as the end of the output.
std::ptrdiff_t TPeerProcess::ReadSome(char* buffer, std::size_t size) {
    const std::string bytes = FProgram->Receive(size);
    bytes.copy(buffer, bytes.size());
    return static_cast<std::ptrdiff_t>(bytes.size());
}

void TPeerProcess::RequestEnd() { FProgram->Interrupt(); }

// Waits for the child that RequestEnd interrupted; both the constructor's failure path and the
// destructor call it after Stop.
void TPeerProcess::Close() { FProgram->Wait(); }

bool UnderWine() { return false; }

namespace {

sockaddr_in LoopbackAddress() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

// Port 0 in the value-initialised address lets bind pick a free port; the socket never listens, so
// connects to it are refused while it is held.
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
    // With a backlog of 0, non-blocking connects are queued until one fails to complete within 200
    // ms. That one and all before it stay open in FQueued, so the queue stays full; sixteen
    // completed connects mean it never filled.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        FQueued.push_back(queued);
        // The result is not checked, because poll decides whether this connect completed.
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
