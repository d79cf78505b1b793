#include "tools/StandardStreams.h"

namespace quorvel::tool {

// POSIX streams carry bytes as they are.
void UseBinaryStandardStreams() {}

}  // namespace quorvel::tool
