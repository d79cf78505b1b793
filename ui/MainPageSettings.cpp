/*
 * Reads the page address and the [wbsp] ip and port from a settings file, stores ip and port in
 * ServerIp and ServerPort, and returns the address.
 */
#include "ui/MainPageSettings.h"

#include "relay/ServerEndpoint.h"
#include "ui/SettingsFile.h"

namespace quorvel {

TUnicodeString ReadMainPageSettings() { return ReadMainPageSettings(SettingsFilePath()); }

TUnicodeString ReadMainPageSettings(const std::string& settingsPath) {
    TIniFile settings(settingsPath);
    TUnicodeString pageAddress = ThroughCodeSet(settings.ReadString(u"con", u"httpurl", u"127.0.0.1"));
    ServerIp = Narrow(settings.ReadString(u"wbsp", u"ip", u""));
    ServerPort = Narrow(settings.ReadString(u"wbsp", u"port", u"8001"));
    return pageAddress;
}

}  // namespace quorvel
