// The Telnet client component (RFC 854): a TCP connection, 23 by default, whose received
// bytes arrive separated into plain data, commands, option verbs and subnegotiations, each
// through its own event. It takes no decision in the option negotiation: the user answers
// through the write-only sending properties. Like the TCP port component it never blocks.
#pragma once

#include "internet/InetCore.h"
#include "internet/ctlclass/Telnet.h"
#include "internet/extra/TinetIPPort.h"
#include "internet/extra/TinetNetCode.h"

using TTelnetDataEvent = std::function<void(InetCore* Sender, const char* Text, uint16_t lenText)>;

class TinetTelnet : public InetCore, public IPPortEvents, public TelnetEvents {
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

    bool GetAcceptData() const { return Tel().GetAcceptData(); }
    void SetAcceptData(bool on) { Raise(Tel().SetAcceptData(on)); }
    int32_t GetBytesSent() const { return static_cast<int32_t>(Tel().GetBytesSent()); }
    void SetCommand(int code) { Raise(Tel().SendCommand(code)); }
    bool GetConnected() const { return Tel().GetConnected(); }
    void SetConnected(bool on) { Raise(Tel().Connect(on)); }
    // The bytes as they are: IAC bytes are not doubled.
    void SetDataToSend(const AnsiString& data) { SetDataToSend(data.data(), Cut(data)); }
    void SetDataToSend(const char* data, uint16_t length) { Raise(Tel().Send(data, length, 0)); }
    void SetDontOption(int option) { Raise(Tel().SendOption(telnet::DONT, option)); }
    void SetDoOption(int option) { Raise(Tel().SendOption(telnet::DO, option)); }
    void SetDoSubOption(const AnsiString& bytes) { SetDoSubOption(bytes.data(), Cut(bytes)); }
    void SetDoSubOption(const char* bytes, uint16_t length) { Raise(Tel().SendSubOption(bytes, length)); }
    bool GetKeepAlive() const { return Tel().GetKeepAlive(); }
    void SetKeepAlive(bool on) { Raise(Tel().SetKeepAlive(on)); }
    bool GetLinger() const { return Tel().GetLinger(); }
    void SetLinger(bool on) { Raise(Tel().SetLinger(on)); }
    AnsiString GetLocalHost() const { return Tel().GetLocalHost(); }
    void SetLocalHost(const AnsiString&) {}
    uint16_t GetLocalPort() const { return Tel().GetLocalPort(); }
    void SetLocalPort(uint16_t port) { Raise(Tel().SetLocalPort(port)); }
    AnsiString GetRemoteHost() const { return Tel().GetRemoteHost(); }
    void SetRemoteHost(const AnsiString& host) { Raise(Tel().SetRemoteHost(host.c_str())); }
    uint16_t GetRemotePort() const { return Tel().GetRemotePort(); }
    void SetRemotePort(uint16_t port) { Raise(Tel().SetRemotePort(port)); }
    int GetSocketHandle() const;
    void SetUrgentData(const AnsiString& data) { SetUrgentData(data.data(), Cut(data)); }
    void SetUrgentData(const char* data, uint16_t length) { Raise(Tel().SendUrgent(data, length)); }
    void SetWillOption(int option) { Raise(Tel().SendOption(telnet::WILL, option)); }
    void SetWontOption(int option) { Raise(Tel().SendOption(telnet::WONT, option)); }
    bool GetWinsockLoaded() const { return Tel().GetWinsockLoaded(); }
    void SetWinsockLoaded(bool loaded) { Tel().SetWinsockLoaded(loaded); }

    void CtlProc(TMessage& message) override;

    CTelnet& Tel() const { return *static_cast<CTelnet*>(Core); }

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
    static uint16_t Cut(const AnsiString& s) { return static_cast<uint16_t>(s.size() < 0xFFFF ? s.size() : 0xFFFF); }
    void Raise(int code) const {
        if (code) Tel().RaiseError(code);
    }
    void FireInteger(const TInetIntegerEvent& event, const char* where, int value);
};
