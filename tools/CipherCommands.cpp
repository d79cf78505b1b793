// quorvel-tool encrypt / decrypt: the relay's string codec on standard
// input and output, byte for byte.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "crypto/AES.h"
#include "crypto/KeyFile.h"
#include "tools/OptionReader.h"
#include "tools/ToolCommand.h"

namespace quorvel::tool {
namespace {

struct TCipherOptions {
    TAnsiString Key;
    TCipherKeySize KeySize = cks128;
    bool Hex = false;
};

TCipherOptions ParseCipherOptions(const TArguments& arguments) {
    TCipherOptions options;
    std::optional<std::string> keyFile;
    TOptionReader reader(arguments);
    while (std::optional<std::string> option = reader.Next()) {
        const std::string& argument = *option;
        if (argument == "--key-file") {
            keyFile = reader.Value();
        } else if (argument == "--bits") {
            const std::string& bits = reader.Value();
            if (bits == "128") options.KeySize = cks128;
            else if (bits == "192") options.KeySize = cks192;
            else if (bits == "256") options.KeySize = cks256;
            else throw EUsageError("--bits must be 128, 192 or 256, not \"" + bits + "\"");
        } else if (argument == "--hex") {
            options.Hex = true;
        } else {
            reader.Unknown();
        }
    }
    if (!keyFile) throw EUsageError("--key-file is required");
    try {
        options.Key = ReadKeyFile(*keyFile);
    } catch (const EKeyFileError& error) {
        throw EUsageError(error.what());
    }
    return options;
}

std::string ReadStandardInput() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(errno));
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

void WriteStandardOutput(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t put = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(errno));
        done += static_cast<std::size_t>(put);
    }
}

}  // namespace

int RunEncrypt(const TArguments& arguments) {
    TCipherOptions options = ParseCipherOptions(arguments);
    TAnsiString data(ReadStandardInput());
    WriteStandardOutput(EncryptText(data, options.Key, options.KeySize, !options.Hex).Bytes());
    return 0;
}

int RunDecrypt(const TArguments& arguments) {
    TCipherOptions options = ParseCipherOptions(arguments);
    TAnsiString text(ReadStandardInput());
    WriteStandardOutput(DecryptText(text, options.Key, options.KeySize, !options.Hex).Bytes());
    return 0;
}

}  // namespace quorvel::tool
