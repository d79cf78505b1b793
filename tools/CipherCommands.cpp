// quorvel-tool encrypt / decrypt: the relay's string codec on standard
// input and output, byte for byte.
#include <optional>
#include <string>

#include "crypto/AES.h"
#include "tools/OptionReader.h"
#include "tools/RelayOptions.h"
#include "tools/StandardStreams.h"
#include "tools/ToolCommand.h"

namespace quorvel::tool {
namespace {

// KeySize defaults to 128 bits; Hex false means the cipher text is Base64.
struct TCipherOptions {
    TAnsiString Key;
    TCipherKeySize KeySize = cks128;
    bool Hex = false;
};

// Options may come in any order and a repeated one overwrites the earlier value; the key file is
// read only after the loop, so an option error is reported before a missing key file.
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
            // For example "--bits 256" selects cks256; any other text raises a usage error, which
            // main turns into exit 2.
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
    // The key may be empty here, unlike for send and serve.
    options.Key = ReadKeyFileOption(keyFile);
    return options;
}

}  // namespace

int RunEncrypt(const TArguments& arguments) {
    TCipherOptions options = ParseCipherOptions(arguments);
    TAnsiString data(ReadStandardInput());
    // The last argument is !Hex: true asks for Base64, false for hex.
    WriteStandardOutput(EncryptText(data, options.Key, options.KeySize, !options.Hex).Bytes());
    return 0;
}

int RunDecrypt(const TArguments& arguments) {
    TCipherOptions options = ParseCipherOptions(arguments);
    TAnsiString text(ReadStandardInput());
    // The plain bytes keep the zero fill, since nothing here trims it.
    WriteStandardOutput(DecryptText(text, options.Key, options.KeySize, !options.Hex).Bytes());
    return 0;
}

}  // namespace quorvel::tool
