// The TCP port component: a general TCP client connection over CIPPort that never blocks.
// Connecting, sending and receiving are started by property writes and finished by socket
// notifications from the message loop of the thread that created it; the user follows them
// through events. Received bytes are cut into lines at EOL, or delivered in blocks without one.
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/IPPort.h"

using TInetStatusEvent = std::function<void(InetCore* Sender, int StatusCode, const AnsiString& Description)>;
using TInetNotifyEvent = std::function<void(InetCore* Sender)>;
using TIPPortDataInEvent = std::function<void(InetCore* Sender, const char* Text, uint16_t lenText, bool EOL)>;

class TinetIPPort : public TInetSocketComponent<CIPPort>, public IPPortEvents {
public:
    explicit TinetIPPort(TComponent* owner = nullptr, bool designing = false);
    ~TinetIPPort() override;

    TInetStatusEvent OnConnected;
    TIPPortDataInEvent OnDataIn;
    TInetStatusEvent OnDisconnected;
    TInetNotifyEvent OnReadyToSend;
    // OnError (InetCore's): "Winsock error in recv()", "Winsock error in LocalPort", 200.

    bool GetAcceptData() const { return Engine().GetAcceptData(); }
    void SetAcceptData(bool on) { Raise(Engine().SetAcceptData(on)); }
    int32_t GetBytesSent() const { return static_cast<int32_t>(Engine().GetBytesSent()); }
    bool GetConnected() const { return Engine().GetConnected(); }
    // true starts a connection and returns at once; OnConnected tells how it went.
    void SetConnected(bool on) { Raise(Engine().Connect(on)); }
    // One send call: 10035 when the socket took only part (BytesSent says how much).
    void SetDataToSend(const AnsiString& data) { SetDataToSend(data.data(), PieceLength(data)); }
    void SetDataToSend(const char* data, uint16_t length) { Raise(Engine().Send(data, length, 0)); }
    AnsiString GetEOL() const { return m_eol; }
    void SetEOL(const AnsiString& eol) { SetEOL(eol.data(), PieceLength(eol)); }
    void SetEOL(const char* bytes, uint16_t length);
    uint16_t GetInBufferSize() const { return Engine().GetInBufferSize(); }
    void SetInBufferSize(uint16_t size) { Raise(Engine().SetInBufferSize(size)); }
    bool GetKeepAlive() const { return Engine().GetKeepAlive(); }
    void SetKeepAlive(bool on) { Raise(Engine().SetKeepAlive(on)); }
    bool GetLinger() const { return Engine().GetLinger(); }
    void SetLinger(bool on) { Raise(Engine().SetLinger(on)); }
    void SetLocalHost(const AnsiString&) {}
    uint16_t GetLocalPort() const { return Engine().GetLocalPort(); }
    void SetLocalPort(uint16_t port) { Raise(Engine().SetLocalPort(port)); }
    int32_t GetMaxLineLength() const { return Engine().GetMaxLineLength(); }
    // Only the low 16 bits count.
    void SetMaxLineLength(int32_t length) { Raise(Engine().SetMaxLineLength(static_cast<uint16_t>(length))); }
    uint16_t GetOutBufferSize() const { return Engine().GetOutBufferSize(); }
    void SetOutBufferSize(uint16_t size) { Raise(Engine().SetOutBufferSize(size)); }
    AnsiString GetRemoteHost() const { return Engine().GetRemoteHost(); }
    void SetRemoteHost(const AnsiString& host) { Raise(Engine().SetRemoteHost(host.c_str())); }
    uint16_t GetRemotePort() const { return Engine().GetRemotePort(); }
    void SetRemotePort(uint16_t port) { Raise(Engine().SetRemotePort(port)); }
    int GetSocketHandle() const;

    // IPPortEvents: fired by the core from the message loop.
    void FireConnected(int code, const char* description) override;
    void FireDisconnected(int code, const char* description) override;
    void FireDataIn(const char* text, uint16_t length, bool eol) override;
    void FireReadyToSend() override;

private:
    AnsiString m_eol;
};
