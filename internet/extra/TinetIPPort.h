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

// What the TCP port and the Telnet component publish alike about their connection. Neither
// blocks: a write starts the work and the socket notifications finish it.
template <class CoreT>
class TInetTcpComponent : public TInetSocketComponent<CoreT> {
public:
    bool GetAcceptData() const { return this->Engine().GetAcceptData(); }
    void SetAcceptData(bool on) { this->Raise(this->Engine().SetAcceptData(on)); }
    int32_t GetBytesSent() const { return static_cast<int32_t>(this->Engine().GetBytesSent()); }
    bool GetConnected() const { return this->Engine().GetConnected(); }
    // true starts a connection and returns at once; OnConnected tells how it went.
    void SetConnected(bool on) { this->Raise(this->Engine().Connect(on)); }
    // One send call of the bytes as they are: 10035 when the socket took only part (BytesSent
    // says how much).
    void SetDataToSend(const AnsiString& data) { SetDataToSend(data.data(), this->PieceLength(data)); }
    void SetDataToSend(const char* data, uint16_t length) { this->Raise(this->Engine().Send(data, length, 0)); }
    bool GetKeepAlive() const { return this->Engine().GetKeepAlive(); }
    void SetKeepAlive(bool on) { this->Raise(this->Engine().SetKeepAlive(on)); }
    bool GetLinger() const { return this->Engine().GetLinger(); }
    void SetLinger(bool on) { this->Raise(this->Engine().SetLinger(on)); }
    // The local address is the system's choice: a write changes nothing.
    void SetLocalHost(const AnsiString&) {}
    uint16_t GetLocalPort() const { return this->Engine().GetLocalPort(); }
    void SetLocalPort(uint16_t port) { this->Raise(this->Engine().SetLocalPort(port)); }
    AnsiString GetRemoteHost() const { return this->Engine().GetRemoteHost(); }
    void SetRemoteHost(const AnsiString& host) { this->Raise(this->Engine().SetRemoteHost(host.c_str())); }
    uint16_t GetRemotePort() const { return this->Engine().GetRemotePort(); }
    void SetRemotePort(uint16_t port) { this->Raise(this->Engine().SetRemotePort(port)); }
    // -1 while there is no socket.
    int GetSocketHandle() const {
        const SOCKET s = this->Engine().GetSocketHandle();
        return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
    }

protected:
    using TInetSocketComponent<CoreT>::TInetSocketComponent;
};

class TinetIPPort : public TInetTcpComponent<CIPPort>, public IPPortEvents {
public:
    explicit TinetIPPort(TComponent* owner = nullptr, bool designing = false);
    ~TinetIPPort() override;

    TInetStatusEvent OnConnected;
    TIPPortDataInEvent OnDataIn;
    TInetStatusEvent OnDisconnected;
    TInetNotifyEvent OnReadyToSend;
    // OnError (InetCore's): "Winsock error in recv()", "Winsock error in LocalPort", 200.

    AnsiString GetEOL() const { return m_eol; }
    void SetEOL(const AnsiString& eol) { SetEOL(eol.data(), PieceLength(eol)); }
    void SetEOL(const char* bytes, uint16_t length);
    uint16_t GetInBufferSize() const { return Engine().GetInBufferSize(); }
    void SetInBufferSize(uint16_t size) { Raise(Engine().SetInBufferSize(size)); }
    int32_t GetMaxLineLength() const { return Engine().GetMaxLineLength(); }
    // Only the low 16 bits count.
    void SetMaxLineLength(int32_t length) { Raise(Engine().SetMaxLineLength(static_cast<uint16_t>(length))); }
    uint16_t GetOutBufferSize() const { return Engine().GetOutBufferSize(); }
    void SetOutBufferSize(uint16_t size) { Raise(Engine().SetOutBufferSize(size)); }

    // IPPortEvents: fired by the core from the message loop.
    void FireConnected(int code, const char* description) override;
    void FireDisconnected(int code, const char* description) override;
    void FireDataIn(const char* text, uint16_t length, bool eol) override;
    void FireReadyToSend() override;

private:
    AnsiString m_eol;
};
