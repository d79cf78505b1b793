// A small program for the exit tests. It logs through the global logger,
// which it starts beside its own executable as the client does.
//   LogChild return|exit   logs 500 lines of each type, then returns from
//                          main or calls std::exit, without stopping it
//   LogChild commands      logs each line of standard input as ltNormal and
//                          answers "ok" once it is logged
#include <cstdlib>
#include <iostream>
#include <string>

#include "logging/ULogger.h"
#include "tests/support/BinaryOutput.h"

int main(int argc, char** argv) {
    using namespace quorvel;
    const std::string mode = argc > 1 ? argv[1] : "";
    test::MakeStandardOutputBinary();
    StartGlobalLogger();
    if (mode == "return" || mode == "exit") {
        for (int line = 0; line < 500; ++line) {
            for (TLogType type : {ltNormal, ltWarning, ltError, ltException})
                WriteLogLine(TAnsiString(std::to_string(line)), type);
        }
        if (mode == "exit") std::exit(0);
        return 0;
    }
    if (mode == "commands") {
        for (std::string line; std::getline(std::cin, line);) {
            WriteLogLine(TAnsiString(line), ltNormal);
            std::cout << "ok" << std::endl;
        }
        return 0;
    }
    return 2;
}
