// The block cipher against the FIPS-197 examples and OpenSSL, and the ECB
// stream layer's counting and failure rules; every case on both engines.
#include <memory>

#include "crypto/ElAES.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/crypto/ReferenceAes.h"

namespace quorvel {
namespace {

using testing::ArrayFromHex;
using testing::FromHex;
using testing::RandomBytes;
using testing::ReferenceEcb;
using testing::TShortDestination;
using testing::TShortSource;

class ElAESTest : public testing::TEngineTest {};

// The plaintext shared by all three block examples.
const std::string kPlain = "00112233445566778899aabbccddeeff";

template <class TKey, class TKeys>
void CheckExample(const std::string& keyHex, const std::string& cipherHex) {
    // The array size of TKey fixes the key length: 16, 24 or 32 bytes.
    auto key = ArrayFromHex<std::tuple_size_v<TKey>>(keyHex);
    TAesBlock plain = ArrayFromHex<16>(kPlain), cipher{}, back{};
    // Separate schedules: the decryption one is built straight from the key by
    // ExpandDecryptionKey.
    TKeys keys{}, inverse{};
    ExpandKey(key, keys);
    EncryptBlock(plain, keys, cipher);
    EXPECT_EQ(cipher, ArrayFromHex<16>(cipherHex)) << keyHex;
    ExpandDecryptionKey(key, inverse);
    DecryptBlock(cipher, inverse, back);
    EXPECT_EQ(back, plain) << keyHex;
}

TEST_P(ElAESTest, EncryptsAndDecryptsTheFipsExamples) {
    CheckExample<TKeyBytes128, TRoundKeys128>("000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a");
    CheckExample<TKeyBytes192, TRoundKeys192>("000102030405060708090a0b0c0d0e0f1011121314151617",
                                              "dda97ca4864cdfe06eaf70a0ec0d7191");
    CheckExample<TKeyBytes256, TRoundKeys256>("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                                              "8ea2b7ca516745bfeafc49904b496089");
}

TEST(ElAESKeyTest, ExpandsTheFipsKeyToThePublishedLastRoundKey) {
    TRoundKeys128 keys{};
    // A 128-bit key expands to 11 round keys of 4 words, 44 words in all, so words 40 to 43 form
    // the last round key.
    ExpandKey(ArrayFromHex<16>("2b7e151628aed2a6abf7158809cf4f3c"), keys);
    // w[40..43] = d014f9a8 c9ee2589 e13f0cc8 b6630ca6, bytes in memory order.
    EXPECT_EQ(keys[40], 0xa8f914d0u);
    EXPECT_EQ(keys[41], 0x8925eec9u);
    EXPECT_EQ(keys[42], 0xc80c3fe1u);
    EXPECT_EQ(keys[43], 0xa60c63b6u);
}

// ---- Against OpenSSL (Windows: the system's CNG) ----

template <class TKey>
void CrossCheck(std::mt19937& random, std::size_t size) {
    TKey key;
    std::string keyBytes = RandomBytes(random, key.size());
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    std::string plain = RandomBytes(random, size);

    TMemoryStream source(plain), cipher;
    // Count 0 takes the whole stream, as the counting test below shows.
    EncryptStreamEcb(source, 0, key, cipher);
    ASSERT_EQ(cipher.Bytes(), ReferenceEcb(keyBytes, plain, true)) << key.size() << " " << size;

    TMemoryStream back;
    DecryptStreamEcb(cipher, 0, key, back);
    // Zero fill up to the next multiple of 16; size 17 gets 15 zero bytes and size 16 gets (16 -
    // 0) % 16 = 0.
    std::string padded = plain + std::string((16 - size % 16) % 16, '\0');
    ASSERT_EQ(back.Bytes(), padded);
    // The reference decrypts this code's ciphertext to the same padded text, so both directions
    // are checked against it.
    ASSERT_EQ(ReferenceEcb(keyBytes, cipher.Bytes(), false), padded);
}

TEST_P(ElAESTest, AgreesWithOpenSslOnRandomKeysAndLengths) {
    // A fixed seed makes every key, length and plaintext repeatable between runs.
    std::mt19937 random(20261216);
    // Lengths around the block size, the engines' eight-block batches and
    // the stream layer's 4096-byte pieces.
    std::vector<std::size_t> sizes = {0, 1, 15, 16, 17, 127, 128, 129, 4095, 4096, 4097, 8192 + 40, 100000};
    // Adds 40 more lengths from 0 to 599.
    for (int i = 0; i < 40; ++i) sizes.push_back(random() % 600);
    for (std::size_t size : sizes) {
        CrossCheck<TKeyBytes128>(random, size);
        CrossCheck<TKeyBytes192>(random, size);
        CrossCheck<TKeyBytes256>(random, size);
    }
}

TEST_P(ElAESTest, SingleBlocksAgreeWithOpenSsl) {
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::string keyBytes = RandomBytes(random, 32), data = RandomBytes(random, 16);
        TKeyBytes256 key;
        std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
        TRoundKeys256 keys{}, inverse{};
        ExpandKey(key, keys);
        // Here the inverse schedule comes from converting a copy of the encryption schedule, a
        // second route beside ExpandDecryptionKey in CheckExample.
        inverse = keys;
        ToDecryptionKeys(inverse);
        TAesBlock block, cipher, back;
        std::copy(data.begin(), data.end(), block.begin());
        EncryptBlock(block, keys, cipher);
        ASSERT_EQ(std::string(cipher.begin(), cipher.end()), ReferenceEcb(keyBytes, data, true));
        DecryptBlock(cipher, inverse, back);
        ASSERT_EQ(back, block);
    }
}

// ---- The stream layer's rules ----

const TKeyBytes128 kKey = ArrayFromHex<16>("000102030405060708090a0b0c0d0e0f");

// Encrypts the whole of plain under kKey; the stream-rule tests use it as their expected output.
std::string Encrypted(const std::string& plain) {
    TMemoryStream source(plain), destination;
    EncryptStreamEcb(source, 0, kKey, destination);
    return destination.Bytes();
}

TEST_P(ElAESTest, EncryptsWholeBlocksWithAZeroFilledLastOne) {
    EXPECT_EQ(Encrypted(""), "");
    EXPECT_EQ(Encrypted(std::string(16, 'a')).size(), 16u);
    // 17 bytes make two blocks, and the second holds one byte and 15 zero bytes.
    std::string seventeen = "seventeen bytes!!";
    std::string cipher = Encrypted(seventeen);
    ASSERT_EQ(cipher.size(), 32u);
    TMemoryStream source(cipher), back;
    DecryptStreamEcb(source, 0, kKey, back);
    EXPECT_EQ(back.Bytes(), seventeen + std::string(15, '\0'));
}

TEST_P(ElAESTest, CountZeroTakesTheWholeStreamAndOtherCountsStartAtThePosition) {
    std::string plain = "0123456789abcdefXYZ";
    TMemoryStream source(plain), whole;
    source.SetPosition(7);
    // Count 0 ignores position 7, encrypts from the start and leaves the position at the end, 19.
    EncryptStreamEcb(source, 0, kKey, whole);
    EXPECT_EQ(whole.Bytes(), Encrypted(plain));
    EXPECT_EQ(source.Position(), plain.size());

    // Count 5 with 3 bytes left: those 3 bytes in one block.
    TMemoryStream tail;
    source.SetPosition(plain.size() - 3);
    // Asks for 5 bytes when only 3 remain, so just "XYZ" is read and zero-filled into one block.
    EncryptStreamEcb(source, 5, kKey, tail);
    EXPECT_EQ(tail.Bytes(), Encrypted("XYZ"));

    // Count smaller than what is left, and the destination's own position.
    TMemoryStream part("prefix");
    // With the destination's position at its end, the ciphertext is appended after "prefix".
    part.SetPosition(part.Size());
    source.SetPosition(2);
    // Count 4 from position 2 takes exactly "2345".
    EncryptStreamEcb(source, 4, kKey, part);
    EXPECT_EQ(part.Bytes(), "prefix" + Encrypted("2345"));
}

TEST_P(ElAESTest, DecryptionRefusesAPartialBlockBeforeMovingAnything) {
    // 20 bytes is not a multiple of 16. The check comes before any read or write, which leaves the
    // destination empty and the position at 0.
    TMemoryStream source(std::string(20, 'x')), destination;
    try {
        DecryptStreamEcb(source, 0, kKey, destination);
        FAIL() << "no error";
    } catch (const EAESError& error) {
        EXPECT_STREQ(error.what(), "Invalid buffer size for decryption");
    }
    EXPECT_EQ(destination.Size(), 0u);
    EXPECT_EQ(source.Position(), 0u);
}

// Catches only EStreamError; any other exception type escapes and fails the test.
void ExpectStreamError(const std::function<void()>& run, const char* message) {
    try {
        run();
        FAIL() << "no error";
    } catch (const EStreamError& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

TEST_P(ElAESTest, AShortSourceIsAReadErrorAfterTheBlocksItDelivered) {
    std::string plain(40, 'p');  // two whole blocks and 8 of the third
    // Every claimed size is above the 40 real bytes. The two whole blocks are written before the
    // third comes up short, and all 40 delivered bytes end up read.
    for (std::uint64_t claimed : {48u, 64u, 5000u}) {
        TShortSource source(plain, claimed);
        TMemoryStream destination;
        ExpectStreamError([&] { EncryptStreamEcb(source, 0, kKey, destination); }, "Stream read error");
        // The partial third block is never written.
        EXPECT_EQ(destination.Bytes(), Encrypted(plain.substr(0, 32))) << claimed;
        EXPECT_EQ(source.Position(), plain.size());
    }
    // 40 bytes encrypt to 48. Claiming 64 makes the fourth block's read fail after three blocks
    // are decrypted, which gives 48 bytes.
    TShortSource cipher(Encrypted(plain), 64);
    TMemoryStream back;
    ExpectStreamError([&] { DecryptStreamEcb(cipher, 0, kKey, back); }, "Stream read error");
    EXPECT_EQ(back.Size(), 48u);
}

TEST_P(ElAESTest, AShortDestinationIsAWriteError) {
    std::string plain(5000, 'q');
    // 5000 bytes encrypt to 5008. Each capacity must hold exactly the prefix that fitted; 4100
    // goes past the first 4096-byte piece.
    for (std::size_t capacity : {0u, 10u, 16u, 4100u}) {
        TMemoryStream source(plain);
        TShortDestination destination(capacity);
        ExpectStreamError([&] { EncryptStreamEcb(source, 0, kKey, destination); }, "Stream write error");
        EXPECT_EQ(destination.Bytes(), Encrypted(plain).substr(0, capacity)) << capacity;
    }
    // The last, zero-filled block too.
    TMemoryStream source("abc");
    // "abc" becomes one zero-filled 16-byte block, and a capacity of 15 leaves it one byte short.
    TShortDestination destination(15);
    ExpectStreamError([&] { EncryptStreamEcb(source, 0, kKey, destination); }, "Stream write error");
}

// The destinations the cipher layers write into: a write overwrites what
// lies under the position, extends past the end, and leaves zero bytes in a
// gap before it.
TEST(MemoryStreamTest, WritesOverwriteExtendAndFillGapsWithZeros) {
    TMemoryStream stream("abcdef");
    stream.SetPosition(2);
    EXPECT_EQ(stream.Write("XY", 2), 2u);
    EXPECT_EQ(stream.Bytes(), "abXYef");
    EXPECT_EQ(stream.Write("1234", 4), 4u);
    EXPECT_EQ(stream.Bytes(), "abXY1234");
    EXPECT_EQ(stream.Position(), 8u);
    // Positions 8 and 9 are filled with zero bytes, and "z" lands at 10, so the stream holds 11
    // bytes.
    stream.SetPosition(10);
    stream.Write("z", 1);
    EXPECT_EQ(stream.Bytes(), std::string("abXY1234\0\0z", 11));
    // Reserve does not change Size.
    stream.Reserve(1000);
    EXPECT_EQ(stream.Size(), 11u);
}

// Runs every ElAESTest case under both engines; the Instructions cases skip on processors without
// AES instructions.
QUORVEL_INSTANTIATE_FOR_ENGINES(ElAESTest);

}  // namespace
}  // namespace quorvel
