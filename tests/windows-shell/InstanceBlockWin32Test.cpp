// The Windows single-instance block, read and checked with the system's own
// calls. (The hand-over message needs windows, hence a display: the GUI
// tests cover it.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/instance/NamedBlock.h"

namespace quorvel::test {
namespace {

// Appends the process id so that two test processes running at once never share a name; the cast
// only reinterprets the wide string's storage, which works because wchar_t is 16 bits on Windows.
std::u16string UniqueName(const char16_t* what) {
    return std::u16string(u"quorvel-test-") + what + u"-" +
           std::u16string(reinterpret_cast<const char16_t*>(std::to_wstring(::GetCurrentProcessId()).c_str()));
}

// Same 16-bit reinterpretation in the other direction, so the test's names can be passed to the
// system's W calls.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

TEST(NamedBlockTest, TheSecondCreationFindsTheFirstAndTheHandleIsAtOffsetZeroLittleEndian) {
    const std::u16string name = UniqueName(u"block");
    TNamedBlockCreation first = TNamedBlock::Create(name);
    ASSERT_TRUE(first.Block.IsValid()) << first.Problem;
    EXPECT_FALSE(first.AlreadyExists);
    // A second creation under the same name while the first still holds it still yields a valid
    // block, but flagged AlreadyExists; this is how a later instance finds the first.
    TNamedBlockCreation second = TNamedBlock::Create(name);
    ASSERT_TRUE(second.Block.IsValid()) << second.Problem;
    EXPECT_TRUE(second.AlreadyExists);

    TNamedBlock writer = TNamedBlock::OpenMapped(name, true);
    ASSERT_TRUE(writer.IsMapped());
    writer.WriteHandle(0x12345678u);

    // Opened with the system's own call rather than through TNamedBlock, so the layout is checked
    // as another process would see it.
    HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, Wide(name));
    ASSERT_NE(mapping, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    MEMORY_BASIC_INFORMATION region{};
    ::VirtualQuery(bytes, &region, sizeof region);
    // VirtualQuery reports the whole page-rounded region, so the check is at least NamedBlockSize,
    // not equal to it.
    EXPECT_GE(region.RegionSize, NamedBlockSize);
    // 0x12345678 is stored little-endian: the lowest byte, 0x78, sits at offset 0 and 0x12 at
    // offset 3.
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(bytes[1], 0x56);
    EXPECT_EQ(bytes[2], 0x34);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(TNamedBlock::OpenMapped(name, false).ReadHandle(), 0x12345678u);
    ::UnmapViewOfFile(bytes);
    ::CloseHandle(mapping);
}

TEST(NamedBlockTest, ANameHeldByAnotherKindOfObjectIsAProblemWithTheSystemsReason) {
    const std::u16string name = UniqueName(u"squatted");
    // A manual-reset, unsignalled event takes the name first; the system refuses a file mapping
    // under a name that another kind of object holds.
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, Wide(name));
    ASSERT_NE(event, nullptr);
    const TNamedBlockCreation creation = TNamedBlock::Create(name);
    EXPECT_FALSE(creation.Block.IsValid());
    EXPECT_FALSE(creation.Problem.empty());
    EXPECT_FALSE(TNamedBlock::OpenMapped(name, false).IsMapped());
    ::CloseHandle(event);
}

}  // namespace
}  // namespace quorvel::test
