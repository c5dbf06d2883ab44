// The ICMP port core: a raw ICMP socket; each send is one message of MessageType and
// MessageSubType with its checksum computed; every received message (echo replies and the
// kernel's error reports alike) goes to OnDataIn with its type, code, data, source and
// whether its checksum was right.
#pragma once

#include "internet/ctlclass/Datagram.h"

// The socket notifications of an ICMP core's socket.
constexpr UINT ICMPEventMessage = WM_USER + 103;

class ICMPEvents {
public:
    virtual ~ICMPEvents() = default;
    virtual void FireDataIn(uint8_t type, uint8_t code, const char* data, uint16_t length, bool checksumOk,
                            const char* source) = 0;
    virtual void FireReadyToSend() = 0;
};

class CICMPPort : public CDgramPort {
public:
    CICMPPort() : CDgramPort(ICMPEventMessage) {}
    bool Init() override;
    int SetLocalHost(const char* text) override;

    int Send(const char* data, uint32_t length) override;

    int SetRemoteHost(const char* text) override;
    uint8_t MessageType = 0;
    uint8_t MessageSubType = 0;
    uint16_t GetMaxMessageSize() const { return m_maxMessageSize; }
    int SetMaxMessageSize(uint16_t size);
    bool GetDontRoute() const { return m_dontRoute; }
    int SetDontRoute(bool dontRoute);
    bool GetUseConnection() const { return m_useConnection; }
    int SetUseConnection(bool use);
    uint16_t GetTimeToLive();
    int SetTimeToLive(uint16_t ttl);

    ICMPEvents* Events = nullptr;

private:
    int Activate() override;
    int ReadOne(char* into, int room, sockaddr_in& source) override;
    int Deliver(char* data, uint32_t length, const sockaddr_in& source) override;
    void OnReadyToSend() override;
    // Reads a boolean or integer option back after a failed write.
    int ReadOption(int level, int name, int fallback);

    uint16_t m_maxMessageSize = 2048;
    bool m_dontRoute = false;
    bool m_useConnection = false;
    uint16_t m_timeToLive = 0;
};
