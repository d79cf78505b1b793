/*
 * Holds the platform-neutral part of TPeerProcess together with shared helpers. The constructor
 * starts the child through the back end's Start and takes the port from its first line. ReadLine
 * splits what ReadSome delivers into lines, keeping a partial line in FPending. Stop ends the peer
 * once and keeps every later line in FLines, which Reported and Connections then filter.
 */
#include "tests/relay/PeerProcess.h"

#include <cstdlib>
#include <stdexcept>

#include "crypto/Hex.h"

namespace quorvel::test {

TPeerProcess::TPeerProcess(std::vector<std::string> arguments) {
    Start(arguments);
    const std::string first = ReadLine();
    auto end = first.find_last_of("0123456789");
    if (end == std::string::npos) {
        // A throwing constructor runs no destructor, so the child is stopped and waited for here.
        Stop();
        Close();
        throw std::runtime_error("peer did not report its port: " + first);
    }
    auto start = first.find_last_not_of("0123456789", end);
    FPort = std::stoi(first.substr(start + 1, end - start));
}

TPeerProcess::~TPeerProcess() {
    Stop();
    Close();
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
        std::ptrdiff_t count = ReadSome(buffer, sizeof buffer);
        // At the end of the output the unfinished rest comes back without a line end, or an empty
        // string once nothing is left.
        if (count <= 0) {
            std::string rest = std::move(FPending);
            FPending.clear();
            return rest;
        }
        FPending.append(buffer, static_cast<std::size_t>(count));
    }
}

std::vector<std::string> TPeerProcess::Stop() {
    // Later calls return the same lines without reading again.
    if (FStopped) return FLines;
    FStopped = true;
    RequestEnd();
    // Collection stops at the first empty line, just as at the end of the output.
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) FLines.push_back(line);
    return FLines;
}

// Keeps the lines that begin with Kind and a blank, and decodes the hex after them.
std::vector<std::string> TPeerProcess::Reported(const std::string& Kind) {
    std::vector<std::string> reported;
    for (const std::string& line : Stop())
        if (line.starts_with(Kind + " ")) reported.push_back(FromHex(line.substr(Kind.size() + 1)));
    return reported;
}

std::size_t TPeerProcess::Connections() {
    std::size_t count = 0;
    for (const std::string& line : Stop()) count += line == "ACCEPT";
    return count;
}

std::string FromHex(const std::string& hex) { return HexToBytes(TAnsiString(hex)).Bytes(); }

std::string ToHex(const std::string& bytes) { return BytesToHex(TAnsiString(bytes)).Bytes(); }

// Content-Length is always sent, 0 for an empty payload, but Content-Type only with a payload.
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
    // Throws when the environment does not name the source tree.
    if (!root) throw std::runtime_error("QUORVEL_SOURCE_DIR is not set");
    return std::string(root) + "/" + relative;
}

}  // namespace quorvel::test
