// Windows' own AES (CNG). Wine implements it over GnuTLS, which is just as
// independent of our code.
#include <windows.h>
#include <bcrypt.h>

#include <memory>
#include <stdexcept>

#include "tests/crypto/ReferenceAes.h"

namespace quorvel::testing {
namespace {

// NTSTATUS values with the high bit set are negative as signed numbers and mean failure; success,
// informational and warning codes pass, and a failure throws with the name of the failing step.
void Check(NTSTATUS status, const char* what) {
    if (status < 0) throw std::runtime_error(std::string("CNG: ") + what);
}

// Deleters let the unique_ptrs release the CNG handles on every path, including when a later Check
// throws.
struct TCloseAlgorithm {
    void operator()(void* handle) const { BCryptCloseAlgorithmProvider(handle, 0); }
};
struct TDestroyKey {
    void operator()(void* handle) const { BCryptDestroyKey(handle); }
};

}  // namespace

// Pads with zero bytes to a multiple of 16 (17 bytes become 32, empty stays empty), then opens
// AES, switches it to ECB and builds the key from the raw bytes; CNG takes the AES size from
// key.size().
std::string ReferenceEcb(const std::string& key, std::string data, bool encrypt) {
    data.resize((data.size() + 15) / 16 * 16, '\0');
    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    Check(BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_AES_ALGORITHM, nullptr, 0), "open AES");
    std::unique_ptr<void, TCloseAlgorithm> algorithm(rawAlgorithm);
    // BCryptSetProperty takes bytes, and sizeof on the wide literal counts its terminating null,
    // which the property value includes.
    auto* mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB));
    Check(BCryptSetProperty(algorithm.get(), BCRYPT_CHAINING_MODE, mode, sizeof BCRYPT_CHAIN_MODE_ECB, 0), "ECB");
    BCRYPT_KEY_HANDLE rawKey = nullptr;
    Check(BCryptGenerateSymmetricKey(algorithm.get(), &rawKey, nullptr, 0,
                                     reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                     static_cast<ULONG>(key.size()), 0),
          "key");
    // Declared after the algorithm handle, so the key is destroyed before the provider is closed.
    std::unique_ptr<void, TDestroyKey> keyHandle(rawKey);
    std::string out(data.size(), '\0');
    ULONG length = 0;
    auto* in = reinterpret_cast<PUCHAR>(data.data());
    auto* output = reinterpret_cast<PUCHAR>(out.data());
    const auto size = static_cast<ULONG>(data.size());
    // No IV and no padding flag: each block is transformed on its own and the output is exactly as
    // long as the padded input.
    Check(encrypt ? BCryptEncrypt(keyHandle.get(), in, size, nullptr, nullptr, 0, output, size, &length, 0)
                  : BCryptDecrypt(keyHandle.get(), in, size, nullptr, nullptr, 0, output, size, &length, 0),
          encrypt ? "encrypt" : "decrypt");
    return out;
}

}  // namespace quorvel::testing
