// The datagram cores' shared base: one socket (UDP or raw ICMP) whose notifications arrive as
// the core's own window message, a receive buffer that takes one datagram at a time, the
// buffer-size and remote-host properties, the read handler with its re-entry guard and a
// deactivation that waits for the handler to return. CMCast and CICMPPort add how the socket
// is opened, what is sent and what a received datagram means.
#pragma once

#include "internet/ctlclass/IPPort.h"

class CDgramPort : public CWsock {
public:
    explicit CDgramPort(UINT eventMessage) : m_eventMessage(eventMessage) {}
    ~CDgramPort() override;
    bool Init() override;

    bool GetActive() const { return m_socket != INVALID_SOCKET; }
    int SetActive(bool active) { return active ? Activate() : Deactivate(); }
    SOCKET GetSocketHandle() const { return m_socket; }
    UINT EventMessage() const { return m_eventMessage; }
    int Deactivate();
    // One datagram (or message) of length bytes.
    virtual int Send(const char* data, uint32_t length) = 0;
    // A notification of the core's window message (others' sockets are ignored).
    void OnSocketEvent(SOCKET socket, LPARAM codeWord);

    int SetAcceptData(bool accept);
    bool GetAcceptData() const { return m_acceptData; }
    // 0 leaves the system's buffer size alone.
    int SetInBufferSize(uint16_t size);
    uint16_t GetInBufferSize() const { return m_inBufferSize; }
    int SetOutBufferSize(uint16_t size);
    uint16_t GetOutBufferSize() const { return m_outBufferSize; }
    // Empty: none; "255.255.255.255": the broadcast address; else a dotted address or the
    // first address of the name.
    virtual int SetRemoteHost(const char* text);
    const char* GetRemoteHost();  // dotted text, "" when none

protected:
    // Opens, sets up and selects the socket.
    virtual int Activate() = 0;
    enum class ReceiveMode { Read, Drain };
    // Reads every datagram waiting; each goes to Deliver.
    int Receive(ReceiveMode mode);
    // One received datagram (length may be 0); source is the sender, network order.
    virtual int Deliver(char* data, uint32_t length, const sockaddr_in& source) = 0;
    // Reads one datagram into the buffer: recvfrom, or recv on a connected socket.
    virtual int ReadOne(char* into, int room, sockaddr_in& source);
    virtual void OnReadyToSend() = 0;
    // Closes the socket without any event and resets the per-socket state.
    void CloseSocket();
    // Applies the buffer sizes and SO_BROADCAST to a new socket; results are ignored.
    void ApplyCommonOptions(SOCKET s);
    int SelectEvents(SOCKET s);
    static int SetOption(SOCKET s, int level, int name, int value);
    static const char* Dotted(uint32_t address, char* text);

    UINT m_eventMessage;
    uint16_t m_inBufferSize = 2048;
    uint16_t m_outBufferSize = 2048;
    SOCKET m_socket = INVALID_SOCKET;
    uint32_t m_remoteAddress = 0;
    CWsockBuffer m_buffer;
    bool m_acceptData = true;
    bool m_receiving = false;
    bool m_closePending = false;
    char m_remoteText[16] = {};
};
