#include "internet/ctlclass/IPPort.h"

#include "internet/ctlclass/CoreOwner.h"
#include "internet/ctlclass/SocketErrors.h"

#include <cstring>

namespace {

// The read loop's view of a connection.
class PortReceiveHooks : public ReceiveHooks {
public:
    PortReceiveHooks(CIPPort& port, SOCKET& socket, bool& accept, bool& closePending, bool& readOwed, ReceiveMode mode)
        : m_port(port), m_socket(socket), m_accept(accept), m_closePending(closePending), m_readOwed(readOwed),
          m_mode(mode), m_startedInBulk(mode == ReceiveMode::Read && port.ReadsInBulk()) {}
    int Read(char* into, uint32_t room) override {
        // A read that found less than it had room for emptied the socket: asking again would
        // only be told so, at the cost of a call (dear under Wine). What comes later brings a
        // notification of its own, except for bulk data, which is waited for within a short
        // slice and then read again on the next round of messages. A close or a flush reads
        // to the end.
        //
        // Bulk data that starts within a notification of other data (a body after its
        // headers) is left to a notification of its own, posted at once: read here, with the
        // socket's notices on, every read would have the system queue another notice, some
        // two hundred in 200 MB, each removed at the close at the cost of a call.
        if (m_mode == ReceiveMode::Read && !m_startedInBulk && m_port.ReadsInBulk()) {
            m_sliceOver = true;
            return -WSAEWOULDBLOCK;
        }
        for (;;) {
            if (m_drained) {
                if (!MoreWithinSlice()) return -WSAEWOULDBLOCK;
                m_drained = false;
            }
            const int n = Winsock.recv(m_socket, into, static_cast<int>(room), 0);
            // The socket is read: whatever comes next brings a notice of its own.
            m_readOwed = false;
            if (n != SOCKET_ERROR) {
                if (m_mode == ReceiveMode::Read && n > 0 && static_cast<uint32_t>(n) < room) m_drained = true;
                return n;
            }
            const int e = Winsock.WSAGetLastError();
            if (e && e != WSAEWOULDBLOCK) return -e;
            // Nothing yet: bulk data is waited for within the slice, anything else is left to
            // the next notification.
            m_drained = true;
        }
    }
    // The bulk slice ran out with the socket open.
    bool SliceOver() const { return m_sliceOver; }
    int Deliver(const char* piece, uint32_t length, bool eol) override {
        return m_port.OnDataIn(piece, length, eol);
    }
    bool Accepting() override { return m_socket != INVALID_SOCKET && m_accept; }
    bool ClosePending() override { return m_closePending; }
    bool GiveWay() override { return m_port.Owner && m_port.Owner->ActionOver(); }

private:
    // The slice a read notification of bulk data may go on waiting for more within: a round
    // of messages costs several calls to the Wine server, and in paired rounds against a
    // blocking loop 100 ms came out clearly ahead of 30 ms, while the thread's other messages
    // still wait no longer than the wait helper's own quiet slice.
    static constexpr DWORD kBulkSliceMs = 100;

    bool MoreWithinSlice() {
        if (m_mode != ReceiveMode::Read || !m_port.ReadsInBulk() || m_socket == INVALID_SOCKET) return false;
        const DWORD spent = GetTickCount() - m_start;
        // The window's notices stay off after the wait, as while the loop reads (ReceiveBulk).
        if (spent < kBulkSliceMs && m_port.WaitOnSocket(FD_READ | FD_CLOSE, kBulkSliceMs - spent, 0)) return true;
        m_sliceOver = true;
        return false;
    }

    CIPPort& m_port;
    SOCKET& m_socket;
    bool& m_accept;
    bool& m_closePending;
    bool& m_readOwed;
    ReceiveMode m_mode;
    const bool m_startedInBulk;
    bool m_drained = false;
    bool m_sliceOver = false;
    const DWORD m_start = GetTickCount();
};

const char kRemotePortBusy[] = "You cannot change the RemotePort at this time. A connection is in progress.";
const char kRemoteHostBusy[] = "You cannot change the RemoteHost at this time. A connection is in progress.";
const char kLocalPortBusy[] = "You cannot change the LocalPort at this time. A connection is in progress.";
const char kMaxLineBusy[] = "You cannot change MaxLineSize at this time. A connection is in progress.";

}  // namespace

CIPPort::~CIPPort() {
    ClearLastErrorText();
    // An open connection is reset, not closed gracefully: nobody is left to see its end.
    m_linger = false;
    if (m_socket != INVALID_SOCKET) {
        linger l{1, 0};
        Winsock.setsockopt(m_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    }
    if (Winsock.WSAIsBlocking()) Winsock.WSACancelBlockingCall();
    if (m_socket != INVALID_SOCKET) CloseSocket();
    m_buffer.Free();
    if (m_socketEvent) CloseHandle(m_socketEvent);
}

bool CIPPort::Init() {
    CWsock::Init();
    m_inBufferSize = 2048;
    m_outBufferSize = 2048;
    m_socket = INVALID_SOCKET;
    m_remoteAddress = 0;
    m_remotePort = 0;
    m_localPort = 0;
    m_bytesSent = 0;
    m_connected = false;
    m_acceptData = true;
    m_receiving = false;
    m_linger = true;
    m_keepAlive = false;
    m_closePending = false;
    return m_buffer.SetSize(2048);
}

const char* CIPPort::GetLocalHost() {
    if (m_connected && m_socket != INVALID_SOCKET) {
        sockaddr_in a;
        int len = sizeof a;
        if (Winsock.getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            const char* dotted = Winsock.inet_ntoa(a.sin_addr);
            if (dotted) {
                std::strncpy(m_host, dotted, sizeof m_host - 1);
                m_host[sizeof m_host - 1] = '\0';
                return m_host;
            }
        }
    }
    return CWsock::GetLocalHost();
}

void CIPPort::SetOobInline(SOCKET s) {
    const BOOL on = TRUE;
    Winsock.setsockopt(s, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on), sizeof on);
}

int CIPPort::ApplySocketOptions(SOCKET s) {
    // A new socket has neither keep-alive nor a lingering close: only a change is set (under
    // Wine every socket call costs a round trip to the Wine server, and a connection waits
    // for these).
    if (m_keepAlive) {
        const BOOL keep = TRUE;
        Winsock.setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&keep), sizeof keep);
    }
    if (!m_linger) {
        linger l{1, 0};
        Winsock.setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    }
    if (m_inBufferSize) {
        const int n = m_inBufferSize;
        Winsock.setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&n), sizeof n);
    }
    if (m_outBufferSize) {
        const int n = m_outBufferSize;
        Winsock.setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&n), sizeof n);
    }
    return 0;
}

void CIPPort::PostReadEvent() {
    if (HWND w = OwnerWindow()) PostMessageA(w, SocketEventMessage, m_socket, FD_READ);
}

int CIPPort::Connect(bool on) {
    if (!on) return Disconnect(0);
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText("Already connected. If you want to reconnect, close the current connection first.");
        return ieAlreadyConnected;
    }
    m_closePending = false;
    m_readOwed = false;
    m_buffer.Empty();
    if (m_remoteAddress == 0) {
        SetLastErrorText("The RemoteHost address is invalid (0.0.0.0).");
        return ieRemoteHostZero;
    }
    if (m_remotePort == 0) {
        SetLastErrorText("RemotePort can't be zero. Please specify a valid service port number.");
        return ieRemotePortZero;
    }
    m_connected = false;
    const SOCKET s = Winsock.socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return Winsock.WSAGetLastError();
    // Without a local port of its own the socket is bound by the connect.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = Winsock.htons(m_localPort);
    local.sin_addr.s_addr = INADDR_ANY;
    if (m_localPort && Winsock.bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        const int e = Winsock.WSAGetLastError();
        Winsock.closesocket(s);
        return e;
    }
    ApplySocketOptions(s);
    m_socket = s;
    m_writable = true;
    ClearLastErrorText();
    SetOobInline(s);
    if (Winsock.WSAAsyncSelect(s, OwnerWindow(), SocketEventMessage,
                               FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) == SOCKET_ERROR) {
        const int e = Winsock.WSAGetLastError();
        CloseSocket();
        return e;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = Winsock.htons(m_remotePort);
    remote.sin_addr.s_addr = m_remoteAddress;
    if (Winsock.connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == SOCKET_ERROR) {
        const int e = Winsock.WSAGetLastError();
        if (e != WSAEWOULDBLOCK) {
            CloseSocket();
            return e;
        }
    }
    return 0;
}

int CIPPort::Disconnect(unsigned codeWord) {
    if (m_socket == INVALID_SOCKET) {
        CloseSocket();
        return 0;
    }
    Winsock.WSAAsyncSelect(m_socket, OwnerWindow(), 0, 0);
    if (m_receiving) {
        // The read handler is on the stack; it closes when it next loops.
        m_closePending = true;
        return 0;
    }
    if (m_acceptData) {
        // A handler that asks to close meanwhile is already being served.
        m_receiving = true;
        Receive(ReceiveMode::Flush);
        m_receiving = false;
        if (m_socket == INVALID_SOCKET) return 0;
    } else {
        KeepUnread();
    }
    const SOCKET s = m_socket;
    ++m_closes;
    const int r = Winsock.closesocket(s);
    const int error = r == SOCKET_ERROR ? Winsock.WSAGetLastError() : 0;
    m_connected = false;
    m_socket = INVALID_SOCKET;
    if (Owner) Owner->DropSocketMessages(s);
    OnDisconnected(HIWORD(codeWord));
    // A hook may have opened the next connection already; that one stays as it is.
    if (m_socket == INVALID_SOCKET) CloseSocket();
    return error;
}

void CIPPort::KeepUnread() {
    if (m_socket == INVALID_SOCKET) return;
    for (;;) {
        uint32_t room = 0;
        char* area = m_buffer.GetFreeArea(room);
        if (!area) return;
        const int n = Winsock.recv(m_socket, area, static_cast<int>(room), 0);
        if (n == SOCKET_ERROR || n <= 0) return;
        m_buffer.Commit(static_cast<uint32_t>(n));
    }
}

bool CIPPort::DeliverHeld() {
    if (m_socket != INVALID_SOCKET || m_receiving) return false;
    bool any = false;
    m_receiving = true;
    const char* piece;
    uint32_t length;
    while (m_acceptData && m_socket == INVALID_SOCKET && m_buffer.Held()) {
        // A last piece without its line end goes as what it is: not a whole line.
        const bool line = !m_buffer.BlockMode() && m_buffer.TakeLine(piece, length);
        if (!line && !m_buffer.TakeBlock(piece, length)) break;
        any = true;
        if (OnDataIn(piece, length, line)) break;
    }
    m_receiving = false;
    return any;
}

void CIPPort::CloseSocket() {
    if (m_socket != INVALID_SOCKET) {
        const SOCKET s = m_socket;
        m_socket = INVALID_SOCKET;
        ++m_closes;
        Winsock.WSAAsyncSelect(s, OwnerWindow(), 0, 0);
        Winsock.closesocket(s);
        if (Owner) Owner->DropSocketMessages(s);
    }
    m_connected = false;
    m_bytesSent = 0;
    m_acceptData = true;
    m_receiving = false;
    m_closePending = false;
    m_readOwed = false;
}

int CIPPort::Send(const char* data, int length, int flags) {
    // A failed send is told by its own code: the text of an earlier refusal must not ride on it.
    ClearLastErrorText();
    if (!m_connected) {
        Winsock.WSASetLastError(WSAENOTCONN);
        m_bytesSent = 0;
        return ieNotConnected;
    }
    m_bytesSent = 0;
    if (length <= 0) return 0;
    const int n = Winsock.send(m_socket, data, length, flags);
    if (n == SOCKET_ERROR) {
        const int e = Winsock.WSAGetLastError();
        if (e == WSAEWOULDBLOCK) m_writable = false;
        return e;
    }
    m_bytesSent = static_cast<uint32_t>(n);
    if (n < length) {
        // Only a send that fails re-arms the write notification; after a partial one the
        // caller tries again at once.
        Winsock.WSASetLastError(WSAEWOULDBLOCK);
        return ieWouldBlock;
    }
    return 0;
}

int CIPPort::SendAll(const char* data, int length) {
    uint32_t sent = 0;
    while (length > 0) {
        const int r = Send(data, length, 0);
        if (r == 0) return 0;
        if (r != ieWouldBlock) return r;
        data += m_bytesSent;
        length -= static_cast<int>(m_bytesSent);
        sent += m_bytesSent;
        if (m_bytesSent) {
            // Our data is moving: a long body is no hang, however long it takes.
            if (Owner) Owner->NoteActivity();
            if (const int p = OnSendProgress(sent)) return p;
        }
        if (length <= 0) return 0;
        // Wait for room: the write notification, or a quiet spell after which we try again.
        const int w = Owner ? Owner->WaitFor([this] { return m_writable || !m_connected ? 0 : -1; },
                                             [this] { m_writable = true; })
                            : ieInterrupted;
        if (w) return w;
    }
    return 0;
}

int CIPPort::Receive(ReceiveMode mode) {
    if (m_socket == INVALID_SOCKET || !m_acceptData) return 0;
    PortReceiveHooks hooks(*this, m_socket, m_acceptData, m_closePending, m_readOwed, mode);
    const ReceiveResult r = ReceiveInto(m_buffer, hooks, mode);
    if (r.readError && r.code != WSAEWOULDBLOCK && r.code != WSAENOTSOCK)
        OnError(r.code, "Winsock error in recv()");
    if (r.closeNow) {
        if (!m_closePending && !CloseOnPeerClose()) {
            m_acceptData = false;
            m_readOwed = true;
            return 0;
        }
        m_receiving = false;
        return Disconnect(0);
    }
    if (r.readError && r.code == WSAEWOULDBLOCK) {
        // Bulk data does not wait for the next read notification, which under Wine costs a
        // round trip to the server for the message on top of the read: the next round of
        // messages reads again.
        if (hooks.SliceOver() && m_socket != INVALID_SOCKET) PostReadEvent();
        return 0;
    }
    return r.code;
}

void CIPPort::ReceiveBulk() {
    // Every read re-arms the read notification, and with data streaming in the system queues
    // a notice for nearly every read while this loop reads on: hundreds in a transfer, each
    // later dispatched or removed at the close at the cost of a call to the Wine server. So
    // the socket gives the window no notices while the loop reads; a slice that ends with
    // the socket open posts its own (see Receive), and a close read here is handled here. A
    // socket closed meanwhile is not armed again, nor one that has since got the same handle.
    const SOCKET s = m_socket;
    const HWND window = OwnerWindow();
    Winsock.WSAAsyncSelect(s, window, 0, 0);
    struct Rearm {
        CIPPort& port;
        SOCKET socket;
        HWND window;
        unsigned closes;
        ~Rearm() {
            if (port.m_socket == socket && port.m_closes == closes)
                Winsock.WSAAsyncSelect(socket, window, SocketEventMessage, FD_READ | FD_WRITE | FD_CLOSE);
        }
    } rearm{*this, s, window, m_closes};
    Receive(ReceiveMode::Read);
}

bool CIPPort::WaitOnSocket(long events, DWORD ms, long after) {
    if (!m_socketEvent) m_socketEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Cleared before the registration, which sets it again for a notice already due.
    if (m_socketEvent && ResetEvent(m_socketEvent) &&
        Winsock.WSAEventSelect(m_socket, m_socketEvent, events) != SOCKET_ERROR) {
        const bool came = WaitForSingleObject(m_socketEvent, ms) == WAIT_OBJECT_0;
        Winsock.WSAAsyncSelect(m_socket, OwnerWindow(), after ? SocketEventMessage : 0, after);
        return came;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_socket, &set);
    timeval limit{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    const bool reading = (events & FD_READ) != 0;
    return Winsock.select(0, reading ? &set : nullptr, reading ? nullptr : &set, nullptr, &limit) > 0;
}

void CIPPort::OnSocketEvent(SOCKET socket, LPARAM codeWord) {
    if (m_socket == INVALID_SOCKET || socket != m_socket) return;
    const int error = HIWORD(codeWord);
    switch (LOWORD(codeWord)) {
    case FD_READ:
        // A peer that sends without end must not keep the thread dispatching its data once
        // the action that wanted it is over: unread, the data brings no further notices.
        if (m_acceptData && !m_receiving && !(Owner && Owner->ActionOver())) {
            m_receiving = true;
            if (ReadsInBulk()) ReceiveBulk();
            else Receive(ReceiveMode::Read);
            m_receiving = false;
        } else {
            m_readOwed = true;
        }
        break;
    case FD_WRITE:
        m_writable = true;
        OnReadyToSend();
        break;
    case FD_CONNECT:
        m_connected = error == 0;
        ClearLastErrorText();
        OnConnected(error);
        if (error) CloseSocket();
        break;
    case FD_CLOSE:
        if (error == 0 && !CloseOnPeerClose()) {
            m_acceptData = false;
            m_readOwed = true;
            break;
        }
        if (m_acceptData && !m_receiving) {
            m_receiving = true;
            Receive(ReceiveMode::Drain);
            m_receiving = false;
        }
        if (m_socket == socket) Disconnect(static_cast<unsigned>(codeWord));
        break;
    default:
        break;
    }
}

int CIPPort::SetRemoteHost(const char* text) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText(kRemoteHostBusy);
        return ieRemoteHostBusy;
    }
    if (!text || !*text) {
        m_remoteAddress = 0;
        return 0;
    }
    return ResolveHost(text, m_remoteAddress);
}

const char* CIPPort::GetRemoteHost() {
    m_remoteText[0] = '\0';
    if (m_remoteAddress) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&m_remoteAddress);
        wsprintfA(m_remoteText, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    }
    return m_remoteText;
}

int CIPPort::SetRemotePort(uint16_t port) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText(kRemotePortBusy);
        return ieRemotePortBusy;
    }
    m_remotePort = port;
    return 0;
}

int CIPPort::SetLocalPort(uint16_t port) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText(kLocalPortBusy);
        return ieLocalPortBusy;
    }
    m_localPort = port;
    return 0;
}

uint16_t CIPPort::GetLocalPort() {
    if (m_socket == INVALID_SOCKET) return m_localPort;
    sockaddr_in a;
    int len = sizeof a;
    if (Winsock.getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) == SOCKET_ERROR) {
        OnError(Winsock.WSAGetLastError(), "Winsock error in LocalPort");
        return 0;
    }
    return Winsock.ntohs(a.sin_port);
}

int CIPPort::SetInBufferSize(uint32_t size) {
    ClearLastErrorText();
    m_inBufferSize = size;
    if (m_socket == INVALID_SOCKET || size == 0) return 0;
    const int n = static_cast<int>(size);
    if (Winsock.setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&n), sizeof n) == SOCKET_ERROR)
        return Winsock.WSAGetLastError();
    return 0;
}

int CIPPort::SetOutBufferSize(uint32_t size) {
    ClearLastErrorText();
    m_outBufferSize = size;
    if (m_socket == INVALID_SOCKET || size == 0) return 0;
    const int n = static_cast<int>(size);
    if (Winsock.setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&n), sizeof n) == SOCKET_ERROR)
        return Winsock.WSAGetLastError();
    return 0;
}

int CIPPort::SetLinger(bool linger) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        struct linger l{static_cast<u_short>(linger ? 0 : 1), 0};
        if (Winsock.setsockopt(m_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l) == SOCKET_ERROR)
            return Winsock.WSAGetLastError();
    }
    m_linger = linger;
    return 0;
}

int CIPPort::SetKeepAlive(bool keepAlive) {
    ClearLastErrorText();
    m_keepAlive = keepAlive;
    if (m_socket == INVALID_SOCKET) return 0;
    const BOOL on = keepAlive ? TRUE : FALSE;
    if (Winsock.setsockopt(m_socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on) == SOCKET_ERROR) {
        const int e = Winsock.WSAGetLastError();
        BOOL now = FALSE;
        int len = sizeof now;
        if (Winsock.getsockopt(m_socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&now), &len) == 0)
            m_keepAlive = now != FALSE;
        return e;
    }
    return 0;
}

int CIPPort::SetAcceptData(bool accept) {
    const bool wasOff = !m_acceptData;
    m_acceptData = accept;
    // Data held while it was off, or announced by a notice it left unserved, is delivered
    // from the next round of messages. Otherwise a notice is still to come for whatever
    // arrives: a message of our own would only cost a round of calls to find nothing.
    if (accept && wasOff && m_connected && (m_readOwed || m_buffer.Held())) PostReadEvent();
    return 0;
}

int CIPPort::SetEOL(const char* bytes, uint16_t length) {
    ClearLastErrorText();
    if (!m_buffer.SetTerminator(bytes, length, m_buffer.AnyOf())) return ieOutOfMemory;
    if (m_connected) PostReadEvent();
    return 0;
}

int CIPPort::SetMaxLineLength(uint16_t length) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) {
        SetLastErrorText(kMaxLineBusy);
        return ieMaxLineSize;
    }
    if (length < 1) {
        SetLastErrorText("MaxLineLength must be at least 1.");
        return ieMaxLineSize;
    }
    if (!m_buffer.SetSize(length)) return ieOutOfMemory;
    return 0;
}

void CIPPort::OnConnected(int code) {
    if (auto* events = dynamic_cast<IPPortEvents*>(Owner))
        events->FireConnected(code, code == 0 ? "OK" : SocketErrorText(code).c_str());
}

void CIPPort::OnDisconnected(int code) {
    if (auto* events = dynamic_cast<IPPortEvents*>(Owner))
        events->FireDisconnected(code, code == 0 ? "OK" : SocketErrorText(code).c_str());
}

int CIPPort::OnDataIn(const char* data, uint32_t length, bool eol) {
    auto* events = dynamic_cast<IPPortEvents*>(Owner);
    if (!events) return 0;
    try {
        events->FireDataIn(length ? data : "", static_cast<uint16_t>(length < 0xFFFF ? length : 0xFFFF), eol);
    } catch (...) {
        OnError(ieOutOfMemory, "Out of memory while trying to fire DataIn.");
        return ieOutOfMemory;
    }
    return 0;
}

void CIPPort::OnReadyToSend() {
    if (auto* events = dynamic_cast<IPPortEvents*>(Owner)) events->FireReadyToSend();
}
