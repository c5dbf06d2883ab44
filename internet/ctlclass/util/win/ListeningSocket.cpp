/*
 * Opens a TCP listening socket on every local address and accepts one connection on it, after
 * which the accepted socket becomes this object's own connection. Socket events reach the owner
 * window, and OnListenSocketEvent sends them either to the base handler, for the connection, or to
 * the accept path, for the listener. FormatPortArgument pairs the listener's port with the control
 * connection's local address.
 */
#include "internet/ctlclass/util/ListeningSocket.h"

#include "internet/ctlclass/CoreOwner.h"
#include "internet/ctlclass/ReplyReader.h"

#include <cstring>

CListeningSocket::~CListeningSocket() { StopListening(); }

bool CListeningSocket::Init() {
    m_listenSocket = INVALID_SOCKET;
    m_lpContainer = nullptr;
    return CIPPort::Init();
}

int CListeningSocket::Listen(uint16_t port) {
    // Only one listener is held at a time, and the earlier one is closed before a new socket is
    // made.
    StopListening();
    const SOCKET s = Winsock.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return Winsock.WSAGetLastError();
    // The accepted connection takes its buffer sizes from here: set after the connection is
    // made, they could no longer widen its window.
    ApplySocketOptions(s);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = Winsock.htons(port);
    local.sin_addr.s_addr = INADDR_ANY;
    if (Winsock.bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR ||
        Winsock.listen(s, 1) == SOCKET_ERROR ||
        Winsock.WSAAsyncSelect(s, OwnerWindow(), SocketEventMessage, FD_ACCEPT) == SOCKET_ERROR) {
        const int e = Winsock.WSAGetLastError();
        Winsock.closesocket(s);
        // A failure whose error reads 0 is turned into WSAEINVAL, since 0 means success to the
        // caller.
        return e ? e : WSAEINVAL;
    }
    m_listenSocket = s;
    return 0;
}

void CListeningSocket::StopListening() {
    if (m_listenSocket == INVALID_SOCKET) return;
    const SOCKET s = m_listenSocket;
    // The member is cleared before the close, so an event still queued for this handle fails the
    // check in OnListenSocketEvent.
    m_listenSocket = INVALID_SOCKET;
    Winsock.WSAAsyncSelect(s, OwnerWindow(), 0, 0);
    Winsock.closesocket(s);
    if (Owner) Owner->DropSocketMessages(s);
}

uint16_t CListeningSocket::GetListenPort() {
    if (m_listenSocket == INVALID_SOCKET) return 0;
    sockaddr_in a;
    int len = sizeof a;
    if (Winsock.getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&a), &len) == SOCKET_ERROR) return 0;
    return Winsock.ntohs(a.sin_port);
}

int CListeningSocket::FormatPortArgument(AnsiString& argument, SOCKET control) {
    const uint16_t port = GetListenPort();
    // A port of 0 means there is no listener or getsockname failed, so a zero error becomes
    // WSAENOTSOCK.
    if (port == 0) {
        const int e = Winsock.WSAGetLastError();
        return e ? e : WSAENOTSOCK;
    }
    sockaddr_in a;
    int len = sizeof a;
    if (Winsock.getsockname(control, reinterpret_cast<sockaddr*>(&a), &len) == SOCKET_ERROR)
        return Winsock.WSAGetLastError();
    uint8_t bytes[4];
    std::memcpy(bytes, &a.sin_addr.s_addr, 4);
    argument = ::FormatPortArgument(bytes, port);
    return 0;
}

void CListeningSocket::OnListenSocketEvent(SOCKET socket, LPARAM codeWord) {
    if (m_socket != INVALID_SOCKET && socket == m_socket) {
        OnSocketEvent(socket, codeWord);
        return;
    }
    if (m_listenSocket == INVALID_SOCKET || socket != m_listenSocket || LOWORD(codeWord) != FD_ACCEPT) return;
    // An earlier connection is closed before the new one takes its place.
    CloseSocket();
    sockaddr_in peer;
    int len = sizeof peer;
    const SOCKET s = Winsock.accept(m_listenSocket, reinterpret_cast<sockaddr*>(&peer), &len);
    // One connection per Listen.
    StopListening();
    if (s == INVALID_SOCKET) {
        OnError(ieAcceptFailed, "Failed to accept new socket.");
        return;
    }
    m_socket = s;
    m_connected = true;
    m_writable = true;
    m_closePending = false;
    if (Winsock.WSAAsyncSelect(s, OwnerWindow(), SocketEventMessage, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR)
        OnError(ieAcceptSelect, "Error calling WSAAsyncSelect on new socket.");
    OnConnected(0);
}
