/*
 * Validates settings text before it reaches the resolver. IsServerHost splits Host on dots and
 * requires each label to be 1 to 63 letters, digits or hyphens, with no hyphen at either end, and
 * the whole to be at most 253 characters. So "a..b" and "a." fail on their empty label.
 */
#include "platform/http/ServerAddress.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>

namespace quorvel {
namespace {

bool IsDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsLabel(const std::string& label) {
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    };
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(), allowed);
}

}  // namespace

bool IsServerHost(const std::string& Host) {
    if (Host.empty() || Host.size() > 253) return false;
    std::string::size_type start = 0;
    std::string label;
    for (;;) {
        auto dot = Host.find('.', start);
        label = Host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsLabel(label)) return false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // A numeric last label makes the whole a dotted IPv4 address: accept it
    // only in its plain four-part form, not the resolver's shorthands.
    in_addr address{};
    return !IsDigits(label) || inet_pton(AF_INET, Host.c_str(), &address) == 1;
}

bool IsServerPort(const std::string& Port) {
    // Five digits at most keeps std::stoi in range. Then "0" and "99999" fail, and "080" is
    // accepted as port 80.
    if (!IsDigits(Port) || Port.size() > 5) return false;
    int number = std::stoi(Port);
    return number >= 1 && number <= 65535;
}

}  // namespace quorvel
