// The line assembler: whole outputs for byte streams fed in pieces of every
// size, and the steps the link's reader acts on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmea/LineAssembler.h"

namespace {

using Lines = std::vector<std::u16string>;

Lines Assemble(const std::string& bytes, size_t chunk) {
    Lines lines;
    CLineAssembler assembler;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    for (size_t i = 0; i < bytes.size(); i += chunk) {
        const size_t size = bytes.size() - i < chunk ? bytes.size() - i : chunk;
        assembler.Feed(data + i, size, [&](LPCWSTR line, int length) {
            EXPECT_EQ(line[length], 0) << "the line is NUL-terminated";
            lines.emplace_back(line, length);
        });
    }
    return lines;
}

TEST(LineAssemblerTest, CutsStreamsIntoTheReadersLines) {
    const std::string a509(509, 'A'), a510(510, 'A'), a511(511, 'A');
    const std::u16string w510(510, u'A');
    struct Case {
        const char* name;
        std::string in;
        Lines out;
    } cases[] = {
        {"nothing", "", {}},
        {"lone LF", "\n", {u"\n"}},
        {"CR LF kept", "$GPGGA,1*00\r\nxy\r\n", {u"$GPGGA,1*00\r\n", u"xy\r\n"}},
        {"CR and LF runs", "\r\r\n\n\r\n\n", {u"\r\r\n", u"\n", u"\r\n", u"\n"}},
        {"CR alone ends no line", "a\rb\rc\n", {u"a\rb\rc\n"}},
        {"509 characters and LF", a509 + "\n", {std::u16string(509, u'A') + u"\n"}},
        {"510 characters and LF delivered", a510 + "\n", {w510 + u"\n"}},
        {"510 characters, CR LF: dropped with the LF", a510 + "\r\nB\n", {u"B\n"}},
        {"511 without LF dropped with the LF after it", a511 + "\nB\n", {u"B\n"}},
        {"511 without LF dropped with the next byte", a511 + "XB\n", {u"B\n"}},
        {"a long run drops every 512th byte",
         std::string(1100, 'A') + "\n",
         {std::u16string(1100 - 1024, u'A') + u"\n"}},
        {"line after a dropped one whole", a511 + "X" + a510 + "\n", {w510 + u"\n"}},
        {"last line without LF not delivered", "A\nBC", {u"A\n"}},
        {"only a line without LF", "$GPGGA,1*00\r", {}},
        {"high bytes sign-extended", "\xB0\x7F\xFF\x80\n", {u"\uFFB0\u007F\uFFFF\uFF80\n"}},
        {"NUL kept inside the line", std::string("a\0b\n", 4), {std::u16string(u"a\0b\n", 4)}},
        {"NUL lines",
         std::string("\0\n\0\0\n", 5),
         {std::u16string(u"\0\n", 2), std::u16string(u"\0\0\n", 3)}},
    };
    for (const Case& c : cases) {
        // Whole, and in pieces: a line may span any number of reads.
        for (size_t chunk : {c.in.size() ? c.in.size() : 1, size_t{1}, size_t{2}, size_t{7},
                             size_t{511}, size_t{512}})
            EXPECT_EQ(Assemble(c.in, chunk), c.out) << c.name << " in pieces of " << chunk;
    }
}

// The reader reads byte by byte: it starts a new line (and clears the port's
// errors) after every line that ends, delivered or dropped, and drops the
// line so far when a read gives no byte.
TEST(LineAssemblerTest, StepsAndDrop) {
    CLineAssembler a;
    for (char c : std::string("$GP"))
        EXPECT_EQ(a.Add(static_cast<BYTE>(c)), CLineAssembler::LINE_OPEN);
    a.Drop(); // a read time-out inside the line
    EXPECT_EQ(a.Add('x'), CLineAssembler::LINE_OPEN);
    ASSERT_EQ(a.Add('\n'), CLineAssembler::LINE_DONE);
    EXPECT_EQ(std::u16string(a.Line(), a.Length()), u"x\n");

    for (int i = 0; i < CLineAssembler::MAX_BEFORE_LF + 1; i++)
        ASSERT_EQ(a.Add('A'), CLineAssembler::LINE_OPEN) << i;
    EXPECT_EQ(a.Add('\n'), CLineAssembler::LINE_DROPPED);
    EXPECT_EQ(a.Add('\n'), CLineAssembler::LINE_DONE);
    EXPECT_EQ(std::u16string(a.Line(), a.Length()), u"\n");
}

} // namespace
