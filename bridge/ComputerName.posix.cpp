/*
 * Reads gethostname into a zeroed 256-byte buffer, its last byte kept as terminator, and widens
 * the result from UTF-8.
 */
#include "bridge/ComputerName.h"

#include <unistd.h>

#include "platform/text/NarrowText.h"

namespace quorvel {

std::u16string ComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return u"";
    return Utf8ToUtf16(name);
}

}  // namespace quorvel
