// The TCP port component: a general TCP client connection over CIPPort that never blocks.
// Connecting, sending and receiving are started by property writes and finished by socket
// notifications from the message loop of the thread that created it; the user follows them
// through events. Received bytes are cut into lines at EOL, or delivered in blocks without one.
#pragma once

#include "internet/InetCore.h"
#include "internet/ctlclass/IPPort.h"

using TInetStatusEvent = std::function<void(InetCore* Sender, int StatusCode, const AnsiString& Description)>;
using TInetNotifyEvent = std::function<void(InetCore* Sender)>;
using TIPPortDataInEvent = std::function<void(InetCore* Sender, const char* Text, uint16_t lenText, bool EOL)>;

class TinetIPPort : public InetCore, public IPPortEvents {
public:
    explicit TinetIPPort(TComponent* owner = nullptr, bool designing = false);
    ~TinetIPPort() override;

    TInetStatusEvent OnConnected;
    TIPPortDataInEvent OnDataIn;
    TInetStatusEvent OnDisconnected;
    TInetNotifyEvent OnReadyToSend;
    // OnError (InetCore's): "Winsock error in recv()", "Winsock error in LocalPort", 200.

    bool GetAcceptData() const { return Port().GetAcceptData(); }
    void SetAcceptData(bool on) { Raise(Port().SetAcceptData(on)); }
    int32_t GetBytesSent() const { return static_cast<int32_t>(Port().GetBytesSent()); }
    bool GetConnected() const { return Port().GetConnected(); }
    // true starts a connection and returns at once; OnConnected tells how it went.
    void SetConnected(bool on) { Raise(Port().Connect(on)); }
    // One send call: 10035 when the socket took only part (BytesSent says how much).
    void SetDataToSend(const AnsiString& data) { SetDataToSend(data.data(), static_cast<uint16_t>(data.size() < 0xFFFF ? data.size() : 0xFFFF)); }
    void SetDataToSend(const char* data, uint16_t length) { Raise(Port().Send(data, length, 0)); }
    AnsiString GetEOL() const { return m_eol; }
    void SetEOL(const AnsiString& eol) { SetEOL(eol.data(), static_cast<uint16_t>(eol.size() < 0xFFFF ? eol.size() : 0xFFFF)); }
    void SetEOL(const char* bytes, uint16_t length);
    uint16_t GetInBufferSize() const { return Port().GetInBufferSize(); }
    void SetInBufferSize(uint16_t size) { Raise(Port().SetInBufferSize(size)); }
    bool GetKeepAlive() const { return Port().GetKeepAlive(); }
    void SetKeepAlive(bool on) { Raise(Port().SetKeepAlive(on)); }
    bool GetLinger() const { return Port().GetLinger(); }
    void SetLinger(bool on) { Raise(Port().SetLinger(on)); }
    AnsiString GetLocalHost() const { return Port().GetLocalHost(); }
    void SetLocalHost(const AnsiString&) {}
    uint16_t GetLocalPort() const { return Port().GetLocalPort(); }
    void SetLocalPort(uint16_t port) { Raise(Port().SetLocalPort(port)); }
    int32_t GetMaxLineLength() const { return Port().GetMaxLineLength(); }
    // Only the low 16 bits count.
    void SetMaxLineLength(int32_t length) { Raise(Port().SetMaxLineLength(static_cast<uint16_t>(length))); }
    uint16_t GetOutBufferSize() const { return Port().GetOutBufferSize(); }
    void SetOutBufferSize(uint16_t size) { Raise(Port().SetOutBufferSize(size)); }
    AnsiString GetRemoteHost() const { return Port().GetRemoteHost(); }
    void SetRemoteHost(const AnsiString& host) { Raise(Port().SetRemoteHost(host.c_str())); }
    uint16_t GetRemotePort() const { return Port().GetRemotePort(); }
    void SetRemotePort(uint16_t port) { Raise(Port().SetRemotePort(port)); }
    int GetSocketHandle() const;
    bool GetWinsockLoaded() const { return Port().GetWinsockLoaded(); }
    void SetWinsockLoaded(bool loaded) { Port().SetWinsockLoaded(loaded); }

    void CtlProc(TMessage& message) override;

    CIPPort& Port() const { return *static_cast<CIPPort*>(Core); }

    // IPPortEvents: fired by the core from the message loop.
    void FireConnected(int code, const char* description) override;
    void FireDisconnected(int code, const char* description) override;
    void FireDataIn(const char* text, uint16_t length, bool eol) override;
    void FireReadyToSend() override;

private:
    void Raise(int code) const {
        if (code) Port().RaiseError(code);
    }

    AnsiString m_eol;
};
