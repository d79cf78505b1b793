#pragma once
// AES in ECB mode from a library independent of ours, for cross-checks.

#include <string>

namespace quorvel::testing {

// Data zero-filled to whole blocks, en- or decrypted under a 16, 24 or
// 32-byte key.
std::string ReferenceEcb(const std::string& key, std::string data, bool encrypt);

}  // namespace quorvel::testing
