// The Telnet component against inetutils telnetd (option negotiation, a subnegotiation and a
// login exchange) and against an echo peer, which sends our own sequences back through the
// component's filter. Peers from with_port_servers.py.
#include "internet/extra/TinetTelnet.h"

#include "tests/win/port_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Wires each event of one TinetTelnet to recorders the tests inspect: the connect and disconnect
// codes, the data chunks, the negotiation events as text in log, and the subnegotiation payloads.
struct Session {
    Session() {
        tel.SetWinsockLoaded(true);
        tel.SetRemoteHost("127.0.0.1");
        tel.OnConnected = [this](InetCore*, int code, const AnsiString&) { connected.push_back(code); };
        tel.OnDisconnected = [this](InetCore*, int code, const AnsiString&) { disconnected.push_back(code); };
        // Each delivery is kept as its own chunk in data, so tests can check how the filter split
        // the stream. text_ joins the chunks, so a prompt split across deliveries is still found.
        tel.OnDataIn = [this](InetCore*, const char* text, uint16_t length) {
            data.push_back(std::string(text, length));
            text_ += std::string(text, length);
        };
        tel.OnCommand = [this](InetCore*, int code) { log.push_back("cmd " + std::to_string(code)); };
        tel.OnDo = [this](InetCore*, int o) { log.push_back("do " + std::to_string(o)); dos.push_back(o); };
        tel.OnDont = [this](InetCore*, int o) { log.push_back("dont " + std::to_string(o)); };
        tel.OnWill = [this](InetCore*, int o) { log.push_back("will " + std::to_string(o)); wills.push_back(o); };
        tel.OnWont = [this](InetCore*, int o) { log.push_back("wont " + std::to_string(o)); };
        tel.OnSubOption = [this](InetCore*, const char* text, uint16_t length) {
            subs.push_back(std::string(text, length));
        };
    }
    // The ASSERT macros here return only from Connect, not from the calling test. The first
    // connect code must be 0.
    void Connect(uint16_t port) {
        tel.SetRemotePort(port);
        tel.SetConnected(true);
        ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); }));
        ASSERT_EQ(0, connected[0]);
    }
    // Searches the joined text, not single chunks, until the text appears or WaitUntil gives up.
    bool Saw(const std::string& text) {
        return WaitUntil([&] { return text_.find(text) != std::string::npos; });
    }

    TinetTelnet tel;
    std::vector<int> connected, disconnected, dos, wills;
    std::vector<std::string> data, log, subs;
    std::string text_;
};

TEST(Telnet, NegotiatesAndLogsInAgainstTelnetd) {
    Session s;
    EXPECT_EQ(23, s.tel.GetRemotePort());
    // We offer the terminal type and refuse every other option, both ways.
    s.tel.OnDo = [&](InetCore*, int option) {
        s.dos.push_back(option);
        if (option == 24)
            s.tel.SetWillOption(24);
        else
            s.tel.SetWontOption(option);
    };
    s.tel.OnWill = [&](InetCore*, int option) {
        s.wills.push_back(option);
        s.tel.SetDontOption(option);
    };
    s.tel.OnSubOption = [&](InetCore*, const char* text, uint16_t length) {
        s.subs.push_back(std::string(text, length));
        // IAC SB TERMINAL-TYPE SEND: answer IS "VT100".
        if (length >= 4 && static_cast<uint8_t>(text[2]) == 24 && text[3] == 1)
            s.tel.SetDoSubOption(std::string("\x18\x00VT100", 7));
    };
    s.Connect(PeerPort("TV_TELNET_PORT"));
    ASSERT_TRUE(s.Saw("login: ")) << s.text_;
    EXPECT_NE(s.dos.end(), std::find(s.dos.begin(), s.dos.end(), 24));
    EXPECT_FALSE(s.wills.empty());
    ASSERT_FALSE(s.subs.empty());
    // The first subnegotiation is the 5-byte request: IAC SB, option 24, SEND, and the IAC that
    // opens the closing pair.
    EXPECT_EQ(std::string("\xFF\xFA\x18\x01\xFF", 5), s.subs[0]);
    // No Telnet byte leaks into the data.
    for (const std::string& d : s.data) EXPECT_EQ(std::string::npos, d.find('\xFF'));

    s.tel.SetDataToSend("alice\r\n");
    ASSERT_TRUE(s.Saw("Password: ")) << s.text_;
    s.tel.SetDataToSend("secret\r\n");
    ASSERT_TRUE(s.Saw("Welcome alice")) << s.text_;
    EXPECT_EQ(std::string::npos, s.text_.find("secret"));
    ASSERT_TRUE(s.Saw("$ "));
    s.tel.SetDataToSend("hello\r\n");
    ASSERT_TRUE(s.Saw("you said: hello")) << s.text_;
    s.tel.SetDataToSend("exit\r\n");
    // exit makes the peer close the connection, which fires OnDisconnected and clears
    // GetConnected.
    ASSERT_TRUE(WaitUntil([&] { return !s.disconnected.empty(); }));
    EXPECT_FALSE(s.tel.GetConnected());
}

// Through an echo peer every sequence we send comes back through our own filter.
TEST(Telnet, SentSequencesComeBackSeparated) {
    Session s;
    s.Connect(PeerPort("TV_ECHO_PORT"));
    // The 9 bytes are abc, then FF FD 01, then def. The filter must strip the middle three bytes,
    // pass the 6 data bytes, and fire OnDo with option 1.
    s.tel.SetDataToSend(std::string("abc\xFF\xFD\x01" "def", 9));
    ASSERT_TRUE(WaitUntil([&] { return s.text_.size() >= 6; }));
    EXPECT_EQ("abcdef", s.text_);
    EXPECT_EQ((std::vector<std::string>{"do 1"}), s.log);

    s.log.clear();
    s.tel.SetDoOption(1);
    // Only the low byte of each code reaches the wire, so 0x102 comes back as dont 2 and 0x1F1 as
    // cmd 241.
    s.tel.SetDontOption(0x102);
    s.tel.SetWillOption(3);
    s.tel.SetWontOption(5);
    s.tel.SetCommand(0x1F1);
    ASSERT_TRUE(WaitUntil([&] { return s.log.size() >= 5; }));
    EXPECT_EQ((std::vector<std::string>{"do 1", "dont 2", "will 3", "wont 5", "cmd 241"}), s.log);

    s.tel.SetDoSubOption(std::string("\x18\x00VT100", 7));
    ASSERT_TRUE(WaitUntil([&] { return !s.subs.empty(); }));
    // The echoed payload arrives framed as IAC SB, the 7 given bytes and IAC: 2 + 7 + 1 = 10
    // bytes.
    EXPECT_EQ(std::string("\xFF\xFA\x18\x00VT100\xFF", 10), s.subs[0]);

    s.data.clear();
    // The doubled FF comes back as a single FF data byte in its own OnDataIn call, so the data
    // arrives as three chunks.
    s.tel.SetDataToSend(std::string("x\xFF\xFFy", 4));
    ASSERT_TRUE(WaitUntil([&] { return s.data.size() >= 3; }));
    EXPECT_EQ((std::vector<std::string>{"x", "\xFF", "y"}), s.data);

    // Urgent data goes out as one out-of-band send (the echo peer does not read it back).
    s.tel.SetUrgentData("!");
    // Earlier sends carried far more than one byte, so GetBytesSent reports only the last send.
    EXPECT_EQ(1, s.tel.GetBytesSent());
    s.tel.SetConnected(false);
    // A local close fires OnDisconnected before SetConnected returns, so no wait is needed here.
    EXPECT_EQ(1u, s.disconnected.size());
}

TEST(Telnet, SendingWithoutAConnectionRaises) {
    Session s;
    // Each kind of send, tried before Connect, must raise EInetCore with the Winsock code 10057
    // for a socket that is not connected.
    for (const auto& send : std::vector<std::function<void()>>{
             [&] { s.tel.SetCommand(241); }, [&] { s.tel.SetDoOption(1); }, [&] { s.tel.SetDoSubOption("x"); },
             [&] { s.tel.SetDataToSend("x"); }, [&] { s.tel.SetUrgentData("x"); }}) {
        try {
            send();
            ADD_FAILURE() << "sent without a connection";
        } catch (const EInetCore& e) {
            EXPECT_EQ(10057, e.Code);
        }
    }
    // After a refused LocalPort and the peer's close, every send raises the socket's own text.
    s.Connect(PeerPort("TV_CLOSE_PORT"));
    try {
        s.tel.SetLocalPort(1);
    } catch (const EInetCore& e) {
        // Changing LocalPort while connected is refused with code 106.
        EXPECT_EQ(106, e.Code);
    }
    // The peer on TV_CLOSE_PORT closes the connection, and the test waits for the component to
    // notice.
    ASSERT_TRUE(WaitUntil([&] { return !s.disconnected.empty(); }));
    for (const auto& send : std::vector<std::function<void()>>{
             [&] { s.tel.SetDataToSend("x"); }, [&] { s.tel.SetCommand(241); }, [&] { s.tel.SetUrgentData("x"); }}) {
        try {
            send();
            ADD_FAILURE() << "sent after the close";
        } catch (const EInetCore& e) {
            // After the close, the message is the code, a colon and the socket's own bracketed
            // text.
            EXPECT_EQ("10057: [10057] Socket is not connected", e.Message);
        }
    }
}

}  // namespace
