#pragma once
// Runs relay_peer.py (or quorvel-tool serve) as a child process and reads
// what it reports on its standard output.

#include <string>
#include <vector>

namespace quorvel::test {

class TPeerProcess {
public:
    // Starts the program and waits for its first output line, which names
    // the port it listens on as its last number ("PORT 4711", or
    // "... http://127.0.0.1:4711/").
    explicit TPeerProcess(std::vector<std::string> arguments);
    ~TPeerProcess();
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    // The relay peer with a mode and options (see relay_peer.py).
    static std::vector<std::string> Peer(std::vector<std::string> options);

    int Port() const { return FPort; }
    // Stops the peer and returns the output lines it wrote after the port.
    std::vector<std::string> Stop();
    // The bytes of the lines "<Kind> <hex>" it wrote, in order (stops the
    // peer): Kind "REQUEST" gives the raw requests, "PLAIN" their decrypted
    // payloads.
    std::vector<std::string> Reported(const std::string& Kind);
    // How many connections it accepted (stops the peer).
    std::size_t Connections();

private:
    std::string ReadLine();

    int FPid = -1;
    int FOutput = -1;
    int FPort = 0;
    std::string FPending;
    std::vector<std::string> FLines;
    bool FStopped = false;
};

// A loopback port that refuses connections: bound but not listening, so no
// one else takes it meanwhile.
class TRefusingPort {
public:
    TRefusingPort();
    ~TRefusingPort();
    TRefusingPort(const TRefusingPort&) = delete;
    TRefusingPort& operator=(const TRefusingPort&) = delete;
    int Port() const { return FPort; }

private:
    int FHandle = -1;
    int FPort = 0;
};

std::string FromHex(const std::string& hex);
std::string ToHex(const std::string& bytes);
// The bytes a relay post of Payload to Host (with its port as it stands in
// the Host line) must put on the wire, written out independently.
std::string ExpectedPost(const std::string& Host, const std::string& Payload);
// A path inside the source tree, from the test's environment.
std::string SourcePath(const std::string& relative);

}  // namespace quorvel::test
