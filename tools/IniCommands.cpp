// quorvel-tool ini get|set: one key of a settings file, read or written with
// the client's own rules. Arguments and output are in the locale's code set.
#include "tools/ToolCommand.h"

#include "settings/SettingsFile.h"

#include <iostream>

namespace quorvel::tool {
namespace {

TUnicodeString Argument(const std::string& text) { return Widen(TAnsiString(text)); }

}  // namespace

int RunIni(const TArguments& arguments) {
    if (arguments.empty()) throw EUsageError("missing get or set");
    const std::string& action = arguments[0];
    if (action == "get" && (arguments.size() == 4 || arguments.size() == 5)) {
        TIniFile settings(arguments[1]);
        TUnicodeString defaultValue = arguments.size() == 5 ? Argument(arguments[4]) : TUnicodeString();
        std::cout << Narrow(settings.ReadString(Argument(arguments[2]), Argument(arguments[3]), defaultValue)).Bytes()
                  << "\n";
        return 0;
    }
    if (action == "set" && arguments.size() == 5) {
        TIniFile settings(arguments[1]);
        settings.WriteString(Argument(arguments[2]), Argument(arguments[3]), Argument(arguments[4]));
        return 0;
    }
    if (action == "get" || action == "set") throw EUsageError("wrong number of arguments for ini " + action);
    throw EUsageError("unknown ini action \"" + action + "\"");
}

}  // namespace quorvel::tool
