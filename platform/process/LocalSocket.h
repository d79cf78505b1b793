#pragma once
// Blocking I/O on UNIX stream sockets between this user's processes.

#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string>

namespace quorvel {

// The socket address of a path; nothing when the path is too long for one.
std::optional<sockaddr_un> LocalSocketAddress(const std::string& Path);

// Whether the process at the other end runs as this process's user.
bool PeerIsThisUser(int Socket);

// Sends every byte, or returns false when the peer is gone or on an error.
bool SendAll(int Socket, const char* Data, std::size_t Size);

// Reads exactly Size bytes; false when the peer is gone, on an error, or
// when no byte comes within TimeoutMs (no limit when negative).
bool ReceiveAll(int Socket, void* Buffer, std::size_t Size, int TimeoutMs = -1);

}  // namespace quorvel
