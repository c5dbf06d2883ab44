// The mail components on loopback: SMTP against aiosmtpd (its handler keeps every message in a
// spool folder and refuses some senders and recipients), POP3 against a scripted server, and
// both against a server that accepts and never answers. The servers are started by
// tests/servers/with_mail_servers.py, which names them in the environment.
#include "inet_peer.h"
#include "inet_test_util.h"
#include "internet/TinetPOP.h"
#include "internet/TinetSMTP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>


namespace {

using inet_test::Env;
using inet_test::EnvPort;
using inet_test::ReadBytes;
using inet_test::TempPath;
using inet_test::WriteBytes;

std::string Spool() { return WinPath(Env("TV_SMTP_SPOOL")) + "\\"; }

// The messages in the spool so far, by number: the server numbers them in arrival order.
int SpoolCount() {
    int n = 0;
    std::string unused;
    while (ReadBytes(Spool() + std::to_string(1000 + n + 1).substr(1) + ".eml", unused)) ++n;
    return n;
}
std::string SpoolFile(int n, const char* ext) {
    std::string s;
    EXPECT_TRUE(ReadBytes(Spool() + std::to_string(1000 + n).substr(1) + ext, s)) << n << ext;
    return s;
}

using inet_test::Catch;
using inet_test::Failure;
using inet_test::ServerSpokeOrLeft;

// --- pure parts of the SMTP core ----------------------------------------------------------

TEST(SmtpAddresses, ListsAreCutIntoAddresses) {
    const struct {
        const char* list;
        std::vector<std::string> want;
    } cases[] = {
        {"John Smith <js.box>", {"js.box"}},
        {"js.box (John)", {"js.box"}},
        {"\"Smith, John\" <js.box>", {"js.box"}},
        {"a.box, b.box", {"a.box", "b.box"}},
        {"a.box,\r\n\tb.box ,  c.box", {"a.box", "b.box", "c.box"}},  // folded
        {"O'Brien <ob.box>, b.box", {"ob.box", "b.box"}},  // a single quote is a plain character
        {"o'brien.box", {"o'brien.box"}},
        {"a.box\r\n\tb.box,\r\n\tc.box", {"a.box b.box", "c.box"}},  // cut from the unfolded text
        {"<x.box> trailing words, y.box", {"x.box", "y.box"}},
        {"", {}},
        {" , ,", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CutAddresses(c.list), c.want) << c.list;
}

TEST(SmtpAddresses, SenderLine) {
    const struct {
        const char* from;
        const char* want;
    } cases[] = {
        {"Me <me.box>", "MAIL FROM:<me.box>"},
        {"<me.box>", "MAIL FROM:<me.box>"},
        {"me.box", "MAIL FROM:<me.box>"},
        {"\x07x y", "MAIL FROM:x y"},
        {"Me <me.box", "MAIL FROM:<me.box>"},
        {"\x07x\r\n\ty\r\nz", "MAIL FROM:x yz"},  // folded: never a line break in the command
    };
    for (const auto& c : cases) EXPECT_EQ(SenderLine(c.from), c.want) << c.from;
    EXPECT_EQ(SenderLine(std::string(400, 'a').c_str()), "MAIL FROM:<" + std::string(255, 'a') + ">");
}

// --- SMTP against aiosmtpd ----------------------------------------------------------------

struct SmtpTest : ::testing::Test {
    std::unique_ptr<TinetSMTP> smtp = std::make_unique<TinetSMTP>();
    std::vector<std::pair<int, std::string>> errors;
    std::vector<int32_t> transfers;
    std::vector<std::string> trail;

    void SetUp() override {
        ASSERT_NE(EnvPort("TV_SMTP_PORT"), 0) << "run through with_mail_servers.py";
        smtp->SetWinsockLoaded(true);
        smtp->SetMailServer("127.0.0.1");
        smtp->SetMailPort(EnvPort("TV_SMTP_PORT"));
        smtp->SetTimeout(10);
        smtp->OnError = [this](InetCore*, int code, const AnsiString& text) { errors.emplace_back(code, text); };
        smtp->OnTransfer = [this](TinetSMTP*, int32_t n) { transfers.push_back(n); };
        smtp->OnPITrail = [this](TinetSMTP*, TPIDirections d, const AnsiString& m) {
            if (d == piCommand) trail.push_back(m);
        };
    }
    void TearDown() override {
        if (smtp && smtp->GetConnected()) Catch([&] { smtp->SetAction(smtpDisconnect); });
    }
};

TEST_F(SmtpTest, MessageArrivesByteForByte) {
    const std::string file = TempPath("tv_smtp_body.txt");
    ASSERT_TRUE(WriteBytes(file, ".file starts with a dot\r\nplain\r\n.\r\n")) << file;
    const int before = SpoolCount();
    smtp->SetFrom("Me <me@x.test>");
    smtp->SetTo("a@x.test, \"Smith, J\" <b@x.test>");
    smtp->SetCc("c@x.test");
    smtp->SetBCc("d@x.test");
    smtp->SetSubject("Greetings");
    smtp->SetMessageText(".hidden\r\nmiddle\r\n.\r\n");
    EXPECT_EQ(smtp->GetMessageText(), "..hidden\r\nmiddle\r\n..\r\n");
    smtp->SetAttachedFile(file.c_str());
    Failure nested;
    TSMTPActions during = smtpIdle;
    smtp->OnStartTransfer = [&](TinetSMTP* s) {
        during = s->GetAction();
        nested = Catch([&] { s->SetAction(smtpConnect); });
    };
    smtp->SetAction(smtpSend);  // connects and greets first
    EXPECT_EQ(during, smtpSend);
    EXPECT_EQ(nested.code, 166);  // one action at a time
    EXPECT_EQ(nested.message, "166: Busy performing current action.");
    EXPECT_TRUE(smtp->GetConnected());
    EXPECT_FALSE(smtp->GetHello().empty());  // the host name, filled in at connect
    smtp->SetAction(smtpDisconnect);
    EXPECT_FALSE(smtp->GetConnected());

    ASSERT_EQ(SpoolCount(), before + 1);
    EXPECT_EQ(SpoolFile(before + 1, ".eml"),
              "To: a@x.test, \"Smith, J\" <b@x.test>\r\nFrom: Me <me@x.test>\r\nSubject: Greetings\r\n"
              "Cc: c@x.test\r\n\r\n"
              ".hidden\r\nmiddle\r\n.\r\n"
              ".file starts with a dot\r\nplain\r\n.\r\n"
              "\r\n");
    // BCc gets the message but is named nowhere in it.
    EXPECT_EQ(SpoolFile(before + 1, ".env"), "me@x.test\na@x.test\nb@x.test\nc@x.test\nd@x.test\n");
    EXPECT_TRUE(errors.empty());
    ASSERT_GE(transfers.size(), 2u);
    EXPECT_EQ(transfers.front(), 22);  // the stuffed text in one piece
    EXPECT_EQ(transfers.back(), 35);   // the bytes of the file as read
    DeleteFileA(file.c_str());
}

// A text and a file with Unix and old Mac line ends: the mail protocol carries CR LF alone, so
// every line break goes out as one, and a dot that begins a line behind a bare CR is doubled
// too (the sink records what arrived, with the doubling undone).
TEST_F(SmtpTest, EveryLineBreakGoesOutAsCrLf) {
    const std::string file = TempPath("tv_smtp_unix.txt");
    ASSERT_TRUE(WriteBytes(file, "file\n.dot\rmac\r\nend\n")) << file;
    const int before = SpoolCount();
    smtp->SetFrom("me@x.test");
    smtp->SetTo("a@x.test");
    smtp->SetMessageText("unix\nline\n.dot\rold mac\r.dot2\n");
    smtp->SetAttachedFile(file.c_str());
    smtp->SetAction(smtpSend);
    ASSERT_EQ(SpoolCount(), before + 1);
    const std::string got = SpoolFile(before + 1, ".eml");
    const std::string body = got.substr(got.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, "unix\r\nline\r\n.dot\r\nold mac\r\n.dot2\r\n"
                    "file\r\n.dot\r\nmac\r\nend\r\n"
                    "\r\n");
    DeleteFileA(file.c_str());
}

// The text and the attached file go out as one body, seam by seam, as the server keeps it.
TEST_F(SmtpTest, TheTextAndTheFileGoOutAsOneBody) {
    const std::string file = TempPath("tv_smtp_seam.txt");
    smtp->SetFrom("me@x.test");
    smtp->SetTo("a@x.test");
    smtp->SetAttachedFile(file.c_str());
    for (const inet_test::BodySeam& seam : inet_test::BodySeams()) {
        SCOPED_TRACE(seam.label);
        ASSERT_TRUE(WriteBytes(file, seam.file));
        smtp->SetMessageText(seam.text.c_str());
        const int before = SpoolCount();
        smtp->SetAction(smtpSend);
        ASSERT_EQ(SpoolCount(), before + 1);
        const std::string got = SpoolFile(before + 1, ".eml");
        // After the header block: the body, and the line end before the final ".".
        EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), seam.body + "\r\n");
    }
    DeleteFileA(file.c_str());
}

TEST_F(SmtpTest, LongTextGoesInPiecesAndHeadersAreFolded) {
    const int before = SpoolCount();
    smtp->SetMaxHeaderLength(20);
    smtp->SetFrom("me@x.test");
    smtp->SetTo("first@x.test, second@x.test, third@x.test");
    EXPECT_NE(smtp->GetTo().find("\r\n\t"), std::string::npos);
    std::string text;
    while (text.size() < 20000) text += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\r\n";
    text.resize(20000);
    smtp->SetMessageText(text.c_str());
    smtp->SetAction(smtpSend);
    EXPECT_EQ(transfers, (std::vector<int32_t>{8192, 8192, 3616}));
    ASSERT_EQ(SpoolCount(), before + 1);
    EXPECT_EQ(SpoolFile(before + 1, ".env"), "me@x.test\nfirst@x.test\nsecond@x.test\nthird@x.test\n");
    const std::string got = SpoolFile(before + 1, ".eml");
    EXPECT_EQ(got.substr(got.size() - 2002), text.substr(text.size() - 2000) + "\r\n");
}

TEST_F(SmtpTest, RefusalsAndMissingFields) {
    const struct {
        const char *from, *to, *cc;
        int code;
        const char* text;
    } cases[] = {
        {"refused@sender.test", "a@x.test", "", 161, "161: 550 sender refused"},
        {"me@x.test", "a@x.test, nobody@x.test", "", 161, "161: 550 no such user here"},
        {"me@x.test", "a@x.test", "nobody2@x.test", 161, "161: 550 no such user here"},
        {"", "a@x.test", "", 164, "164: Please specify a sender (From)."},
        {"me@x.test", "", "", 165, "165: Please specify a recipient (To)."},
    };
    const int before = SpoolCount();
    for (const auto& c : cases) {
        smtp->SetAction(smtpResetHeaders);
        smtp->SetFrom(c.from);
        smtp->SetTo(c.to);
        smtp->SetCc(c.cc);
        smtp->SetMessageText("x");
        const Failure f = Catch([&] { smtp->SetAction(smtpSend); });
        EXPECT_EQ(f.code, c.code) << c.from << " / " << c.to;
        EXPECT_EQ(f.message, c.text);
        EXPECT_EQ(smtp->GetAction(), smtpIdle);
    }
    EXPECT_EQ(SpoolCount(), before);  // nothing went through

    // A refused BCc recipient only reaches the Error event; the others get the message.
    smtp->SetAction(smtpResetHeaders);
    smtp->SetFrom("me@x.test");
    smtp->SetTo("a@x.test");
    smtp->SetBCc("nobody@x.test, d@x.test");
    smtp->SetMessageText("to the blind\r\n");
    smtp->SetAction(smtpSend);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 161);
    EXPECT_EQ(errors[0].second, "550 no such user here");
    ASSERT_EQ(SpoolCount(), before + 1);
    EXPECT_EQ(SpoolFile(before + 1, ".env"), "me@x.test\na@x.test\nd@x.test\n");
}

TEST_F(SmtpTest, RawCommandAndMissingFile) {
    smtp->SetAction(smtpConnect);
    smtp->SetCommand("NOOP");
    EXPECT_EQ(smtp->GetLastReply().substr(0, 3), "250");
    EXPECT_EQ(Catch([&] { smtp->SetCommand("BOGUS"); }).code, 161);
    // The trail shows a command of up to 512 characters whole.
    const std::string longCommand = "BOGUS " + std::string(400, 'x');
    EXPECT_EQ(Catch([&] { smtp->SetCommand(longCommand.c_str()); }).code, 161);
    ASSERT_FALSE(trail.empty());
    EXPECT_EQ(trail.back(), longCommand);

    smtp->SetFrom("me@x.test");
    smtp->SetTo("a@x.test");
    smtp->SetAttachedFile("Z:\\no\\such\\file.txt");
    const int before = SpoolCount();
    EXPECT_EQ(Catch([&] { smtp->SetAction(smtpSend); }).message, "302: Can't open file for reading.");
    EXPECT_EQ(SpoolCount(), before);  // the message was not completed
    // The half-sent message cannot be taken back inside DATA: the connection is dropped, and
    // the next send starts a clean session.
    EXPECT_FALSE(smtp->GetConnected());
    smtp->SetAttachedFile("");
    smtp->SetMessageText("second try");
    smtp->SetAction(smtpSend);
    ASSERT_EQ(SpoolCount(), before + 1);
    EXPECT_EQ(SpoolFile(before + 1, ".eml"), "To: a@x.test\r\nFrom: me@x.test\r\n\r\nsecond try\r\n");
}

TEST_F(SmtpTest, AnApostropheInANameKeepsEveryRecipient) {
    const int before = SpoolCount();
    smtp->SetFrom("me@x.test");
    smtp->SetTo("O'Brien <ob@x.test>, b@x.test");
    smtp->SetMessageText("to both");
    smtp->SetAction(smtpSend);
    ASSERT_EQ(SpoolCount(), before + 1);
    EXPECT_EQ(SpoolFile(before + 1, ".env"), "me@x.test\nob@x.test\nb@x.test\n");
}

TEST_F(SmtpTest, TheServerMayTakeLongerThanTheTimeoutToAcceptTheMail) {
    // The sink takes three seconds over a mail to "slow..." recipients.
    const int before = SpoolCount();
    smtp->SetTimeout(1);
    smtp->SetFrom("me@x.test");
    smtp->SetTo("slow@x.test");
    smtp->SetMessageText("take your time");
    const DWORD start = GetTickCount();
    smtp->SetAction(smtpSend);
    EXPECT_GE(GetTickCount() - start, 2500u);
    EXPECT_EQ(SpoolCount(), before + 1);
    EXPECT_EQ(smtp->GetLastReply().substr(0, 3), "250");
    // The other waits keep the time-out.
    smtp->SetTimeout(10);
}

// An SMTP session played by the test after its greeting: answers every command line with 250
// (354 to DATA) up to QUIT, and keeps the lines it received.
void RecordSmtpSession(PeerConnection& c, std::vector<std::string>& lines) {
    for (;;) {
        const std::string line = c.ReadLine();
        if (line.empty()) return;
        lines.push_back(line);
        if (line == "DATA") {
            c.Send("354 go on\r\n");
            while (c.ReadLine() != ".") {
            }
            c.Send("250 taken\r\n");
        } else if (line == "QUIT") {
            c.Send("221 bye\r\n");
            return;
        } else {
            c.Send("250 ok\r\n");
        }
    }
}

struct RecordingSmtpServer {
    std::vector<std::string> lines;
    LoopbackPeer peer{[this](PeerConnection& c) {
        c.Send("220 recording\r\n");
        RecordSmtpSession(c, lines);
    }};
};

TEST(SmtpCommands, AFoldedRecipientListSendsOneCommandLinePerRecipient) {
    std::vector<std::string> lines;
    {
        RecordingSmtpServer server;
        TinetSMTP smtp;
        smtp.SetWinsockLoaded(true);
        smtp.SetMailServer("127.0.0.1");
        smtp.SetMailPort(server.peer.Port());
        smtp.SetTimeout(10);
        smtp.SetHello("me");
        smtp.SetMaxHeaderLength(5);
        smtp.SetFrom("me@x.test");
        // A comma missing between two addresses, and the value folded right there.
        smtp.SetTo("a@x.test b@x.test, c@x.test");
        EXPECT_EQ(smtp.GetTo().substr(0, 11), "a@x.test\r\n\t");
        smtp.SetMessageText("hello");
        smtp.SetAction(smtpSend);
        smtp.SetAction(smtpDisconnect);
        lines = server.lines;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"HELO me", "RSET", "MAIL FROM:<me@x.test>",
                                               "RCPT TO:<a@x.test b@x.test>", "RCPT TO:<c@x.test>", "DATA",
                                               "QUIT"}));
}

// A goodbye of two lines ("221-" and "221 ") in one write, the close right behind: the whole
// reply is read before the close counts, so the disconnect succeeds, every time.
TEST(SmtpCommands, AGoodbyeOfTwoLinesInOneWriteEndsTheDisconnect) {
    for (int i = 0; i < 20; ++i) {
        LoopbackPeer peer([](PeerConnection& c) {
            c.Send("220 scripted\r\n");
            c.ReadLine();
            c.Send("250 ok\r\n");
            c.ReadLine();
            c.Send("221-Goodbye from the scripted server.\r\n221 Bye.\r\n");
            c.Close();
        });
        TinetSMTP smtp;
        smtp.SetWinsockLoaded(true);
        smtp.SetMailServer("127.0.0.1");
        smtp.SetMailPort(peer.Port());
        smtp.SetTimeout(10);
        smtp.SetHello("me");
        smtp.SetAction(smtpConnect);
        const Failure r = Catch([&] { smtp.SetAction(smtpDisconnect); });
        EXPECT_EQ(r.code, 0) << i << ": " << r.message;
        EXPECT_EQ(smtp.GetLastReply(), "221 Bye.") << i;
        EXPECT_FALSE(smtp.GetConnected()) << i;
    }
}

TEST(SmtpHostile, EndlessAndTricklingRepliesEndWithinTheDeadline) {
    const struct {
        const char* what;
        std::function<void(PeerConnection&)> script;
        unsigned timeout;  // seconds
        const char* message;
    } cases[] = {
        // The size cap ends it, not the deadline: the deadline is long.
        {"endless 250- lines",
         [](PeerConnection& c) {
             c.Send("220 hello\r\n");
             c.ReadLine();
             const std::string lines = [] {
                 std::string s;
                 while (s.size() < 64 * 1024) s += "250-" + std::string(1000, 'm') + "\r\n";
                 return s;
             }();
             for (int i = 0; i < 32; ++i) c.Send(lines);  // 2 MB, far beyond any reply
         },
         30, "161: The server's reply is too long."},
        // A byte every 300 ms keeps the line moving but never ends it while the client stays
        // (30 s at the most): only a deadline for the whole action, which the trickle does not
        // push back, ends the wait; a time-out that each byte restarted would end with the close.
        {"one byte each 300 ms",
         [](PeerConnection& c) {
             c.Send("220 hello\r\n");
             c.ReadLine();
             c.Send("250 ");
             for (int i = 0; i < 100 && c.Send("s"); ++i) c.Sleep(300);
         },
         1, "10060: [10060] Connection timed out"},
    };
    for (const auto& c : cases) {
        LoopbackPeer peer(c.script);
        TinetSMTP smtp;
        smtp.SetWinsockLoaded(true);
        smtp.SetMailServer("127.0.0.1");
        smtp.SetMailPort(peer.Port());
        smtp.SetTimeout(c.timeout);
        const DWORD start = GetTickCount();
        EXPECT_EQ(Catch([&] { smtp.SetAction(smtpConnect); }).message, c.message) << c.what;
        // Well before the trickle would have ended by itself, however busy the machine.
        EXPECT_LT(GetTickCount() - start, 20000u) << c.what;
        EXPECT_FALSE(smtp.GetConnected()) << c.what;
        EXPECT_EQ(smtp.GetAction(), smtpIdle) << c.what;
    }
}

// A mail server ends a session that stayed idle with its last word and a close: "421" from an
// SMTP server, "-ERR" from a POP3 server at its autologout. The next action finds the session
// gone, whether or not the thread served its messages meanwhile, and takes that word for no
// command's reply: a send or a connect starts a new session, a disconnect has nothing left
// to do.
namespace {
struct IdleCloseCase {
    bool pump;
    bool again;  // the action opens a new session (else it is the disconnect)
    std::string Label() const {
        return std::string(again ? "new session" : "disconnect") + (pump ? ", messages served" : ", no messages served");
    }
};
const IdleCloseCase kIdleCloseCases[] = {{false, true}, {true, true}, {false, false}, {true, false}};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
}  // namespace

TEST(SmtpSession, ASessionTheServerEndedWhileIdleCountsAsNone) {
    for (const IdleCloseCase& c : kIdleCloseCases) {
        std::vector<std::string> trail, second;
        {
            int sessions = 0;
            LoopbackPeer peer(
                [&](PeerConnection& p) {
                    p.Send("220 scripted\r\n");
                    if (++sessions == 1) {
                        p.ReadLine();
                        p.Send("250 ok\r\n");
                        p.Send("421 4.4.2 Idle too long, closing\r\n");
                        p.Close();
                        return;
                    }
                    RecordSmtpSession(p, second);
                },
                c.again ? 2 : 1);
            TinetSMTP smtp;
            smtp.SetWinsockLoaded(true);
            smtp.SetMailServer("127.0.0.1");
            smtp.SetMailPort(peer.Port());
            smtp.SetTimeout(60);
            smtp.SetHello("me");
            smtp.SetFrom("me@x.test");
            smtp.SetTo("you@x.test");
            smtp.SetMessageText("after a pause\r\n");
            smtp.OnPITrail = [&](TinetSMTP*, TPIDirections, const AnsiString& m) { trail.push_back(m); };
            smtp.SetAction(smtpConnect);
            ASSERT_TRUE(ServerSpokeOrLeft(smtp, c.pump)) << c.Label();
            trail.clear();
            const Failure r = Catch([&] { smtp.SetAction(c.again ? smtpSend : smtpDisconnect); });
            EXPECT_EQ(r.code, 0) << c.Label() << ": " << r.message;
            EXPECT_EQ(Has(trail, "Connecting to mail server."), c.again) << c.Label();
            EXPECT_FALSE(Has(trail, "QUIT")) << c.Label();
            if (c.again) smtp.SetAction(smtpDisconnect);
            EXPECT_FALSE(smtp.GetConnected()) << c.Label();
        }
        if (c.again) {
            EXPECT_TRUE(Has(second, "MAIL FROM:<me@x.test>")) << c.Label();
        }
    }
}

TEST(PopSession, ASessionTheServerEndedWhileIdleCountsAsNone) {
    for (const IdleCloseCase& c : kIdleCloseCases) {
        std::vector<std::string> trail;
        int sessions = 0;
        LoopbackPeer peer(
            [&](PeerConnection& p) {
                p.Send("+OK scripted\r\n");
                for (const char* reply : {"+OK user\r\n", "+OK in\r\n"}) {
                    p.ReadLine();
                    p.Send(reply);
                }
                if (++sessions == 1) {
                    p.Send("-ERR Disconnected for inactivity.\r\n");
                    p.Close();
                    return;
                }
                if (p.ReadLine() == "QUIT") p.Send("+OK bye\r\n");
            },
            c.again ? 2 : 1);
        TinetPOP pop;
        pop.SetWinsockLoaded(true);
        pop.SetMailServer("127.0.0.1");
        pop.SetMailPort(peer.Port());
        pop.SetTimeout(60);
        pop.SetUser("tvuser");
        pop.SetPassword("tvpass");
        pop.OnPITrail = [&](TinetPOP*, TPIDirections, const AnsiString& m) { trail.push_back(m); };
        pop.SetAction(popConnect);
        ASSERT_TRUE(ServerSpokeOrLeft(pop, c.pump)) << c.Label();
        trail.clear();
        const Failure r = Catch([&] { pop.SetAction(c.again ? popConnect : popDisconnect); });
        EXPECT_EQ(r.code, 0) << c.Label() << ": " << r.message;
        EXPECT_EQ(Has(trail, "Connecting to mail server."), c.again) << c.Label();
        EXPECT_FALSE(Has(trail, "QUIT")) << c.Label();
        EXPECT_EQ(pop.GetConnected(), c.again) << c.Label();
        if (c.again) pop.SetAction(popDisconnect);
    }
}

// A connection that cannot be made is raised as the action's failure and told to the Error
// event under the protocol's own code.
TEST(MailConnection, ARefusedConnectionIsTheProtocolsErrorEvent) {
    const uint16_t closed = ClosedLoopbackPort();
    std::vector<std::pair<int, std::string>> errors;
    auto record = [&](InetCore*, int code, const AnsiString& text) { errors.emplace_back(code, text); };
    TinetSMTP smtp;
    smtp.SetWinsockLoaded(true);
    smtp.SetMailServer("127.0.0.1");
    smtp.SetMailPort(closed);
    smtp.OnError = record;
    TinetPOP pop;
    pop.SetWinsockLoaded(true);
    pop.SetMailServer("127.0.0.1");
    pop.SetMailPort(closed);
    pop.OnError = record;
    const struct {
        const char* what;
        std::function<void()> connect;
        int code;
    } cases[] = {
        {"SMTP", [&] { smtp.SetAction(smtpConnect); }, 162},
        {"POP", [&] { pop.SetAction(popConnect); }, 172},
    };
    for (const auto& c : cases) {
        errors.clear();
        EXPECT_EQ(Catch(c.connect).message, "10061: [10061] Connection refused") << c.what;
        EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{
                              {c.code, "Failed to connect:  [10061] Connection refused"}}))
            << c.what;
    }
}

TEST(SmtpSilence, ServerThatNeverAnswersTimesOut) {
    TinetSMTP smtp;
    smtp.SetWinsockLoaded(true);
    smtp.SetMailServer("127.0.0.1");
    smtp.SetMailPort(EnvPort("TV_SILENT_PORT"));
    smtp.SetTimeout(2);
    const DWORD t0 = GetTickCount();
    EXPECT_EQ(Catch([&] { smtp.SetAction(smtpConnect); }).code, 10060);
    EXPECT_LT(GetTickCount() - t0, 15000u);
    EXPECT_FALSE(smtp.GetConnected());
}

// --- POP3 against the scripted server ----------------------------------------------------

struct PopTest : ::testing::Test {
    std::unique_ptr<TinetPOP> pop = std::make_unique<TinetPOP>();
    std::vector<std::string> commands;

    void SetUp() override {
        ASSERT_NE(EnvPort("TV_POP_PORT"), 0) << "run through with_mail_servers.py";
        pop->SetWinsockLoaded(true);
        pop->SetMailServer("127.0.0.1");
        pop->SetMailPort(EnvPort("TV_POP_PORT"));
        pop->SetTimeout(10);
        pop->SetPassword("tvpass");
        pop->OnPITrail = [this](TinetPOP*, TPIDirections d, const AnsiString& m) {
            if (d == piCommand) commands.push_back(m);
        };
    }
    void TearDown() override {
        if (pop && pop->GetConnected()) Catch([&] { pop->SetAction(popDisconnect); });
    }
};

TEST_F(PopTest, PiecesOfALongLineAreNeitherTheEndMarkNorStuffed) {
    // With a 16-byte line buffer a 17-byte line "aaa...a." arrives as two pieces, the second
    // "." alone: only a whole line "." ends the message, only a line's first dot is stuffing.
    pop->SetUser("longlines");
    pop->SetMaxLineLength(16);
    pop->SetAction(popConnect);
    std::string body;
    pop->OnTransfer = [&](TinetPOP*, int32_t, const char* text, uint16_t n) { body += std::string(text, n) + "|"; };
    pop->SetMessageNumber(1);
    pop->SetAction(popRetrieve);
    EXPECT_EQ(body, std::string(16, 'a') + "|.|" + std::string(16, 'b') + "|.y|.z|last|");
    // The session is still in step: the next command gets its own reply.
    EXPECT_EQ(pop->GetMessageCount(), 1u);
}

TEST_F(PopTest, CountsSizesAndRetrieves) {
    EXPECT_EQ(pop->GetMessageCount(), 0u);  // not connected: the stored value, no error
    pop->SetUser("tvuser");
    pop->SetAction(popConnect);
    commands.clear();
    EXPECT_EQ(pop->GetMessageCount(), 3u);
    EXPECT_EQ(pop->GetTotalSize(), 42u + 64u + 238u);
    EXPECT_EQ(commands, std::vector<std::string>{"STAT"});  // asked once per connection

    pop->SetMessageNumber(2);
    EXPECT_EQ(pop->GetMessageSize(), 64u);
    EXPECT_EQ(pop->GetMessageSize(), 64u);
    EXPECT_EQ(commands.size(), 2u);

    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> lines;
    int started = 0, ended = 0;
    int32_t lastTotal = 0;
    pop->OnHeader = [&](TinetPOP*, const AnsiString& f, const AnsiString& v) { headers.emplace_back(f, v); };
    pop->OnStartTransfer = [&](TinetPOP*) { ++started; };
    pop->OnTransfer = [&](TinetPOP*, int32_t total, const char* text, uint16_t n) {
        lines.emplace_back(text, n);
        lastTotal = total;
    };
    pop->OnEndTransfer = [&](TinetPOP*) { ++ended; };
    pop->SetAction(popRetrieve);
    EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{
                           {"Subject", "Hi"}, {"From", "c@d.test"}, {"X-Long", "one"}, {"", "two"}}));
    EXPECT_EQ(lines, (std::vector<std::string>{"line one", ".x"}));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(lastTotal, 64);  // the size the server gave for it

    // TOP with MaxLines; the session goes on in step afterwards.
    lines.clear();
    pop->SetMaxLines(5);
    pop->SetMessageNumber(3);
    pop->SetAction(popRetrieve);
    EXPECT_EQ(commands.back(), "TOP 3 5");
    EXPECT_EQ(lines.size(), 5u);

    pop->SetMessageNumber(1);
    pop->SetAction(popDelete);
    EXPECT_EQ(pop->GetMessageCount(), 3u);  // remembered for this connection
    pop->SetMessageNumber(9);
    const Failure f = Catch([&] { pop->SetAction(popDelete); pop->SetAction(popRetrieve); });
    EXPECT_EQ(f.code, 171);
    EXPECT_EQ(f.message, "171: -ERR no such message");
    pop->SetAction(popReset);
    pop->SetAction(popDisconnect);
    EXPECT_FALSE(pop->GetConnected());
    EXPECT_EQ(pop->GetMessageCount(), 3u);
}

// A retrieve written from an event handler of a running retrieve would send its command into
// the message still arriving: it is refused at once, and the running one goes on.
TEST_F(PopTest, ARetrieveFromARetrievesHandlerIsRefusedAtOnce) {
    pop->SetUser("tvuser");
    pop->SetAction(popConnect);
    pop->SetMessageNumber(3);
    std::vector<Failure> nested;
    int lines = 0;
    pop->OnTransfer = [&](TinetPOP* p, int32_t, const char*, uint16_t) {
        if (++lines == 1) {
            nested.push_back(Catch([&] { p->SetAction(popRetrieve); }));
            nested.push_back(Catch([&] { p->SetAction(popDelete); }));
            nested.push_back(Catch([&] { p->SetCommand("NOOP"); }));
        }
    };
    pop->SetAction(popRetrieve);
    EXPECT_EQ(lines, 20);
    ASSERT_EQ(nested.size(), 3u);
    for (const Failure& f : nested) EXPECT_EQ(f.message, "174: Busy performing current action.");
    EXPECT_EQ(commands.back(), "RETR 3");
    // Nothing of the refused commands went out: the session is in step.
    pop->OnTransfer = nullptr;
    pop->SetMessageNumber(1);
    EXPECT_EQ(pop->GetMessageSize(), 42u);
    pop->SetAction(popDisconnect);
    EXPECT_FALSE(pop->GetConnected());
}

TEST_F(PopTest, LogonAndReplyFailures) {
    const struct {
        const char *user, *password;
        bool countFails;
        int code;
        const char* text;
    } cases[] = {
        {"tvuser", "wrong", false, 171, "171: -ERR invalid password"},
        {"stranger", "tvpass", false, 171, "171: -ERR invalid password"},
        // "+OK lots of mail" has no count: a failure, not an empty mailbox.
        {"badstat", "tvpass", true, 171, "171: +OK lots of mail"},
    };
    for (const auto& c : cases) {
        TinetPOP p;
        p.SetWinsockLoaded(true);
        p.SetMailServer("127.0.0.1");
        p.SetMailPort(EnvPort("TV_POP_PORT"));
        p.SetTimeout(10);
        p.SetUser(c.user);
        p.SetPassword(c.password);
        Failure f = Catch([&] { p.SetAction(popConnect); });
        if (c.countFails) {
            ASSERT_EQ(f.code, 0) << c.user;
            f = Catch([&] { p.GetMessageCount(); });
        }
        EXPECT_EQ(f.code, c.code) << c.user;
        EXPECT_EQ(f.message, c.text) << c.user;
        EXPECT_EQ(p.GetAction(), popIdle);
        Catch([&] { p.SetAction(popDisconnect); });
    }
}

TEST_F(PopTest, CountsAndNumbersBeyondSixteenBits) {
    pop->SetUser("many");
    pop->SetAction(popConnect);
    EXPECT_EQ(pop->GetMessageCount(), 70000u);  // not an empty mailbox
    EXPECT_EQ(pop->GetTotalSize(), 1234567u);
    pop->SetMessageNumber(70000);
    EXPECT_EQ(pop->GetMessageSize(), 99u);
    EXPECT_EQ(commands.back(), "LIST 70000");

    // A count that does not fit 32 bits is unreadable, an error, not a wrapped number.
    TinetPOP p;
    p.SetWinsockLoaded(true);
    p.SetMailServer("127.0.0.1");
    p.SetMailPort(EnvPort("TV_POP_PORT"));
    p.SetUser("hugestat");
    p.SetPassword("tvpass");
    p.SetAction(popConnect);
    EXPECT_EQ(Catch([&] { p.GetMessageCount(); }).message, "171: +OK 99999999999 1");
    p.SetAction(popDisconnect);
}

TEST_F(PopTest, ABodyThatNeverEndsEndsAtTheDeadline) {
    // Logged on under the fixture's long time-out; only the retrieval gets the short one.
    pop->SetUser("endless");
    pop->SetAction(popConnect);
    pop->SetMessageNumber(1);
    pop->SetTimeout(2);
    const DWORD start = GetTickCount();
    EXPECT_EQ(Catch([&] { pop->SetAction(popRetrieve); }).code, 10060);
    // The body keeps coming until the client leaves: the deadline ended it, whatever the
    // machine's load added.
    const DWORD spent = GetTickCount() - start;
    EXPECT_GE(spent, 1900u);
    EXPECT_LT(spent, 30000u);
    // The rest of the message must not pass for replies: the connection went with it, and
    // the component logs on again.
    EXPECT_FALSE(pop->GetConnected());
    pop->SetTimeout(10);
    pop->SetUser("tvuser");
    pop->SetAction(popConnect);
    EXPECT_EQ(pop->GetMessageCount(), 3u);
}

TEST_F(PopTest, CommandsNeedAConnection) {
    pop->SetMessageNumber(1);
    EXPECT_EQ(Catch([&] { pop->SetAction(popDelete); }).code, 10057);
    EXPECT_EQ(Catch([&] { pop->SetAction(popDisconnect); }).code, 0);
    // The trail still shows the command, up to 512 characters of it.
    const std::string longCommand = "NOOP " + std::string(600, 'x');
    EXPECT_EQ(Catch([&] { pop->SetCommand(longCommand.c_str()); }).code, 10057);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), longCommand.substr(0, 512));
}

// --- POP3 against dovecot ------------------------------------------------------------------

// The maildirs with_mail_servers.py gives dovecot: "three" and "empty", password "tvpass".
struct DovecotTest : ::testing::Test {
    std::unique_ptr<TinetPOP> pop = std::make_unique<TinetPOP>();
    void SetUp() override {
        if (Env("TV_DOVECOT_PORT").empty()) GTEST_SKIP() << "dovecot is not installed";
        pop->SetWinsockLoaded(true);
        pop->SetMailServer("127.0.0.1");
        pop->SetMailPort(EnvPort("TV_DOVECOT_PORT"));
        pop->SetTimeout(10);
        pop->SetPassword("tvpass");
    }
    void TearDown() override {
        if (pop && pop->GetConnected()) Catch([&] { pop->SetAction(popDisconnect); });
    }
};

TEST_F(DovecotTest, AMailboxOfThreeMessages) {
    const std::string messages[] = {
        "From: a@x.test\r\nSubject: First\r\n\r\nHello.\r\n",
        "From: b@x.test\r\nSubject: Second\r\n\r\n.starts with a dot\r\nline two\r\n",
        "Subject: Third\r\n\r\n" + [] {
            std::string s;
            for (int i = 0; i < 5; ++i) s += "body line\r\n";
            return s;
        }(),
    };
    pop->SetUser("three");
    pop->SetAction(popConnect);
    EXPECT_EQ(pop->GetMessageCount(), 3u);
    EXPECT_EQ(pop->GetTotalSize(), messages[0].size() + messages[1].size() + messages[2].size());
    pop->SetMessageNumber(2);
    EXPECT_EQ(pop->GetMessageSize(), messages[1].size());

    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> lines;
    int32_t total = 0;
    pop->OnHeader = [&](TinetPOP*, const AnsiString& f, const AnsiString& v) { headers.emplace_back(f, v); };
    pop->OnTransfer = [&](TinetPOP*, int32_t n, const char* text, uint16_t len) {
        lines.emplace_back(text, len);
        total = n;
    };
    pop->SetAction(popRetrieve);
    EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{{"From", "b@x.test"}, {"Subject", "Second"}}));
    EXPECT_EQ(lines, (std::vector<std::string>{".starts with a dot", "line two"}));
    EXPECT_EQ(total, static_cast<int32_t>(messages[1].size()));

    lines.clear();
    pop->SetMessageNumber(3);
    pop->SetMaxLines(2);
    pop->SetAction(popRetrieve);
    EXPECT_EQ(lines, (std::vector<std::string>{"body line", "body line"}));

    // A refused command, then the session goes on in step.
    pop->SetMessageNumber(9);
    EXPECT_EQ(Catch([&] { pop->SetAction(popDelete); }).message.substr(0, 9), "171: -ERR");
    pop->SetMessageNumber(1);
    pop->SetAction(popDelete);
    pop->SetAction(popReset);  // nothing is deleted after all
    pop->SetAction(popDisconnect);
    pop->SetAction(popConnect);
    EXPECT_EQ(pop->GetMessageCount(), 3u);
}

TEST_F(DovecotTest, AnEmptyMailboxAndAWrongPassword) {
    pop->SetUser("empty");
    pop->SetAction(popConnect);
    EXPECT_EQ(pop->GetMessageCount(), 0u);
    EXPECT_EQ(pop->GetTotalSize(), 0u);
    pop->SetAction(popDisconnect);

    pop->SetUser("three");
    pop->SetPassword("wrong");
    const Failure f = Catch([&] { pop->SetAction(popConnect); });
    EXPECT_EQ(f.code, 171);
    EXPECT_EQ(f.message.substr(0, 9), "171: -ERR") << f.message;
    EXPECT_EQ(pop->GetAction(), popIdle);
}

TEST(PopSilence, UnansweredCommandsTimeOut) {
    // A server that never greets, and one that never answers STAT.
    {
        TinetPOP p;
        p.SetWinsockLoaded(true);
        p.SetMailServer("127.0.0.1");
        p.SetMailPort(EnvPort("TV_SILENT_PORT"));
        p.SetTimeout(2);
        EXPECT_EQ(Catch([&] { p.SetAction(popConnect); }).code, 10060);
        EXPECT_FALSE(p.GetConnected());
    }
    {
        TinetPOP p;
        p.SetWinsockLoaded(true);
        p.SetMailServer("127.0.0.1");
        p.SetMailPort(EnvPort("TV_POP_PORT"));
        p.SetTimeout(10);
        p.SetUser("silent");
        p.SetPassword("tvpass");
        p.SetAction(popConnect);
        p.SetTimeout(2);  // for the unanswered command alone
        const DWORD t0 = GetTickCount();
        EXPECT_EQ(Catch([&] { p.GetMessageCount(); }).code, 10060);
        EXPECT_LT(GetTickCount() - t0, 15000u);
        EXPECT_FALSE(p.GetConnected());  // a late answer must not pass for the next reply
    }
}

}  // namespace
