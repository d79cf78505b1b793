#include "settings/MainPageSettings.h"

#include "logging/ULogger.h"
#include "settings/SettingsFile.h"

namespace quorvel {

TMainPageSettings ReadMainPageSettings() { return ReadMainPageSettings(SettingsFilePath()); }

TMainPageSettings ReadMainPageSettings(const std::string& settingsPath) {
    TUnicodeString pageAddress = u"127.0.0.1";
    TUnicodeString ip;
    TUnicodeString port = u"8001";
    try {
        TIniFile settings(settingsPath);
        pageAddress = settings.ReadString(u"con", u"httpurl", pageAddress);
        ip = settings.ReadString(u"wbsp", u"ip", ip);
        port = settings.ReadString(u"wbsp", u"port", port);
    } catch (const EProfileError& error) {
        // No regular file at the path (a FIFO, a device): the window goes on
        // as without a settings file, and the error log says why.
        try {
            WriteLogLine(Narrow(Utf8ToUtf16(error.what())), ltError);
        } catch (...) {
        }
    }
    return {ThroughCodeSet(pageAddress), Narrow(ip), Narrow(port)};
}

}  // namespace quorvel
