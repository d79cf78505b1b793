// Placeholder until the command is built.
#include "tools/ToolCommand.h"

namespace quorvel::tool {
int RunIni(const TArguments&) { throw EUsageError("not available yet"); }
}  // namespace quorvel::tool
