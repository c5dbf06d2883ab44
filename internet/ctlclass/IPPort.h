// Socket cores. CWsock adds to CCore the core's hold on the socket library, the local host
// and the error hook towards the component. CIPPort is a TCP client connection: it connects
// asynchronously with notifications to the component's hidden window, sends, and receives
// into a line buffer that hands lines (or blocks) to OnDataIn.
#pragma once

#include "internet/ctlclass/WinsockLib.h"  // windows.h, winsock.h
#include "internet/ctlclass/Core.h"
#include "internet/ctlclass/WsockBuffer.h"

#include <cstdint>

class CWsock : public CCore {
public:
    ~CWsock() override;
    bool Init() override;

    // With a local address set its dotted text, else the machine's name; on failure the
    // socket error text.
    virtual const char* GetLocalHost();
    // Empty: any local address. Else a dotted address or the first address of the name.
    virtual int SetLocalHost(const char* text);
    // Trouble that ends no action: the component's Error event.
    virtual void OnError(int code, const char* text);

    // Takes (true) or releases (false) this core's one load of the socket library. A failed
    // load raises nothing: the flag stays false and WinsockInfo says why. Returns 0.
    int SetWinsockLoaded(bool loaded);
    bool GetWinsockLoaded() const { return m_winsockLoaded; }

    // Throws EInetCore for a nonzero code: 301 "Interrupted.", 200 "Out of memory.", else the
    // last error text, else the socket error text of the code.
    void RaiseError(int code) const;

    HWND OwnerWindow() const;

protected:
    // A dotted address, or the first address of a name lookup (failure: the socket error,
    // except "not initialised", which leaves the address 0 and counts as success).
    int ResolveHost(const char* text, uint32_t& address);

    char m_host[101] = {};
    bool m_winsockLoaded = false;
    uint32_t m_localAddress = 0;  // network order; 0 = any
};

class CIPPort : public CWsock {
public:
    CIPPort() = default;
    ~CIPPort() override;
    bool Init() override;
    const char* GetLocalHost() override;

    // Connection.
    int Connect(bool on);
    int Disconnect(unsigned codeWord);
    // Closes the socket without any event.
    void CloseSocket();
    int Send(const char* data, int length, int flags = 0);
    // Sends everything, waiting (with the thread's messages) while the socket is full.
    int SendAll(const char* data, int length);
    int Receive(ReceiveMode mode);
    // Waits up to ms for data (FD_READ in `events`) or for room to send (FD_WRITE), true when
    // it came. It waits on an event the socket sets (WSAEventSelect) and then gives the
    // window the notices in `after` (0: none); where the library has no event notice, in
    // select, which leaves the notices as they were. Under Wine a select that has to wait
    // answers tens of milliseconds late on a busy machine (its answer takes several round
    // trips to the Wine server, each a wait for a processor), where the event wakes the
    // thread at once. The event is registered only for the wait: registered, it has the Wine
    // server watch the socket while the data flows.
    bool WaitOnSocket(long events, DWORD ms, long after);
    // After the connection has closed: hands the core the lines the peer sent before its
    // close (a reply and its last line in one write, the close right behind), one at a time
    // while the core takes data. True when something was handed over.
    bool DeliverHeld();
    // A notification for this core's socket (others are ignored).
    void OnSocketEvent(SOCKET socket, LPARAM codeWord);

    // Properties.
    int SetRemoteHost(const char* text);
    const char* GetRemoteHost();  // dotted text, "" when none
    uint32_t RemoteAddress() const { return m_remoteAddress; }
    void SetRemoteAddress(uint32_t address) { m_remoteAddress = address; }
    int SetRemotePort(uint16_t port);
    uint16_t GetRemotePort() const { return m_remotePort; }
    int SetLocalPort(uint16_t port);
    uint16_t GetLocalPort();
    // 0 leaves the system's buffer size alone.
    int SetInBufferSize(uint32_t size);
    uint32_t GetInBufferSize() const { return m_inBufferSize; }
    int SetOutBufferSize(uint32_t size);
    uint32_t GetOutBufferSize() const { return m_outBufferSize; }
    int SetLinger(bool linger);
    bool GetLinger() const { return m_linger; }
    int SetKeepAlive(bool keepAlive);
    bool GetKeepAlive() const { return m_keepAlive; }
    int SetAcceptData(bool accept);
    bool GetAcceptData() const { return m_acceptData; }
    int SetEOL(const char* bytes, uint16_t length);
    // The longest line delivered whole; refused while a socket exists and below 1.
    int SetMaxLineLength(uint16_t length);
    uint16_t GetMaxLineLength() const { return static_cast<uint16_t>(m_buffer.Capacity()); }
    bool GetConnected() const { return m_connected; }
    SOCKET GetSocketHandle() const { return m_socket; }
    uint32_t GetBytesSent() const { return m_bytesSent; }

    // Hooks; the defaults fire the TCP port component's events when the owner has them.
    virtual void OnConnected(int code);
    virtual void OnDisconnected(int code);
    virtual int OnDataIn(const char* data, uint32_t length, bool eol);
    virtual void OnReadyToSend();
    // Bytes of a SendAll taken so far; a nonzero result stops it.
    virtual int OnSendProgress(uint32_t sent) { return 0; }
    // The peer finished sending (a graceful close, or only its half of the connection): true
    // to close ours too, false to go on sending. Nothing more is read either way.
    virtual bool CloseOnPeerClose() { return true; }
    // Bulk data is arriving that only this action waits for: a read notification goes on
    // reading for a short slice while more comes, rather than waiting for the next
    // notification (a round of messages costs several calls to the Wine server).
    virtual bool ReadsInBulk() const { return false; }

protected:
    // Applies the buffer sizes, linger and keep-alive to a new socket.
    int ApplySocketOptions(SOCKET s);
    void PostReadEvent();
    // A read notification's reading of bulk data (ReadsInBulk), with the socket's own
    // notifications off meanwhile.
    void ReceiveBulk();
    void SetOobInline(SOCKET s);
    // Before the socket closes while the core takes no data: what the peer sent is kept in
    // the line buffer (as far as it has room) instead of going down with the socket.
    void KeepUnread();

    uint32_t m_inBufferSize = 2048;
    uint32_t m_outBufferSize = 2048;
    SOCKET m_socket = INVALID_SOCKET;
    uint32_t m_remoteAddress = 0;
    uint16_t m_remotePort = 0;
    uint16_t m_localPort = 0;
    uint32_t m_bytesSent = 0;
    CWsockBuffer m_buffer;
    bool m_connected = false;
    bool m_acceptData = true;
    bool m_receiving = false;
    bool m_linger = true;
    bool m_keepAlive = false;
    bool m_closePending = false;
    bool m_writable = false;  // a write notification came since the last would-block
    // A read notice went unserved (data off, a read already on the stack, the action over):
    // the socket may hold data that no further notice will announce.
    bool m_readOwed = false;
    unsigned m_closes = 0;    // sockets closed so far: tells a socket from a later one of the same handle
    HANDLE m_socketEvent = nullptr;  // see WaitOnSocket; made at its first wait
    char m_remoteText[16] = {};
};

// What the TCP port component publishes; CIPPort's default hooks fire these when the owning
// component has them.
class IPPortEvents {
public:
    virtual ~IPPortEvents() = default;
    virtual void FireConnected(int code, const char* description) = 0;
    virtual void FireDisconnected(int code, const char* description) = 0;
    virtual void FireDataIn(const char* text, uint16_t length, bool eol) = 0;
    virtual void FireReadyToSend() = 0;
};
