#pragma once
// Private-profile settings files: every call opens the file, reads or
// writes one key and closes it again; nothing is cached. The format and
// its lookup rules are those of TProfileText; writes replace the file
// crash-safely (AtomicFile.h).

#include "platform/text/NarrowText.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// A refused write, or a read of a path that is no regular file (a FIFO, a
// device, a folder); the message names the file, which is unchanged.
class EProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read gives at most this many UTF-16 units, as through a buffer of 2048.
constexpr std::size_t kProfileReadLimit = 2047;

// The key's value, or Default when the file, the section or the key is
// missing (or the file cannot be read); a key with an empty value gives the
// empty text. Throws EProfileError when the path names no regular file,
// which could block the read for good.
TUnicodeString ReadPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                        std::u16string_view defaultValue, const std::string& path);

// Creates the file, the section and the key as needed, or replaces the
// value. Throws EProfileError when the file is read-only, the folder is not
// writable, or the names or the value cannot be stored as themselves (a line
// break or NUL anywhere, "=" in the key or a key starting with ";" or "[",
// "]" in the section).
void WritePrivateProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                               const std::string& path);

}  // namespace quorvel
