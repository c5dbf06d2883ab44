/*
 * Sends and receives ICMP messages over a raw IPv4 socket built on the datagram port. Local host,
 * UseConnection and the maximum message size can only change while the socket is closed.
 * Don't-route and time-to-live are stored and, when the socket is open, also applied to it at
 * once. Activate opens the socket and applies the stored settings to it. Send wraps the caller's
 * data, type and subtype into a message and sends it over a connected socket or to the remote
 * address. Deliver strips the IPv4 header from each received datagram, checks the checksum and
 * passes the message to the DataIn event.
 */
#include "internet/ctlclass/ICMP.h"

#include "internet/ctlclass/CoreOwner.h"
#include "internet/ctlclass/IcmpMessage.h"

#include <cstring>

namespace {

// The unicast time-to-live in its Windows Sockets 1.1 numbering.
constexpr int kIpTtl = 7;
// Error code that Deliver returns and passes to OnError when too few bytes remain behind the IPv4
// header.
constexpr int kTooShort = 119;

// A received datagram holds the message behind an IPv4 header of up to 60 bytes.
uint32_t BufferFor(uint16_t maxMessage) { return static_cast<uint32_t>(maxMessage) + 4 + kMaxIpHeader; }

}  // namespace

bool CICMPPort::Init() {
    if (!CDgramPort::Init()) return false;
    MessageType = MessageSubType = 0;
    // The buffer is sized for the largest message plus 4 bytes and the largest IPv4 header, so
    // with 2048 it holds 2052 + kMaxIpHeader bytes.
    m_maxMessageSize = 2048;
    m_dontRoute = false;
    m_useConnection = false;
    // Zero keeps the socket's own time-to-live: Activate and SetTimeToLive set the option only for
    // a non-zero value.
    m_timeToLive = 0;
    return m_buffer.SetSize(BufferFor(m_maxMessageSize));
}

int CICMPPort::SetLocalHost(const char* text) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText("Cannot change LocalHost when ICMPPort is Active.");
        return 107;
    }
    return CWsock::SetLocalHost(text);
}

int CICMPPort::SetRemoteHost(const char* text) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET && m_useConnection) {
        SetLastErrorText("Cannot change RemoteHost when UseConnection is set and ICMPPort is Active.");
        return 114;
    }
    return CDgramPort::SetRemoteHost(text);
}

int CICMPPort::SetMaxMessageSize(uint16_t size) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText("Cannot change MaxPacketSize while ICMPPort is Active. ");
        return ieMaxLineSize;
    }
    // The buffer is resized before the field changes, so a failed allocation leaves the old size
    // in place for both.
    if (!m_buffer.SetSize(BufferFor(size))) return ieOutOfMemory;
    m_maxMessageSize = size;
    return 0;
}

int CICMPPort::ReadOption(int level, int name, int fallback) {
    int now = 0;
    int len = sizeof now;
    if (Winsock.getsockopt(m_socket, level, name, reinterpret_cast<char*>(&now), &len) == SOCKET_ERROR) return fallback;
    return now;
}

int CICMPPort::SetDontRoute(bool dontRoute) {
    ClearLastErrorText();
    m_dontRoute = dontRoute;
    if (m_socket == INVALID_SOCKET) return 0;
    if (const int e = SetOption(m_socket, SOL_SOCKET, SO_DONTROUTE, dontRoute ? 1 : 0)) {
        // After a failure the field is read back from the socket, so it shows what the socket
        // really holds; if that read fails too, the requested value stays.
        m_dontRoute = ReadOption(SOL_SOCKET, SO_DONTROUTE, dontRoute) != 0;
        return e;
    }
    return 0;
}

int CICMPPort::SetUseConnection(bool use) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText("Cannot change UseConnection option while ICMPPort is Active.");
        return 117;
    }
    m_useConnection = use;
    return 0;
}

uint16_t CICMPPort::GetTimeToLive() {
    if (m_socket == INVALID_SOCKET) return m_timeToLive;
    // While the socket is open the value is read live from it, and a failed read gives 0.
    return static_cast<uint16_t>(ReadOption(IPPROTO_IP, kIpTtl, 0));
}

int CICMPPort::SetTimeToLive(uint16_t ttl) {
    ClearLastErrorText();
    m_timeToLive = ttl;
    // A zero is only stored, so an open socket keeps the time-to-live it has.
    if (m_socket == INVALID_SOCKET || ttl == 0) return 0;
    if (const int e = SetOption(m_socket, IPPROTO_IP, kIpTtl, ttl)) {
        m_timeToLive = static_cast<uint16_t>(ReadOption(IPPROTO_IP, kIpTtl, ttl));
        return e;
    }
    return 0;
}

int CICMPPort::Activate() {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText("ICMPPort is already Active.");
        return ieAlreadyConnected;
    }
    m_closePending = false;
    m_buffer.Empty();
    const SOCKET s = Winsock.socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (s == INVALID_SOCKET) return Winsock.WSAGetLastError();
    m_socket = s;
    ApplyCommonOptions(s);
    // A failed option here does not stop activation.
    SetOption(s, SOL_SOCKET, SO_DONTROUTE, m_dontRoute ? 1 : 0);
    if (m_timeToLive) SetOption(s, IPPROTO_IP, kIpTtl, m_timeToLive);
    if (m_useConnection) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = m_remoteAddress;
        if (Winsock.connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
            const int e = Winsock.WSAGetLastError();
            // WSAEWOULDBLOCK does not count as a failure; any other error closes the new socket
            // and returns the Winsock code.
            if (e != WSAEWOULDBLOCK) {
                CloseSocket();
                return e;
            }
        }
    }
    return SelectEvents(s);
}

int CICMPPort::Send(const char* data, uint32_t length) {
    ClearLastErrorText();
    if (m_socket == INVALID_SOCKET) {
        SetLastErrorText("ICMPPort must be Active for this operation.");
        return 109;
    }
    // The limit applies to the caller's data; the receive buffer has room for that much plus 4
    // bytes and an IPv4 header.
    if (length > m_maxMessageSize) {
        SetLastErrorText("Message can't be longer than MaxMessageSize.");
        return 118;
    }
    const std::string message = BuildIcmpMessage(MessageType, MessageSubType, data, length);
    int r;
    if (m_useConnection) {
        r = Winsock.send(m_socket, message.data(), static_cast<int>(message.size()), 0);
    } else {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = m_remoteAddress;
        r = Winsock.sendto(m_socket, message.data(), static_cast<int>(message.size()), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    return r == SOCKET_ERROR ? Winsock.WSAGetLastError() : 0;
}

int CICMPPort::ReadOne(char* into, int room, sockaddr_in& source) {
    if (!m_useConnection) return CDgramPort::ReadOne(into, room, source);
    // recv on a connected socket reports no sender, so the connected remote address stands in as
    // the source.
    source.sin_addr.s_addr = m_remoteAddress;
    return Winsock.recv(m_socket, into, room, 0);
}

int CICMPPort::Deliver(char* data, uint32_t length, const sockaddr_in& source) {
    // Raw sockets hand the message over behind its IPv4 header, whatever its type of service
    // (the kernel's error reports use 0xC0) and options.
    const uint32_t skip = IcmpHeaderOffset(reinterpret_cast<const uint8_t*>(data), length);
    data += skip;
    length -= skip;
    // The type, code and checksum take the first 4 bytes; the data handed to the event starts
    // after them.
    if (length < 4) {
        OnError(kTooShort, "Message too short.");
        return kTooShort;
    }
    // A bad checksum does not drop the message: the verdict goes to the event with it.
    const bool ok = IcmpChecksumOk(reinterpret_cast<const uint8_t*>(data), length);
    if (!Events) return 0;
    char text[16];
    Events->FireDataIn(static_cast<uint8_t>(data[0]), static_cast<uint8_t>(data[1]), data + 4,
                       static_cast<uint16_t>(length - 4), ok, Dotted(source.sin_addr.s_addr, text));
    return 0;
}

void CICMPPort::OnReadyToSend() {
    if (Events) Events->FireReadyToSend();
}
