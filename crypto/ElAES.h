#pragma once
// AES (FIPS-197) for 128-, 192- and 256-bit keys: key schedules, one-block
// encryption and decryption, and ECB over byte streams with a zero-filled
// last block. Two block engines give identical results: a table-driven
// portable one and one on the processor's AES instructions, picked at run
// time.

#include <array>
#include <cstdint>
#include <stdexcept>

#include "crypto/ScopedEngine.h"
#include "crypto/Stream.h"

namespace quorvel {

using TAesBlock = std::array<std::uint8_t, 16>;

using TKeyBytes128 = std::array<std::uint8_t, 16>;
using TKeyBytes192 = std::array<std::uint8_t, 24>;
using TKeyBytes256 = std::array<std::uint8_t, 32>;

// Word i is schedule word w[i], its four bytes in memory order. The
// expansion fills whole rows, so the 192- and 256-bit schedules end in
// words that are computed but never used.
using TRoundKeys128 = std::array<std::uint32_t, 44>;
using TRoundKeys192 = std::array<std::uint32_t, 54>;
using TRoundKeys256 = std::array<std::uint32_t, 64>;

class EAESError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void ExpandKey(const TKeyBytes128& key, TRoundKeys128& keys);
void ExpandKey(const TKeyBytes192& key, TRoundKeys192& keys);
void ExpandKey(const TKeyBytes256& key, TRoundKeys256& keys);

// Encryption schedule to the schedule of the equivalent inverse cipher.
void ToDecryptionKeys(TRoundKeys128& keys);
void ToDecryptionKeys(TRoundKeys192& keys);
void ToDecryptionKeys(TRoundKeys256& keys);

void ExpandDecryptionKey(const TKeyBytes128& key, TRoundKeys128& keys);
void ExpandDecryptionKey(const TKeyBytes192& key, TRoundKeys192& keys);
void ExpandDecryptionKey(const TKeyBytes256& key, TRoundKeys256& keys);

void EncryptBlock(const TAesBlock& input, const TRoundKeys128& keys, TAesBlock& output);
void EncryptBlock(const TAesBlock& input, const TRoundKeys192& keys, TAesBlock& output);
void EncryptBlock(const TAesBlock& input, const TRoundKeys256& keys, TAesBlock& output);

void DecryptBlock(const TAesBlock& input, const TRoundKeys128& keys, TAesBlock& output);
void DecryptBlock(const TAesBlock& input, const TRoundKeys192& keys, TAesBlock& output);
void DecryptBlock(const TAesBlock& input, const TRoundKeys256& keys, TAesBlock& output);

// Count 0 means the whole source from its start; otherwise at most Count
// bytes from the source's current position. The destination gets the bytes
// rounded up to whole blocks, the last one zero-filled. A short read raises
// EStreamError "Stream read error", a short write "Stream write error";
// blocks written before stay written.
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes128& key, TStream& destination);
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes192& key, TStream& destination);
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes256& key, TStream& destination);
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys128& keys, TStream& destination);
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys192& keys, TStream& destination);
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys256& keys, TStream& destination);

// As encryption, but a byte count that is not a whole number of blocks
// raises EAESError "Invalid buffer size for decryption" before anything
// moves. The zero fill of encryption stays in the output.
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes128& key, TStream& destination);
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes192& key, TStream& destination);
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes256& key, TStream& destination);
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys128& keys, TStream& destination);
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys192& keys, TStream& destination);
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys256& keys, TStream& destination);

// Which block engine the process uses. The instructions are chosen when
// the processor has them; tests and benchmarks switch explicitly.
enum class TAesEngine : std::uint8_t { Portable, Instructions };
bool AesInstructionsAvailable() noexcept;
TAesEngine CurrentAesEngine() noexcept;
// Returns the engine used before; Instructions without processor support
// is refused with std::invalid_argument.
TAesEngine SelectAesEngine(TAesEngine engine);

using TScopedAesEngine = TScopedEngine<TAesEngine, SelectAesEngine>;

}  // namespace quorvel
