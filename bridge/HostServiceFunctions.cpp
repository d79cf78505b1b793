/*
 * Script functions for the page's host services. Each one reads its arguments as narrow text from
 * the call, then works on the settings file, the log, the main window's file chooser, the computer
 * name or the relay. Exceptions are caught inside each function and turned into empty text or the
 * empty value. The file chooser needs SetMainWindowActions to have stored a window. The relay
 * exchange is handed to Call.RunBlocking together with a stop token.
 */
#include "bridge/HostServiceFunctions.h"

#include <fstream>

#include "bridge/ComputerName.h"
#include "logging/ULogger.h"
#include "platform/file/FileName.h"
#include "platform/json/JsonObject.h"
#include "relay/uHttpClient.h"
#include "bridge/MainWindowActions.h"
#include "settings/SettingsFile.h"

namespace quorvel {

TScriptResult JsGetExeStr(const TScriptCall&) { return TScriptResult::Text(u"kl"); }

TScriptResult JsReadIni(const TScriptCall& Call) {
    TAnsiString section = Call.NarrowText(0);
    TAnsiString key = Call.NarrowText(1);
    try {
        TIniFile ini(SettingsFilePath());
        // Section and key are widened for the lookup, and a missing key gives the empty default;
        // the value goes back to the page through ThroughCodeSet.
        return TScriptResult::Text(ThroughCodeSet(ini.ReadString(Widen(section), Widen(key), u"")));
    } catch (...) {
        return TScriptResult::Text(u"");
    }
}

TScriptResult JsWriteIni(const TScriptCall& Call) {
    TAnsiString section = Call.NarrowText(0);
    TAnsiString key = Call.NarrowText(1);
    TAnsiString value = Call.NarrowText(2);
    try {
        // Each write opens the settings file anew; success gives true, and any exception gives the
        // empty value.
        TIniFile ini(SettingsFilePath());
        ini.WriteString(Widen(section), Widen(key), Widen(value));
        return TScriptResult::True();
    } catch (...) {
        return TScriptResult::Empty();
    }
}

TScriptResult JsDoNothing(const TScriptCall&) { return TScriptResult::Empty(); }

TScriptResult JsGetFileName(const TScriptCall&) {
    try {
        TMainWindowActions* window = MainWindowActions();
        std::optional<std::string> path = window ? window->ChooseFile() : std::nullopt;
        if (!path) return TScriptResult::Empty();
        // Opening at the end makes tellg the file's size in bytes; a file that cannot be opened
        // yields -1 and so the empty value.
        std::ifstream file(*path, std::ios::binary | std::ios::ate);
        std::streamoff size = file ? std::streamoff(file.tellg()) : -1;
        if (size < 0) return TScriptResult::Empty();
        TJsonObject description;
        // The page receives a JSON object holding the chosen file's name and its byte size.
        description.PutS(u"filename", FileNameToUtf16(*path));
        description.PutI(u"size", size);
        return TScriptResult::Text(description.AsJson());
    } catch (...) {
        return TScriptResult::Empty();
    }
}

TScriptResult JsWriteLog(const TScriptCall& Call) {
    TAnsiString text = Call.NarrowText(0);
    try {
        WriteLogLine(text, ltNormal);
    } catch (...) {
        // A log that cannot be opened must not reach the page.
    }
    return TScriptResult::Empty();
}

TScriptResult JsGetComputerName(const TScriptCall&) {
    return TScriptResult::Text(ThroughCodeSet(ComputerName()));
}

TScriptResult JsGetHttpSend(const TScriptCall& Call) {
    TAnsiString text = Call.NarrowText(0);
    TAnsiString answer;
    try {
        // If the relay gives nothing, answer stays empty and the page gets empty text.
        Call.RunBlocking([&](std::stop_token stop) { answer = SendToServer(text, stop); });
    } catch (...) {
        // No worker thread to be had: the page gets the empty text, as on
        // any other failure of the relay.
    }
    return TScriptResult::Text(Widen(answer));
}

}  // namespace quorvel
