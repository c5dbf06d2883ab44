/*
 * Runs a Windows multicast UDP component. While it is inactive, the setters only store the local
 * port, packet size, time to live, loopback, interfaces and group. Activate creates and binds the
 * socket, then replays the stored options through those same setters, and joins the stored group.
 * Once the socket is valid, the option setters apply their change to it directly, while the port,
 * host and packet size are refused. Received datagrams go to the event sink with the sender's
 * dotted address and port.
 */
#include "internet/ctlclass/MCast.h"

#include "internet/ctlclass/CoreOwner.h"

#include <cstring>

namespace {

// Multicast options in their Windows Sockets 1.1 numbering (the library is started for 1.1).
constexpr int kIpMulticastIf = 2;
constexpr int kIpMulticastTtl = 3;
constexpr int kIpMulticastLoop = 4;
constexpr int kIpAddMembership = 5;
constexpr int kIpDropMembership = 6;

// A dotted address only, never a name; anything else is 0.
uint32_t DottedOnly(const char* text) {
    // A null or empty text gives 0 without calling inet_addr; callers treat 0 as "none set".
    if (!text || !*text) return 0;
    const unsigned long a = Winsock.inet_addr(text);
    return a == INADDR_NONE ? 0 : static_cast<uint32_t>(a);
}

}  // namespace

bool CMCast::Init() {
    if (!CDgramPort::Init()) return false;
    RemotePort = 0;
    m_localPort = 0;
    m_timeToLive = 7;
    m_sendInterface = m_receiveInterface = m_group = 0;
    // The buffer size is the largest datagram taken; Init fails if 2048 bytes cannot be reserved.
    m_loopback = true;
    return m_buffer.SetSize(2048);
}

const char* CMCast::GetLocalHost() {
    if (m_socket != INVALID_SOCKET) {
        sockaddr_in a{};
        int len = sizeof a;
        if (Winsock.getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            char text[16];
            // If formatting the bound address yields an empty string, the wildcard text is stored
            // instead; the returned pointer is m_host, rewritten on each call.
            std::strcpy(m_host, Dotted(a.sin_addr.s_addr, text)[0] ? text : "0.0.0.0");
            return m_host;
        }
    }
    // This is used when inactive or when getsockname fails.
    return CWsock::GetLocalHost();
}

int CMCast::SetLocalHost(const char* text) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText("Cannot change the LocalHost while MCast is Active.");
        return 107;
    }
    return CWsock::SetLocalHost(text);
}

uint16_t CMCast::GetLocalPort() {
    if (m_socket == INVALID_SOCKET) return m_localPort;
    sockaddr_in a{};
    int len = sizeof a;
    // When active, the bound port is reported, so a stored 0 shows the port the system chose.
    if (Winsock.getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) == SOCKET_ERROR) return m_localPort;
    return Winsock.ntohs(a.sin_port);
}

int CMCast::SetLocalPort(uint16_t port) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText("Cannot change the LocalPort while MCast is Active.");
        return ieLocalPortBusy;
    }
    // Stored only: Activate binds to it.
    m_localPort = port;
    return 0;
}

int CMCast::SetMaxPacketSize(uint16_t size) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText("Cannot change MaxPacketSize while MCast is Active.");
        return ieMaxLineSize;
    }
    return m_buffer.SetSize(size) ? 0 : ieOutOfMemory;
}

int CMCast::SetTimeToLive(uint16_t ttl) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        // The stored value changes only after the socket accepts it, so it keeps matching the
        // socket.
        if (const int e = SetOption(m_socket, IPPROTO_IP, kIpMulticastTtl, ttl)) return e;
    }
    m_timeToLive = ttl;
    return 0;
}

int CMCast::SetLoopback(bool loopback) {
    ClearLastErrorText();
    m_loopback = loopback;
    if (m_socket == INVALID_SOCKET) return 0;
    // On failure the stored flag is re-read from the socket, so it reflects what is really in
    // force.
    if (const int e = SetOption(m_socket, IPPROTO_IP, kIpMulticastLoop, loopback ? 1 : 0)) {
        int now = 0;
        int len = sizeof now;
        if (Winsock.getsockopt(m_socket, IPPROTO_IP, kIpMulticastLoop, reinterpret_cast<char*>(&now), &len) == 0)
            m_loopback = now != 0;
        return e;
    }
    return 0;
}

int CMCast::SetSendInterface(const char* text) {
    ClearLastErrorText();
    // An unreadable text clears the interface, and a cleared one is not applied.
    m_sendInterface = DottedOnly(text);
    if (m_socket == INVALID_SOCKET || m_sendInterface == 0) return 0;
    if (Winsock.setsockopt(m_socket, IPPROTO_IP, kIpMulticastIf, reinterpret_cast<const char*>(&m_sendInterface),
                           sizeof m_sendInterface) == SOCKET_ERROR)
        return Winsock.WSAGetLastError();
    return 0;
}

void CMCast::SetReceiveInterface(const char* text) { m_receiveInterface = DottedOnly(text); }

int CMCast::SetMulticastGroup(const char* text) {
    ClearLastErrorText();
    if (!text || !*text) {
        m_group = 0;
        return 0;
    }
    // A leading sign asks for an immediate join (+) or leave (-) and needs an active socket.
    const bool signed_ = text[0] == '+' || text[0] == '-';
    if (signed_ && m_socket == INVALID_SOCKET) {
        SetLastErrorText("The control must be Active before any join/leave operations may be performed.");
        return 109;
    }
    const bool leave = text[0] == '-';
    m_group = DottedOnly(signed_ ? text + 1 : text);
    // While inactive, a plain group is only stored, to be joined by Activate.
    if (m_group == 0 || m_socket == INVALID_SOCKET) return 0;
    struct {
        uint32_t group;
        uint32_t iface;
    } request{m_group, m_receiveInterface};
    // An explicit join or leave is for now only; a plain group is joined at every activation.
    if (signed_) m_group = 0;
    if (Winsock.setsockopt(m_socket, IPPROTO_IP, leave ? kIpDropMembership : kIpAddMembership,
                           reinterpret_cast<const char*>(&request), sizeof request) == SOCKET_ERROR)
        return Winsock.WSAGetLastError();
    return 0;
}

int CMCast::Activate() {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText("MCast is already Active.");
        return ieAlreadyConnected;
    }
    m_closePending = false;
    m_buffer.Empty();
    const SOCKET s = Winsock.socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return Winsock.WSAGetLastError();
    m_socket = s;
    // Its result is ignored; address reuse lets several sockets bind the same port.
    SetOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = Winsock.htons(m_localPort);
    local.sin_addr.s_addr = m_localAddress;
    if (Winsock.bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        const int e = Winsock.WSAGetLastError();
        // Closed through CloseSocket before the bind error is returned.
        CloseSocket();
        return e;
    }
    ApplyCommonOptions(s);
    char text[16];
    // With the socket now valid, each stored option is replayed through its setter; their errors
    // do not stop activation.
    SetSendInterface(Dotted(m_sendInterface, text));
    SetTimeToLive(m_timeToLive);
    SetLoopback(m_loopback);
    if (m_group) {
        // The group this component is there to hear: if it cannot be joined, the component
        // would sit active and deaf, so the activation fails instead.
        if (const int e = SetMulticastGroup(Dotted(m_group, text))) {
            CloseSocket();
            return e;
        }
    }
    // Error texts left by the replayed setters are cleared, so they do not outlive a successful
    // activation.
    ClearLastErrorText();
    return SelectEvents(s);
}

int CMCast::Send(const char* data, uint32_t length) {
    ClearLastErrorText();
    if (m_socket == INVALID_SOCKET) {
        SetLastErrorText("MCast must be Active for this operation.");
        return 109;
    }
    // An empty send succeeds without touching the socket.
    if (length == 0) return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = Winsock.htons(RemotePort);
    // The destination is RemotePort and the stored remote address.
    to.sin_addr.s_addr = m_remoteAddress;
    if (Winsock.sendto(m_socket, data, static_cast<int>(length), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to) == SOCKET_ERROR)
        return Winsock.WSAGetLastError();
    return 0;
}

int CMCast::Deliver(char* data, uint32_t length, const sockaddr_in& source) {
    if (!Events) return 0;
    char text[16];
    // The sender's address is formatted into text, which must stay valid only for the event call.
    Events->FireDataIn(data, static_cast<uint16_t>(length), Dotted(source.sin_addr.s_addr, text),
                       Winsock.ntohs(source.sin_port));
    return 0;
}

void CMCast::OnReadyToSend() {
    if (Events) Events->FireReadyToSend();
}
