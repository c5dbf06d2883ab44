#include "internet/extra/TinetICMPPort.h"

TinetICMPPort::TinetICMPPort(TComponent* owner, bool designing) : InetCore(owner, designing) {
    CICMPPort* core = new CICMPPort;
    core->Events = this;
    AttachCore(core, "ICMPPort");
}

TinetICMPPort::~TinetICMPPort() { DetachCore(); }

void TinetICMPPort::Raise(int code) const {
    if (code) Icmp().RaiseError(code);
}

void TinetICMPPort::CtlProc(TMessage& message) {
    if (message.Msg == ICMPEventMessage && Core) {
        Icmp().OnSocketEvent(static_cast<SOCKET>(message.WParam), message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

bool TinetICMPPort::GetAcceptData() const { return Icmp().GetAcceptData(); }
void TinetICMPPort::SetAcceptData(bool v) { Raise(Icmp().SetAcceptData(v)); }
bool TinetICMPPort::GetActive() const { return Icmp().GetActive(); }
void TinetICMPPort::SetActive(bool v) { Raise(Icmp().SetActive(v)); }
void TinetICMPPort::SetDataToSend(const AnsiString& bytes) {
    Raise(Icmp().Send(bytes.data(), static_cast<uint32_t>(bytes.size())));
}
void TinetICMPPort::SetDataToSend(const char* bytes, uint16_t length) { Raise(Icmp().Send(bytes, bytes ? length : 0)); }
bool TinetICMPPort::GetDontRoute() const { return Icmp().GetDontRoute(); }
void TinetICMPPort::SetDontRoute(bool v) { Raise(Icmp().SetDontRoute(v)); }
uint16_t TinetICMPPort::GetInBufferSize() const { return Icmp().GetInBufferSize(); }
void TinetICMPPort::SetInBufferSize(uint16_t v) { Raise(Icmp().SetInBufferSize(v)); }
uint16_t TinetICMPPort::GetOutBufferSize() const { return Icmp().GetOutBufferSize(); }
void TinetICMPPort::SetOutBufferSize(uint16_t v) { Raise(Icmp().SetOutBufferSize(v)); }
AnsiString TinetICMPPort::GetLocalHost() { return Icmp().GetLocalHost(); }
void TinetICMPPort::SetLocalHost(const AnsiString& v) { Raise(Icmp().SetLocalHost(v.c_str())); }
uint16_t TinetICMPPort::GetMaxMessageSize() const { return Icmp().GetMaxMessageSize(); }
void TinetICMPPort::SetMaxMessageSize(uint16_t v) { Raise(Icmp().SetMaxMessageSize(v)); }
uint8_t TinetICMPPort::GetMessageType() const { return Icmp().MessageType; }
void TinetICMPPort::SetMessageType(uint8_t v) { Icmp().MessageType = v; }
uint8_t TinetICMPPort::GetMessageSubType() const { return Icmp().MessageSubType; }
void TinetICMPPort::SetMessageSubType(uint8_t v) { Icmp().MessageSubType = v; }
AnsiString TinetICMPPort::GetRemoteHost() { return Icmp().GetRemoteHost(); }
void TinetICMPPort::SetRemoteHost(const AnsiString& v) { Raise(Icmp().SetRemoteHost(v.c_str())); }
uintptr_t TinetICMPPort::GetSocketHandle() const { return Icmp().GetSocketHandle(); }
uint16_t TinetICMPPort::GetTimeToLive() { return Icmp().GetTimeToLive(); }
void TinetICMPPort::SetTimeToLive(uint16_t v) { Raise(Icmp().SetTimeToLive(v)); }
bool TinetICMPPort::GetUseConnection() const { return Icmp().GetUseConnection(); }
void TinetICMPPort::SetUseConnection(bool v) { Raise(Icmp().SetUseConnection(v)); }

bool TinetICMPPort::GetWinsockLoaded() const { return Icmp().GetWinsockLoaded(); }
void TinetICMPPort::SetWinsockLoaded(bool loaded) { Raise(Icmp().SetWinsockLoaded(loaded)); }

void TinetICMPPort::FireDataIn(uint8_t type, uint8_t code, const char* data, uint16_t length, bool checksumOk,
                               const char* source) {
    if (!OnDataIn) return;
    const AnsiString copy(data ? data : "", data ? length : 0);
    Guarded("ICMP data event", [&] {
        OnDataIn(this, type, code, copy.c_str(), static_cast<uint16_t>(copy.size()), checksumOk,
                 AnsiString(source ? source : ""));
    });
}
void TinetICMPPort::FireReadyToSend() {
    if (!OnReadyToSend) return;
    Guarded("ICMP ready-to-send event", [&] { OnReadyToSend(this); });
}
