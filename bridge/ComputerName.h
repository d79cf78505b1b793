#pragma once
// The name the system gives this computer, one file per back end.

#include <string>

namespace quorvel {

// Empty when the system cannot tell.
std::u16string ComputerName();

}  // namespace quorvel
