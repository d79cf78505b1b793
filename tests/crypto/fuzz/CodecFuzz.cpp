// libFuzzer target for the decoding paths that take text from outside:
// Base64, hex and DecryptText. Beyond crashes and sanitizer reports it
// checks that the vector and plain Base64 decoders agree, that decoding by
// stream pieces equals decoding at once, and the sizes the rules promise.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crypto/AES.h"
#include "crypto/Base64.h"
#include "crypto/ElAES.h"
#include "crypto/Hex.h"

namespace {

using namespace quorvel;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string DecodeWith(TBase64Engine engine, const std::string& text) {
    TScopedBase64Engine scoped(engine);
    return Base64Decode(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    static const TScopedCodeSet utf8("UTF-8");

    std::string bytes = DecodeWith(TBase64Engine::Portable, text);
    if (Base64VectorAvailable()) Check(DecodeWith(TBase64Engine::Vector, text) == bytes);
    TMemoryStream source(text), decoded;
    Base64DecodeStream(source, decoded);
    Check(decoded.Bytes() == bytes);
    Check(Base64Decode(Base64Encode(bytes)) == bytes);

    Check(HexToBytes(TAnsiString(text)).Length() == text.size() / 2);

    const TCipherKeySize keySize = static_cast<TCipherKeySize>(selector % 3);
    const bool fromBase64 = (selector & 0x80) != 0;
    if (AesInstructionsAvailable())
        SelectAesEngine((selector & 0x40) ? TAesEngine::Instructions : TAesEngine::Portable);
    // Refused exactly when the decoded bytes are not whole blocks.
    const bool wholeBlocks = (fromBase64 ? bytes.size() : text.size() / 2) % 16 == 0;
    try {
        DecryptText(TAnsiString(text), TAnsiString("fuzz key"), keySize, fromBase64);
        Check(wholeBlocks);
    } catch (const EAESError&) {
        Check(!wholeBlocks);
    }
    return 0;
}
