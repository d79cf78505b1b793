#pragma once
// Whether the web process can run in WebKit's bubblewrap sandbox here.

#include <optional>
#include <string>

namespace quorvel {

// Nothing when the sandbox works; otherwise why it cannot be used. Checked
// by starting bubblewrap once the way WebKit would need it.
std::optional<std::string> WhyNoWebSandbox();

}  // namespace quorvel
