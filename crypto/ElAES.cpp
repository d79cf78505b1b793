/*
 * Expands 128-, 192- and 256-bit AES keys, turns schedules into the decryption form, and runs
 * single blocks or ECB over streams on the engine named by a process-wide atomic choice. Each
 * block call reads that choice anew, and each stream call reads it once at its start. Stream calls
 * settle a byte count, then pass whole blocks to the engine in place in 4096-byte chunks.
 * Encryption zero-pads a trailing partial block into a full output block, and decryption accepts
 * only multiples of 16. Key-byte overloads expand on the stack, while round-key overloads take a
 * prepared schedule.
 */
#include "crypto/ElAES.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "crypto/AesEngines.h"
#include "crypto/AesTables.h"

namespace quorvel {
namespace {

using aes_engines::TBlocksRoutine;

// ---- Key schedules ----

std::uint32_t SubWord(std::uint32_t word) {
    const auto& box = aes_tables::kSBoxBytes;
    // Substitutes each byte where it stands, keeping the little-endian packing.
    return aes_tables::Pack(box[word & 0xFF], box[(word >> 8) & 0xFF], box[(word >> 16) & 0xFF], box[word >> 24]);
}

// FIPS-197 5.2, filling whole rows of Nk words after the key.
template <std::size_t Nk, std::size_t Total>
void Expand(const std::array<std::uint8_t, 4 * Nk>& key, std::array<std::uint32_t, Total>& w) {
    static_assert(Total % Nk == 0);
    // The first Nk words are the key itself, key byte 4i in the low byte of word i.
    for (std::size_t i = 0; i < Nk; ++i) w[i] = aes_tables::Pack(key[4 * i], key[4 * i + 1], key[4 * i + 2], key[4 * i + 3]);
    for (std::size_t i = Nk; i < Total; ++i) {
        std::uint32_t previous = w[i - 1];
        // The first word of each row of Nk uses the rotated, substituted previous word and the
        // next round constant; for Nk 4, word 4 uses 0x01 and word 40 uses 0x36. For Nk 8, word 4
        // of each row gets SubWord alone.
        if (i % Nk == 0)
            // RotWord on little-endian packed bytes is a right rotation.
            previous = SubWord(std::rotr(previous, 8)) ^ aes_tables::kRoundConstants[i / Nk - 1];
        else if (Nk == 8 && i % Nk == 4)
            previous = SubWord(previous);
        // Each word is the word Nk back XORed with the previous word, transformed or not.
        w[i] = w[i - Nk] ^ previous;
    }
}

// Multiplication by 2 in GF(2^8) on the four packed bytes at once.
std::uint32_t Times2(std::uint32_t w) { return ((w & 0x7F7F7F7Fu) << 1) ^ (((w >> 7) & 0x01010101u) * 0x1B); }

std::uint32_t InvMixColumn(std::uint32_t w) {
    // Times2 doubles each of the four bytes: those with the top bit set also get 0x1B, so 0x80
    // becomes 0x1B. The four products are sums of w, 2w, 4w and 8w.
    std::uint32_t w2 = Times2(w), w4 = Times2(w2), w8 = Times2(w4);
    std::uint32_t w9 = w8 ^ w, w11 = w8 ^ w2 ^ w, w13 = w8 ^ w4 ^ w, w14 = w8 ^ w4 ^ w2;
    // Rotating right by 8·j brings row j to row 0, so row 0 is 14·a0 ^ 11·a1 ^ 13·a2 ^ 9·a3, and
    // the other rows follow by rotation.
    return w14 ^ std::rotr(w11, 8) ^ std::rotr(w13, 16) ^ std::rotr(w9, 24);
}

// FIPS-197 5.3.5: round keys 1 .. Nr-1 go through InvMixColumns.
template <std::size_t Total>
void InvertSchedule(std::array<std::uint32_t, Total>& w, int rounds) {
    // Words 4 to 4·rounds-1 are round keys 1 to Nr-1; keys 0 and Nr stay, as DecryptOne adds them
    // without InvMixColumns. A second call transforms the schedule again.
    for (int i = 4; i < 4 * rounds; ++i) w[i] = InvMixColumn(w[i]);
}

// ---- Engines ----

std::atomic<TAesEngine>& EngineChoice() {
    // Set on first use: instructions when supported, else the table engine.
    static std::atomic<TAesEngine> choice{aes_engines::InstructionsSupported() ? TAesEngine::Instructions
                                                                                : TAesEngine::Portable};
    return choice;
}

TBlocksRoutine EncryptRoutine() {
    // Read on each call, so a change by SelectAesEngine applies from the next block or stream.
    return CurrentAesEngine() == TAesEngine::Instructions ? aes_engines::InstructionsEncryptBlocks
                                                          : aes_engines::PortableEncryptBlocks;
}

TBlocksRoutine DecryptRoutine() {
    return CurrentAesEngine() == TAesEngine::Instructions ? aes_engines::InstructionsDecryptBlocks
                                                          : aes_engines::PortableDecryptBlocks;
}

// Round counts per schedule type; only the three specializations are used.
template <class TKeys> constexpr int kRounds = 0;
template <> constexpr int kRounds<TRoundKeys128> = 10;
template <> constexpr int kRounds<TRoundKeys192> = 12;
template <> constexpr int kRounds<TRoundKeys256> = 14;

// ---- ECB over streams ----

// Enough blocks per read to keep the engines busy; on the call's own frame.
constexpr std::size_t kChunkBytes = 4096;

// Count 0: the whole source from its start; otherwise what is left of it
// from the current position, at most Count.
std::uint64_t SettleCount(TStream& source, std::uint32_t count) {
    // Count 0 rewinds and takes the whole source; a 100-byte stream at position 40 gives 100.
    if (count == 0) {
        source.SetPosition(0);
        return source.Size();
    }
    std::uint64_t size = source.Size(), position = source.Position();
    // Otherwise the count is clamped to what remains, with 0 at or past the end; count 64 at
    // position 40 of 100 gives 60.
    return std::min<std::uint64_t>(count, position < size ? size - position : 0);
}

void WriteOrFail(TStream& destination, const std::uint8_t* bytes, std::size_t count) {
    if (count != 0 && destination.Write(bytes, count) < count) throw EStreamError("Stream write error");
}

// Whole blocks in chunks. A short read still delivers the whole blocks it
// brought before raising, as block-by-block processing would.
void CryptBlocks(TStream& source, std::uint64_t count, const std::uint32_t* keys, int rounds, TBlocksRoutine routine,
                 TStream& destination) {
    alignas(16) std::uint8_t buffer[kChunkBytes];
    while (count >= 16) {
        // Each pass asks for whole blocks only, at most 4096 bytes; 10000 bytes go as 4096, 4096
        // and 1808. Fewer than 16 remaining bytes are left to the caller.
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count & ~std::uint64_t{15}, kChunkBytes));
        std::size_t got = source.Read(buffer, wanted);
        std::size_t whole = got & ~std::size_t{15};
        // The engine works in place, reading and writing the same buffer.
        routine(keys, rounds, buffer, buffer, whole / 16);
        WriteOrFail(destination, buffer, whole);
        // The throw comes after the write, so a short read still outputs its whole blocks; its
        // partial block is dropped.
        if (got < wanted) throw EStreamError("Stream read error");
        count -= wanted;
    }
}

template <class TKeys>
void EncryptStream(TStream& source, std::uint32_t count, const TKeys& keys, TStream& destination) {
    std::uint64_t total = SettleCount(source, count);
    TBlocksRoutine routine = EncryptRoutine();
    CryptBlocks(source, total, keys.data(), kRounds<TKeys>, routine, destination);
    std::size_t rest = static_cast<std::size_t>(total % 16);
    if (rest == 0) return;
    // Value-initialized, so the leftover bytes are padded with zeros and 16 bytes are written; 20
    // input bytes give 32 output bytes.
    TAesBlock block{};
    if (source.Read(block.data(), rest) < rest) throw EStreamError("Stream read error");
    routine(keys.data(), kRounds<TKeys>, block.data(), block.data(), 1);
    WriteOrFail(destination, block.data(), block.size());
}

template <class TKeys>
void DecryptStream(TStream& source, std::uint32_t count, const TKeys& keys, TStream& destination) {
    std::uint64_t total = SettleCount(source, count);
    // Checked before any block is read or written.
    if (total % 16 != 0) throw EAESError("Invalid buffer size for decryption");
    CryptBlocks(source, total, keys.data(), kRounds<TKeys>, DecryptRoutine(), destination);
}

template <class TKeys, class TKey>
void EncryptWithKey(TStream& source, std::uint32_t count, const TKey& key, TStream& destination) {
    // The schedule lives on this frame for the whole stream.
    TKeys keys;
    ExpandKey(key, keys);
    EncryptStream(source, count, keys, destination);
}

template <class TKeys, class TKey>
void DecryptWithKey(TStream& source, std::uint32_t count, const TKey& key, TStream& destination) {
    TKeys keys;
    ExpandDecryptionKey(key, keys);
    DecryptStream(source, count, keys, destination);
}

}  // namespace

void ExpandKey(const TKeyBytes128& key, TRoundKeys128& keys) { Expand<4>(key, keys); }
void ExpandKey(const TKeyBytes192& key, TRoundKeys192& keys) { Expand<6>(key, keys); }
void ExpandKey(const TKeyBytes256& key, TRoundKeys256& keys) { Expand<8>(key, keys); }

void ToDecryptionKeys(TRoundKeys128& keys) { InvertSchedule(keys, 10); }
void ToDecryptionKeys(TRoundKeys192& keys) { InvertSchedule(keys, 12); }
void ToDecryptionKeys(TRoundKeys256& keys) { InvertSchedule(keys, 14); }

void ExpandDecryptionKey(const TKeyBytes128& key, TRoundKeys128& keys) { ExpandKey(key, keys), ToDecryptionKeys(keys); }
void ExpandDecryptionKey(const TKeyBytes192& key, TRoundKeys192& keys) { ExpandKey(key, keys), ToDecryptionKeys(keys); }
void ExpandDecryptionKey(const TKeyBytes256& key, TRoundKeys256& keys) { ExpandKey(key, keys), ToDecryptionKeys(keys); }

void EncryptBlock(const TAesBlock& input, const TRoundKeys128& keys, TAesBlock& output) {
    // The round count passed to the engine comes from the overload's schedule type.
    EncryptRoutine()(keys.data(), 10, input.data(), output.data(), 1);
}
void EncryptBlock(const TAesBlock& input, const TRoundKeys192& keys, TAesBlock& output) {
    EncryptRoutine()(keys.data(), 12, input.data(), output.data(), 1);
}
void EncryptBlock(const TAesBlock& input, const TRoundKeys256& keys, TAesBlock& output) {
    EncryptRoutine()(keys.data(), 14, input.data(), output.data(), 1);
}

void DecryptBlock(const TAesBlock& input, const TRoundKeys128& keys, TAesBlock& output) {
    DecryptRoutine()(keys.data(), 10, input.data(), output.data(), 1);
}
void DecryptBlock(const TAesBlock& input, const TRoundKeys192& keys, TAesBlock& output) {
    DecryptRoutine()(keys.data(), 12, input.data(), output.data(), 1);
}
void DecryptBlock(const TAesBlock& input, const TRoundKeys256& keys, TAesBlock& output) {
    DecryptRoutine()(keys.data(), 14, input.data(), output.data(), 1);
}

void EncryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes128& key, TStream& destination) {
    EncryptWithKey<TRoundKeys128>(source, count, key, destination);
}
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes192& key, TStream& destination) {
    EncryptWithKey<TRoundKeys192>(source, count, key, destination);
}
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes256& key, TStream& destination) {
    EncryptWithKey<TRoundKeys256>(source, count, key, destination);
}
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys128& keys, TStream& destination) {
    EncryptStream(source, count, keys, destination);
}
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys192& keys, TStream& destination) {
    EncryptStream(source, count, keys, destination);
}
void EncryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys256& keys, TStream& destination) {
    EncryptStream(source, count, keys, destination);
}

void DecryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes128& key, TStream& destination) {
    DecryptWithKey<TRoundKeys128>(source, count, key, destination);
}
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes192& key, TStream& destination) {
    DecryptWithKey<TRoundKeys192>(source, count, key, destination);
}
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TKeyBytes256& key, TStream& destination) {
    DecryptWithKey<TRoundKeys256>(source, count, key, destination);
}
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys128& keys, TStream& destination) {
    DecryptStream(source, count, keys, destination);
}
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys192& keys, TStream& destination) {
    DecryptStream(source, count, keys, destination);
}
void DecryptStreamEcb(TStream& source, std::uint32_t count, const TRoundKeys256& keys, TStream& destination) {
    DecryptStream(source, count, keys, destination);
}

bool AesInstructionsAvailable() noexcept { return aes_engines::InstructionsSupported(); }

TAesEngine CurrentAesEngine() noexcept { return EngineChoice().load(std::memory_order_relaxed); }

// Returns the engine chosen before; a refused request throws before the choice changes.
TAesEngine SelectAesEngine(TAesEngine engine) {
    if (engine == TAesEngine::Instructions && !AesInstructionsAvailable())
        throw std::invalid_argument("this processor has no AES instructions");
    return EngineChoice().exchange(engine, std::memory_order_relaxed);
}

}  // namespace quorvel
