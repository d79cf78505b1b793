// quorvel-tool encrypt / decrypt as a back-end developer runs them: exact
// output bytes, key files with line endings, exit codes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "crypto/AES.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/settings/ToolRun.h"

namespace quorvel {
namespace {

// Captures one tool run: its exit code and everything it wrote to standard output and to standard
// error.
struct TToolRun {
    int ExitCode;
    std::string Out, Err;
};

// Writes in binary mode, so the "\r\n" and zero bytes in keys and inputs reach the file unchanged.
// The temporary stream is flushed and closed at the end of the statement, before the tool reads
// the file.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class CipherToolTest : public ::testing::Test {
protected:
    // Per process: ctest runs the cases of this file side by side.
    std::string Path(const std::string& name) const {
        return ::testing::TempDir() + "cipher_tool_" + std::to_string(getpid()) + "_" + name;
    }

    // Removes every file a case may leave behind. "missing" is never created, and std::remove on
    // an absent file just returns nonzero.
    void TearDown() override {
        for (const char* name : {"key", "in", "err", "err.out"}) std::remove(Path(name).c_str());
    }

    // Every call overwrites the same "key" file, so a returned path holds only the most recent
    // bytes.
    std::string KeyFile(const std::string& bytes) const {
        WriteFile(Path("key"), bytes);
        return Path("key");
    }

    // Writes the input to the "in" file and hands the tool that file as its input and the "err"
    // path for its errors.
    TToolRun Run(const std::vector<std::string>& arguments, const std::string& input) const {
        WriteFile(Path("in"), input);
        test::TProcessResult run = test::RunTool(arguments, Path("in"), Path("err"));
        return {run.ExitCode, run.Output, run.Errors};
    }
};

TEST_F(CipherToolTest, EncryptsExactlyAsTheCodecWithTheKeyLessItsLineEnding) {
    // Made by codec_reference.py: key "secret", data "hello".
    for (const char* key : {"secret", "secret\n", "secret\r\n"}) {
        // All three files must give the same ciphertext, which shows that one trailing "\n" or
        // "\r\n" is dropped from the key.
        TToolRun run = Run({"encrypt", "--key-file", KeyFile(key)}, "hello");
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, "LjSd4KfZ+4RFtzhs5kNpcw==") << key;
    }
    // Only one line ending goes; other bytes are key.
    std::string data(1000, '\0');
    data += "\r\nbinary \xff";
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {}, {"--hex"}, {"--bits", "192"}, {"--bits", "256", "--hex"}}) {
        std::vector<std::string> arguments{"encrypt", "--key-file", KeyFile("k\n\n")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        TToolRun run = Run(arguments, data);
        const auto has = [&](const char* option) { return std::ranges::find(options, option) != options.end(); };
        // The key size comes from the options; for example, {"--bits", "256", "--hex"} gives
        // cks256 and hex output.
        TCipherKeySize size = has("192") ? cks192 : has("256") ? cks256 : cks128;
        bool hex = has("--hex");
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, EncryptText(TAnsiString(data), TAnsiString("k\n"), size, !hex).Bytes()) << options.size();
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(CipherToolTest, DecryptsToThePlainBytesWithTheZeroFill) {
    // The base64 text is split by "\r\n" breaks the tool must skip. "hello" comes back as one
    // 16-byte block: 5 bytes plus 11 zero bytes.
    TToolRun run = Run({"decrypt", "--key-file", KeyFile("secret\n")}, "LjMk1WeV\r\n+7FRnvsw5fRukl==\r\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "hello" + std::string(11, '\0'));

    // Hex ciphertext of one byte under a 256-bit key; it decrypts to "x" plus 15 zero bytes.
    std::string cipher = EncryptText(TAnsiString("x"), TAnsiString("k"), cks256, false).Bytes();
    run = Run({"decrypt", "--hex", "--bits", "256", "--key-file", KeyFile("k")}, cipher);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "x" + std::string(15, '\0'));
}

TEST_F(CipherToolTest, AFailureExitsOneWithItsMessage) {
    // The input does not make whole cipher blocks. Exit code 1 marks a cipher failure, apart from
    // the 2 used for a bad command line.
    TToolRun run = Run({"decrypt", "--key-file", KeyFile("k")}, "QUJD");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "quorvel-tool decrypt: Invalid buffer size for decryption\n");
}

TEST_F(CipherToolTest, AWrongCommandLineExitsTwoWithTheReasonAndTheUsage) {
    std::string key = KeyFile("k");
    struct {
        std::vector<std::string> Arguments;
        std::string Reason;
    } cases[] = {
        {{"encrypt"}, "--key-file is required"},
        {{"encrypt", "--key-file"}, "--key-file needs a value"},
        {{"encrypt", "--key-file", Path("missing")}, "cannot read key file"},
        {{"decrypt", "--key-file", ::testing::TempDir()}, "cannot read key file"},
        {{"encrypt", "--key-file", key, "--bits", "512"}, "--bits must be 128, 192 or 256"},
        {{"decrypt", "--key-file", key, "--base64"}, "unknown option \"--base64\""},
    };
    // Each case must give exit 2, empty standard output, and both the reason and the usage on
    // standard error. TempDir() is a folder, so reading it as a key file fails like a missing
    // file.
    for (const auto& c : cases) {
        TToolRun run = Run(c.Arguments, "data");
        EXPECT_EQ(run.ExitCode, 2) << c.Reason;
        EXPECT_EQ(run.Out, "");
        // A substring search, because the message also carries the usage text.
        EXPECT_NE(run.Err.find(c.Reason), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("Usage:"), std::string::npos) << run.Err;
    }
}

}  // namespace
}  // namespace quorvel
