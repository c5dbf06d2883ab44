// The UDP multicast component: Active opens and binds the socket (joining MulticastGroup),
// each DataToSend write is one datagram to RemoteHost and RemotePort, and every datagram
// received arrives through DataIn from the creating thread's message loop.
#pragma once

#include "internet/ctlclass/MCast.h"
#include "internet/extra/TinetDgram.h"

class TinetMCast;
using TMCastDataInEvent = std::function<void(TinetMCast* Sender, const char* Datagram, uint16_t lenDatagram,
                                             const AnsiString& SourceAddress, uint16_t SourcePort)>;
using TMCastNotifyEvent = std::function<void(TinetMCast* Sender)>;

class TinetMCast : public TinetDgram, private MCastEvents {
public:
    explicit TinetMCast(TComponent* owner = nullptr, bool designing = false);
    ~TinetMCast() override;

    TMCastDataInEvent OnDataIn;
    TMCastNotifyEvent OnReadyToSend;

    uint16_t GetLocalPort();
    void SetLocalPort(uint16_t v);
    bool GetLoopback() const;
    void SetLoopback(bool v);
    uint16_t GetMaxPacketSize() const;
    void SetMaxPacketSize(uint16_t v);
    AnsiString GetMulticastGroup();
    void SetMulticastGroup(const AnsiString& v);
    AnsiString GetReceiveInterface();
    void SetReceiveInterface(const AnsiString& v);
    uint16_t GetRemotePort() const;
    void SetRemotePort(uint16_t v);
    AnsiString GetSendInterface();
    void SetSendInterface(const AnsiString& v);
    uint16_t GetTimeToLive() const;
    void SetTimeToLive(uint16_t v);

private:
    CMCast& Mc() const { return *static_cast<CMCast*>(Core); }

    void FireDataIn(const char* data, uint16_t length, const char* source, uint16_t port) override;
    void FireReadyToSend() override;
};
