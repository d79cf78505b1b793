#pragma once
// The four log types; each has its own daily file.

#include <cstdint>
#include <initializer_list>

namespace quorvel {

enum TLogType : std::uint8_t { ltNormal, ltWarning, ltError, ltException };

constexpr int kLogTypeCount = 4;

// A set of log types in one byte; bit n stands for type n.
class TLogTypeSets {
public:
    constexpr TLogTypeSets() = default;
    constexpr TLogTypeSets(std::initializer_list<TLogType> Types) {
        for (TLogType type : Types) FBits |= Bit(type);
    }
    static constexpr TLogTypeSets All() { return {ltNormal, ltWarning, ltError, ltException}; }

    constexpr bool Contains(TLogType Type) const { return Type < kLogTypeCount && (FBits & Bit(Type)) != 0; }
    friend constexpr bool operator==(TLogTypeSets, TLogTypeSets) = default;

private:
    static constexpr std::uint8_t Bit(TLogType Type) { return static_cast<std::uint8_t>(1u << (Type & 7)); }
    std::uint8_t FBits = 0;
};

}  // namespace quorvel
