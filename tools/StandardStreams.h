#pragma once
// Standard input and output taken byte for byte, through the descriptors, so
// that cipher text and replies pass through unchanged.

#include <string>

namespace quorvel::tool {

// The same bytes on every system: no line-ending translation. Call first.
void UseBinaryStandardStreams();
// All of standard input, up to its end.
std::string ReadStandardInput();
// Writes all of Bytes to standard output; raises std::runtime_error when it
// cannot.
void WriteStandardOutput(const std::string& Bytes);

}  // namespace quorvel::tool
