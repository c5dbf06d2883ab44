// The UDP multicast component on loopback: two instances talking to each other, socat peers
// (an echo, a group member that writes what it hears to a file, a sender of beacons to a
// group; tests/servers/with_udp_peers.py starts them) and datagrams sent with the system's
// sockets. Multicast always goes out through the loopback interface.
#include <winsock2.h>  // the test's own sockets; before windows.h

#include "internet/extra/TinetMCast.h"

#include "classlib/Wait.h"

#include "inet_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace inet_test;

struct Datagram {
    std::string data;
    std::string source;
    uint16_t port;
};

// One component with what it received.
struct Port {
    std::unique_ptr<TinetMCast> mc = std::make_unique<TinetMCast>();
    std::vector<Datagram> got;
    std::vector<std::pair<int, std::string>> errors;

    Port() {
        mc->SetWinsockLoaded(true);
        mc->OnDataIn = [this](TinetMCast*, const char* d, uint16_t n, const AnsiString& src, uint16_t port) {
            got.push_back({std::string(d, n), src, port});
        };
        mc->OnError = [this](InetCore*, int code, const AnsiString& text) { errors.emplace_back(code, text); };
    }
    // Bound to 127.0.0.1 on a port of the system's choice.
    void Open() {
        mc->SetLocalHost("127.0.0.1");
        mc->SetActive(true);
    }
    bool WaitFor(size_t count, DWORD ms = 60000) {
        WaitWithMessages(ms, [&] { return got.size() >= count; });
        return got.size() >= count;
    }
    bool Heard(const std::string& data) const {
        for (const Datagram& d : got)
            if (d.data == data) return true;
        return false;
    }
};

// Waits for a state that no message announces (a file another program writes): it is looked
// at every few milliseconds, the thread's messages served meanwhile, within the deadline.
bool Becomes(const std::function<bool()>& state, DWORD ms = 60000) {
    const DWORD start = GetTickCount();
    while (!state()) {
        if (GetTickCount() - start >= ms) return state();
        WaitWithMessages(20, state);
    }
    return true;
}

// How many beacons the peer has handed to socat so far (a line each in its log).
size_t BeaconsSent() {
    std::string log;
    ReadBytes(WinPath(Env("TV_MCAST_BEACON_LOG")), log);
    return log.size() / 2;
}

// A datagram from the system's own sockets, as any peer could send it.
void SendRaw(uint16_t port, const std::string& data) {
    static const bool started = [] {
        WSADATA d;
        return WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }();
    ASSERT_TRUE(started);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(s, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    closesocket(s);
}

struct UdpTest : ::testing::Test {
    void SetUp() override { ASSERT_NE(EnvPort("TV_UDP_ECHO_PORT"), 0) << "run through with_udp_peers.py"; }
};

TEST_F(UdpTest, TwoInstancesTalk) {
    Port a, b;
    a.Open();
    b.Open();
    ASSERT_TRUE(a.mc->GetActive());
    EXPECT_EQ(b.mc->GetLocalHost(), "127.0.0.1");
    a.mc->SetRemoteHost("127.0.0.1");
    a.mc->SetRemotePort(b.mc->GetLocalPort());
    a.mc->SetDataToSend("hello");
    a.mc->SetDataToSend(std::string("bin\0ary", 7));
    ASSERT_TRUE(b.WaitFor(2));
    EXPECT_EQ(b.got[0].data, "hello");
    EXPECT_EQ(b.got[1].data, std::string("bin\0ary", 7));
    EXPECT_EQ(b.got[0].source, "127.0.0.1");
    EXPECT_EQ(b.got[0].port, a.mc->GetLocalPort());
    a.mc->SetDataToSend("");  // nothing is sent
    a.mc->SetActive(false);
    EXPECT_EQ(a.mc->GetSocketHandle(), static_cast<uintptr_t>(INVALID_SOCKET));
    EXPECT_EQ(Catch([&] { a.mc->SetDataToSend("x"); }).message, "109: MCast must be Active for this operation.");
}

TEST_F(UdpTest, EchoFromSocat) {
    Port a;
    a.Open();
    a.mc->SetRemoteHost("127.0.0.1");
    a.mc->SetRemotePort(EnvPort("TV_UDP_ECHO_PORT"));
    a.mc->SetDataToSend("ping");
    ASSERT_TRUE(a.WaitFor(1));
    EXPECT_EQ(a.got[0].data, "ping");
    EXPECT_EQ(a.got[0].port, EnvPort("TV_UDP_ECHO_PORT"));
}

TEST_F(UdpTest, EmptyDatagramIsDeliveredAndTheSocketStaysOpen) {
    Port a;
    a.Open();
    SendRaw(a.mc->GetLocalPort(), "");
    SendRaw(a.mc->GetLocalPort(), "after");
    ASSERT_TRUE(a.WaitFor(2));
    EXPECT_EQ(a.got[0].data, "");
    EXPECT_EQ(a.got[1].data, "after");
    EXPECT_TRUE(a.mc->GetActive());
}

TEST_F(UdpTest, MulticastGroupsWithSocat) {
    // The component hears the beacons socat sends to its group...
    Port a;
    a.mc->SetLocalPort(EnvPort("TV_MCAST_BEACON_PORT"));
    a.mc->SetReceiveInterface("127.0.0.1");
    a.mc->SetMulticastGroup(Env("TV_MCAST_BEACON_GROUP").c_str());  // joined at activation
    EXPECT_EQ(a.mc->GetMulticastGroup(), Env("TV_MCAST_BEACON_GROUP"));
    a.mc->SetActive(true);
    ASSERT_TRUE(a.WaitFor(1));
    EXPECT_EQ(a.got[0].data, "beacon\n");
    // ...and stops hearing them once it leaves. What came before the leave is out of the way
    // once a datagram sent to its port after the leave has come; then beacons are sent and a
    // second datagram follows them: it comes alone.
    a.mc->SetMulticastGroup(("-" + Env("TV_MCAST_BEACON_GROUP")).c_str());
    EXPECT_EQ(a.mc->GetMulticastGroup(), "");
    SendRaw(a.mc->GetLocalPort(), "after the leave");
    ASSERT_TRUE(Becomes([&] { return a.Heard("after the leave"); }));
    a.got.clear();
    const size_t beacons = BeaconsSent();
    ASSERT_TRUE(Becomes([&] { return BeaconsSent() >= beacons + 3; }));
    SendRaw(a.mc->GetLocalPort(), "after the beacons");
    ASSERT_TRUE(Becomes([&] { return a.Heard("after the beacons"); }));
    ASSERT_EQ(a.got.size(), 1u) << a.got[0].data;

    // What the component sends to a group reaches socat, a member of it.
    Port b;
    b.Open();
    b.mc->SetSendInterface("127.0.0.1");
    EXPECT_EQ(b.mc->GetSendInterface(), "127.0.0.1");
    b.mc->SetTimeToLive(1);
    b.mc->SetRemoteHost(Env("TV_MCAST_SINK_GROUP").c_str());
    b.mc->SetRemotePort(EnvPort("TV_MCAST_SINK_PORT"));
    const std::string line = "to the group " + std::to_string(GetTickCount()) + "\n";
    b.mc->SetDataToSend(line.c_str());
    std::string sink;
    Becomes([&] {
        ReadBytes(WinPath(Env("TV_MCAST_SINK_FILE")), sink);
        return sink.find(line) != std::string::npos;
    });
    EXPECT_NE(sink.find(line), std::string::npos) << sink;
}

TEST_F(UdpTest, MulticastBetweenTwoInstances) {
    const std::string group = Env("TV_MCAST_SINK_GROUP");  // socat listens there too; no matter
    Port member, sender;
    // Bound to any address: a socket bound to 127.0.0.1 takes no datagram sent to a group.
    member.mc->SetReceiveInterface("127.0.0.1");
    member.mc->SetActive(true);
    member.mc->SetMulticastGroup(("+" + group).c_str());  // a join while active
    EXPECT_EQ(member.mc->GetMulticastGroup(), "");          // not remembered
    sender.Open();
    sender.mc->SetSendInterface("127.0.0.1");
    sender.mc->SetRemoteHost(group.c_str());
    sender.mc->SetRemotePort(member.mc->GetLocalPort());
    sender.mc->SetDataToSend("to all");
    ASSERT_TRUE(member.WaitFor(1));
    EXPECT_EQ(member.got[0].data, "to all");
    // The option is set on the live socket (on the loopback interface itself the datagram
    // comes back in from the wire all the same, so what is heard tells nothing here).
    sender.mc->SetLoopback(false);
    EXPECT_FALSE(sender.mc->GetLoopback());
}

TEST_F(UdpTest, JoinFailureFailsTheActivation) {
    Port a;
    // An interface this host does not have: the group cannot be joined.
    a.mc->SetReceiveInterface("127.0.0.1");
    a.mc->SetLocalHost("127.0.0.1");
    a.mc->SetReceiveInterface("192.0.2.254");
    a.mc->SetMulticastGroup("239.1.2.3");
    const Failure f = Catch([&] { a.mc->SetActive(true); });
    EXPECT_NE(f.code, 0);
    EXPECT_FALSE(a.mc->GetActive());
    // Without the group the same component comes up.
    a.mc->SetMulticastGroup("");
    a.mc->SetActive(true);
    EXPECT_TRUE(a.mc->GetActive());
}

TEST_F(UdpTest, PropertyRules) {
    Port a;
    EXPECT_EQ(Catch([&] { a.mc->SetMulticastGroup("+239.1.2.3"); }).message,
              "109: The control must be Active before any join/leave operations may be performed.");
    a.mc->SetMulticastGroup("localhost");  // groups are dotted addresses only
    EXPECT_EQ(a.mc->GetMulticastGroup(), "");
    a.mc->SetRemoteHost("255.255.255.255");
    EXPECT_EQ(a.mc->GetRemoteHost(), "255.255.255.255");
    a.mc->SetRemoteHost("");
    EXPECT_EQ(a.mc->GetRemoteHost(), "");
    a.Open();
    EXPECT_EQ(Catch([&] { a.mc->SetActive(true); }).message, "104: MCast is already Active.");
    EXPECT_EQ(Catch([&] { a.mc->SetLocalPort(1); }).code, 106);
    EXPECT_EQ(Catch([&] { a.mc->SetLocalHost("127.0.0.1"); }).code, 107);
    EXPECT_EQ(Catch([&] { a.mc->SetMaxPacketSize(100); }).code, 112);
    a.mc->SetRemotePort(7);  // the remote side may change at any time
    EXPECT_EQ(a.mc->GetRemotePort(), 7);
}

TEST_F(UdpTest, DeactivateInsideTheHandlerWaitsForIt) {
    Port a, b;
    a.Open();
    bool activeInHandler = false;
    a.mc->OnDataIn = [&](TinetMCast* m, const char* d, uint16_t n, const AnsiString&, uint16_t) {
        a.got.push_back({std::string(d, n), "", 0});
        m->SetActive(false);
        activeInHandler = m->GetActive();
    };
    b.Open();
    b.mc->SetRemoteHost("127.0.0.1");
    b.mc->SetRemotePort(a.mc->GetLocalPort());
    b.mc->SetDataToSend("one");
    ASSERT_TRUE(a.WaitFor(1));
    EXPECT_TRUE(activeInHandler);  // closed only after the handler returned
    WaitWithMessages(60000, [&] { return !a.mc->GetActive(); });
    EXPECT_FALSE(a.mc->GetActive());
}

TEST_F(UdpTest, HeldDatagramsComeWhenAcceptDataReturns) {
    Port a;
    a.Open();
    a.mc->SetAcceptData(false);
    SendRaw(a.mc->GetLocalPort(), "held 1");
    SendRaw(a.mc->GetLocalPort(), "held 2");
    SleepWithMessages(300);
    EXPECT_TRUE(a.got.empty());
    a.mc->SetAcceptData(true);
    ASSERT_TRUE(a.WaitFor(2));
    EXPECT_EQ(a.got[1].data, "held 2");
}

}  // namespace
