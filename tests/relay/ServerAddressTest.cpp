// Which settings values may name the back-end server.
#include <gtest/gtest.h>

#include "platform/http/HttpClientSocket.h"

namespace quorvel {
namespace {

// Accepted hosts are dot-separated labels of letters, digits and inner hyphens, or four-part
// dotted decimal addresses. Accepted ports are decimal digits from 1 to 65535, and a leading zero,
// as in "080", is allowed.
TEST(ServerAddress, AcceptsHostNamesAndDottedAddresses) {
    for (const char* host : {"localhost", "127.0.0.1", "10.0.0.254", "shop-backend.example.com", "a1", "x.y9"})
        EXPECT_TRUE(IsServerHost(host)) << host;
    for (const char* port : {"1", "80", "8001", "65535", "080"}) EXPECT_TRUE(IsServerPort(port)) << port;
}

TEST(ServerAddress, RejectsWhatCouldChangeTheRequestsTarget) {
    // Each host here would, placed in the request, add a path, user, scheme, query, fragment, port
    // or header. Otherwise it is malformed: empty or edge-hyphen labels, short, out-of-range or
    // hex dotted forms, brackets, an underscore, non-ASCII, or a 64-character label.
    const std::string hosts[] = {
        "", " 127.0.0.1", "127.0.0.1 ", "evil.com/x", "user@evil.com", "http://evil.com", "evil.com?x",
        "evil.com#x", "evil.com:80", "127.0.0.1\r\nX-Injected: 1", "a..b", ".a", "a.", "-a.b", "a-.b",
        "1.2.3", "127.1", "999.1.1.1", "0x7f.0.0.1", "1.2.3.4.5", "[::1]", "ex_ample.com",
        "\xe4\xbe\x8b\xe5\xad\x90.com", std::string(64, 'a')};
    for (const std::string& host : hosts) EXPECT_FALSE(IsServerHost(host)) << host;
    // Ports with signs, spaces, non-digits or a line break are refused, and so are zero and values
    // above 65535.
    for (const char* port : {"", "0", "65536", "123456", " 80", "80 ", "+80", "-1", "80/x", "http", "8\r\n0"})
        EXPECT_FALSE(IsServerPort(port)) << port;
}

// The socket constructor applies the same checks and throws ESocketError for a rejected host or
// port.
TEST(ServerAddress, AnUnsafeAddressIsAConnectionThatCannotBeOpened) {
    EXPECT_THROW(THttpClientSocket("evil.com/x", "80", 1000), ESocketError);
    EXPECT_THROW(THttpClientSocket("127.0.0.1", "80/x", 1000), ESocketError);
}

}  // namespace
}  // namespace quorvel
