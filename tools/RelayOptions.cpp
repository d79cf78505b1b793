/*
 * Helpers for the options several commands share, each turning a failure into EUsageError so that
 * main exits 2 and prints the usage. ReadRelayKeyFile builds on ReadKeyFileOption and also rejects
 * an empty key.
 */
#include "tools/RelayOptions.h"

#include "crypto/KeyFile.h"
#include "tools/ToolCommand.h"

namespace quorvel::tool {

void UseCodeSet(const std::string& Name) {
    try {
        // A trial conversion of "?" checks that iconv knows the name before the process-wide code
        // set is changed.
        ConvertCodeSet("?", Name, "UTF-8");
    } catch (const std::exception&) {
        throw EUsageError("unknown code set \"" + Name + "\"");
    }
    SetSystemCodeSet(Name);
}

TAnsiString ReadKeyFileOption(const std::optional<std::string>& Path) {
    if (!Path) throw EUsageError("--key-file is required");
    try {
        return ReadKeyFile(*Path);
    } catch (const EKeyFileError& error) {
        // A key file that cannot be read counts as a command-line error, not a failure.
        throw EUsageError(error.what());
    }
}

TAnsiString ReadRelayKeyFile(const std::optional<std::string>& Path) {
    TAnsiString key = ReadKeyFileOption(Path);
    // Dereferencing Path is sound here because ReadKeyFileOption has already thrown when it is
    // absent.
    if (key.IsEmpty()) throw EUsageError("key file \"" + *Path + "\" is empty");
    return key;
}

}  // namespace quorvel::tool
