/*
 * Says yes only when QUORVEL_INSPECTOR is set to exactly "1"; an unset variable or any other value
 * gives false.
 */
#include "platform/webview/PageInspector.h"

#include <cstdlib>
#include <string_view>

namespace quorvel {

bool PageInspectorRequested() {
    const char* value = std::getenv("QUORVEL_INSPECTOR");
    return value && std::string_view(value) == "1";
}

}  // namespace quorvel
