#pragma once
// WebKit's developer tools for the page developer, switched on only by
// QUORVEL_INSPECTOR=1 in the client's environment (never by a setting, so
// that a desk cannot turn them on by accident).

namespace quorvel {

bool PageInspectorRequested();

}  // namespace quorvel
