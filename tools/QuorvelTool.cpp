// quorvel-tool: the client's companion for back-end developers and support.
#include "tools/StandardStreams.h"
#include "tools/ToolCommand.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace quorvel::tool {
namespace {

// The table's order is the order of the usage and help texts; main dispatches by comparing the
// first argument with each Name.
constexpr TToolCommand kCommands[] = {
    {"encrypt",
     "quorvel-tool encrypt --key-file FILE [--bits 128|192|256] [--hex]  < plain bytes  > cipher text",
     "Encrypts standard input as the client's relay does (AES ECB with zero fill, MIME Base64 or --hex).",
     RunEncrypt},
    {"decrypt",
     "quorvel-tool decrypt --key-file FILE [--bits 128|192|256] [--hex]  < cipher text  > plain bytes",
     "Decrypts cipher text as the client's relay does; the zero fill stays in the output.", RunDecrypt},
    {"ini",
     "quorvel-tool ini get FILE SECTION KEY [DEFAULT]\nquorvel-tool ini set FILE SECTION KEY VALUE",
     "Reads or writes one key of a settings file with the client's own rules.", RunIni},
    {"send", "quorvel-tool send --config SETCONFIG_INI --key-file FILE [--code-set NAME]  < text  > reply",
     "Relays standard input, as a page's text, to the back-end server configured in SETCONFIG_INI and "
     "prints what the page would get: the reply up to its first NUL, no line break added; exit 0 on a 200 "
     "reply. --code-set gives the desk's code set (e.g. GBK) in place of the locale's: the text is sent in "
     "it and the reply read in it, while the terminal stays in the locale's. Errors are logged to "
     "quorvel-tool.Log/ beside the tool.",
     RunSend},
    {"serve", "quorvel-tool serve --key-file FILE [--listen 127.0.0.1:8001] [--root DIR] [--code-set NAME]",
     "Runs the reference back-end: POST /jfserver answers with an encrypted JSON echo, GET serves files "
     "under DIR. --code-set gives the desks' code set (e.g. GBK) in place of the locale's.",
     RunServe},
};

// Takes the stream so that error paths can print the usage on standard error.
void PrintUsage(std::ostream& out) {
    out << "Usage:\n";
    for (const TToolCommand& command : kCommands) out << command.Usage << "\n";
    out << "       quorvel-tool --help\n";
}

// Help goes to standard output and main then exits 0, unlike usage after an error.
void PrintHelp() {
    std::cout << "quorvel-tool: companion of the Quorvel desk client.\n\n";
    for (const TToolCommand& command : kCommands) std::cout << command.Usage << "\n    " << command.Help << "\n\n";
    std::cout << "Exit codes: 0 success, 1 failure (message on stderr), 2 wrong command line.\n";
}

}  // namespace
}  // namespace quorvel::tool

int main(int argc, char** argv) {
    using namespace quorvel::tool;
    // Switched to binary before anything is read or written, so that bytes such as line ends pass
    // through untranslated.
    UseBinaryStandardStreams();
    // Drops the program name, so arguments[0] is the command.
    TArguments arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cerr << "quorvel-tool: missing command\n";
        PrintUsage(std::cerr);
        return 2;
    }
    // The help words are checked before the table, so they never reach a command.
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        PrintHelp();
        return 0;
    }
    // The first command whose Name matches runs with the remaining arguments; its return value is
    // the exit code.
    for (const TToolCommand& command : kCommands) {
        if (arguments[0] != command.Name) continue;
        try {
            return command.Run(TArguments(arguments.begin() + 1, arguments.end()));
        } catch (const EUsageError& error) {
            std::cerr << "quorvel-tool " << command.Name << ": " << error.what() << "\n";
            PrintUsage(std::cerr);
            return 2;
        } catch (const std::exception& error) {
            std::cerr << "quorvel-tool " << command.Name << ": " << error.what() << "\n";
            return 1;
        }
    }
    // Reached only when no table entry matched the first argument.
    std::cerr << "quorvel-tool: unknown command \"" << arguments[0] << "\"\n";
    PrintUsage(std::cerr);
    return 2;
}
