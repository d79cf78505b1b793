// quorvel-tool send: one relay exchange from the command line, with the
// desk's own settings file and rules, so that support staff can check a
// desk's connection to the back-end.
#include <iostream>
#include <optional>
#include <string>

#include "platform/webview/ScriptCall.h"
#include "logging/ULogger.h"
#include "relay/RelayKey.h"
#include "relay/ServerEndpoint.h"
#include "relay/uHttpClient.h"
#include "tools/RelayOptions.h"
#include "tools/OptionReader.h"
#include "tools/StandardStreams.h"
#include "tools/ToolCommand.h"
#include "settings/MainPageSettings.h"

namespace quorvel::tool {

int RunSend(const TArguments& arguments) {
    std::optional<std::string> config;
    std::optional<std::string> keyFile;
    TOptionReader reader(arguments);
    while (std::optional<std::string> option = reader.Next()) {
        const std::string& argument = *option;
        if (argument == "--config") {
            config = reader.Value();
        } else if (argument == "--key-file") {
            keyFile = reader.Value();
        } else if (argument == "--code-set") {
            UseCodeSet(reader.Value());
        } else {
            reader.Unknown();
        }
    }
    if (!config) throw EUsageError("--config is required");
    SetRelayKey(ReadRelayKeyFile(keyFile));
    // The relay's error lines go to "quorvel-tool.Log/" beside the tool, as
    // a desk's go to its own; the reason also goes to standard error.
    StartGlobalLogger();
    const TMainPageSettings settings = ReadMainPageSettings(*config);
    ServerIp = settings.ServerIp;
    ServerPort = settings.ServerPort;

    // The terminal's text stands for the page's string: it crosses into the
    // desk's code set, and the reply comes back, as in a page's call.
    const std::string terminal = LocaleCodeSet();
    const TScriptCall call({Utf8ToUtf16(ConvertCodeSet(ReadStandardInput(), terminal, "UTF-8"))});
    TAnsiString reply;
    TUnicodeString reason;
    if (!RelayToServer(call.NarrowText(0), reply, reason)) {
        std::cerr << "quorvel-tool send: " << Utf16ToUtf8(reason) << "\n";
        return 1;
    }
    const TScriptResult page = TScriptResult::Text(Widen(reply));
    WriteStandardOutput(ConvertCodeSet(Utf16ToUtf8(page.TextValue()), "UTF-8", terminal));
    return 0;
}

}  // namespace quorvel::tool
