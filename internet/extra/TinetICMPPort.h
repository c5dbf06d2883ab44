// The ICMP port component: Active opens a raw ICMP socket, each DataToSend write is one
// message of MessageType and MessageSubType (identifier, sequence number and the rest are the
// caller's data), and every message received, echo replies and the kernel's error reports
// alike, arrives through DataIn from the creating thread's message loop. Raw sockets need the
// right to open them; without it Active raises the socket error.
#pragma once

#include "internet/ctlclass/ICMP.h"
#include "internet/extra/TinetDgram.h"

class TinetICMPPort;
using TICMPDataInEvent =
    std::function<void(TinetICMPPort* Sender, uint8_t MessageType, uint8_t MessageSubType, const char* MessageData,
                       uint16_t lenMessageData, bool Checksum, const AnsiString& SourceAddress)>;
using TICMPNotifyEvent = std::function<void(TinetICMPPort* Sender)>;

class TinetICMPPort : public TinetDgram, private ICMPEvents {
public:
    explicit TinetICMPPort(TComponent* owner = nullptr, bool designing = false);
    ~TinetICMPPort() override;

    TICMPDataInEvent OnDataIn;
    TICMPNotifyEvent OnReadyToSend;

    bool GetDontRoute() const;
    void SetDontRoute(bool v);
    uint16_t GetMaxMessageSize() const;
    void SetMaxMessageSize(uint16_t v);
    uint8_t GetMessageType() const;
    void SetMessageType(uint8_t v);
    uint8_t GetMessageSubType() const;
    void SetMessageSubType(uint8_t v);
    uint16_t GetTimeToLive();
    void SetTimeToLive(uint16_t v);
    bool GetUseConnection() const;
    void SetUseConnection(bool v);

private:
    CICMPPort& Icmp() const { return *static_cast<CICMPPort*>(Core); }

    void FireDataIn(uint8_t type, uint8_t code, const char* data, uint16_t length, bool checksumOk,
                    const char* source) override;
    void FireReadyToSend() override;
};
