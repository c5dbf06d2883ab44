// The news component against tests/servers/scripted_nntp.py, a scripted server after RFC 3977
// that the test command starts on a loopback port (TV_NNTP_PORT).
#include "internet/extra/TinetNNTP.h"

#include "inet_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace inet_test;

uint16_t NntpPort() { return EnvPort("TV_NNTP_PORT"); }

struct NntpTest : ::testing::Test {
    std::unique_ptr<TinetNNTP> nntp = std::make_unique<TinetNNTP>();
    std::vector<std::string> trail;     // commands and notices
    std::vector<std::string> events;    // start, end, header names
    std::vector<std::string> lines;     // body lines
    std::vector<int32_t> counts;
    std::vector<std::pair<int, std::string>> errors;

    void SetUp() override {
        ASSERT_NE(NntpPort(), 0) << "run through scripted_nntp.py";
        nntp->SetWinsockLoaded(true);
        nntp->SetNewsServer("127.0.0.1");
        nntp->SetNewsPort(NntpPort());
        nntp->SetTimeout(15);
        nntp->OnPITrail = [this](TinetNNTP*, TPIDirections d, const AnsiString& m) {
            if (d != piReply) trail.push_back(m);
        };
        nntp->OnHeader = [this](TinetNNTP*, const AnsiString& f, const AnsiString& v) {
            events.push_back("header " + f + "=" + v);
        };
        nntp->OnStartTransfer = [this](TinetNNTP*) { events.push_back("start"); };
        nntp->OnEndTransfer = [this](TinetNNTP*) { events.push_back("end"); };
        nntp->OnTransfer = [this](TinetNNTP*, int32_t n, const char* text, uint16_t len) {
            lines.emplace_back(text, len);
            counts.push_back(n);
        };
        nntp->OnError = [this](InetCore*, int code, const AnsiString& text) { errors.emplace_back(code, text); };
    }
    void TearDown() override {
        if (nntp && nntp->GetConnected()) Catch([&] { nntp->SetAction(nntpDisconnect); });
    }
};

TEST_F(NntpTest, ConnectsFirstAndHidesThePassword) {
    nntp->SetUser("tvuser");
    nntp->SetPassword("tvpass");
    nntp->SetCurrentGroup("tv.test");  // any action connects first
    EXPECT_EQ(trail, (std::vector<std::string>{"Connecting to news server.", "Connected.",
                                                "AUTHINFO USER tvuser", "AUTHINFO PASS ****",
                                                "GROUP tv.test"}));
    EXPECT_GE(nntp->GetArticleCount(), 3);
    EXPECT_EQ(nntp->GetFirstArticle(), 1);
    EXPECT_EQ(nntp->GetLastArticle(), nntp->GetArticleCount());
    EXPECT_EQ(nntp->GetLastReply(), "211");
    // A raw command names the password too: it is hidden all the same.
    trail.clear();
    EXPECT_EQ(Catch([&] { nntp->SetCommand("AUTHINFO PASS secret"); }).code, 181);
    EXPECT_EQ(trail, (std::vector<std::string>{"AUTHINFO PASS ****"}));
    // An empty command has nothing to send and no reply to wait for.
    trail.clear();
    nntp->SetCommand("");
    EXPECT_TRUE(trail.empty());
}

TEST_F(NntpTest, WrongPasswordAndUnknownGroup) {
    nntp->SetUser("tvuser");
    nntp->SetPassword("wrong");
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpConnect); }).message, "181: 481 Authentication failed");
    nntp->SetPassword("");
    nntp->SetCurrentGroup("tv.test");
    const long count = nntp->GetArticleCount();
    const Failure f = Catch([&] { nntp->SetCurrentGroup("no.such.group"); });
    EXPECT_EQ(f.message, "181: 411 No such newsgroup");  // the whole reply, not its code alone
    EXPECT_EQ(nntp->GetCurrentGroup(), "");
    EXPECT_EQ(nntp->GetArticleCount(), count);  // the counters stay
}

TEST_F(NntpTest, ListsAndOverview) {
    std::vector<std::string> groups;
    nntp->OnGroupList = [&](TinetNNTP*, const AnsiString& g, int32_t first, int32_t last, bool canPost) {
        groups.push_back(g + " " + std::to_string(first) + "-" + std::to_string(last) + (canPost ? " y" : " n"));
    };
    nntp->SetAction(nntpListGroups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].substr(0, 10), "tv.test 1-");
    EXPECT_EQ(groups[1], "tv.empty 1-0 n");
    groups.clear();
    nntp->SetCheckDate("270101 000000");
    nntp->SetAction(nntpListNewGroups);
    EXPECT_EQ(groups, (std::vector<std::string>{"tv.empty 1-0 n"}));

    std::vector<std::string> overview;
    nntp->OnGroupOverview = [&](TinetNNTP*, int32_t n, const AnsiString& subject, const AnsiString& from,
                                const AnsiString&, const AnsiString& id, const AnsiString&, int32_t size,
                                int32_t lineCount, const AnsiString& other) {
        overview.push_back(std::to_string(n) + "|" + subject + "|" + from + "|" + id + "|" +
                           std::to_string(size > 0) + "|" + std::to_string(lineCount) + "|" + other);
    };
    nntp->SetCurrentGroup("tv.test");
    nntp->SetOverviewRange("1-2");
    nntp->SetAction(nntpGroupOverview);
    EXPECT_EQ(overview, (std::vector<std::string>{
                            "1|First|tester@x.test|<1@x.test>|1|1|Xref: scripted tv.test:1",
                            "2|Dots|tester@x.test|<2@x.test>|1|6|Xref: scripted tv.test:2"}));
}

TEST_F(NntpTest, ArticleHeadAndBody) {
    nntp->SetCurrentGroup("tv.test");
    nntp->SetCurrentArticle("3");
    nntp->SetAction(nntpGetArticleHeaders);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "header From=tester@x.test");
    EXPECT_EQ(events.back(), "header =two");  // a continuation line
    EXPECT_TRUE(lines.empty());

    events.clear();
    nntp->SetCurrentArticle("<1@x.test>");
    nntp->SetAction(nntpGetArticle);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], "start");
    EXPECT_EQ(events.back(), "end");
    EXPECT_EQ(lines, (std::vector<std::string>{"Hello."}));
    // The count covers the header lines, the empty line and the body, with their CR LF.
    EXPECT_EQ(counts.back(), 131);

    events.clear();
    lines.clear();
    counts.clear();
    nntp->SetAction(nntpGetArticleBody);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(counts, (std::vector<int32_t>{8}));  // from 0 for BODY
}

TEST_F(NntpTest, DotRulesApplyOnlyWhereALineBegins) {
    nntp->SetCurrentGroup("tv.test");
    nntp->SetCurrentArticle("2");
    nntp->SetAction(nntpGetArticleBody);
    std::string body;
    for (const auto& l : lines) body += l + "|";
    // Lines longer than the 8192-byte line buffer come in pieces: a piece that is "." alone
    // or starts with "." is part of its line, not the end or a stuffed dot.
    const std::string want = ".starts with a dot|..two dots||" + std::string(8192, 'a') + "|.|" +
                             std::string(8192, 'b') + "|.y|end|";
    EXPECT_TRUE(body == want) << body.substr(0, 60) << "... " << body.size() << " bytes";
    EXPECT_EQ(events.back(), "end");
}

TEST_F(NntpTest, CutOffDataIsAnError) {
    nntp->SetUser("cutoff");
    nntp->SetPassword("tvpass");
    nntp->SetCurrentGroup("tv.test");
    nntp->SetCurrentArticle("3");
    const Failure f = Catch([&] { nntp->SetAction(nntpGetArticleBody); });
    EXPECT_EQ(f.message, "181: Connection closed before the end of the data.");
    EXPECT_FALSE(nntp->GetConnected());
    EXPECT_FALSE(lines.empty());  // what came is delivered, but not taken for all
    EXPECT_TRUE(events.empty() || events.back() != "end");
    // The next action opens a new connection; the listing is cut off too.
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpListGroups); }).code, 181);
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpGetArticleHeaders); }).code, 181);
    EXPECT_EQ(nntp->GetAction(), nntpIdle);
}

TEST_F(NntpTest, InterruptedListingIsNotTakenForTheNextReply) {
    nntp->SetUser("biglist");
    nntp->SetPassword("tvpass");
    int groups = 0;
    nntp->OnGroupList = [&](TinetNNTP* n, const AnsiString&, int32_t, int32_t, bool) {
        if (++groups == 1) n->SetAction(nntpIdle);
    };
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpListGroups); }).message, "301: Interrupted.");
    // The rest of the listing (half of it still on its way) is skipped, not read as replies,
    // on the same connection.
    trail.clear();
    nntp->SetCurrentGroup("tv.test");
    EXPECT_EQ(trail, (std::vector<std::string>{"GROUP tv.test"}));
    EXPECT_EQ(nntp->GetCurrentGroup(), "tv.test");
    EXPECT_GE(nntp->GetArticleCount(), 3);
    EXPECT_EQ(nntp->GetLastReply(), "211");
}

TEST_F(NntpTest, DataLineWithoutEndFailsTheAction) {
    nntp->SetUser("endless");
    nntp->SetPassword("tvpass");
    nntp->SetCurrentGroup("tv.test");
    nntp->SetCurrentArticle("1");
    const DWORD start = GetTickCount();
    const Failure f = Catch([&] { nntp->SetAction(nntpGetArticleBody); });
    EXPECT_EQ(f.message, "181: The server sent a data line that does not end.");
    EXPECT_LT(GetTickCount() - start, 60000u);  // ended by the line cap (the message says so), not endless
    EXPECT_FALSE(nntp->GetConnected());
    EXPECT_EQ(nntp->GetAction(), nntpIdle);
}

TEST_F(NntpTest, PostWithAnUnreadableFileSendsNothing) {
    nntp->SetCurrentGroup("tv.test");
    const int32_t last = nntp->GetLastArticle();
    nntp->SetFrom("me@x.test");
    nntp->SetSubject("never posted");
    nntp->SetNewsgroups("tv.test");
    nntp->SetArticleText("text\r\n");
    nntp->SetAttachedFile("Z:\\no\\such\\file.txt");
    trail.clear();
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpPostArticle); }).message, "302: Can't open file for reading.");
    EXPECT_TRUE(trail.empty()) << trail.front();
    // The connection goes on in step, and no article was published.
    nntp->SetCurrentGroup("tv.test");
    EXPECT_EQ(nntp->GetLastArticle(), last);
    EXPECT_EQ(trail, (std::vector<std::string>{"GROUP tv.test"}));
}

TEST_F(NntpTest, PostThenReadBack) {
    const std::string subject = "Posted " + std::to_string(GetTickCount());
    nntp->SetFrom("Me <me@x.test>");
    nntp->SetSubject(subject.c_str());
    nntp->SetNewsgroups("tv.test");
    nntp->SetOtherHeaders("X-Tool: tv");
    nntp->SetArticleText("first line\r\n.dotted line\r\nlast line\r\n");
    EXPECT_EQ(nntp->GetArticleText(), "first line\r\n..dotted line\r\nlast line\r\n");
    nntp->SetAction(nntpPostArticle);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));

    events.clear();
    lines.clear();
    nntp->SetCurrentGroup("tv.test");
    nntp->SetCurrentArticle(std::to_string(nntp->GetLastArticle()).c_str());
    nntp->SetAction(nntpGetArticle);
    std::vector<std::string> want = {"header From=Me <me@x.test>", "header Subject=" + subject,
                                     "header Newsgroups=tv.test", "header X-Tool=tv"};
    ASSERT_GE(events.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4), want);
    EXPECT_EQ(lines, (std::vector<std::string>{"first line", ".dotted line", "last line"}));

    // Without a sender, subject or group nothing is sent.
    nntp->SetAction(nntpResetHeaders);
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpPostArticle); }).message, "184: Please specify a sender (From).");
}

// The scripted server refuses an article with a line break other than CR LF. A text and a file
// with Unix and old Mac line ends are posted with every line break as CR LF, and a dot that
// begins a line behind a bare CR is doubled too.
TEST_F(NntpTest, EveryLineBreakOfAPostGoesOutAsCrLf) {
    const std::string file = TempPath("tv_nntp_unix.txt");
    ASSERT_TRUE(WriteBytes(file, "file\n.dot\rend"));
    nntp->SetFrom("me@x.test");
    nntp->SetSubject("line ends");
    nntp->SetNewsgroups("tv.test");
    nntp->SetArticleText("unix\n.dot\rmac\r.dot2\n");
    nntp->SetAttachedFile(file.c_str());
    nntp->SetAction(nntpPostArticle);
    nntp->SetCurrentGroup("tv.test");
    nntp->SetCurrentArticle(std::to_string(nntp->GetLastArticle()).c_str());
    lines.clear();
    nntp->SetAction(nntpGetArticleBody);
    // (The empty line first: without OtherHeaders the body starts with one.)
    EXPECT_EQ(lines, (std::vector<std::string>{"", "unix", ".dot", "mac", ".dot2", "file", ".dot", "end"}));
    DeleteFileA(file.c_str());
}

// The text and the attached file of a post go out as one body, seam by seam, as the server
// gives the article back.
TEST_F(NntpTest, TheTextAndTheFileOfAPostGoOutAsOneBody) {
    const std::string file = TempPath("tv_nntp_seam.txt");
    nntp->SetFrom("me@x.test");
    nntp->SetSubject("seams");
    nntp->SetNewsgroups("tv.test");
    nntp->SetAttachedFile(file.c_str());
    for (const BodySeam& seam : BodySeams()) {
        SCOPED_TRACE(seam.label);
        ASSERT_TRUE(WriteBytes(file, seam.file));
        nntp->SetArticleText(seam.text.c_str());
        nntp->SetAction(nntpPostArticle);
        nntp->SetCurrentGroup("tv.test");
        nntp->SetCurrentArticle(std::to_string(nntp->GetLastArticle()).c_str());
        lines.clear();
        nntp->SetAction(nntpGetArticleBody);
        // The empty line that begins a body without OtherHeaders, then the body's lines.
        std::vector<std::string> want = {""};
        for (size_t at = 0; at < seam.body.size();) {
            const size_t end = seam.body.find("\r\n", at);
            want.push_back(seam.body.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? seam.body.size() : end + 2;
        }
        EXPECT_EQ(lines, want);
    }
    DeleteFileA(file.c_str());
}

// A server past its load limit answers "400" and closes the connection: the session counts as
// closed, its disconnect as done, and the next action connects again.
TEST_F(NntpTest, AServerThatSays400AndClosesIsConnectedAgainByTheNextAction) {
    nntp->SetUser("loadlimit");
    nntp->SetPassword("tvpass");
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpConnect); }).message, "181: 400 Load limit reached, try again later");
    EXPECT_FALSE(nntp->GetConnected());
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpDisconnect); }).code, 0);
    nntp->SetUser("tvuser");
    trail.clear();
    nntp->SetCurrentGroup("tv.test");
    EXPECT_EQ(trail, (std::vector<std::string>{"Connecting to news server.", "Connected.",
                                                "AUTHINFO USER tvuser", "AUTHINFO PASS ****",
                                                "GROUP tv.test"}));
    EXPECT_EQ(nntp->GetLastReply(), "211");
    // An action that connects by itself meets the same refusal, and leaves the same way.
    nntp->SetAction(nntpDisconnect);
    nntp->SetUser("loadlimit");
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpListGroups); }).message, "181: 400 Load limit reached, try again later");
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpDisconnect); }).code, 0);
    EXPECT_EQ(nntp->GetAction(), nntpIdle);
}

TEST_F(NntpTest, AReaderModeServerGetsModeReaderOnceAndTheCommandAgain) {
    nntp->SetUser("modereader");
    nntp->SetPassword("tvpass");
    nntp->SetCurrentGroup("tv.test");
    EXPECT_EQ(trail, (std::vector<std::string>{"Connecting to news server.", "Connected.",
                                                "AUTHINFO USER modereader", "AUTHINFO PASS ****",
                                                "GROUP tv.test", "MODE READER", "GROUP tv.test"}));
    EXPECT_GE(nntp->GetArticleCount(), 3);
    // Once in reader mode, the next commands go as they are.
    trail.clear();
    std::vector<std::string> groups;
    nntp->OnGroupList = [&](TinetNNTP*, const AnsiString& g, int32_t, int32_t, bool) { groups.push_back(g); };
    nntp->SetAction(nntpListGroups);
    EXPECT_EQ(trail, (std::vector<std::string>{"LIST"}));
    EXPECT_FALSE(groups.empty());

    // A server that goes on asking has refused the command: MODE READER went once.
    auto stubborn = std::make_unique<TinetNNTP>();
    std::vector<std::string> sent;
    stubborn->SetWinsockLoaded(true);
    stubborn->SetNewsServer("127.0.0.1");
    stubborn->SetNewsPort(NntpPort());
    stubborn->SetTimeout(15);
    stubborn->SetUser("always401");
    stubborn->SetPassword("tvpass");
    stubborn->OnPITrail = [&](TinetNNTP*, TPIDirections d, const AnsiString& m) {
        if (d == piCommand) sent.push_back(m);
    };
    EXPECT_EQ(Catch([&] { stubborn->SetAction(nntpListGroups); }).message, "181: 401 MODE-READER");
    EXPECT_EQ(sent, (std::vector<std::string>{"AUTHINFO USER always401", "AUTHINFO PASS ****", "LIST",
                                              "MODE READER", "LIST"}));
    // The connection is still in step.
    stubborn->SetCommand("MODE READER");
    EXPECT_EQ(stubborn->GetLastReply(), "200 posting allowed");
    stubborn->SetAction(nntpDisconnect);
}

// nntpIdle from the handler of the first group: the rest of the list, already in the buffer,
// is not handed out, and it is not taken for the next command's reply either.
TEST_F(NntpTest, IdleFromAListHandlerStopsBetweenBufferedLines) {
    int groups = 0;
    nntp->OnGroupList = [&](TinetNNTP* n, const AnsiString&, int32_t, int32_t, bool) {
        if (++groups == 1) n->SetAction(nntpIdle);
    };
    EXPECT_EQ(Catch([&] { nntp->SetAction(nntpListGroups); }).message, "301: Interrupted.");
    EXPECT_EQ(groups, 1);
    nntp->OnGroupList = nullptr;
    nntp->SetCurrentGroup("tv.test");
    EXPECT_EQ(nntp->GetLastReply(), "211");
    EXPECT_GE(nntp->GetArticleCount(), 3);
}

TEST_F(NntpTest, BusyWhileAnActionRuns) {
    Failure nested;
    TNNTPActions during = nntpIdle;
    nntp->OnGroupList = [&](TinetNNTP* n, const AnsiString&, int32_t, int32_t, bool) {
        during = n->GetAction();
        nested = Catch([&] { n->SetAction(nntpListGroups); });
    };
    nntp->SetAction(nntpListGroups);
    EXPECT_EQ(during, nntpListGroups);
    EXPECT_EQ(nested.message, "187: Busy performing current action.");
    nntp->SetAction(nntpDisconnect);
    EXPECT_FALSE(nntp->GetConnected());
    EXPECT_EQ(trail.back(), "Disconnected.");
}

}  // namespace
