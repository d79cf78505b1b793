#pragma once
// Failures of the system's file calls, reported one way on every system.

#include <stdexcept>
#include <string>

namespace quorvel {

// A file call that failed; the message says what and the system's reason.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's words for the last failure of a call on this thread.
std::string LastSystemErrorText();

// Raises EFileError: "What: <the system's reason>".
[[noreturn]] void RaiseFileError(const std::string& What);

}  // namespace quorvel
