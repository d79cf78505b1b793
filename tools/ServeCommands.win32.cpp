// quorvel-tool serve is not built for Windows: its HTTP server, cpp-httplib,
// comes from Debian as a Linux library (the header declares, the library
// implements), so nothing implements it for mingw.
#include <stdexcept>

#include "tools/ToolCommand.h"

namespace quorvel::tool {

int RunServe(const TArguments&) {
    throw std::runtime_error("not available in the Windows build; run the Linux quorvel-tool serve");
}

}  // namespace quorvel::tool
