/*
 * Zero-pads the data to whole 16-byte blocks and sets up an OpenSSL EVP cipher context for the
 * chosen direction, with the AES variant picked from the key's length and padding switched off. A
 * single update call then transforms every block into an output buffer of the same size.
 */
#include <openssl/evp.h>

#include <memory>

#include "tests/crypto/ReferenceAes.h"

namespace quorvel::testing {
namespace {

// Only 16 and 24 are tested, so any other key length, including a wrong one, selects AES-256.
const EVP_CIPHER* OpenSslEcb(std::size_t keyBytes) {
    return keyBytes == 16 ? EVP_aes_128_ecb() : keyBytes == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

}  // namespace

std::string ReferenceEcb(const std::string& key, std::string data, bool encrypt) {
    data.resize((data.size() + 15) / 16 * 16, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_CipherInit_ex(context.get(), OpenSslEcb(key.size()), nullptr,
                      reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt ? 1 : 0);
    // With padding off, encryption adds no extra block and decryption holds none back, so the
    // update alone fills out to data's padded size.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    std::string out(data.size(), '\0');
    int length = 0;
    EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    return out;
}

}  // namespace quorvel::testing
