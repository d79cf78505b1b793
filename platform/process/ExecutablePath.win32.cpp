#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/process/ExecutablePath.h"
#include "platform/text/NarrowText.h"

namespace quorvel {

// In the ANSI code page, as the runtime's narrow file functions take it, with
// "/" between folders. The separators change before narrowing: in a
// double-byte code page a "\" byte can be the second half of a character.
std::string ExecutablePath() {
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::replace(path.begin(), path.end(), u'\\', u'/');
    return std::move(Narrow(path).Bytes());
}

}  // namespace quorvel
