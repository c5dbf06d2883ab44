/*
 * Wraps the multicast core on the datagram component, which supplies the socket dispatch, while
 * Mc() reaches the multicast engine. Group, interfaces, ports, loopback, packet size and time to
 * live map onto core calls. Incoming datagrams reach OnDataIn with the sender's address and port.
 */
#include "internet/extra/TinetMCast.h"

TinetMCast::TinetMCast(TComponent* owner, bool designing) : TinetDgram(owner, designing) {
    CMCast* core = new CMCast;
    core->Events = this;
    AttachCore(core, "MCast");
}

TinetMCast::~TinetMCast() { DetachCore(); }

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
uint16_t TinetMCast::GetRemotePort() const { return Mc().RemotePort; }
// RemotePort is a plain field, written with no check and nothing raised.
void TinetMCast::SetRemotePort(uint16_t v) { Mc().RemotePort = v; }
AnsiString TinetMCast::GetSendInterface() { return Mc().GetSendInterface(); }
void TinetMCast::SetSendInterface(const AnsiString& v) { Raise(Mc().SetSendInterface(v.c_str())); }
uint16_t TinetMCast::GetTimeToLive() const { return Mc().GetTimeToLive(); }
void TinetMCast::SetTimeToLive(uint16_t v) { Raise(Mc().SetTimeToLive(v)); }

void TinetMCast::FireDataIn(const char* data, uint16_t length, const char* source, uint16_t port) {
    if (!OnDataIn) return;
    // The datagram is copied before the handler runs. A null pointer gives an empty copy of length
    // 0, and a null source gives an empty address.
    const AnsiString copy(data ? data : "", data ? length : 0);
    Guarded("MCast data event", [&] {
        OnDataIn(this, copy.c_str(), static_cast<uint16_t>(copy.size()), AnsiString(source ? source : ""), port);
    });
}
void TinetMCast::FireReadyToSend() {
    if (!OnReadyToSend) return;
    Guarded("MCast ready-to-send event", [&] { OnReadyToSend(this); });
}
