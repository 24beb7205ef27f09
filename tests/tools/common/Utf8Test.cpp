#include "Utf8.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using tools::utf8FromUtf16;

// Each length of character, a pair joined, and surrogates without their pair
// (alone, reversed, cut off at the end) as U+FFFD in place, the rest kept.
TEST(ToolUtf8, EncodesEveryLengthAndReplacesUnpairedSurrogates) {
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"", ""},
        {u"$GPRMC,1*6A", "$GPRMC,1*6A"},
        {u"\u00B0 \u00E9", "\xC2\xB0 \xC3\xA9"},
        {u"\u20AC\uFFFD\uFF80", "\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBE\x80"},
        {u"a\U0001F6F0z", "a\xF0\x9F\x9B\xB0z"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {u"a\xD83Dz", "a\xEF\xBF\xBDz"},
        {u"\xDE80\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"x\xD83D", "x\xEF\xBF\xBD"},
        {u"\xD83D\xD83D\xDE80", "\xEF\xBF\xBD\xF0\x9F\x9A\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8FromUtf16(c.in), c.out) << testing::PrintToString(c.out);
}

// The system's NUL-terminated WCHAR text reads up to its NUL.
TEST(ToolUtf8, ReadsTheSystemsTextToItsEnd) {
    const WCHAR text[] = {'C', 'O', 'M', '3', ' ', 0x2013, ' ', 0xD83D, 0xDEF0, 0, 'x', 0};
    EXPECT_EQ(utf8FromUtf16(text), "COM3 \xE2\x80\x93 \xF0\x9F\x9B\xB0");
}
