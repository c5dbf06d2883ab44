// The TCP port component against socat peers on loopback ports (with_port_servers.py): lines
// and pieces, a peer that closes, a refused connection, partial sends of a large block, and the
// properties a live socket refuses.
#include "internet/extra/TinetIPPort.h"

#include "tests/win/port_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Piece {
    std::string text;
    bool eol;
};

// A component with every event recorded.
struct Port {
    explicit Port(const char* peer) {
        port.SetWinsockLoaded(true);
        port.SetRemoteHost("127.0.0.1");
        port.SetRemotePort(PeerPort(peer));
        port.OnConnected = [this](InetCore*, int code, const AnsiString& text) {
            connected.push_back(code);
            connectText = text;
        };
        port.OnDisconnected = [this](InetCore*, int code, const AnsiString&) {
            disconnected.push_back(code);
            handleAtClose = port.GetSocketHandle();
        };
        port.OnDataIn = [this](InetCore*, const char* text, uint16_t length, bool eol) {
            pieces.push_back({std::string(text, length), eol});
            received += std::string(text, length);
            EXPECT_EQ('\0', text[length]);
        };
        port.OnReadyToSend = [this](InetCore*) { ++readyToSend; };
        port.OnError = [this](InetCore*, int code, const AnsiString&) { errors.push_back(code); };
    }
    // stays: the peer keeps the connection (one that sends and closes may be gone already).
    void Connect(bool stays = true) {
        port.SetConnected(true);
        ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); }));
        ASSERT_EQ(0, connected[0]) << connectText;
        EXPECT_EQ("OK", connectText);
        if (stays) {
            EXPECT_TRUE(port.GetConnected());
        }
    }

    TinetIPPort port;
    std::vector<int> connected, disconnected, errors;
    AnsiString connectText;
    std::vector<Piece> pieces;
    std::string received;
    int readyToSend = 0;
    int handleAtClose = 0;
};

int RaisedCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const EInetCore& e) {
        return e.Code;
    }
    return 0;
}

TEST(TcpPort, LinesFromAPeerThatCloses) {
    Port p("TV_CLOSE_PORT");
    p.port.SetEOL("\r\n");
    p.Connect(false);
    ASSERT_TRUE(WaitUntil([&] { return !p.disconnected.empty(); }));
    ASSERT_EQ(3u, p.pieces.size());
    EXPECT_EQ("first", p.pieces[0].text);
    EXPECT_TRUE(p.pieces[0].eol);
    EXPECT_EQ("second", p.pieces[1].text);
    EXPECT_TRUE(p.pieces[1].eol);
    // The unterminated rest arrives at the close, marked as no whole line.
    EXPECT_EQ("third", p.pieces[2].text);
    EXPECT_FALSE(p.pieces[2].eol);
    EXPECT_EQ(0, p.disconnected[0]);
    EXPECT_FALSE(p.port.GetConnected());
    EXPECT_EQ(-1, p.port.GetSocketHandle());
}

// Each raise carries the text of its own error, not that of an earlier refusal.
TEST(TcpPort, ASendAfterTheCloseRaisesItsOwnText) {
    Port p("TV_CLOSE_PORT");
    p.Connect(false);
    try {
        p.port.SetLocalPort(1);
    } catch (const EInetCore& e) {
        // refused while the connection is up; when the peer was quicker, nothing to refuse
        EXPECT_EQ(106, e.Code);
    }
    ASSERT_TRUE(WaitUntil([&] { return !p.disconnected.empty(); }));
    try {
        p.port.SetDataToSend("x");
        ADD_FAILURE() << "sent after the close";
    } catch (const EInetCore& e) {
        EXPECT_EQ(10057, e.Code);
        EXPECT_EQ("10057: [10057] Socket is not connected", e.Message);
    }
}

TEST(TcpPort, LongLinesArriveInPiecesAndTheRestAtOurClose) {
    Port p("TV_ECHO_PORT");
    p.port.SetEOL("\n");
    p.port.SetMaxLineLength(0x1000A);  // only the low 16 bits count: 10
    EXPECT_EQ(10, p.port.GetMaxLineLength());
    p.Connect();
    p.port.SetDataToSend("short\nthis line is longer than ten\nrest");
    ASSERT_TRUE(WaitUntil([&] { return p.received.size() >= 33; }));
    ASSERT_GE(p.pieces.size(), 4u);
    EXPECT_EQ("short", p.pieces[0].text);
    EXPECT_TRUE(p.pieces[0].eol);
    std::string longLine;
    size_t i = 1;
    for (; i < p.pieces.size() && !p.pieces[i].eol; ++i) {
        EXPECT_LE(p.pieces[i].text.size(), 10u);
        longLine += p.pieces[i].text;
    }
    ASSERT_LT(i, p.pieces.size());
    longLine += p.pieces[i].text;
    EXPECT_EQ("this line is longer than ten", longLine);
    // "rest" waits for its terminator; closing delivers it first, then the close event.
    SleepWithMessages(200);
    p.port.SetConnected(false);
    ASSERT_EQ(1u, p.disconnected.size());
    EXPECT_EQ("rest", p.pieces.back().text);
    EXPECT_FALSE(p.pieces.back().eol);
}

// A handler that sets AcceptData off holds the data that follows until it is set on again.
TEST(TcpPort, DataIsHeldWhileNotAccepted) {
    Port p("TV_ECHO_PORT");
    p.port.SetEOL("\n");
    p.port.OnDataIn = [&](InetCore*, const char* text, uint16_t length, bool eol) {
        p.pieces.push_back({std::string(text, length), eol});
        if (p.pieces.size() == 1) p.port.SetAcceptData(false);
    };
    p.Connect();
    p.port.SetDataToSend("one\ntwo\nthree\n");
    ASSERT_TRUE(WaitUntil([&] { return !p.pieces.empty(); }));
    SleepWithMessages(300);
    EXPECT_EQ(1u, p.pieces.size());
    EXPECT_FALSE(p.port.GetAcceptData());
    p.port.SetAcceptData(true);
    ASSERT_TRUE(WaitUntil([&] { return p.pieces.size() == 3; }));
    EXPECT_EQ("two", p.pieces[1].text);
    EXPECT_EQ("three", p.pieces[2].text);
    p.port.SetConnected(false);
}

TEST(TcpPort, ALargeBlockSentInPartsComesBackWhole) {
    Port p("TV_ECHO_PORT");
    p.port.SetOutBufferSize(4096);
    p.Connect();
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
    size_t sent = 0;
    int partial = 0;
    while (sent < data.size()) {
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(data.size() - sent, 60000));
        const int code = RaisedCode([&] { p.port.SetDataToSend(data.data() + sent, n); });
        if (code == 0) {
            sent += n;
            continue;
        }
        ASSERT_EQ(10035, code);
        sent += static_cast<size_t>(p.port.GetBytesSent());
        ++partial;
        // Room comes back with the write notification (or after the peer read some).
        const int before = p.readyToSend;
        WaitUntil([&] { return p.readyToSend > before; }, 200);
    }
    ASSERT_TRUE(WaitUntil([&] { return p.received.size() >= data.size(); }, 30000));
    EXPECT_TRUE(data == p.received);
    EXPECT_GT(p.pieces.size(), 1u);
    for (const Piece& piece : p.pieces) EXPECT_TRUE(piece.eol);  // blocks count as whole
    p.port.SetConnected(false);
    EXPECT_GE(p.readyToSend, 1);
    EXPECT_GT(partial, 0);  // the sends did fill the socket
}

TEST(TcpPort, ARefusedConnectionIsReportedByTheConnectedEvent) {
    Port p("TV_REFUSED_PORT");
    p.port.SetConnected(true);  // returns at once: the refusal comes later
    ASSERT_TRUE(WaitUntil([&] { return !p.connected.empty(); }));
    EXPECT_EQ(10061, p.connected[0]);
    EXPECT_NE("OK", p.connectText);
    EXPECT_FALSE(p.port.GetConnected());
    EXPECT_EQ(-1, p.port.GetSocketHandle());
    // The component stays usable.
    p.port.SetRemotePort(PeerPort("TV_ECHO_PORT"));
    p.connected.clear();
    p.Connect();
    p.port.SetConnected(false);
}

TEST(TcpPort, PropertiesALiveSocketRefuses) {
    Port p("TV_ECHO_PORT");
    EXPECT_EQ(10057, RaisedCode([&] { p.port.SetDataToSend("x"); }));
    p.port.SetRemotePort(0);
    try {
        p.port.SetConnected(true);
        FAIL() << "connected to port 0";
    } catch (const EInetCore& e) {
        EXPECT_EQ(116, e.Code);
        EXPECT_STREQ("116: RemotePort can't be zero. Please specify a valid service port number.", e.Message.c_str());
    }
    EXPECT_EQ(-1, p.port.GetSocketHandle());

    const std::string eol("\0\r", 2);
    p.port.SetEOL(eol);
    EXPECT_EQ(eol, p.port.GetEOL());
    p.port.SetEOL("");
    EXPECT_EQ("", p.port.GetEOL());

    p.port.SetRemotePort(PeerPort("TV_ECHO_PORT"));
    p.Connect();
    const AnsiString host = p.port.GetRemoteHost();
    EXPECT_EQ("127.0.0.1", host);
    EXPECT_EQ(101, RaisedCode([&] { p.port.SetRemoteHost("127.0.0.2"); }));
    EXPECT_EQ(100, RaisedCode([&] { p.port.SetRemotePort(1); }));
    EXPECT_EQ(106, RaisedCode([&] { p.port.SetLocalPort(1); }));
    EXPECT_EQ(112, RaisedCode([&] { p.port.SetMaxLineLength(100); }));
    EXPECT_EQ(host, p.port.GetRemoteHost());
    EXPECT_EQ(PeerPort("TV_ECHO_PORT"), p.port.GetRemotePort());
    EXPECT_NE(0, p.port.GetLocalPort());
    const AnsiString local = p.port.GetLocalHost();
    p.port.SetLocalHost("10.1.2.3");
    EXPECT_EQ(local, p.port.GetLocalHost());
    EXPECT_EQ(0, RaisedCode([&] { p.port.SetDataToSend(""); }));
    EXPECT_EQ(0, p.port.GetBytesSent());
    p.port.SetConnected(false);
    EXPECT_EQ(1u, p.disconnected.size());
    EXPECT_TRUE(p.errors.empty());
}

}  // namespace
