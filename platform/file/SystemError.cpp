/*
 * Builds the EFileError message as the caller's words, a colon, then the system's reason.
 */
#include "platform/file/SystemError.h"

namespace quorvel {

void RaiseFileError(const std::string& What) { throw EFileError(What + ": " + LastSystemErrorText()); }

}  // namespace quorvel
