// The socket cores under a component: connecting, replies, waits that end, line buffers,
// message bodies, files sent with dots doubled, and tearing down with notifications queued.
#include "inet_peer.h"

#include "classlib/Wait.h"
#include "internet/InetCore.h"
#include "internet/ctlclass/IPPortMsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A component around one core: the smallest owner a core needs.
template <class CoreT>
class Host : public InetCore {
public:
    // Builds the core and links it both ways: the component reaches it through Core and the typed
    // core pointer, and the core reaches its owner through Owner. Init must succeed. The time-out
    // is in seconds, judging by the one-second test below, which takes at least 900 ms.
    Host() : InetCore(nullptr) {
        core = new CoreT;
        Core = core;
        core->Owner = this;
        EXPECT_TRUE(core->Init());
        core->SetWinsockLoaded(true);
        SetTimeout(5);
    }
    // Core is cleared before the core is deleted, so CtlProc, which checks Core, stops handing
    // socket events to a core that is being destroyed or is already gone.
    ~Host() override {
        CCore* c = Core;
        Core = nullptr;
        delete c;
    }
    // Socket notifications arrive as SocketEventMessage with the socket in WParam and the event in
    // LParam. They go straight to the core, and every other message goes to the base component.
    void CtlProc(TMessage& m) override {
        if (m.Msg == SocketEventMessage && Core) {
            core->OnSocketEvent(static_cast<SOCKET>(m.WParam), m.LParam);
            return;
        }
        InetCore::CtlProc(m);
    }
    // Errors are recorded here instead of raised; a null text is stored as an empty string.
    void FireError(int code, const char* text) override { errors.push_back({code, text ? text : ""}); }
    // The same object as Core, kept with its own type so the tests can call the core's own
    // methods; the destructor frees it through Core.
    CoreT* core;
    std::vector<std::pair<int, std::string>> errors;
};

// On a little-endian machine the bytes in memory are 7F 00 00 01, the loopback address in order.
uint32_t Loopback() { return 0x0100007F; }  // 127.0.0.1 in network order

// The address is set before the port; the port setter must return 0. The result is
// WaitForConnect's: 0 once connected, or a socket error such as 10061 when refused.
template <class CoreT>
int ConnectTo(Host<CoreT>& host, uint16_t port) {
    host.core->SetRemoteAddress(Loopback());
    EXPECT_EQ(host.core->SetRemotePort(port), 0);
    return host.core->WaitForConnect();
}

// Built from the reply pointer and its length; the tests show the line break is not part of the
// reply.
std::string Reply(CIPPortMsg& c) { return std::string(c.LastReply(), c.LastReplyLength()); }

TEST(CommandReply, GreetingCommandsAndRepliesThatArriveTogether) {
    std::string noopLine, typeLine;
    {
        // The peer records each command line it receives, so the test can check the exact text
        // after both sides are done.
        LoopbackPeer peer([&](PeerConnection& c) {
            c.Send("220 hello\r\n");
            noopLine = c.ReadLine();
            // Two replies in one write: the second belongs to the next command.
            c.Send("200 first\r\n200 second\r\n");
            typeLine = c.ReadLine();
            c.ReadAll();
        });
        Host<CIPPortMsg> host;
        ASSERT_EQ(ConnectTo(host, peer.Port()), 0);
        ASSERT_EQ(host.core->SendCommand(nullptr, nullptr, "\r\n"), 0);  // sends nothing: the greeting
        EXPECT_EQ(Reply(*host.core), "220 hello");
        ASSERT_EQ(host.core->SendCommand("NOOP", "", "\r\n"), 0);
        EXPECT_EQ(Reply(*host.core), "200 first");
        ASSERT_EQ(host.core->SendCommand("TYPE", "I", "\r\n"), 0);
        EXPECT_EQ(Reply(*host.core), "200 second");
        host.core->Connect(false);  // gracefully: the peer reads all we sent
    }
    EXPECT_EQ(noopLine, "NOOP");  // no blank without an argument
    EXPECT_EQ(typeLine, "TYPE I");
}

// Each reply line is cut at 1024 characters: "220 " plus 1496 a's (1500 in all) keeps 4 + 1020.
// The rest of the overlong line must be thrown away, or it would be read as the next reply.
TEST(CommandReply, LongReplyLinesAreCutAndTheNextReplyStaysInStep) {
    LoopbackPeer peer([&](PeerConnection& c) {
        c.Send("220 " + std::string(1496, 'a') + "\r\n");
        c.ReadLine();
        c.Send("500 " + std::string(16996, 'b') + "\r\n");
        c.ReadLine();
        c.Send("200 in step\r\n");
        c.ReadAll();
    });
    Host<CIPPortMsg> host;
    ASSERT_EQ(ConnectTo(host, peer.Port()), 0);
    ASSERT_EQ(host.core->WaitForReply(), 0);
    EXPECT_EQ(Reply(*host.core), "220 " + std::string(1020, 'a'));
    // Here the line is 17000 characters, many times the cut, and the reply after it must still be
    // "200 in step".
    ASSERT_EQ(host.core->SendCommand("X", nullptr, "\r\n"), 0);
    EXPECT_EQ(Reply(*host.core), "500 " + std::string(1020, 'b'));
    ASSERT_EQ(host.core->SendCommand("Y", nullptr, "\r\n"), 0);
    EXPECT_EQ(Reply(*host.core), "200 in step");
}

TEST(CommandReply, RefusedConnectionThenAGoodOneOnTheSameCore) {
    Host<CIPPortMsg> host;
    // 10061 is the refused connection (WSAECONNREFUSED) to a port where nobody listens.
    EXPECT_EQ(ConnectTo(host, ClosedLoopbackPort()), 10061);
    // The failure interrupted the component; the next action must start clean.
    host.BeginAction();
    LoopbackPeer peer([](PeerConnection& c) {
        c.Send("220 ok\r\n");
        c.ReadAll();
    });
    // Only the port changes; the loopback address set by ConnectTo stays on the core.
    host.core->SetRemotePort(peer.Port());
    ASSERT_EQ(host.core->WaitForConnect(), 0);
    EXPECT_EQ(host.core->WaitForReply(), 0);
    EXPECT_EQ(Reply(*host.core), "220 ok");
    host.core->Connect(false);  // before the peer, declared later, waits for our close
}

TEST(CommandReply, PropertiesALiveSocketCannotTake) {
    Host<CIPPortMsg> host;
    EXPECT_EQ(host.core->Connect(true), ieRemoteHostZero);
    EXPECT_STREQ(host.core->LastErrorText(), "The RemoteHost address is invalid (0.0.0.0).");
    host.core->SetRemoteAddress(Loopback());
    EXPECT_EQ(host.core->Connect(true), ieRemotePortZero);
    EXPECT_EQ(host.core->GetSocketHandle(), INVALID_SOCKET);
    // A line length of 0 is refused and the default of 2048 stays.
    EXPECT_EQ(host.core->SetMaxLineLength(0), ieMaxLineSize);
    EXPECT_EQ(host.core->GetMaxLineLength(), 2048);

    LoopbackPeer peer([](PeerConnection& c) { c.ReadAll(); });
    ASSERT_EQ(ConnectTo(host, peer.Port()), 0);
    // While connected, the port and the line length are refused and the old values stay; after the
    // close below both are accepted again.
    EXPECT_EQ(host.core->SetRemotePort(21), ieRemotePortBusy);
    EXPECT_EQ(host.core->GetRemotePort(), peer.Port());
    EXPECT_EQ(host.core->SetMaxLineLength(100), ieMaxLineSize);
    EXPECT_EQ(host.core->Connect(true), ieAlreadyConnected);
    host.core->Connect(false);
    EXPECT_EQ(host.core->SetRemotePort(21), 0);
    EXPECT_EQ(host.core->SetMaxLineLength(100), 0);
}

TEST(CommandReply, ASilentPeerTimesOutAndTheConnectionIsGivenUp) {
    LoopbackPeer peer([](PeerConnection& c) { c.ReadAll(); });
    Host<CIPPortMsg> host;
    ASSERT_EQ(ConnectTo(host, peer.Port()), 0);
    // One second, so the unanswered NOOP must give up after about 1000 ms; the lower bound of 900
    // allows for the coarse tick count.
    host.SetTimeout(1);  // for the unanswered command alone
    const DWORD start = GetTickCount();
    EXPECT_EQ(host.core->SendCommand("NOOP", nullptr, "\r\n"), ieTimedOut);
    const DWORD spent = GetTickCount() - start;
    EXPECT_GE(spent, 900u);
    EXPECT_LT(spent, 20000u);  // the peer never answers: ended, however busy the machine
    // A time-out also drops the connection.
    EXPECT_FALSE(host.core->GetConnected());
    // A time-out of zero is rejected with an exception, not an error code.
    EXPECT_THROW(host.SetTimeout(0), EInetCore);
}

TEST(CommandReply, AStopRequestOfTheThreadEndsTheWait) {
    LoopbackPeer peer([](PeerConnection& c) { c.ReadAll(); });
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> result{-1};
    std::atomic<bool> waiting{false};
    // The host lives only inside the worker thread, which has the stop event registered for it.
    // The flag tells the main thread that the connection is up and the command is about to wait.
    std::thread worker([&] {
        SetCurrentThreadStopEvent(stop);
        {
            Host<CIPPortMsg> host;
            host.SetTimeout(120);  // far beyond the slowest stop of a busy machine
            if (ConnectTo(host, peer.Port()) == 0) {
                waiting = true;
                result = host.core->SendCommand("NOOP", nullptr, "\r\n");
            }
        }
        // Cleared only after the host's scope has closed, so the host is destroyed while the event
        // is still registered.
        SetCurrentThreadStopEvent(nullptr);
    });
    while (!waiting) Sleep(10);
    // Gives SendCommand time to be inside its wait when the event is set.
    Sleep(100);
    const DWORD start = GetTickCount();
    SetEvent(stop);
    worker.join();
    CloseHandle(stop);
    EXPECT_EQ(result.load(), ieInterrupted);
    EXPECT_LT(GetTickCount() - start, 60000u);  // well before the time-out
}

TEST(CommandReply, AnInterruptEndsOnlyTheActionItWasMeantFor) {
    LoopbackPeer peer([](PeerConnection& c) {
        c.ReadLine();
        c.Send("200 one\r\n");
        c.ReadLine();
        c.Send("200 two\r\n");
        c.ReadAll();
    });
    Host<CIPPortMsg> host;
    ASSERT_EQ(ConnectTo(host, peer.Port()), 0);
    // An interrupt made while nothing waits still ends the next wait. Command A is sent all the
    // same: its reply "200 one" is read further down.
    host.core->Interrupt();
    EXPECT_EQ(host.core->SendCommand("A", nullptr, "\r\n"), ieInterrupted);
    // One posted by someone else, queued while nothing waits.
    PostMessageA(host.Window, InterruptWaitMessage, 0, 0);
    // Starting a new action drops the stale interrupt posted above, so this wait gets A's reply.
    host.BeginAction();
    EXPECT_EQ(host.core->WaitForReply(), 0);  // the reply to A
    EXPECT_EQ(Reply(*host.core), "200 one");
    EXPECT_EQ(host.core->SendCommand("B", nullptr, "\r\n"), 0);
    EXPECT_EQ(Reply(*host.core), "200 two");
}

TEST(CommandReply, APeerThatClosesWhileAReplyIsAwaited) {
    LoopbackPeer peer([](PeerConnection& c) {
        c.ReadLine();
        c.Send("partial line without end");
        c.Close();
    });
    Host<CIPPortMsg> host;
    ASSERT_EQ(ConnectTo(host, peer.Port()), 0);
    const int r = host.core->SendCommand("QUIT", nullptr, "\r\n");
    // The partial line is still delivered (as a reply here), or the close ends the wait.
    EXPECT_TRUE(r == 0 || r == ieInterrupted) << r;
    // Whichever way the command ended, the peer's close must still be seen as a disconnect.
    EXPECT_EQ(host.core->WaitForDisconnect(), 0);
    EXPECT_FALSE(host.core->GetConnected());
}

// Records each callback as a string in the order it came, so a whole message can be compared at
// once; the running total passed to body lines is ignored.
class MessageReader : public CIPPortMsgRFC822 {
public:
    std::vector<std::string> events;
    void OnHeader(const char* f, const char* v) override { events.push_back(std::string("H:") + f + "=" + v); }
    void OnHeadersEnd() override { events.push_back("END-HEADERS"); }
    void OnBodyLine(uint32_t total, const char* t, uint16_t n) override {
        events.push_back("B:" + std::string(t, n));
    }
    void OnBodyEnd() override { events.push_back("END-BODY"); }
};

TEST(MessageReceiving, HeadersBodyAndTheDotLine) {
    LoopbackPeer peer([](PeerConnection& c) {
        c.Send("+OK\r\nSubject:  Hello\r\n continued\r\n");
        // The pause splits the message over two reads, so the header and body parsing must
        // continue across them.
        c.Sleep(50);
        c.Send("X-Flag\r\n\r\n..x\r\nplain\r\n.\r\n+OK after\r\n");
        c.ReadAll();
    });
    Host<MessageReader> host;
    ASSERT_EQ(ConnectTo(host, peer.Port()), 0);
    ASSERT_EQ(host.core->WaitForReply(), 0);
    EXPECT_EQ(Reply(*host.core), "+OK");
    ASSERT_EQ(host.core->WaitForMessageEnd(), 0);
    // From the input: one blank after "Subject:" is dropped, leaving " Hello". The folded line
    // gives an empty field with the value "continued". "X-Flag" has no colon, so it is a field
    // with an empty value. "..x" loses its first dot, and the lone dot ends the body without being
    // reported.
    const std::vector<std::string> expected{"H:Subject= Hello", "H:=continued", "H:X-Flag=",
                                            "END-HEADERS", "B:.x", "B:plain", "END-BODY"};
    EXPECT_EQ(host.core->events, expected);
    // The line after the dot is an ordinary reply again.
    ASSERT_EQ(host.core->WaitForReply(), 0);
    EXPECT_EQ(Reply(*host.core), "+OK after");
}

TEST(MessageReceiving, AConnectionThatEndsBeforeTheDotLineEndsTheWait) {
    LoopbackPeer peer([](PeerConnection& c) {
        c.Send("Subject: cut\r\n\r\nbody\r\n");
        c.Sleep(100);
        c.Close();
    });
    Host<MessageReader> host;
    ASSERT_EQ(ConnectTo(host, peer.Port()), 0);
    // A close before the dot line ends the wait as an interruption, not as a finished message.
    EXPECT_EQ(host.core->WaitForMessageEnd(), ieInterrupted);
}

// A file's bytes and the exact bytes the peer must receive when the file is sent.
struct SentFile {
    const char* content;
    const char* onTheWire;
};

// Every line break goes out as CR LF and every line-initial dot doubled, also where a piece
// of the file ends between the two.
TEST(FileSending, LineInitialDotsAreDoubledAcrossPieces) {
    // Bare LF and bare CR both go out as CR LF, and an existing CR LF is kept. An empty file sends
    // nothing.
    const SentFile cases[] = {
        {".a\n.b", "..a\r\n..b"},
        {"a.b\r\n.\r\n", "a.b\r\n..\r\n"},
        {"a\r.b\r", "a\r\n..b\r\n"},
        {"", ""},
    };
    std::vector<std::pair<std::string, std::string>> all;
    for (const SentFile& c : cases) all.push_back({c.content, c.onTheWire});
    // The dot starts the next piece; then the CR ends one piece and its LF starts the next.
    all.push_back({std::string(2047, 'x') + "\n.y", std::string(2047, 'x') + "\r\n..y"});
    all.push_back({std::string(2047, 'x') + "\r\n.y", std::string(2047, 'x') + "\r\n..y"});
    for (const auto& [content, wire] : all) {
        char path[MAX_PATH];
        GetTempPathA(MAX_PATH, path);
        std::string file = std::string(path) + "tv_sendfile.txt";
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(h);
        std::string received;
        {
            // The peer collects everything until the connection ends. The host is declared later
            // and destroyed first, after its graceful close, so the peer's collection is complete
            // when the block ends.
            LoopbackPeer peer([&](PeerConnection& c) { received = c.ReadAll(); });
            Host<CIPPortMsgPlusFile> host;
            ASSERT_EQ(ConnectTo(host, peer.Port()), 0);
            EXPECT_EQ(host.core->SendFile(file.c_str()), 0);
            host.core->Connect(false);
        }
        EXPECT_EQ(received, wire) << content.substr(0, 20);
        DeleteFileA(file.c_str());
    }
    Host<CIPPortMsgPlusFile> host;
    // A file that can't be opened fails before any connection is needed.
    EXPECT_EQ(host.core->SendFile("Z:\\no\\such\\file.txt"), ieSendFileOpen);
    EXPECT_STREQ(host.core->LastErrorText(), "Can't open file for reading.");
}

TEST(Teardown, NotificationsQueuedAtDestructionGoNowhere) {
    LoopbackPeer peer([](PeerConnection& c) {
        c.Send("220 one\r\n220 two\r\n");
        c.Close();
    });
    auto host = std::make_unique<Host<CIPPortMsg>>();
    ASSERT_EQ(ConnectTo(*host, peer.Port()), 0);
    // Both replies and the close reach the socket before the host is destroyed.
    Sleep(200);  // read and close notifications are now queued, not yet dispatched
    host.reset();
    // Pumping messages with a condition that is never true dispatches whatever is still queued;
    // the wait must simply time out.
    EXPECT_EQ(WaitWithMessages(200, [] { return false; }), WaitResult::TimedOut);
}

TEST(Component, ADesignedComponentHasNoWindow) {
    struct Designed : InetCore {
        // With the second argument true, the component is built without a window, as checked
        // below.
        Designed() : InetCore(nullptr, true) {}
    } d;
    EXPECT_EQ(d.Window, nullptr);
}

}  // namespace
