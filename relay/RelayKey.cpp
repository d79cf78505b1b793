/*
 * Keeps the relay key in a function-local static, loaded from relay.key on first use unless
 * SetRelayKey set it earlier.
 */
#include "relay/RelayKey.h"

#include <optional>

#include "crypto/KeyFile.h"
#include "platform/process/ExecutablePath.h"

namespace quorvel {
namespace {

std::optional<TAnsiString>& StoredKey() {
    static std::optional<TAnsiString> key;
    return key;
}

}  // namespace

const TAnsiString& RelayKey() {
    std::optional<TAnsiString>& key = StoredKey();
    if (!key) {
        try {
            key = ReadKeyFile(ExecutableFolder() + "relay.key");
        } catch (const EKeyFileError&) {
            // An unreadable key file becomes a stored empty key, so the file is not read again.
            key.emplace();
        }
    }
    return *key;
}

void SetRelayKey(TAnsiString Key) { StoredKey() = std::move(Key); }

}  // namespace quorvel
