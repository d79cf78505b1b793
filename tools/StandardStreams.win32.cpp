#include "tools/StandardStreams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace quorvel::tool {

// The C runtime would turn "\n" into "\r\n" and stop reading at a Ctrl+Z.
void UseBinaryStandardStreams() {
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

}  // namespace quorvel::tool
