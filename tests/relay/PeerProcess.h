#pragma once
// Runs relay_peer.py (or quorvel-tool serve) as a child process and reads
// what it reports on its standard output. A Windows test under Wine asks
// peer_host.py, which runs it, to start its Linux peers as Linux processes:
// Wine shares the loopback network with them. A Windows program (".exe")
// it starts itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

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
    // The back end's part.
    void Start(std::vector<std::string>& arguments);
    std::ptrdiff_t ReadSome(char* buffer, std::size_t size);  // 0 at the end of the output
    void RequestEnd();
    void Close();

    // The peer as a child of the test; on Windows only a Windows program
    // (".exe"), since peer_host.py starts the others.
    std::unique_ptr<TChildProcess> FProgram;
    std::intptr_t FOutput = -1;  // Windows: the connection to peer_host.py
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
    std::intptr_t FHandle = -1;
    int FPort = 0;
};

// A loopback listener whose accept queue is full: a further connect waits
// for an answer that never comes.
class TStalledListener {
public:
    TStalledListener();
    ~TStalledListener();
    TStalledListener(const TStalledListener&) = delete;
    TStalledListener& operator=(const TStalledListener&) = delete;
    std::string Port() const { return std::to_string(FPort); }

private:
    std::intptr_t FListener = -1;
    int FPort = 0;
    std::vector<std::intptr_t> FQueued;
};

std::string FromHex(const std::string& hex);
std::string ToHex(const std::string& bytes);
// The bytes a relay post of Payload to Host (with its port as it stands in
// the Host line) must put on the wire, written out independently.
std::string ExpectedPost(const std::string& Host, const std::string& Payload);
// Whether this is a Windows test running under Wine, for the places where
// Wine and Windows differ.
bool UnderWine();
// Wine's WinHTTP takes an interim "100 Continue" reply for a malformed reply
// (ERROR_WINHTTP_INVALID_SERVER_RESPONSE), so the post is sent twice and
// fails with 505; Windows' WinHTTP skips interim replies as curl does (not
// checked on Windows here; no Wine bug found for it).
inline bool InterimReplyFails() { return UnderWine(); }
// A path inside the source tree, from the test's environment.
std::string SourcePath(const std::string& relative);

}  // namespace quorvel::test
