/*
 * Joins the settings format to whole-file I/O: a read parses the file's bytes and looks the key
 * up; a write runs its edit inside ReplaceFile, so read, edit and replacement all happen under the
 * folder lock.
 */
#include "platform/profile/PrivateProfile.h"

#include "platform/profile/AtomicFile.h"
#include "platform/profile/ProfileText.h"

#include <optional>

namespace quorvel {

TUnicodeString ReadPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                        std::u16string_view defaultValue, const std::string& path) {
    std::optional<std::string> bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const ENotRegularFile& error) {
        throw EProfileError("Unable to read " + path + ": " + error.what());
    }
    std::optional<TUnicodeString> value;
    if (bytes) value = TProfileText(std::move(*bytes)).Find(section, key);
    TUnicodeString result = value ? std::move(*value) : TUnicodeString(defaultValue);
    if (result.size() > kProfileReadLimit) result.resize(kProfileReadLimit);
    return result;
}

void WritePrivateProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                               const std::string& path) {
    try {
        ReplaceFile(path, [&](const std::string& bytes) {
            TProfileText text(bytes);
            text.Assign(section, key, value);
            return text.Bytes();
        });
    } catch (const std::exception& error) {
        throw EProfileError("Unable to write to " + path + ": " + error.what());
    }
}

}  // namespace quorvel
