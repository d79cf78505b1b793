/*
 * Checks the logging helpers that turn values into text: the day-count date-time encoding and its
 * decoding, pattern-driven date formatting, placeholder formatting of UTF-16 text, and the mapping
 * from console colour attributes to ANSI escape sequences. Each test is a table or short list of
 * fixed inputs with the exact output expected.
 */
#include "logging/LogFormat.h"

#include <gtest/gtest.h>

#include "logging/ConsoleColor.h"
#include "logging/DateTime.h"

namespace quorvel::test {
namespace {

TEST(DateTimeTest, CountsDaysSinceTheEndOf1899) {
    // Day numbers of the date-time format: 1900-01-01 is 2, 2000-01-01 is 36526.
    EXPECT_EQ(EncodeDateTime({1899, 12, 30}), 0.0);
    // The count is 0 on 1899-12-30, so 1900-01-01, two days later, is 2.
    EXPECT_EQ(EncodeDateTime({1900, 1, 1}), 2.0);
    EXPECT_EQ(EncodeDateTime({2000, 1, 1}), 36526.0);
    EXPECT_EQ(EncodeDateTime({2026, 12, 16}), 46372.0);
    // The time of day is the fraction of a day: 18 h is 18/24 = 0.75, giving 36526.75.
    EXPECT_EQ(EncodeDateTime({2000, 1, 1, 18}), 36526.75);
}

TEST(DateTimeTest, DecodesWhatItEncodesToTheMillisecond) {
    // A leap day, one millisecond past midnight, the last millisecond of a day and a half-second
    // mark must each come back unchanged.
    for (const TDateTimeParts parts : {TDateTimeParts{2026, 12, 16, 23, 59, 59, 999},
                                       TDateTimeParts{2024, 2, 29, 0, 0, 0, 1}, TDateTimeParts{2038, 1, 19, 3, 14, 8, 0},
                                       TDateTimeParts{1999, 12, 31, 12, 0, 0, 500}}) {
        EXPECT_EQ(DecodeDateTime(EncodeDateTime(parts)), parts) << parts.Year << "-" << parts.Month;
        // The time of day never moves the day number: it must match that of the same date at
        // midnight.
        EXPECT_EQ(DayNumber(EncodeDateTime(parts)),
                  DayNumber(EncodeDateTime({parts.Year, parts.Month, parts.Day})));
    }
}

TEST(ThreadSafeFormatDateTimeTest, Patterns) {
    const TDateTime moment = EncodeDateTime({2026, 1, 2, 9, 5, 3, 7});
    struct TCase {
        std::u16string_view Pattern, Expected;
    } cases[] = {
        {u"HH:NN:SS:ZZZ", u"09:05:03:007"},
        {u"YYYY-MM-DD", u"2026-01-02"},
        {u"yy/mm/dd hh.nn", u"26/01/02 09.05"},
        {u"", u"2026-01-02 09:05:03"},
        {u"[HH]", u"[09]"},
    };
    // Capital and small letters give the same fields, text outside them such as the brackets is
    // copied, and an empty pattern gives date and time to the second; 7 ms shows as 007.
    for (const TCase& c : cases) EXPECT_EQ(ThreadSafeFormatDateTime(c.Pattern, moment), c.Expected);
}

TEST(ThreadSafeFormatTest, FormatsAndRefusesAFormatThatDoesNotFit) {
    const std::u16string name = u"z\u00E9";
    // The non-ASCII name must pass through the UTF-16 formatting unchanged.
    EXPECT_EQ(ThreadSafeFormat(u"{} items for {}", MakeFormatArgs(3, name)), u"3 items for z\u00E9");
    // Three placeholders for two arguments must throw the library's format_error.
    EXPECT_THROW(ThreadSafeFormat(u"{} {} {}", MakeFormatArgs(3, name)), fmt::format_error);
}

TEST(ConsoleColorTest, WindowsAttributesAsAnsiSequences) {
    struct TCase {
        std::uint32_t Attribute;
        std::string_view Expected;
    } cases[] = {
        {7, "\x1b[37m"},   // grey
        {14, "\x1b[93m"},  // bright yellow
        {12, "\x1b[91m"},  // bright red
        {13, "\x1b[95m"},  // bright magenta
        {0x1F, "\x1b[97;44m"},
        {0x10007, "\x1b[37m"},
    };
    // The high nibble of 0x1F adds a background code after the foreground one, while bits above
    // the low byte, as in 0x10007, give the same sequence as 7.
    for (const TCase& c : cases) EXPECT_EQ(AnsiColorSequence(c.Attribute), c.Expected) << c.Attribute;
}

}  // namespace
}  // namespace quorvel::test
