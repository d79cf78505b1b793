// Placeholder until the command is built.
#include "tools/ToolCommand.h"

namespace quorvel::tool {
int RunSend(const TArguments&) { throw EUsageError("not available yet"); }
}  // namespace quorvel::tool
