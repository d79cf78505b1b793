#pragma once
// The options that several quorvel-tool commands share.

#include <optional>
#include <string>

#include "platform/text/NarrowText.h"

namespace quorvel::tool {

// --code-set NAME: the code set the desk's texts are in, in place of the
// locale's (a desk on a Chinese Windows code page sends GBK). Raises
// EUsageError for a name iconv does not know.
void UseCodeSet(const std::string& Name);

// --key-file FILE: the key it holds, possibly empty (encrypt and decrypt
// take any key the client's codec does); raises EUsageError when the option
// is missing or the file cannot be read.
TAnsiString ReadKeyFileOption(const std::optional<std::string>& Path);

// --key-file FILE for the relay (send and serve): as ReadKeyFileOption, and
// an empty key is an EUsageError too.
TAnsiString ReadRelayKeyFile(const std::optional<std::string>& Path);

}  // namespace quorvel::tool
