#include "platform/json/JsonObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/text/NarrowText.h"

namespace quorvel {
namespace {

// Only used on writer output, which these tests expect to be ASCII. For such text, the UTF-8 bytes
// match the JSON characters one for one.
std::string Ascii(const std::u16string& text) { return Utf16ToUtf8(text); }

// The expected strings require keys in the order they were put: filename first, then size.
std::string FileDescription(std::u16string_view path, std::int64_t size) {
    TJsonObject json;
    json.PutS(u"filename", path);
    json.PutI(u"size", size);
    return Ascii(json.AsJson());
}

TEST(JsonObjectTest, WritesTheFileDescriptionExamples) {
    // Each backslash in the path doubles, and the space passes unchanged.
    EXPECT_EQ(FileDescription(u"C:\\Temp\\a b.txt", 12), R"({"filename":"C:\\Temp\\a b.txt","size":12})");
    EXPECT_EQ(FileDescription(u"D:\\Données\\报表.xls", 0),
              R"({"filename":"D:\\Donn\u00e9es\\\u62a5\u8868.xls","size":0})");
}

TEST(JsonObjectTest, WritesLargeSizesAndAnEmptyObject) {
    // The int64 maximum, 9223372036854775807, prints in full, and each '/' in the path comes out
    // as '\/'.
    EXPECT_EQ(FileDescription(u"/tmp/x", 9223372036854775807), R"({"filename":"\/tmp\/x","size":9223372036854775807})");
    // An object with nothing put writes just the two braces.
    EXPECT_EQ(Ascii(TJsonObject().AsJson()), "{}");
}

// One row of the escape table: a single code unit and the text expected between the quotes.
struct TEscapeCase {
    char16_t Unit;
    const char* Written;
};

class JsonEscapeTest : public ::testing::TestWithParam<TEscapeCase> {};

TEST_P(JsonEscapeTest, EscapesEachCodeUnit) {
    // The input is a one-unit string, so the expected output is the row's text wrapped in double
    // quotes.
    EXPECT_EQ(Ascii(JsonQuote(std::u16string(1, GetParam().Unit))), std::string("\"") + GetParam().Written + "\"");
}

// Every row of the escaping table, with the boundaries of its ranges.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonEscapeTest,
    ::testing::Values(TEscapeCase{u'"', "\\\""}, TEscapeCase{u'\\', "\\\\"}, TEscapeCase{u'/', "\\/"},
                      TEscapeCase{8, "\\b"}, TEscapeCase{9, "\\t"}, TEscapeCase{10, "\\n"}, TEscapeCase{12, "\\f"},
                      TEscapeCase{13, "\\r"}, TEscapeCase{0, "\\u0000"}, TEscapeCase{7, "\\u0007"},
                      TEscapeCase{11, "\\u000b"}, TEscapeCase{14, "\\u000e"}, TEscapeCase{31, "\\u001f"},
                      TEscapeCase{32, " "}, TEscapeCase{u'A', "A"}, TEscapeCase{u'\'', "'"}, TEscapeCase{126, "~"},
                      TEscapeCase{127, "\x7f"}, TEscapeCase{128, "\\u0080"}, TEscapeCase{0xE9, "\\u00e9"},
                      TEscapeCase{0x62A5, "\\u62a5"}, TEscapeCase{0xABCD, "\\uabcd"}, TEscapeCase{0xD800, "\\ud800"},
                      TEscapeCase{0xFFFF, "\\uffff"}));

TEST(JsonObjectTest, WritesASurrogatePairAsTwoEscapes) {
    // U+1F600 is two UTF-16 units, 0xD83D and 0xDE00, and each is escaped on its own rather than
    // joined into one escape.
    EXPECT_EQ(Ascii(JsonQuote(u"😀")), R"("\ud83d\ude00")");
}

// An independent parser reads every code unit back unchanged.
TEST(JsonObjectTest, PythonReadsEveryCodeUnitBack) {
#ifdef _WIN32
    GTEST_SKIP() << "python3 is not there under Wine; the Linux build checks the same code";
#endif
    std::u16string all;
    // The counter is char32_t so it can pass 0xFFFF and end the loop; a char16_t counter would
    // wrap to 0 and never stop.
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) all += static_cast<char16_t>(unit);
    std::string quoted = Ascii(JsonQuote(all));
    // Every byte must lie between space and DEL, which shows that control units and everything
    // from 0x80 up were escaped.
    for (char c : quoted) ASSERT_TRUE(c >= 0x20 && c <= 0x7f);

    std::string path = ::testing::TempDir() + "json-all-units.json";
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    ASSERT_TRUE(file);
    std::fwrite(quoted.data(), 1, quoted.size(), file.get());
    // Resetting closes the file, so its contents are flushed before python opens it.
    file.reset();

    // surrogatepass lets lone surrogates survive the UTF-16LE encoding. The script then compares
    // the result with all 65536 units in order and prints "same" or "different".
    std::string command = "python3 -c 'import json,sys; s = json.load(open(sys.argv[1])); "
                          "units = s.encode(\"utf-16-le\", \"surrogatepass\"); "
                          "print(\"same\" if units == b\"\".join(i.to_bytes(2, \"little\") for i in range(0x10000)) "
                          "else \"different\")' " +
                          path;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    ASSERT_TRUE(pipe);
    char answer[32] = {};
    ASSERT_NE(std::fgets(answer, sizeof answer, pipe.get()), nullptr);
    // fgets keeps the newline that print adds, hence "same\n".
    EXPECT_STREQ(answer, "same\n");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace quorvel
