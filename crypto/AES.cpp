#include "crypto/AES.h"

#include <algorithm>
#include <utility>

#include "crypto/Base64.h"
#include "crypto/ElAES.h"
#include "crypto/Hex.h"
#include "crypto/Reencode.h"
#include "crypto/Stream.h"

namespace quorvel {
namespace {

// The key text's bytes over a fill: for 128 bits the fill byte is
// 16 - (length mod 16), for 192 and 256 bits it is 0x00. Both are part of
// the cipher-text format the back end reproduces.
template <class TKey>
TKey MakeKeyBlock(const TAnsiString& keyText, std::uint8_t fill) {
    TKey key;
    key.fill(fill);
    const std::string& bytes = keyText.Bytes();
    std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
    return key;
}

template <class TRun>
void WithKeyBlock(const TAnsiString& keyText, TCipherKeySize keySize, TRun run) {
    switch (keySize) {
        case cks128:
            return run(MakeKeyBlock<TKeyBytes128>(keyText, static_cast<std::uint8_t>(16 - keyText.Length() % 16)));
        case cks192: return run(MakeKeyBlock<TKeyBytes192>(keyText, 0));
        case cks256: return run(MakeKeyBlock<TKeyBytes256>(keyText, 0));
    }
    throw EAESError("Invalid key size");
}

}  // namespace

TAnsiString EncryptText(const TAnsiString& Data, const TAnsiString& Key, TCipherKeySize KeySize, bool AsBase64) {
    TMemoryStream plain(Data.Bytes());
    TMemoryStream cipher;
    // The cipher bytes are the data rounded up to whole blocks: one allocation.
    cipher.Reserve((Data.Length() + 15) / 16 * 16);
    WithKeyBlock(Key, KeySize, [&](const auto& key) { EncryptStreamEcb(plain, 0, key, cipher); });
    if (!AsBase64) return BytesToHex(TAnsiString(cipher.TakeBytes()));
    // All cipher bytes at once give the text the stream encoder writes, into
    // a string of its final size instead of a growing stream.
    return TAnsiString(Base64Encode(cipher.Bytes()));
}

TAnsiString DecryptText(const TAnsiString& Data, const TAnsiString& Key, TCipherKeySize KeySize, bool FromBase64) {
    // Decoded straight from the text, without copying it into a stream first.
    TMemoryStream cipher(FromBase64 ? Base64Decode(Data.Bytes()) : std::move(HexToBytes(Data).Bytes()));
    TMemoryStream plain;
    plain.Reserve(cipher.Size());
    // Count 0: all decoded bytes from the start.
    WithKeyBlock(Key, KeySize, [&](const auto& key) { DecryptStreamEcb(cipher, 0, key, plain); });
    return ReencodeInSystemCodeSet(TAnsiString(plain.TakeBytes()));
}

}  // namespace quorvel
