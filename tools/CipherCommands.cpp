// Placeholder until the command is built.
#include "tools/ToolCommand.h"

namespace quorvel::tool {
int RunEncrypt(const TArguments&) { throw EUsageError("not available yet"); }
int RunDecrypt(const TArguments&) { throw EUsageError("not available yet"); }
}  // namespace quorvel::tool
