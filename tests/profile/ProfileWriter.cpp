// The writer that CrashSafetyTest kills:
//   ProfileWriter FILE FIRST PADDING
// rewrites FILE's [page] counter and padding (PADDING and the counter) for
// counter values from FIRST on, and writes one "+" to standard output after
// each complete version; runs until it is killed.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/profile/PrivateProfile.h"

int main(int argc, char** argv) {
    using namespace quorvel;
    if (argc != 4) return 2;
    try {
        const std::string path = argv[1];
        const std::u16string padding = Utf8ToUtf16(argv[3]);
        for (long counter = std::stol(argv[2]);; ++counter) {
            const std::u16string text = Utf8ToUtf16(std::to_string(counter));
            WritePrivateProfileString(u"page", u"counter", text, path);
            WritePrivateProfileString(u"page", u"padding", padding + text, path);
            if (std::fputs("+", stdout) < 0 || std::fflush(stdout) != 0) return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ProfileWriter: %s\n", error.what());
        return 1;
    }
}
