#pragma once
// Key files (the relay's "relay.key", quorvel-tool's --key-file): the key
// is the file's bytes less one trailing LF or CR LF, so that a key saved by
// an editor with a final line break still works.

#include <stdexcept>
#include <string>

#include "platform/text/NarrowText.h"

namespace quorvel {

class EKeyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EKeyFileError naming the file when it cannot be read.
TAnsiString ReadKeyFile(const std::string& path);

}  // namespace quorvel
