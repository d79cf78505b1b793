// Stands in for the client in tests that need the settings file beside a
// real executable: copied into a folder, run from another one.
//   SettingsProbe                 prints the main page's settings, one a line
//   SettingsProbe write S K V     writes one key of the settings file
#include "relay/ServerEndpoint.h"
#include "ui/MainPageSettings.h"
#include "ui/SettingsFile.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace quorvel;
    try {
        if (argc == 5 && std::string(argv[1]) == "write") {
            TIniFile(SettingsFilePath()).WriteString(Utf8ToUtf16(argv[2]), Utf8ToUtf16(argv[3]), Utf8ToUtf16(argv[4]));
            return 0;
        }
        std::cout << Utf16ToUtf8(ReadMainPageSettings()) << "\n";
        std::cout << ServerIp.Bytes() << "\n" << ServerPort.Bytes() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
