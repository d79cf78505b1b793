#include "tools/RelayOptions.h"

#include "crypto/KeyFile.h"
#include "tools/ToolCommand.h"

namespace quorvel::tool {

void UseCodeSet(const std::string& Name) {
    try {
        ConvertCodeSet("?", Name, "UTF-8");
    } catch (const std::exception&) {
        throw EUsageError("unknown code set \"" + Name + "\"");
    }
    SetSystemCodeSet(Name);
}

TAnsiString ReadRelayKeyFile(const std::string& Path) {
    TAnsiString key;
    try {
        key = ReadKeyFile(Path);
    } catch (const EKeyFileError& error) {
        throw EUsageError(error.what());
    }
    if (key.IsEmpty()) throw EUsageError("key file \"" + Path + "\" is empty");
    return key;
}

}  // namespace quorvel::tool
