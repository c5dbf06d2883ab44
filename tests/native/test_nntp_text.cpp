// The text rules of the NNTP client: trail texts, listing and overview lines, GROUP replies and
// the dot rules of multi-line blocks.
#include "internet/ctlclass/NntpText.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

// The password is masked whether it comes as a separate argument or inside the command text, and
// the command is written in upper case: "authinfo pass secret" gives "AUTHINFO PASS ****". Only
// the word PASS itself is masked, so "AUTHINFO PASSWORDS" passes through, and an empty argument
// adds no trailing blank.
TEST(NntpTrail, PasswordNeverShown) {
    EXPECT_EQ(NntpTrailText("AUTHINFO PASS", "secret"), "AUTHINFO PASS ****");
    EXPECT_EQ(NntpTrailText("authinfo pass secret", nullptr), "AUTHINFO PASS ****");
    EXPECT_EQ(NntpTrailText("AUTHINFO USER", "me"), "AUTHINFO USER me");
    EXPECT_EQ(NntpTrailText("AUTHINFO PASSWORDS", nullptr), "AUTHINFO PASSWORDS");
    EXPECT_EQ(NntpTrailText("QUIT", ""), "QUIT");
    // A 600-character argument is cut so that the whole trail text comes to 512 characters.
    EXPECT_EQ(NntpTrailText("X", std::string(600, 'a').c_str()).size(), 512u);
}

// The fields are name, last, first and posting flag, in that order, so "test 13 10 y" gives first
// 10 and last 13. The flag is read in either case, a missing flag gives false, and missing numbers
// give 0.
TEST(NntpLines, GroupLines) {
    const struct {
        const char* line;
        const char* group;
        long first, last;
        bool canPost;
    } cases[] = {
        {"test 13 10 y", "test", 10, 13, true},
        {"test 13 10 Y", "test", 10, 13, true},
        {"test 13 10 n", "test", 10, 13, false},
        {"test 13 10", "test", 10, 13, false},
        {"test", "test", 0, 0, false},
        {"", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        const GroupLine g = ParseGroupLine(c.line, static_cast<uint32_t>(std::strlen(c.line)));
        EXPECT_EQ(g.group, c.group) << c.line;
        EXPECT_EQ(g.first, c.first) << c.line;
        EXPECT_EQ(g.last, c.last) << c.line;
        EXPECT_EQ(g.canPost, c.canPost) << c.line;
    }
}

// Fields are split on tabs. After the eighth field, the rest of the line, tabs included, goes to
// otherHeaders. Fields missing from a short line come back empty or 0.
TEST(NntpLines, OverviewLines) {
    const std::string full = "7\tSubj\tme@x\tdate\t<id>\t<ref>\t1234\t20\tXref: a\tXtra: b";
    OverviewLine o = ParseOverviewLine(full.data(), static_cast<uint32_t>(full.size()));
    EXPECT_EQ(o.number, 7);
    EXPECT_EQ(o.subject, "Subj");
    EXPECT_EQ(o.from, "me@x");
    EXPECT_EQ(o.date, "date");
    EXPECT_EQ(o.messageId, "<id>");
    EXPECT_EQ(o.references, "<ref>");
    EXPECT_EQ(o.size, 1234);
    EXPECT_EQ(o.lines, 20);
    EXPECT_EQ(o.otherHeaders, "Xref: a\tXtra: b");
    const std::string shortLine = "8\tOnly";
    o = ParseOverviewLine(shortLine.data(), static_cast<uint32_t>(shortLine.size()));
    EXPECT_EQ(o.number, 8);
    EXPECT_EQ(o.subject, "Only");
    EXPECT_EQ(o.from, "");
    EXPECT_EQ(o.size, 0);
    EXPECT_EQ(o.otherHeaders, "");
}

// Count, first and last are read after the reply code. A reply with too few numbers returns false
// and leaves all three outputs as they were.
TEST(NntpLines, GroupReply) {
    long count = -1, first = -1, last = -1;
    EXPECT_TRUE(ParseGroupReply("211 4 10 13 test", count, first, last));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 13);
    EXPECT_FALSE(ParseGroupReply("211 4", count, first, last));
    EXPECT_EQ(count, 4);  // untouched
}

// Take may move data and shorten length in place, which is how the stuffed dot of "..x" is
// removed. Dot rules apply only to a piece that begins a line. A piece that follows one with eol
// false is reported as Continue, even when it is "." alone.
TEST(NntpLines, DotRulesOnlyWhereALineBegins) {
    // (piece, eol) as the line buffer hands them out, and what the reader makes of each.
    const struct {
        const char* piece;
        bool eol;
        DotLines::Kind kind;
        const char* text;
    } steps[] = {
        {"..x", true, DotLines::Line, ".x"},
        {"aaaa", false, DotLines::Line, "aaaa"},  // a long line: first piece
        {".", true, DotLines::Continue, "."},      // its rest is "." alone: not the end
        {"bbbb", false, DotLines::Line, "bbbb"},
        {".y", true, DotLines::Continue, ".y"},   // not a stuffed dot either
        {"", true, DotLines::Line, ""},
        {".", true, DotLines::End, "."},
    };
    DotLines reader;
    for (const auto& s : steps) {
        const char* data = s.piece;
        uint32_t length = static_cast<uint32_t>(std::strlen(s.piece));
        EXPECT_EQ(reader.Take(data, length, s.eol), s.kind) << s.piece;
        EXPECT_EQ(std::string(data, length), s.text) << s.piece;
    }
}

// Only code 401 followed by the word MODE-READER, in any case and after one or more blanks, asks
// for reader mode. A longer word, another code, or a four-digit code starting with 401 does not.
TEST(NntpReaderMode, TheReplyThatAsksForModeReader) {
    const struct {
        const char* line;
        bool asks;
    } cases[] = {
        {"401 MODE-READER", true},
        {"401 mode-reader", true},
        {"401 MODE-READER Transit service only", true},
        {"401  MODE-READER", true},
        {"401 MODE-READERS", false},
        {"401 XSECRET", false},
        {"401", false},
        {"400 MODE-READER", false},
        {"480 Authentication required", false},
        {"4010 MODE-READER", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsksForReaderMode(c.line, static_cast<unsigned>(std::strlen(c.line))), c.asks) << c.line;
}
