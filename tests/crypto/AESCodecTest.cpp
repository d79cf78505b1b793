// The string codec against an independent implementation on
// python3-cryptography (codec_reference.py), plus the line, key-block, hex
// and code-set rules that a peer must reproduce; every case on both engines.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "crypto/AES.h"
#include "crypto/Base64.h"
#include "crypto/Hex.h"
#include "crypto/Reencode.h"
#include "tests/crypto/CryptoTestSupport.h"

namespace quorvel {
namespace {

using testing::FromHex;
using testing::RandomBytes;

std::string ToHex(const std::string& bytes) {
    return bytes.empty() ? "-" : BytesToHex(TAnsiString(bytes)).Bytes();
}

// Maps the key-size enumerator to the bit count written in the reference's case lines.
int Bits(TCipherKeySize size) { return size == cks128 ? 128 : size == cks192 ? 192 : 256; }

// One codec case, which is both written for the reference and run locally.
struct TCase {
    bool Encrypt;
    TCipherKeySize KeySize;
    bool Base64;
    std::string Key, Data;
};

// Runs all cases through the reference at once; one answer per case.
std::vector<std::string> AskReference(const std::vector<TCase>& cases) {
    std::string script = QUORVEL_CODEC_REFERENCE;
    // The process id in the name keeps test processes running at the same time from sharing the
    // file.
    std::string input = ::testing::TempDir() + "codec_cases_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream file(input, std::ios::binary);
        // One line per case: E or D, the key bits, b64 or hex, then the key and data in hex. For
        // example, empty key and data under 128 bits give "E 128 hex - -".
        for (const TCase& c : cases)
            file << (c.Encrypt ? "E " : "D ") << Bits(c.KeySize) << (c.Base64 ? " b64 " : " hex ") << ToHex(c.Key)
                 << " " << ToHex(c.Data) << "\n";
    }
    // The case file goes in on standard input, and the answers are read from the pipe until it
    // ends.
    std::string command = "python3 '" + script + "' < '" + input + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char buffer[65536];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, got);
    std::remove(input.c_str());
    std::vector<std::string> answers;
    std::istringstream lines(output);
    // Answers are split by line, so the answer at index i belongs to case i.
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    return answers;
}

// Errors become "ERROR " plus the exception text and successes become hex, so both compare
// directly with the reference's lines.
std::string Answer(const TCase& c) {
    try {
        TAnsiString result = c.Encrypt ? EncryptText(TAnsiString(c.Data), TAnsiString(c.Key), c.KeySize, c.Base64)
                                       : DecryptText(TAnsiString(c.Data), TAnsiString(c.Key), c.KeySize, c.Base64);
        return ToHex(result.Bytes());
    } catch (const EAESError& error) {
        return std::string("ERROR ") + error.what();
    }
}

// Cipher texts as a peer may send them: line breaks dropped, blanks and
// stray characters added, "=" in the middle.
std::vector<std::string> Disguises(const std::string& text, std::mt19937& random) {
    std::string noBreaks, spaced, noisy;
    for (char c : text)
        if (c != '\r' && c != '\n') noBreaks += c;
    for (std::size_t i = 0; i < text.size(); ++i) {
        spaced += text[i];
        // Inserts text after positions 3, 10, 17 and so on, where i % 7 == 3; odd positions get a
        // space and even ones get CR, LF and a tab.
        if (i % 7 == 3) spaced += (i % 2 ? " " : "\r\n\t");
        noisy += text[i];
        // About one character in five is followed by a character from the seven listed; % 7 never
        // reaches the literal's terminating NUL.
        if (random() % 5 == 0) noisy += "=-*.\x80\xff\0"[random() % 7];
    }
    return {noBreaks, spaced, noisy, "  " + text + "\r\n=="};
}

class AESCodecTest : public testing::TEngineTest {
protected:
    // Each test runs with UTF-8 as the code set, so decrypted bytes go through UTF-8 conversion.
    TScopedCodeSet FCodeSet{"UTF-8"};
};

TEST_P(AESCodecTest, AgreesWithTheReferenceImplementation) {
#ifdef _WIN32
    GTEST_SKIP() << "python3-cryptography is not there under Wine; the Linux build checks the same code";
#endif
    // A fixed seed makes the random keys and data, and so the case numbers in failure messages,
    // the same on every run.
    std::mt19937 random(42);
    // Key lengths cluster around 16, 24 and 32 bytes, where the fill and cut rules change.
    const std::vector<std::size_t> keyLengths = {0, 1, 5, 15, 16, 17, 20, 23, 24, 25, 31, 32, 33, 48};
    // Data lengths cluster around the 16-byte block and around 57 bytes per Base64 line. Both 897
    // and 912 round up to 912 cipher bytes, exactly 16 lines, while 913 needs a seventeenth line.
    const std::vector<std::size_t> dataLengths = {0, 1, 5, 15, 16, 17, 56, 57, 58, 111, 896, 897, 911, 912, 913, 5000};
    std::vector<TCase> cases;
    for (TCipherKeySize size : {cks128, cks192, cks256})
        for (bool base64 : {true, false}) {
            for (std::size_t keyLength : keyLengths)
                cases.push_back({true, size, base64, RandomBytes(random, keyLength), "hello, desk"});
            for (std::size_t dataLength : dataLengths)
                cases.push_back({true, size, base64, "relay key", RandomBytes(random, dataLength)});
        }
    std::vector<std::string> expected = AskReference(cases);
    // If the reference fails to run, it gives no lines, and this stops the test before indexing.
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        ASSERT_EQ(Answer(cases[i]), expected[i]) << "case " << i;

    // Decrypt what was encrypted, also in disguise, plus cipher texts cut to
    // a length that is not whole blocks, and arbitrary text.
    std::vector<TCase> decryptions;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TCase c = cases[i];
        c.Encrypt = false;
        // "-" stands for the empty cipher text that empty data produces.
        c.Data = FromHex(expected[i] == "-" ? "" : expected[i]);
        decryptions.push_back(c);
        if (c.Base64)
            for (const std::string& disguised : Disguises(c.Data, random)) decryptions.push_back({false, c.KeySize, true, c.Key, disguised});
        else
            decryptions.push_back({false, c.KeySize, false, c.Key, c.Data + "7"});  // unpaired digit
        // Two thirds of the cipher text, which is usually not a whole number of blocks.
        decryptions.push_back({false, c.KeySize, c.Base64, c.Key, c.Data.substr(0, c.Data.size() * 2 / 3)});
        // Random bytes of 0 to 199, used as cipher text that was never encrypted.
        decryptions.push_back({false, c.KeySize, c.Base64, c.Key, RandomBytes(random, random() % 200)});
    }
    std::vector<std::string> plain = AskReference(decryptions);
    ASSERT_EQ(plain.size(), decryptions.size());
    for (std::size_t i = 0; i < decryptions.size(); ++i) {
        // The reference gives raw bytes; ours come back through the code set.
        std::string want = plain[i];
        if (want != "-" && !want.starts_with("ERROR"))
            want = ToHex(Narrow(Widen(TAnsiString(FromHex(want)))).Bytes());
        ASSERT_EQ(Answer(decryptions[i]), want) << "decryption " << i;
    }
}

TEST_P(AESCodecTest, BreaksBase64LinesAfterEveryFiftySevenCipherBytes) {
    // Zero fill brings both lengths to 912 cipher bytes, which is 16 lines of 76 characters plus
    // CR LF, so 16 × 78 = 1248.
    for (std::size_t dataLength : {897u, 912u}) {
        std::string text = EncryptText(TAnsiString(std::string(dataLength, 'd')), TAnsiString("k"), cks128, true).Bytes();
        ASSERT_EQ(text.size(), 1248u);
        // Line n ends at 78n + 76 with CR LF, and the sixteenth line ends that way too.
        for (std::size_t line = 0; line < 16; ++line) EXPECT_EQ(text.substr(line * 78 + 76, 2), "\r\n");
    }
    // 913 bytes become 928 cipher bytes: 16 full lines, then 16 bytes as 24 characters ending in
    // "==", with no trailing break.
    std::string text = EncryptText(TAnsiString(std::string(913, 'd')), TAnsiString("k"), cks128, true).Bytes();
    ASSERT_EQ(text.size(), 1272u);
    EXPECT_EQ(text.substr(16 * 78 - 2, 2), "\r\n");
    EXPECT_EQ(text.substr(16 * 78).size(), 24u);
    EXPECT_TRUE(text.ends_with("=="));

    // Sixteen bytes stay one block, which is 24 characters with "=="; fifteen bytes are
    // zero-filled to the same single block.
    std::string sixteen = EncryptText(TAnsiString(std::string(16, 'x')), TAnsiString(), cks128, true).Bytes();
    EXPECT_EQ(sixteen.size(), 24u);
    EXPECT_TRUE(sixteen.ends_with("=="));
    EXPECT_EQ(EncryptText(TAnsiString(std::string(15, 'x')), TAnsiString(), cks128, true).Length(), 24u);
}

TEST_P(AESCodecTest, BuildsKeyBlocksByTheFillRules) {
    // Encrypts "block" with the exact key bytes given, bypassing the text key rules, so the two
    // results can be compared.
    auto cipherWithBlock = [](const std::string& block) {
        TMemoryStream plain(std::string("block"));
        TMemoryStream cipher;
        if (block.size() == 16) {
            TKeyBytes128 key;
            std::copy(block.begin(), block.end(), key.begin());
            EncryptStreamEcb(plain, 0, key, cipher);
        } else {
            TKeyBytes192 key;
            std::copy(block.begin(), block.end(), key.begin());
            EncryptStreamEcb(plain, 0, key, cipher);
        }
        return BytesToHex(TAnsiString(cipher.Bytes()));
    };
    auto cipherWithText = [](const std::string& key, TCipherKeySize size) {
        return EncryptText(TAnsiString("block"), TAnsiString(key), size, false);
    };
    std::string fifteen = "0123456789abcde", twenty = "0123456789abcdefghij";
    // Under 128 bits, a short key is filled with copies of the missing count: 15 characters get
    // one 0x01, and "abc" gets thirteen 0x0d.
    EXPECT_EQ(cipherWithText(fifteen, cks128), cipherWithBlock(fifteen + "\x01"));
    EXPECT_EQ(cipherWithText(twenty.substr(0, 16), cks128), cipherWithBlock(twenty.substr(0, 16)));
    // An empty key is all fill, sixteen 0x10 bytes, and a longer key is cut to its first 16 bytes.
    EXPECT_EQ(cipherWithText("", cks128), cipherWithBlock(std::string(16, '\x10')));
    EXPECT_EQ(cipherWithText(twenty, cks128), cipherWithBlock(twenty.substr(0, 16)));
    EXPECT_EQ(cipherWithText("abc", cks128), cipherWithBlock("abc" + std::string(13, '\x0d')));
    // Under 192 bits, the fill is zero bytes instead: 15 characters plus nine zeros make 24.
    EXPECT_EQ(cipherWithText(fifteen, cks192), cipherWithBlock(fifteen + std::string(9, '\0')));
}

TEST_P(AESCodecTest, DecryptsToTheTextWithItsZeroFill) {
    for (bool base64 : {true, false}) {
        TAnsiString cipher = EncryptText(TAnsiString("héllo"), TAnsiString("key"), cks256, base64);
        // "héllo" is six UTF-8 bytes, so its single 16-byte block decrypts to them followed by ten
        // zeros.
        EXPECT_EQ(DecryptText(cipher, TAnsiString("key"), cks256, base64).Bytes(), "héllo" + std::string(10, '\0'));
        EXPECT_TRUE(EncryptText(TAnsiString(), TAnsiString("key"), cks128, base64).IsEmpty());
        EXPECT_TRUE(DecryptText(TAnsiString(), TAnsiString("key"), cks128, base64).IsEmpty());
    }
    // Twenty bytes are not a whole number of 16-byte blocks, so decryption must throw with this
    // message.
    std::string twenty = Base64Encode(std::string(20, 'z'));
    EXPECT_THROW(
        {
            try {
                DecryptText(TAnsiString(twenty), TAnsiString("key"), cks128, true);
            } catch (const EAESError& error) {
                EXPECT_STREQ(error.what(), "Invalid buffer size for decryption");
                throw;
            }
        },
        EAESError);
}

TEST_P(AESCodecTest, PassesDecryptedBytesThroughTheSystemCodeSet) {
#ifdef _WIN32
    // Windows' own rules: U+FFFD for bytes that are not UTF-8; 0x81 stands
    // for U+0081 in its CP1252 and comes back unchanged.
    const std::string invalidBack = "ok \uFFFD\uFFFD end", unmappedBack = "caf\xe9 \x81";
#else
    // Outside Windows, each byte that cannot convert becomes '?', in both the UTF-8 and CP1252
    // cases.
    const std::string invalidBack = "ok ?? end", unmappedBack = "caf\xe9 ?";
#endif
    std::string invalid = "ok \xff\xfe end";
    TAnsiString cipher = EncryptText(TAnsiString(invalid), TAnsiString("k"), cks128, true);
    EXPECT_EQ(DecryptText(cipher, TAnsiString("k"), cks128, true).Bytes(), invalidBack + std::string(7, '\0'));

    TScopedCodeSet cp1252("CP1252");
    std::string windows = "caf\xe9 \x81";  // 0x81 has no character in CP1252
    cipher = EncryptText(TAnsiString(windows), TAnsiString("k"), cks128, false);
    // The code set is CP1252 from here on and hex is used. Six bytes fill one 16-byte block, hence
    // ten zeros.
    EXPECT_EQ(DecryptText(cipher, TAnsiString("k"), cks128, false).Bytes(), unmappedBack + std::string(10, '\0'));
}

// Runs every TEST_P above once per engine.
QUORVEL_INSTANTIATE_FOR_ENGINES(AESCodecTest);

TEST(ReencodeTest, TakesTheShortCutOnlyWhereTheConversionChangesNothing) {
    TScopedCodeSet utf8("UTF-8");
    std::mt19937 random(3);
    // Hand-picked byte sequences, followed by 2000 random strings of up to 11 bytes.
    std::vector<std::string> samples = {
        "", std::string("a\0b", 3), "日本語テキスト", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xed\x9f\xbf",
        "\xef\xbf\xbe", "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf0\x8f\xbf\xbf", "\xc3", "abcdefgh\xc3\xa9xyz",
        "abcdefg\xe2\x82", "\x80", "\xf8\x88\x80\x80\x80"};
    for (int i = 0; i < 2000; ++i) {
        std::string bytes = RandomBytes(random, random() % 12);
        for (char& c : bytes)
            if (random() % 2) c = static_cast<char>(0x80 | (c & 0x3F));  // many continuation bytes
        samples.push_back(bytes);
    }
    // The shortcut must give exactly the bytes of a full widen-and-narrow trip for every sample.
    for (const std::string& sample : samples)
        ASSERT_EQ(ReencodeInSystemCodeSet(TAnsiString(sample)), Narrow(Widen(TAnsiString(sample))))
            << BytesToHex(TAnsiString(sample)).Bytes();
}

TEST(HexTest, EncodesUpperCaseAndDecodesUntilTheFirstNonDigit) {
    EXPECT_EQ(BytesToHex(TAnsiString(std::string("\x00\x9f\xff\x0a", 4))).Bytes(), "009FFF0A");
    EXPECT_TRUE(BytesToHex(TAnsiString()).IsEmpty());
    struct {
        std::string Text, Bytes;
    } cases[] = {
        {"0aF", "\x0a"},
        {"12G4", std::string("\x12\x00", 2)},
        {"ff00", std::string("\xff\x00", 2)},
        {":12345", std::string(3, '\0')},
        {"", ""},
        {"7", ""},
        {"aBcD", "\xab\xcd"},
    };
    // The output is half the text length, rounded down. Pairs are decoded up to the first non-hex
    // character and the remaining bytes stay zero: "12G4" gives 0x12 then 0x00, ":12345" gives
    // three zeros, and "7" gives nothing.
    for (const auto& c : cases) EXPECT_EQ(HexToBytes(TAnsiString(c.Text)).Bytes(), c.Bytes) << c.Text;
}

TEST(Base64StreamTest, WorksAcrossPiecesFromTheCurrentPositions) {
    std::mt19937 random(9);
    std::string bytes = RandomBytes(random, 100000);
    // Both streams start at position 4, so "skip" is not encoded and "head" stays at the front of
    // the output.
    TMemoryStream input("skip" + bytes), text("head");
    input.SetPosition(4);
    text.SetPosition(4);
    Base64EncodeStream(input, text);
    EXPECT_EQ(text.Bytes(), "head" + Base64Encode(bytes));

    // The decoder's state carries over from piece to piece: a break in
    // every possible place relative to the pieces' borders.
    std::string encoded = text.Bytes().substr(4);
    for (std::size_t cut : {1u, 2u, 3u, 8191u, 8192u, 8193u}) {
        // Blanks, a line break and an '=' are inserted at each cut, and the decoder must skip them
        // across piece borders.
        std::string messy = encoded.substr(0, cut) + " \r\n=" + encoded.substr(cut);
        TMemoryStream source(messy), decoded;
        Base64DecodeStream(source, decoded);
        ASSERT_EQ(decoded.Bytes(), bytes) << cut;
    }
}

// The vector mapping against the plain one: every character in every place
// of a 32-character block, and random texts with characters to skip.
TEST(Base64EngineTest, VectorAndPortableGiveTheSameResults) {
    // Without AVX2 the vector engine cannot run, so there is nothing to compare.
    if (!Base64VectorAvailable()) GTEST_SKIP() << "this processor has no AVX2";
    auto both = [](auto run) {
        auto on = [&](TBase64Engine engine) {
            // The scoped engine switch is undone when each run returns, so the two runs do not
            // affect each other.
            TScopedBase64Engine scoped(engine);
            return run();
        };
        auto portable = on(TBase64Engine::Portable);
        auto vector = on(TBase64Engine::Vector);
        return std::pair{portable, vector};
    };
    std::mt19937 random(5);
    // Takes 64 valid characters; only the first 32 positions are changed, one at a time, to each
    // of the 256 byte values.
    std::string valid = Base64Encode(RandomBytes(random, 57 * 3)).substr(0, 64);
    for (std::size_t place = 0; place < 32; ++place)
        for (int c = 0; c < 256; ++c) {
            std::string text = valid;
            text[place] = static_cast<char>(c);
            auto [portable, vector] = both([&] { return Base64Decode(text); });
            ASSERT_EQ(portable, vector) << place << " " << c;
        }
    for (int i = 0; i < 300; ++i) {
        std::string bytes = RandomBytes(random, random() % 2000);
        auto [portableText, vectorText] = both([&] { return Base64Encode(bytes); });
        ASSERT_EQ(portableText, vectorText);
        std::string noisy;
        for (char c : vectorText) {
            noisy += c;
            // About one character in forty is followed by a random byte, which both engines must
            // handle the same way.
            if (random() % 40 == 0) noisy += static_cast<char>(random());
        }
        auto [portable, vector] = both([&] { return Base64Decode(noisy); });
        ASSERT_EQ(portable, vector);
    }
}

TEST(Base64StreamTest, AShortDestinationIsAWriteError) {
    TMemoryStream input(std::string(300, 'b'));
    testing::TShortDestination text(100);
    // 300 bytes encode to 400 characters and decode back to 300, more than the 100 each
    // destination is given, so both directions must throw EStreamError.
    EXPECT_THROW(Base64EncodeStream(input, text), EStreamError);
    TMemoryStream encoded(Base64Encode(std::string(300, 'b')));
    testing::TShortDestination bytes(100);
    EXPECT_THROW(Base64DecodeStream(encoded, bytes), EStreamError);
}

}  // namespace
}  // namespace quorvel
