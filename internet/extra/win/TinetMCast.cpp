#include "internet/extra/TinetMCast.h"

TinetMCast::TinetMCast(TComponent* owner, bool designing) : InetCore(owner, designing) {
    CMCast* core = new CMCast;
    core->Events = this;
    AttachCore(core, "MCast");
}

TinetMCast::~TinetMCast() { DetachCore(); }

void TinetMCast::Raise(int code) const {
    if (code) Mc().RaiseError(code);
}

void TinetMCast::CtlProc(TMessage& message) {
    if (message.Msg == MCastEventMessage && Core) {
        Mc().OnSocketEvent(static_cast<SOCKET>(message.WParam), message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

bool TinetMCast::GetAcceptData() const { return Mc().GetAcceptData(); }
void TinetMCast::SetAcceptData(bool v) { Raise(Mc().SetAcceptData(v)); }
bool TinetMCast::GetActive() const { return Mc().GetActive(); }
void TinetMCast::SetActive(bool v) { Raise(Mc().SetActive(v)); }
void TinetMCast::SetDataToSend(const AnsiString& bytes) {
    Raise(Mc().Send(bytes.data(), static_cast<uint32_t>(bytes.size())));
}
void TinetMCast::SetDataToSend(const char* bytes, uint16_t length) { Raise(Mc().Send(bytes, bytes ? length : 0)); }
uint16_t TinetMCast::GetInBufferSize() const { return Mc().GetInBufferSize(); }
void TinetMCast::SetInBufferSize(uint16_t v) { Raise(Mc().SetInBufferSize(v)); }
uint16_t TinetMCast::GetOutBufferSize() const { return Mc().GetOutBufferSize(); }
void TinetMCast::SetOutBufferSize(uint16_t v) { Raise(Mc().SetOutBufferSize(v)); }
AnsiString TinetMCast::GetLocalHost() { return Mc().GetLocalHost(); }
void TinetMCast::SetLocalHost(const AnsiString& v) { Raise(Mc().SetLocalHost(v.c_str())); }
uint16_t TinetMCast::GetLocalPort() { return Mc().GetLocalPort(); }
void TinetMCast::SetLocalPort(uint16_t v) { Raise(Mc().SetLocalPort(v)); }
bool TinetMCast::GetLoopback() const { return Mc().GetLoopback(); }
void TinetMCast::SetLoopback(bool v) { Raise(Mc().SetLoopback(v)); }
uint16_t TinetMCast::GetMaxPacketSize() const { return Mc().GetMaxPacketSize(); }
void TinetMCast::SetMaxPacketSize(uint16_t v) { Raise(Mc().SetMaxPacketSize(v)); }
AnsiString TinetMCast::GetMulticastGroup() { return Mc().GetMulticastGroup(); }
void TinetMCast::SetMulticastGroup(const AnsiString& v) { Raise(Mc().SetMulticastGroup(v.c_str())); }
AnsiString TinetMCast::GetReceiveInterface() { return Mc().GetReceiveInterface(); }
void TinetMCast::SetReceiveInterface(const AnsiString& v) { Mc().SetReceiveInterface(v.c_str()); }
AnsiString TinetMCast::GetRemoteHost() { return Mc().GetRemoteHost(); }
void TinetMCast::SetRemoteHost(const AnsiString& v) { Raise(Mc().SetRemoteHost(v.c_str())); }
uint16_t TinetMCast::GetRemotePort() const { return Mc().RemotePort; }
void TinetMCast::SetRemotePort(uint16_t v) { Mc().RemotePort = v; }
AnsiString TinetMCast::GetSendInterface() { return Mc().GetSendInterface(); }
void TinetMCast::SetSendInterface(const AnsiString& v) { Raise(Mc().SetSendInterface(v.c_str())); }
uintptr_t TinetMCast::GetSocketHandle() const { return Mc().GetSocketHandle(); }
uint16_t TinetMCast::GetTimeToLive() const { return Mc().GetTimeToLive(); }
void TinetMCast::SetTimeToLive(uint16_t v) { Raise(Mc().SetTimeToLive(v)); }

bool TinetMCast::GetWinsockLoaded() const { return Mc().GetWinsockLoaded(); }
void TinetMCast::SetWinsockLoaded(bool loaded) { Raise(Mc().SetWinsockLoaded(loaded)); }

void TinetMCast::FireDataIn(const char* data, uint16_t length, const char* source, uint16_t port) {
    if (!OnDataIn) return;
    const AnsiString copy(data ? data : "", data ? length : 0);
    Guarded("MCast data event", [&] {
        OnDataIn(this, copy.c_str(), static_cast<uint16_t>(copy.size()), AnsiString(source ? source : ""), port);
    });
}
void TinetMCast::FireReadyToSend() {
    if (!OnReadyToSend) return;
    Guarded("MCast ready-to-send event", [&] { OnReadyToSend(this); });
}
