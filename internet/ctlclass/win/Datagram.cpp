/*
 * Runs a UDP port over Winsock, with socket events posted to the owner window through
 * WSAAsyncSelect. OnSocketEvent turns FD_READ into Receive, which reads datagrams one at a time
 * into m_buffer and hands each to Deliver until the socket would block. m_receiving marks the read
 * loop as on the stack: a Deactivate meanwhile only sets m_closePending, and the loop closes the
 * socket on its next turn. m_acceptData pauses reading, and turning it back on posts an FD_READ.
 */
#include "internet/ctlclass/Datagram.h"

#include "internet/ctlclass/CoreOwner.h"

#include <cstring>

CDgramPort::~CDgramPort() {
    ClearLastErrorText();
    // A blocking call still in progress is cancelled before its socket is closed under it.
    if (Winsock.WSAIsBlocking()) Winsock.WSACancelBlockingCall();
    CloseSocket();
    m_buffer.Free();
}

bool CDgramPort::Init() {
    CWsock::Init();
    m_inBufferSize = 2048;
    m_outBufferSize = 2048;
    m_socket = INVALID_SOCKET;
    m_remoteAddress = 0;
    m_acceptData = true;
    m_receiving = false;
    m_closePending = false;
    return true;
}

const char* CDgramPort::Dotted(uint32_t address, char* text) {
    text[0] = '\0';
    if (address) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
        wsprintfA(text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    }
    return text;
}

// Returns 0 on success or the Winsock error code.
int CDgramPort::SetOption(SOCKET s, int level, int name, int value) {
    if (Winsock.setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value) == SOCKET_ERROR)
        return Winsock.WSAGetLastError();
    return 0;
}

// Results are ignored here. A size of 0 keeps the system's default. Broadcast is always enabled.
void CDgramPort::ApplyCommonOptions(SOCKET s) {
    if (m_inBufferSize) SetOption(s, SOL_SOCKET, SO_RCVBUF, m_inBufferSize);
    if (m_outBufferSize) SetOption(s, SOL_SOCKET, SO_SNDBUF, m_outBufferSize);
    SetOption(s, SOL_SOCKET, SO_BROADCAST, 1);
}

int CDgramPort::SelectEvents(SOCKET s) {
    if (Winsock.WSAAsyncSelect(s, OwnerWindow(), m_eventMessage, FD_READ | FD_WRITE) == SOCKET_ERROR) {
        const int e = Winsock.WSAGetLastError();
        CloseSocket();
        return e;
    }
    return 0;
}

// m_socket is cleared before the socket is unselected and closed, so a call made meanwhile finds
// no socket to close twice.
void CDgramPort::CloseSocket() {
    if (m_socket != INVALID_SOCKET) {
        const SOCKET s = m_socket;
        m_socket = INVALID_SOCKET;
        Winsock.WSAAsyncSelect(s, OwnerWindow(), 0, 0);
        Winsock.closesocket(s);
    }
    m_acceptData = true;
    m_receiving = false;
    m_closePending = false;
}

// Returns 0 or the error from closesocket.
int CDgramPort::Deactivate() {
    if (m_socket == INVALID_SOCKET) {
        CloseSocket();
        return 0;
    }
    if (m_receiving) {
        // The read handler is on the stack; it closes when it next loops.
        m_closePending = true;
        return 0;
    }
    if (m_acceptData) {
        m_receiving = true;
        // Datagrams already waiting are delivered before the close. Deliver may close the socket
        // itself, which the next test catches.
        Receive(ReceiveMode::Drain);
        m_receiving = false;
        if (m_socket == INVALID_SOCKET) return 0;
    }
    const SOCKET s = m_socket;
    Winsock.WSAAsyncSelect(s, OwnerWindow(), 0, 0);
    const int r = Winsock.closesocket(s) == SOCKET_ERROR ? Winsock.WSAGetLastError() : 0;
    // With m_socket cleared, CloseSocket only resets the flags.
    m_socket = INVALID_SOCKET;
    CloseSocket();
    return r;
}

void CDgramPort::OnSocketEvent(SOCKET socket, LPARAM codeWord) {
    // Events for a socket that has since been closed or replaced are ignored.
    if (m_socket == INVALID_SOCKET || socket != m_socket) return;
    switch (LOWORD(codeWord)) {
    case FD_READ:
        if (m_acceptData && !m_receiving) {
            m_receiving = true;
            Receive(ReceiveMode::Read);
            m_receiving = false;
        }
        break;
    case FD_WRITE:
        OnReadyToSend();
        break;
    default:
        break;
    }
}

int CDgramPort::ReadOne(char* into, int room, sockaddr_in& source) {
    int len = sizeof source;
    return Winsock.recvfrom(m_socket, into, room, 0, reinterpret_cast<sockaddr*>(&source), &len);
}

int CDgramPort::Receive(ReceiveMode mode) {
    for (;;) {
        if (m_socket == INVALID_SOCKET || !m_acceptData) return 0;
        // Only the Read mode honours a pending close: in Drain mode, Deactivate itself is the
        // caller.
        if (mode == ReceiveMode::Read && m_closePending) {
            m_receiving = false;
            return Deactivate();
        }
        m_buffer.Empty();
        uint32_t room = 0;
        char* area = m_buffer.GetFreeArea(room);
        if (!area) return 0;
        sockaddr_in source{};
        const int n = ReadOne(area, static_cast<int>(room), source);
        if (n == SOCKET_ERROR) {
            const int e = Winsock.WSAGetLastError();
            // WSAENOTSOCK means the socket is already gone and is not reported. Would-block ends
            // the loop with 0.
            if (e != WSAEWOULDBLOCK && e != WSAENOTSOCK) OnError(e, "Winsock error in recv()");
            return e == WSAEWOULDBLOCK ? 0 : e;
        }
        // A datagram of no bytes is a datagram like any other: it is delivered, and the
        // socket stays open for the next one.
        if (const int r = Deliver(area, static_cast<uint32_t>(n), source)) return r;
    }
}

int CDgramPort::SetAcceptData(bool accept) {
    const bool wasOff = !m_acceptData;
    m_acceptData = accept;
    // Datagrams that waited meanwhile are read from the next round of messages.
    if (accept && wasOff && m_socket != INVALID_SOCKET) {
        // The posted FD_READ uses the same message as Winsock's, so OnSocketEvent reads the
        // waiting datagrams.
        if (HWND w = OwnerWindow()) PostMessageA(w, m_eventMessage, m_socket, FD_READ);
    }
    return 0;
}

// The size is kept even without a socket. ApplyCommonOptions uses it for the next one.
int CDgramPort::SetInBufferSize(uint16_t size) {
    ClearLastErrorText();
    m_inBufferSize = size;
    if (m_socket == INVALID_SOCKET || size == 0) return 0;
    return SetOption(m_socket, SOL_SOCKET, SO_RCVBUF, size);
}

int CDgramPort::SetOutBufferSize(uint16_t size) {
    ClearLastErrorText();
    m_outBufferSize = size;
    if (m_socket == INVALID_SOCKET || size == 0) return 0;
    return SetOption(m_socket, SOL_SOCKET, SO_SNDBUF, size);
}

// Null or empty text clears the remote address. Anything else goes to ResolveHost.
int CDgramPort::SetRemoteHost(const char* text) {
    ClearLastErrorText();
    if (!text || !*text) {
        m_remoteAddress = 0;
        return 0;
    }
    return ResolveHost(text, m_remoteAddress);
}

const char* CDgramPort::GetRemoteHost() { return Dotted(m_remoteAddress, m_remoteText); }
