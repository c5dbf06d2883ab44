// Text holders and the RFC 822 text operations of the protocol cores.
#include "internet/ctlclass/DynStr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Held(const DynStr& s) { return std::string(s.Text(), s.Length()); }

TEST(DynStr, ShortAndLongTextsAndReplacingOneWithThePartOfItself) {
    DynStr s;
    const std::string shortText(100, 's'), longText(5000, 'l');
    ASSERT_EQ(s.Set(shortText.c_str()), 0);
    EXPECT_EQ(Held(s), shortText);
    ASSERT_EQ(s.Set(longText.c_str()), 0);
    EXPECT_EQ(Held(s), longText);
    // A text taken from the holder itself (the block it lives in is replaced).
    ASSERT_EQ(s.Set(s.Text() + 10, 3000), 0);
    EXPECT_EQ(Held(s), std::string(3000, 'l'));
    ASSERT_EQ(s.Set(nullptr), 0);
    EXPECT_EQ(Held(s), "");
}

struct HeaderCase {
    const char* line;
    const char* field;
    const char* value;
};

TEST(DynStrRFC822, SplitsHeaderLines) {
    const HeaderCase cases[] = {
        {"Subject:  Hello", "Subject", " Hello"},  // only one blank skipped
        {"X-Flag", "X-Flag", ""},
        {" continued", "", "continued"},
        {"\tfolded: not a field", "", "folded: not a field"},
        {"To:", "To", ""},
        {"A:b:c", "A", "b:c"},
    };
    for (const HeaderCase& c : cases) {
        DynStrRFC822 h;
        h.Set(c.line);
        const char *field, *value;
        ASSERT_TRUE(h.SplitHeaderLine(field, value)) << c.line;
        EXPECT_STREQ(field, c.field) << c.line;
        EXPECT_STREQ(value, c.value) << c.line;
    }
    DynStrRFC822 empty;
    const char *field, *value;
    EXPECT_FALSE(empty.SplitHeaderLine(field, value));
}

TEST(DynStrRFC822, DoublesLineInitialDots) {
    const struct {
        std::string in, out;
        unsigned dots;
    } cases[] = {
        {".a\n.b", "..a\r\n..b", 2},
        {"a.b\r\n.\r\n", "a.b\r\n..\r\n", 1},
        {"", "", 0},
        {"...", "....", 1},
        {"\n\n.", "\r\n\r\n..", 1},
        // Every line break goes out as CR LF: a bare CR starts a line as much as a bare LF.
        {"a\r.b\rc", "a\r\n..b\r\nc", 1},
        {"x\r\n\n\r\r\n", "x\r\n\r\n\r\n\r\n", 0},
        {"\n\r", "\r\n\r\n", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DynStrRFC822::CountDotLines(c.in.data(), static_cast<uint32_t>(c.in.size())), c.dots) << c.in;
        DynStrRFC822 s;
        ASSERT_EQ(s.SetDotStuffed(c.in.data(), static_cast<uint32_t>(c.in.size())), 0);
        EXPECT_EQ(Held(s), c.out) << c.in;
        // Fed a byte at a time, as a file may split anywhere, the body goes out the same.
        MailLines lines;
        std::string wire;
        for (char ch : c.in) lines.Feed(&ch, 1, wire);
        EXPECT_EQ(wire, c.out) << c.in;
    }
}

// A text and the part after it (a file), each fed in pieces, carried as one body: one line
// state across the seam, and the part on a line of its own.
TEST(DynStrRFC822, APartAfterTheTextGoesOnAsOneBody) {
    const struct {
        std::string text, part, out;
    } cases[] = {
        {"intro", ".dot\r\n", "intro\r\n..dot\r\n"},
        {"intro\n", ".dot", "intro\r\n..dot"},
        {"cr\r", "\nnext", "cr\r\nnext"},
        {"cr\r", "\rnext", "cr\r\n\r\nnext"},
        {"intro", "", "intro"},
        {"", ".x", "..x"},
        {".", ".", "..\r\n.."},
    };
    for (const auto& c : cases) {
        DynStrRFC822 text;
        MailLines lines;
        ASSERT_EQ(text.SetDotStuffed(c.text.data(), static_cast<uint32_t>(c.text.size()), &lines), 0);
        std::string wire = Held(text);
        lines.StartPart();
        for (char ch : c.part) lines.Feed(&ch, 1, wire);
        EXPECT_EQ(wire, c.out) << c.text << " / " << c.part;
        EXPECT_EQ(lines.AtLineStart(), c.out.empty() || c.out.back() == '\n') << c.text << " / " << c.part;
    }
}

TEST(DynStrRFC822, FoldsHeaderValues) {
    const struct {
        std::string in;
        unsigned width;
        std::string out;
    } cases[] = {
        {"a b c d", 3, "a b\r\n\tc d"},
        {"a b c d", 0, "a b c d"},
        {"x@y.z, u@v.w, p@q.r", 8, "x@y.z, u@v.w,\r\n\t p@q.r"},
        {"one\r\ntwo", 100, "one  two"},   // line ends become blanks
        {"ab ", 1, "ab "},                 // a blank at the very end stays
        {"a b", 1, "a\r\n\tb"},
    };
    for (const auto& c : cases) {
        DynStrRFC822 s;
        ASSERT_EQ(s.SetFolded(c.in.data(), static_cast<uint32_t>(c.in.size()), c.width), 0);
        EXPECT_EQ(Held(s), c.out) << c.in << " / " << c.width;
        // The space the operation reserves is enough for every input.
        EXPECT_LE(s.Length(), c.in.size() + (c.width ? c.in.size() / c.width * 3 : 0) + 4);
    }
}

TEST(Digits, LeadingDecimalDigitsOnly) {
    EXPECT_EQ(DigitsToInt("226 Done"), 226);
    EXPECT_EQ(DigitsToInt("-5"), 0);
    EXPECT_EQ(DigitsToInt(" 5"), 0);
    EXPECT_EQ(DigitsToInt(""), 0);
    EXPECT_EQ(DigitsToInt(nullptr), 0);
    EXPECT_EQ(DigitsToLong("1234567x"), 1234567L);
}

}  // namespace
