// The UDP multicast core: one datagram socket bound to a local address and port; each send is
// one datagram to the remote address (a host, the broadcast address or a group); every
// received datagram goes to OnDataIn with its source. Joins and leaves multicast groups and
// sets the multicast interface, time-to-live and loop-back options.
#pragma once

#include "internet/ctlclass/Datagram.h"

// The socket notifications of a multicast core's socket.
constexpr UINT MCastEventMessage = WM_USER + 102;

class MCastEvents {
public:
    virtual ~MCastEvents() = default;
    virtual void FireDataIn(const char* data, uint16_t length, const char* source, uint16_t port) = 0;
    virtual void FireReadyToSend() = 0;
};

class CMCast : public CDgramPort {
public:
    CMCast() : CDgramPort(MCastEventMessage) {}
    bool Init() override;
    const char* GetLocalHost() override;
    int SetLocalHost(const char* text) override;

    int Send(const char* data, uint32_t length) override;

    uint16_t GetLocalPort();
    int SetLocalPort(uint16_t port);
    uint16_t RemotePort = 0;
    uint16_t GetTimeToLive() const { return m_timeToLive; }
    int SetTimeToLive(uint16_t ttl);
    bool GetLoopback() const { return m_loopback; }
    int SetLoopback(bool loopback);
    uint16_t GetMaxPacketSize() const { return static_cast<uint16_t>(m_buffer.Capacity()); }
    int SetMaxPacketSize(uint16_t size);
    // "+group" joins, "-group" leaves (both only while active and not remembered); a plain
    // group is joined now when active and again at every activation. Dotted addresses only.
    int SetMulticastGroup(const char* text);
    const char* GetMulticastGroup() { return Dotted(m_group, m_groupText); }
    int SetSendInterface(const char* text);
    const char* GetSendInterface() { return Dotted(m_sendInterface, m_sendText); }
    void SetReceiveInterface(const char* text);
    const char* GetReceiveInterface() { return Dotted(m_receiveInterface, m_receiveText); }

    MCastEvents* Events = nullptr;

private:
    int Activate() override;
    int Deliver(char* data, uint32_t length, const sockaddr_in& source) override;
    void OnReadyToSend() override;

    uint16_t m_localPort = 0;
    uint16_t m_timeToLive = 7;
    uint32_t m_sendInterface = 0;
    uint32_t m_receiveInterface = 0;
    uint32_t m_group = 0;
    bool m_loopback = true;
    char m_groupText[16] = {}, m_sendText[16] = {}, m_receiveText[16] = {};
};
