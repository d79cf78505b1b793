// quorvel-tool encrypt / decrypt as a back-end developer runs them: exact
// output bytes, key files with line endings, exit codes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "crypto/AES.h"
#include "tests/crypto/CryptoTestSupport.h"

namespace quorvel {
namespace {

struct TToolRun {
    int ExitCode;
    std::string Out, Err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class CipherToolTest : public ::testing::Test {
protected:
    // Per process: ctest runs the cases of this file side by side.
    std::string Path(const std::string& name) const {
        return ::testing::TempDir() + "cipher_tool_" + std::to_string(getpid()) + "_" + name;
    }

    void TearDown() override {
        for (const char* name : {"key", "in", "out", "err"}) std::remove(Path(name).c_str());
    }

    std::string KeyFile(const std::string& bytes) const {
        WriteFile(Path("key"), bytes);
        return Path("key");
    }

    TToolRun Run(const std::string& arguments, const std::string& input) const {
        const char* bin = std::getenv("QUORVEL_BIN_DIR");
        WriteFile(Path("in"), input);
        std::string command = std::string("'") + (bin ? bin : "build/bin") + "/quorvel-tool' " + arguments + " < '" +
                              Path("in") + "' > '" + Path("out") + "' 2> '" + Path("err") + "'";
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(Path("out")), ReadFile(Path("err"))};
    }
};

TEST_F(CipherToolTest, EncryptsExactlyAsTheCodecWithTheKeyLessItsLineEnding) {
    // Made by codec_reference.py: key "secret", data "hello".
    for (const char* key : {"secret", "secret\n", "secret\r\n"}) {
        TToolRun run = Run("encrypt --key-file '" + KeyFile(key) + "'", "hello");
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, "LjSd4KfZ+4RFtzhs5kNpcw==") << key;
    }
    // Only one line ending goes; other bytes are key.
    std::string data(1000, '\0');
    data += "\r\nbinary \xff";
    for (const char* options : {"", " --hex", " --bits 192", " --bits 256 --hex"}) {
        TToolRun run = Run("encrypt --key-file '" + KeyFile("k\n\n") + "'" + options, data);
        TCipherKeySize size = std::string(options).find("192") != std::string::npos   ? cks192
                              : std::string(options).find("256") != std::string::npos ? cks256
                                                                                      : cks128;
        bool hex = std::string(options).find("hex") != std::string::npos;
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, EncryptText(TAnsiString(data), TAnsiString("k\n"), size, !hex).Bytes()) << options;
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(CipherToolTest, DecryptsToThePlainBytesWithTheZeroFill) {
    TToolRun run = Run("decrypt --key-file '" + KeyFile("secret\n") + "'", "LjSd4KfZ\r\n+4RFtzhs5kNpcw==\r\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "hello" + std::string(11, '\0'));

    std::string cipher = EncryptText(TAnsiString("x"), TAnsiString("k"), cks256, false).Bytes();
    run = Run("decrypt --hex --bits 256 --key-file '" + KeyFile("k") + "'", cipher);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "x" + std::string(15, '\0'));
}

TEST_F(CipherToolTest, AFailureExitsOneWithItsMessage) {
    TToolRun run = Run("decrypt --key-file '" + KeyFile("k") + "'", "QUJD");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "quorvel-tool decrypt: Invalid buffer size for decryption\n");
}

TEST_F(CipherToolTest, AWrongCommandLineExitsTwoWithTheReasonAndTheUsage) {
    std::string key = KeyFile("k");
    struct {
        std::string Arguments, Reason;
    } cases[] = {
        {"encrypt", "--key-file is required"},
        {"encrypt --key-file", "--key-file needs a value"},
        {"encrypt --key-file '" + Path("missing") + "'", "cannot read key file"},
        {"decrypt --key-file '" + ::testing::TempDir() + "'", "cannot read key file"},
        {"encrypt --key-file '" + key + "' --bits 512", "--bits must be 128, 192 or 256"},
        {"decrypt --key-file '" + key + "' --base64", "unknown option \"--base64\""},
    };
    for (const auto& c : cases) {
        TToolRun run = Run(c.Arguments, "data");
        EXPECT_EQ(run.ExitCode, 2) << c.Arguments;
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find(c.Reason), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("Usage:"), std::string::npos) << run.Err;
    }
}

}  // namespace
}  // namespace quorvel
