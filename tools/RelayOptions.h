#pragma once
// The options that quorvel-tool send and serve share.

#include <string>

#include "platform/text/NarrowText.h"

namespace quorvel::tool {

// --code-set NAME: the code set the desk's texts are in, in place of the
// locale's (a desk on a Chinese Windows code page sends GBK). Raises
// EUsageError for a name iconv does not know.
void UseCodeSet(const std::string& Name);

// --key-file FILE: the relay key; raises EUsageError when the file cannot be
// read or holds no key.
TAnsiString ReadRelayKeyFile(const std::string& Path);

}  // namespace quorvel::tool
