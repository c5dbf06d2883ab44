/*
 * Unit tests that fix the byte-level behaviour of AnsiString and TStringList: one-based positions,
 * clipped substrings, ASCII-only case mapping and trimming, unsigned case-insensitive comparison,
 * splitting and joining lines on CR/LF, ordered editing, and the exception for a bad index. Most
 * tests loop over a local Case table, and each failure message streams the row's inputs so the
 * failing row can be found.
 */
#include "classlib/AnsiString.h"
#include "classlib/StringList.h"
#include "classlib/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(AnsiString, PosIsOneBasedAndZeroWhenAbsent) {
    struct Case { const char* s; const char* sub; int pos; };
    const Case cases[] = {
        {"abcabc", "a", 1}, {"abcabc", "ca", 3}, {"abcabc", "abcabc", 1},
        {"abc", "x", 0}, {"abc", "abcd", 0}, {"abc", "", 0}, {"", "a", 0},
    };
    // The empty-substring row expects 0 rather than 1, so an empty search counts as absent.
    for (const Case& c : cases) EXPECT_EQ(AnsiString(c.s).Pos(c.sub), c.pos) << c.s << " / " << c.sub;
}

TEST(AnsiString, SubStringCutsOffWhatLiesOutside) {
    struct Case { int index, count; const char* want; };
    const Case cases[] = {
        {1, 3, "abc"}, {2, 2, "bc"}, {4, 10, "def"}, {6, 1, "f"},
        {7, 1, ""}, {100, 5, ""},           // starts past the end
        {0, 3, "ab"}, {-1, 3, "a"},        // starts before the first character
        {-5, 2, ""}, {2, 0, ""}, {2, -1, ""},
        {2, INT_MAX, "bcdef"}, {INT_MAX, INT_MAX, ""}, {INT_MIN, INT_MAX, ""},
    };
    // The requested range is cut to positions 1..6. For example, {0, 3} covers positions 0..2, of
    // which only 1..2 exist, giving "ab". The INT_MAX and INT_MIN rows expect clipping, not a
    // wrapped sum of index and count.
    const AnsiString s = "abcdef";
    for (const Case& c : cases) EXPECT_EQ(s.SubString(c.index, c.count), c.want) << c.index << "," << c.count;
}

TEST(AnsiString, CaseMappingAndTrimLeaveBytesAbove127Alone) {
    // 0xE9 and 0xC9 lie above 127, so both mappings must leave them unchanged.
    const AnsiString s = "Ab\xE9\xC9z1";
    EXPECT_EQ(s.UpperCase(), "AB\xE9\xC9Z1");
    EXPECT_EQ(s.LowerCase(), "ab\xE9\xC9z1");

    // Trim strips bytes up to and including space from both ends, such as 0x01 and 0x1F. It keeps
    // 0x7F, and on the next line it keeps 0xA0.
    EXPECT_EQ(AnsiString(" \t\r\n\x01x y\x7F\x1F  ").Trim(), "x y\x7F");
    EXPECT_EQ(AnsiString("\xA0x\xFF").Trim(), "\xA0x\xFF");
    EXPECT_EQ(AnsiString(" \t ").Trim(), "");
}

TEST(AnsiString, CompareTextIgnoresAsciiCaseAndOrdersBytesUnsigned) {
    EXPECT_EQ(CompareText("Hello", "hELLO"), 0);
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("abcd", "ABC"), 0);
    EXPECT_LT(CompareText("", "a"), 0);
    // A signed comparison would put 0xE9 before 'z'.
    EXPECT_GT(CompareText("\xE9", "z"), 0);
    // Only ASCII letters are folded, so these two bytes compare as different.
    EXPECT_FALSE(SameText("\xE9", "\xC9"));  // no case mapping outside ASCII
    EXPECT_TRUE(SameText("Task One", "TASK ONE"));
    EXPECT_FALSE(SameText("abc", "abcd"));
}

// A trailing break adds no empty line. The break sequences are LF, CR, and CR followed by LF.
TEST(StringList, SetTextBreaksOnCrLfOrCrLfAndKeepsEmptyLines) {
    struct Case { const char* text; std::vector<AnsiString> lines; };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"\r\n", {""}},
        {"\n", {""}},
        {"\r", {""}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\n\rb", {"a", "", "b"}},          // LF then CR is two breaks
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n\r\nx", {"", "", "x"}},
        {"  a \t\r\n", {"  a \t"}},
        {"\xE9\xFF\r\n", {"\xE9\xFF"}},
    };
    for (const Case& c : cases) {
        TStringList l;
        // The leftover line checks that SetText replaces the contents instead of appending to
        // them.
        l.Add("left over");
        l.SetText(c.text);
        EXPECT_EQ(std::vector<AnsiString>(l.begin(), l.end()), c.lines) << testing::PrintToString(c.text);
    }
}

TEST(StringList, TextEndsEveryLineWithCrLfAndReadsBackTheSame) {
    TStringList l;
    EXPECT_EQ(l.Text(), "");
    l.Add("one");
    l.Add("");
    l.Add("three");
    EXPECT_EQ(l.Text(), "one\r\n\r\nthree\r\n");

    TStringList back;
    back.SetText(l.Text());
    // The round trip holds because the final CRLF that Text writes does not become an extra empty
    // line on reading.
    EXPECT_EQ(back, l);
}

TEST(StringList, EditingKeepsOrder) {
    TStringList l;
    EXPECT_EQ(l.Add("b"), 0);
    EXPECT_EQ(l.Add("d"), 1);
    l.Insert(0, "a");
    l.Insert(2, "c");
    // Index Count is a valid insert position, while Count + 1 raises, as the Insert row with index
    // 2 shows.
    l.Insert(l.Count(), "e");  // appending through Insert
    l.Put(4, "E");
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\nE\r\n");
    l.Delete(0);
    l.Delete(l.Count() - 1);
    EXPECT_EQ(l.Text(), "b\r\nc\r\nd\r\n");
    EXPECT_EQ(l.IndexOf("c"), 1);
    // IndexOf matches case-sensitively.
    EXPECT_EQ(l.IndexOf("C"), -1);

    TStringList copy;
    copy.Assign(l);
    EXPECT_EQ(copy, l);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    // Equality compares the lines themselves.
    EXPECT_NE(copy, l);
}

TEST(StringList, BadIndexRaisesWithTheIndexInTheMessage) {
    TStringList l;
    l.Add("only");
    struct Case { const char* what; int index; void (*op)(TStringList&, int); };
    const Case cases[] = {
        {"Get", 1, [](TStringList& s, int i) { s.Get(i); }},
        {"Get", -1, [](TStringList& s, int i) { s.Get(i); }},
        {"operator[]", 5, [](TStringList& s, int i) { (void)s[i]; }},
        {"Put", 1, [](TStringList& s, int i) { s.Put(i, "x"); }},
        {"Delete", 1, [](TStringList& s, int i) { s.Delete(i); }},
        {"Insert", 2, [](TStringList& s, int i) { s.Insert(i, "x"); }},
        {"Insert", -1, [](TStringList& s, int i) { s.Insert(i, "x"); }},
    };
    for (const Case& c : cases) {
        try {
            c.op(l, c.index);
            // This line is reached only if the operation returns without throwing.
            ADD_FAILURE() << c.what << "(" << c.index << ") did not raise";
        } catch (const EListError& e) {
            // The handler catches by EListError, but ClassName must report the thrown
            // EStringListError.
            EXPECT_STREQ(e.ClassName(), "EStringListError");
            EXPECT_EQ(e.Message, Format("List index out of bounds (%d)", c.index)) << c.what;
        }
    }
    // Every failed operation must leave the list unchanged.
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(l[0], "only");
}
