// The Telnet client component (RFC 854): a TCP connection, 23 by default, whose received
// bytes arrive separated into plain data, commands, option verbs and subnegotiations, each
// through its own event. It takes no decision in the option negotiation: the user answers
// through the write-only sending properties. Like the TCP port component it never blocks.
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/Telnet.h"
#include "internet/extra/TinetIPPort.h"
#include "internet/extra/TinetNetCode.h"

using TTelnetDataEvent = std::function<void(InetCore* Sender, const char* Text, uint16_t lenText)>;

class TinetTelnet : public TInetTcpComponent<CTelnet>, public IPPortEvents, public TelnetEvents {
public:
    explicit TinetTelnet(TComponent* owner = nullptr, bool designing = false);
    ~TinetTelnet() override;

    TInetIntegerEvent OnCommand;
    TInetStatusEvent OnConnected;
    TTelnetDataEvent OnDataIn;
    TInetStatusEvent OnDisconnected;
    TInetIntegerEvent OnDo;
    TInetIntegerEvent OnDont;
    TInetNotifyEvent OnReadyToSend;
    TTelnetDataEvent OnSubOption;
    TInetIntegerEvent OnWill;
    TInetIntegerEvent OnWont;
    // OnError (InetCore's): 191 for an overlong subnegotiation, and the core's socket errors.

    // The connection's properties are the TCP port's; DataToSend sends its bytes as they are,
    // an IAC byte undoubled.
    void SetCommand(int code) { Raise(Engine().SendCommand(code)); }
    void SetDontOption(int option) { Raise(Engine().SendOption(telnet::DONT, option)); }
    void SetDoOption(int option) { Raise(Engine().SendOption(telnet::DO, option)); }
    void SetDoSubOption(const AnsiString& bytes) { SetDoSubOption(bytes.data(), PieceLength(bytes)); }
    void SetDoSubOption(const char* bytes, uint16_t length) { Raise(Engine().SendSubOption(bytes, length)); }
    void SetUrgentData(const AnsiString& data) { SetUrgentData(data.data(), PieceLength(data)); }
    void SetUrgentData(const char* data, uint16_t length) { Raise(Engine().SendUrgent(data, length)); }
    void SetWillOption(int option) { Raise(Engine().SendOption(telnet::WILL, option)); }
    void SetWontOption(int option) { Raise(Engine().SendOption(telnet::WONT, option)); }

    // Fired by the core from the message loop.
    void FireConnected(int code, const char* description) override;
    void FireDisconnected(int code, const char* description) override;
    void FireDataIn(const char* text, uint16_t length, bool eol) override;
    void FireReadyToSend() override;
    void FireCommand(int code) override;
    void FireDo(int option) override;
    void FireDont(int option) override;
    void FireWill(int option) override;
    void FireWont(int option) override;
    void FireSubOption(const char* text, uint16_t length) override;

private:
    void FireInteger(const TInetIntegerEvent& event, const char* where, int value);
};
