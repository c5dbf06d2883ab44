/*
 * Wraps the ICMP core on top of the datagram component, so socket notifications reach it through
 * TinetDgram's window dispatch, while Icmp() reaches the ICMP-specific engine. Message type and
 * subtype are plain fields; the other setters go through core calls whose results reach Raise.
 */
#include "internet/extra/TinetICMPPort.h"

TinetICMPPort::TinetICMPPort(TComponent* owner, bool designing) : TinetDgram(owner, designing) {
    CICMPPort* core = new CICMPPort;
    core->Events = this;
    AttachCore(core, "ICMPPort");
}

TinetICMPPort::~TinetICMPPort() { DetachCore(); }

bool TinetICMPPort::GetDontRoute() const { return Icmp().GetDontRoute(); }
void TinetICMPPort::SetDontRoute(bool v) { Raise(Icmp().SetDontRoute(v)); }
uint16_t TinetICMPPort::GetMaxMessageSize() const { return Icmp().GetMaxMessageSize(); }
void TinetICMPPort::SetMaxMessageSize(uint16_t v) { Raise(Icmp().SetMaxMessageSize(v)); }
uint8_t TinetICMPPort::GetMessageType() const { return Icmp().MessageType; }
void TinetICMPPort::SetMessageType(uint8_t v) { Icmp().MessageType = v; }
uint8_t TinetICMPPort::GetMessageSubType() const { return Icmp().MessageSubType; }
void TinetICMPPort::SetMessageSubType(uint8_t v) { Icmp().MessageSubType = v; }
uint16_t TinetICMPPort::GetTimeToLive() { return Icmp().GetTimeToLive(); }
void TinetICMPPort::SetTimeToLive(uint16_t v) { Raise(Icmp().SetTimeToLive(v)); }
bool TinetICMPPort::GetUseConnection() const { return Icmp().GetUseConnection(); }
void TinetICMPPort::SetUseConnection(bool v) { Raise(Icmp().SetUseConnection(v)); }

void TinetICMPPort::FireDataIn(uint8_t type, uint8_t code, const char* data, uint16_t length, bool checksumOk,
                               const char* source) {
    if (!OnDataIn) return;
    // The data is copied before the handler runs, so the handler reads a buffer owned here. A null
    // pointer yields an empty copy of length 0, and the length passed on is the copy's.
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
