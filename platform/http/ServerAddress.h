#pragma once
// Which settings values may name the back-end server, and the error of a
// connection that cannot be opened.

#include <stdexcept>
#include <string>

namespace quorvel {

// The connection cannot be opened: an address that is not a host name or a
// dotted IPv4 address with a decimal port, a name that does not resolve, a
// refused or timed-out connect. The message says which.
class ESocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Host must be a host name or a dotted IPv4 address and Port decimal digits
// of a port: nothing else can reach the resolver, so no settings value can
// smuggle a scheme, a path or a user into the request.
bool IsServerHost(const std::string& Host);
bool IsServerPort(const std::string& Port);

}  // namespace quorvel
