/*
 * Binds the TCP port core to the component. The end-of-line setting is kept alongside the
 * engine's, and each Fire method forwards a core event to its handler, if one is bound, through
 * Guarded.
 */
#include "internet/extra/TinetIPPort.h"

TinetIPPort::TinetIPPort(TComponent* owner, bool designing) : TInetTcpComponent(owner, designing) {
    AttachCore(new CIPPort, "IPPort");
}

TinetIPPort::~TinetIPPort() { DetachCore(); }

void TinetIPPort::SetEOL(const char* bytes, uint16_t length) {
    // The engine's call comes first: if Raise throws, m_eol keeps its previous bytes.
    Raise(Engine().SetEOL(bytes, length));
    m_eol.assign(bytes, length);
}

void TinetIPPort::FireConnected(int code, const char* description) {
    if (!OnConnected) return;
    Guarded("TCP port Connected event", [&] { OnConnected(this, code, AnsiString(description ? description : "")); });
}

void TinetIPPort::FireDisconnected(int code, const char* description) {
    if (!OnDisconnected) return;
    Guarded("TCP port Disconnected event", [&] { OnDisconnected(this, code, AnsiString(description ? description : "")); });
}

void TinetIPPort::FireDataIn(const char* text, uint16_t length, bool eol) {
    if (!OnDataIn) return;
    // The handler gets a copy of its own, zero-terminated; a copy that cannot be made reaches
    // the core as an allocation failure (error 200).
    const std::string copy(text, length);
    // The original length is passed, so bytes after an embedded zero still count.
    Guarded("TCP port DataIn event", [&] { OnDataIn(this, copy.c_str(), length, eol); });
}

void TinetIPPort::FireReadyToSend() {
    if (!OnReadyToSend) return;
    Guarded("TCP port ReadyToSend event", [&] { OnReadyToSend(this); });
}
