// Stands in for the client in tests that need the settings file beside a
// real executable: copied into a folder, run from another one.
//   SettingsProbe                 prints the main page's settings, one a line
//   SettingsProbe write S K V     writes one key of the settings file
#include "settings/MainPageSettings.h"
#include "settings/SettingsFile.h"
#include "tests/support/BinaryOutput.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace quorvel;
    test::MakeStandardOutputBinary();
    try {
        if (argc == 5 && std::string(argv[1]) == "write") {
            TIniFile(SettingsFilePath()).WriteString(Utf8ToUtf16(argv[2]), Utf8ToUtf16(argv[3]), Utf8ToUtf16(argv[4]));
            return 0;
        }
        const TMainPageSettings settings = ReadMainPageSettings();
        std::cout << Utf16ToUtf8(settings.PageAddress) << "\n";
        std::cout << settings.ServerIp.Bytes() << "\n" << settings.ServerPort.Bytes() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
