#pragma once
// The settings file "SetConfig.ini" beside the executable, and TIniFile,
// the object through which every read and write of it goes. A TIniFile only
// remembers the path: each call opens, reads or writes, and closes the file,
// so a write is on disk when WriteString returns.

#include "platform/profile/PrivateProfile.h"
#include "platform/text/NarrowText.h"

#include <string>
#include <string_view>

namespace quorvel {

// The executable's folder + "SetConfig.ini", whatever the current folder.
std::string SettingsFilePath();

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

    // The value (at most 2047 units), or Default when the file, the section
    // or the key is missing; a key with an empty value gives the empty text.
    // Raises EProfileError when the path names no regular file.
    TUnicodeString ReadString(std::u16string_view section, std::u16string_view key,
                              std::u16string_view defaultValue) const {
        return ReadPrivateProfileString(section, key, defaultValue, FFileName);
    }

    // Creates the file, the section and the key as needed; raises
    // EProfileError, whose message names the file, when the write is refused.
    void WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
        WritePrivateProfileString(section, key, value, FFileName);
    }

    const std::string& FileName() const noexcept { return FFileName; }

private:
    std::string FFileName;
};

}  // namespace quorvel
