#pragma once
// A test child's standard output byte for byte: the C runtime on Windows
// would make each "\n" a CR LF.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace quorvel::test {

inline void MakeStandardOutputBinary() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace quorvel::test
