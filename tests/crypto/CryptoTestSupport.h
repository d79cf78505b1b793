/*
 * Gives the crypto tests hex-to-byte converters, seeded random bytes, a fixture that selects the
 * AES and Base64 engines for the life of each test, and two streams that force errors.
 * TEngineTest's SetUp installs scoped engine objects after a skip check, and TearDown destroys
 * them in reverse order. QUORVEL_INSTANTIATE_FOR_ENGINES runs a suite under both engine values and
 * names each instance with EngineName. TShortSource and TShortDestination wrap a TMemoryStream,
 * forward every call to it, and change only Size or Write.
 */
#pragma once
// Helpers shared by the crypto tests: hex literals, the engines to run every
// case on, and streams that fail on purpose.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/Base64.h"
#include "crypto/ElAES.h"

namespace quorvel::testing {

inline std::string FromHex(std::string_view hex) {
    std::string bytes;
    // Reads the hex as pairs of digits, and an odd trailing digit is ignored; for example, "0a1"
    // gives the single byte 0x0a.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

template <std::size_t N>
std::array<std::uint8_t, N> ArrayFromHex(std::string_view hex) {
    std::string bytes = FromHex(hex);
    std::array<std::uint8_t, N> result{};
    // The hex must supply at least N bytes, since copy_n reads exactly N.
    std::copy_n(bytes.begin(), N, result.begin());
    return result;
}

inline std::string RandomBytes(std::mt19937& random, std::size_t size) {
    std::string bytes(size, '\0');
    // Keeps the low 8 bits of each 32-bit draw, so the same seed always gives the same bytes.
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Every test that depends on the engines runs twice: once all in plain C++,
// once on the processor's AES and vector instructions (skipped, with a
// message, on a processor without AES instructions).
class TEngineTest : public ::testing::TestWithParam<TAesEngine> {
protected:
    void SetUp() override {
        bool instructions = GetParam() == TAesEngine::Instructions;
        // GTEST_SKIP inside SetUp skips the test body. FEngine stays empty, so no engine is
        // installed for that case.
        if (instructions && !AesInstructionsAvailable()) GTEST_SKIP() << "this processor has no AES instructions";
        FEngine.emplace(GetParam());
        // Vector Base64 is used only under the Instructions parameter and only when available; the
        // Portable parameter always gets portable Base64.
        FBase64.emplace(instructions && Base64VectorAvailable() ? TBase64Engine::Vector : TBase64Engine::Portable);
    }
    void TearDown() override {
        // Resets in the reverse order of the emplace calls in SetUp.
        FBase64.reset();
        FEngine.reset();
    }

private:
    // Optional, so that construction waits until after the skip check.
    std::optional<TScopedAesEngine> FEngine;
    std::optional<TScopedBase64Engine> FBase64;
};

inline std::string EngineName(const ::testing::TestParamInfo<TAesEngine>& info) {
    return info.param == TAesEngine::Portable ? "Portable" : "Instructions";
}

#define QUORVEL_INSTANTIATE_FOR_ENGINES(Suite)                                                                \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                  \
                             ::testing::Values(::quorvel::TAesEngine::Portable,                              \
                                               ::quorvel::TAesEngine::Instructions),                         \
                             ::quorvel::testing::EngineName)

// Reports a larger size than it can deliver.
class TShortSource final : public TStream {
public:
    TShortSource(std::string bytes, std::uint64_t claimedSize) : FInner(std::move(bytes)), FClaimed(claimedSize) {}
    // Returns the claimed size whatever the inner bytes are, so a reader that trusts Size asks for
    // more than Read can deliver.
    std::uint64_t Size() const override { return FClaimed; }
    std::uint64_t Position() const override { return FInner.Position(); }
    void SetPosition(std::uint64_t position) override { FInner.SetPosition(position); }
    std::size_t Read(void* buffer, std::size_t count) override { return FInner.Read(buffer, count); }
    std::size_t Write(const void* buffer, std::size_t count) override { return FInner.Write(buffer, count); }

private:
    TMemoryStream FInner;
    std::uint64_t FClaimed;
};

// Accepts at most Capacity bytes in all.
class TShortDestination final : public TStream {
public:
    explicit TShortDestination(std::size_t capacity) : FCapacity(capacity) {}
    std::uint64_t Size() const override { return FBytes.Size(); }
    std::uint64_t Position() const override { return FBytes.Position(); }
    void SetPosition(std::uint64_t position) override { FBytes.SetPosition(position); }
    std::size_t Read(void* buffer, std::size_t count) override { return FBytes.Read(buffer, count); }
    std::size_t Write(const void* buffer, std::size_t count) override {
        // Room is the capacity minus the bytes already stored. A longer write is cut to fit and
        // returns less than count.
        std::size_t room = FCapacity - FBytes.Bytes().size();
        return FBytes.Write(buffer, std::min(count, room));
    }
    const std::string& Bytes() const { return FBytes.Bytes(); }

private:
    TMemoryStream FBytes;
    std::size_t FCapacity;
};

}  // namespace quorvel::testing
