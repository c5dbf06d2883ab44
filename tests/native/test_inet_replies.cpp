// Reading FTP replies: multi-line replies, what ends a command, and the replies whose
// contents the client takes apart.
#include "internet/ctlclass/ReplyReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using O = ReplyReader::Outcome;

// Lines are fed in order to one fresh reader, and outcomes must match them one for one.
struct ReplyCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<O> outcomes;  // one per line
};

// A line with a code and a dash opens a multi-line reply. Only a line of that same code followed
// by a blank, or by nothing, closes it; lines in between give More whatever they hold. A closing
// 1xx reply gives More, 2xx and 3xx give Success, 4xx and 5xx give Refused.
TEST(ReplyReader, DecidesWhenAReplyIsWhole) {
    const ReplyCase cases[] = {
        {"multi-line greeting", {"220-Welcome", "220-Second", "220 Ready"}, {O::More, O::More, O::Success}},
        {"lines inside a multi-line reply are text of any kind",
         {"211-Features:", " MDTM", "211x not the end", "2", "211"}, {O::More, O::More, O::More, O::More, O::Success}},
        {"another code does not end it", {"250-a", "251 b", "250 end"}, {O::More, O::More, O::Success}},
        {"preliminary then final", {"150 Opening", "226 Done"}, {O::More, O::Success}},
        {"intermediate counts as done", {"331 Password required"}, {O::Success}},
        {"refusal", {"550 No such file"}, {O::Refused}},
        {"426 is the final reply of the aborted command", {"426 Aborted", "226 Closing"}, {O::Refused, O::Success}},
        {"three digits alone", {"200"}, {O::Success}},
        {"multi-line refusal", {"530-No", "530 Login incorrect."}, {O::More, O::Refused}},
        // No reply at all: three digits (the first 1 to 5) and a separator are needed.
        {"a bare digit", {"2"}, {O::Unexpected}},
        {"two digits and a dash", {"22-"}, {O::Unexpected}},
        {"empty line", {""}, {O::Unexpected}},
        {"garbage", {"hello"}, {O::Unexpected}},
        {"no separator", {"220Ready"}, {O::Unexpected}},
        {"no such class of reply", {"620 what"}, {O::Unexpected}},
    };
    for (const ReplyCase& c : cases) {
        ReplyReader r;
        r.Start();
        // A table row with unequal lengths ends the test here, before outcomes is indexed past its
        // end.
        ASSERT_EQ(c.lines.size(), c.outcomes.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(r.Feed(c.lines[i].data(), static_cast<unsigned>(c.lines[i].size())), c.outcomes[i])
                << c.name << ": line " << i;
    }
}

// Start discards the open multi-line state. Without it "200 OK" would count as a line inside the
// 220 reply and give More.
TEST(ReplyReader, ANewConnectionForgetsAnOpenMultiLineReply) {
    ReplyReader r;
    r.Start();
    EXPECT_EQ(r.Feed("220-cut off", 11), O::More);
    r.Start();
    EXPECT_EQ(r.Feed("200 OK", 6), O::Success);
}

// The first three characters must all be digits: "22" and "2x7" give 0, and "227 x" gives 227.
TEST(ReplyReader, ReplyCodeNeedsThreeDigits) {
    EXPECT_EQ(ReplyCode("227 x", 5), 227);
    EXPECT_EQ(ReplyCode("22", 2), 0);
    EXPECT_EQ(ReplyCode("2x7", 3), 0);
}

struct PasvCase {
    std::string line;
    bool ok;
    uint8_t a[4];
    uint16_t port;
};

// The six numbers after the first '(' are four address bytes, then the port's high and low byte:
// 4,1 gives 4*256+1 = 1025, and 5,6 gives 1286. Any non-digit separates numbers. A code other than
// 227, a number over 255, an empty number, "0001", or fewer than six numbers makes the parse fail.
TEST(PasvReply, TakesAddressAndPortWithinTheLine) {
    const PasvCase cases[] = {
        {"227 Entering Passive Mode (10,0,0,1,4,1)", true, {10, 0, 0, 1}, 1025},
        {"227 Entering Passive Mode (127,0,0,1,255,255).", true, {127, 0, 0, 1}, 65535},
        {"227 (1,2,3,4,5,6", true, {1, 2, 3, 4}, 1286},  // the line may end after the last number
        {"227 =(1;2;3;4;0;21)", true, {1, 2, 3, 4}, 21},
        {"227 Entering Passive Mode 127,0,0,1,4,1", false, {}, 0},  // no '('
        {"228 (127,0,0,1,4,1)", false, {}, 0},
        {"227 (127,0,0,1,4)", false, {}, 0},
        {"227 (127,0,0,1,4,", false, {}, 0},
        {"227 (127,0,0,1", false, {}, 0},
        {"227 (", false, {}, 0},
        {"227 (300,0,0,1,4,1)", false, {}, 0},
        {"227 (127,0,0,1,4,0001)", false, {}, 0},
        {"227 (127,,0,1,4,1)", false, {}, 0},
        {"22", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const PasvCase& c : cases) {
        // Sentinel values; the outputs are compared only when both the call and the row report
        // success.
        uint8_t a[4] = {9, 9, 9, 9};
        uint16_t port = 9;
        // The line is passed without a terminator: nothing past its length may be read.
        std::vector<char> exact(c.line.begin(), c.line.end());
        const bool ok = ParsePasvReply(exact.data(), static_cast<unsigned>(exact.size()), a, port);
        EXPECT_EQ(ok, c.ok) << c.line;
        if (ok && c.ok) {
            EXPECT_EQ(std::memcmp(a, c.a, 4), 0) << c.line;
            EXPECT_EQ(port, c.port) << c.line;
        }
    }
}

// The path is taken between quotes, with a doubled quote standing for one. With no opening quote
// or no closing one the call fails and leaves the output string untouched, which the else branch
// checks.
TEST(PwdReply, TakesTheQuotedDirectory) {
    const struct {
        std::string line;
        bool ok;
        std::string path;
    } cases[] = {
        {"257 \"/home/ftp\" is the current directory", true, "/home/ftp"},
        {"257 \"/a \"\"quoted\"\" dir\" created", true, "/a \"quoted\" dir"},
        {"257 \"\"", true, ""},
        {"257 /no/quotes", false, ""},
        {"257 \"/unterminated", false, ""},
        {"257", false, ""},
        {"\"", false, ""},
    };
    for (const auto& c : cases) {
        AnsiString path = "unchanged";
        std::vector<char> exact(c.line.begin(), c.line.end());
        EXPECT_EQ(ParsePwdReply(exact.data(), static_cast<unsigned>(exact.size()), path), c.ok) << c.line;
        if (c.ok) EXPECT_EQ(std::string(path), c.path) << c.line;
        else EXPECT_EQ(std::string(path), "unchanged") << c.line;
    }
}

// Each address byte in decimal, then the port's high byte and low byte: 1025 is 4*256+1 → "4,1",
// and 65535 → "255,255".
TEST(PortArgument, AddressBytesThenPortBytes) {
    const uint8_t a[4] = {10, 0, 0, 5};
    EXPECT_EQ(std::string(FormatPortArgument(a, 1025)), "10,0,0,5,4,1");
    const uint8_t l[4] = {127, 0, 0, 1};
    EXPECT_EQ(std::string(FormatPortArgument(l, 65535)), "127,0,0,1,255,255");
}

// With a non-null argument, the command and argument are joined by one blank, so an empty argument
// still leaves "NLST ". PASS, even inside a raw lowercase command line, shows four stars for its
// argument. A word that only starts with PASS is kept, and a null command gives an empty text.
TEST(Trail, ShowsCommandsButNeverAPassword) {
    EXPECT_EQ(std::string(TrailText("USER", "anna", 256)), "USER anna");
    EXPECT_EQ(std::string(TrailText("PASS", "s3cret", 256)), "PASS ****");
    EXPECT_EQ(std::string(TrailText("pass s3cret", nullptr, 256)), "PASS ****");  // a raw command
    EXPECT_EQ(std::string(TrailText("PASSIVE", nullptr, 256)), "PASSIVE");
    EXPECT_EQ(std::string(TrailText("NLST", "", 256)), "NLST ");
    EXPECT_EQ(std::string(TrailText("PWD", nullptr, 256)), "PWD");
    EXPECT_EQ(std::string(TrailText(nullptr, "x", 256)), "");
}

TEST(Trail, CutAtTheClientsLimit) {
    // FTP shows 256 characters of a command, the mail clients 512.
    const std::string argument(600, 'f');
    // The limit counts the whole text: 256 leaves 251 argument characters after the five of "RETR
    // ", and 512 leaves 507.
    EXPECT_EQ(std::string(TrailText("RETR", argument.c_str(), 256)), "RETR " + argument.substr(0, 251));
    EXPECT_EQ(std::string(TrailText("RETR", argument.c_str(), 512)), "RETR " + argument.substr(0, 507));
    EXPECT_EQ(std::string(TrailText("RETR", "f", 512)), "RETR f");
}

}  // namespace
