// The ICMP port component on loopback with a raw socket: echo requests answered by the
// system, the kernel's own error reports (port unreachable, sent with type of service 0xC0),
// a message near the largest size, and a message with a wrong checksum sent by the test's
// own raw socket. Raw sockets need the right to open them: where the system refuses them the
// tests say so and are skipped.
#include <winsock2.h>  // the test's own sockets; before windows.h

#include "internet/extra/TinetICMPPort.h"

#include "classlib/Wait.h"

#include "inet_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace inet_test;

struct Message {
    int type, code;
    std::string data;
    bool checksumOk;
    std::string source;
};

void EnsureWsa() {
    static const bool started = [] {
        WSADATA d;
        return WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }();
    ASSERT_TRUE(started);
}

struct IcmpTest : ::testing::Test {
    std::unique_ptr<TinetICMPPort> icmp = std::make_unique<TinetICMPPort>();
    std::vector<Message> got;
    std::vector<std::pair<int, std::string>> errors;

    void SetUp() override {
        icmp->SetWinsockLoaded(true);
        icmp->OnDataIn = [this](TinetICMPPort*, uint8_t type, uint8_t code, const char* d, uint16_t n, bool ok,
                                const AnsiString& src) { got.push_back({type, code, std::string(d, n), ok, src}); };
        icmp->OnError = [this](InetCore*, int code, const AnsiString& text) { errors.emplace_back(code, text); };
        icmp->SetRemoteHost("127.0.0.1");
        const Failure f = Catch([&] { icmp->SetActive(true); });
        if (f.code == WSAEACCES || f.code == WSAEPROTONOSUPPORT || f.code == WSAESOCKTNOSUPPORT)
            GTEST_SKIP() << "raw ICMP sockets are refused here (" << f.message
                         << "); they need root or CAP_NET_RAW for the Wine server";
        ASSERT_EQ(f.code, 0) << f.message;
    }
    // The first message of the type whose data begins with marker.
    const Message* WaitFor(int type, const std::string& marker, DWORD ms = 60000) {
        const Message* found = nullptr;
        WaitWithMessages(ms, [&] {
            for (const auto& m : got)
                if (m.type == type && m.data.find(marker) != std::string::npos) found = &m;
            return found != nullptr;
        });
        return found;
    }
};

// An echo request's data: identifier and sequence number, then the payload.
std::string EchoData(const std::string& payload) { return std::string("\x12\x34\x00\x01", 4) + payload; }

TEST_F(IcmpTest, EchoRequestGetsItsReply) {
    icmp->SetMessageType(8);
    icmp->SetDataToSend(EchoData("echo me"));
    // The system answers on loopback; the request itself passes by too.
    const Message* reply = WaitFor(0, "echo me");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->code, 0);
    EXPECT_EQ(reply->data, EchoData("echo me"));  // the IP header is gone
    EXPECT_TRUE(reply->checksumOk);
    EXPECT_EQ(reply->source, "127.0.0.1");
    EXPECT_TRUE(errors.empty());
}

TEST_F(IcmpTest, KernelErrorReportsArriveWhole) {
    // A datagram to a port where nobody listens: the kernel answers "port unreachable" with
    // type of service 0xC0, and the report quotes the datagram's own IP and UDP headers.
    EnsureWsa();
    SOCKET udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SOCKET probe = socket(AF_INET, SOCK_DGRAM, 0);
    bind(probe, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int len = sizeof to;
    getsockname(probe, reinterpret_cast<sockaddr*>(&to), &len);
    closesocket(probe);  // a port just freed: nobody listens there
    sendto(udp, "unheard", 7, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    closesocket(udp);
    const std::string port(reinterpret_cast<const char*>(&to.sin_port), 2);
    const Message* report = WaitFor(3, port);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->code, 3);
    EXPECT_TRUE(report->checksumOk);
    // 4 unused bytes, then the quoted IPv4 header (version 4) and the UDP header.
    ASSERT_GE(report->data.size(), 4u + 20u + 8u);
    EXPECT_EQ(static_cast<uint8_t>(report->data[4]) >> 4, 4);
    const size_t udpAt = 4 + (static_cast<uint8_t>(report->data[4]) & 0x0F) * 4;
    EXPECT_EQ(report->data.substr(udpAt + 2, 2), port);
}

TEST_F(IcmpTest, MessageOfTheLargestSizeArrives) {
    icmp->SetActive(false);
    icmp->SetMaxMessageSize(2048);
    // On loopback the request passes by as well as the reply: the socket's buffer must hold
    // both (at the default 2048 bytes the system drops the second).
    icmp->SetInBufferSize(16384);
    icmp->SetActive(true);
    icmp->SetMessageType(8);
    const std::string data = EchoData("big") + std::string(2048 - 7, 'z');
    ASSERT_EQ(data.size(), 2048u);
    icmp->SetDataToSend(data);  // a 2052-byte message behind a 20-byte IP header
    const Message* reply = WaitFor(0, "big");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->data.size(), 2048u);
    EXPECT_TRUE(errors.empty()) << errors.front().first;
    EXPECT_EQ(Catch([&] { icmp->SetDataToSend(data + "z"); }).message,
              "118: Message can't be longer than MaxMessageSize.");
}

TEST_F(IcmpTest, WrongChecksumIsReported) {
    // A message of an unused type with a spoilt checksum, from the test's own raw socket.
    EnsureWsa();
    SOCKET raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    ASSERT_NE(raw, INVALID_SOCKET);
    const std::string message("\x2a\x00\xde\xad" "spoilt", 10);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(raw, message.data(), static_cast<int>(message.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    closesocket(raw);
    const Message* m = WaitFor(42, "spoilt");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->checksumOk);
}

TEST_F(IcmpTest, ConnectedSocketAndPropertyRules) {
    EXPECT_EQ(Catch([&] { icmp->SetActive(true); }).message, "104: ICMPPort is already Active.");
    EXPECT_EQ(Catch([&] { icmp->SetUseConnection(true); }).code, 117);
    EXPECT_EQ(Catch([&] { icmp->SetMaxMessageSize(10); }).code, 112);
    EXPECT_EQ(Catch([&] { icmp->SetLocalHost("127.0.0.1"); }).code, 107);
    icmp->SetRemoteHost("127.0.0.1");  // allowed without a connection
    icmp->SetTimeToLive(9);
    EXPECT_EQ(icmp->GetTimeToLive(), 9);
    icmp->SetActive(false);
    EXPECT_EQ(Catch([&] { icmp->SetDataToSend("x"); }).message, "109: ICMPPort must be Active for this operation.");

    icmp->SetUseConnection(true);
    icmp->SetActive(true);
    EXPECT_EQ(Catch([&] { icmp->SetRemoteHost("127.0.0.2"); }).code, 114);
    icmp->SetMessageType(8);
    icmp->SetDataToSend(EchoData("connected"));
    const Message* reply = WaitFor(0, "connected");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->source, "127.0.0.1");
}

}  // namespace
