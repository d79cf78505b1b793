#pragma once
// The system's Unicode lower-case table, locale-independent, one back end
// each: CaseFolding.posix.cpp, CaseFolding.win32.cpp.

namespace quorvel {

// The simple lower case of a unit of the Basic Multilingual Plane outside
// the surrogates; the unit itself when it has none.
char16_t LowerCaseOf(char16_t Unit);

}  // namespace quorvel
