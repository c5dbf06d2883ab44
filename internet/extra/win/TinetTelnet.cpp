/*
 * Binds the Telnet core to the component. The core's events reach the Fire overrides, which call
 * the bound handler inside Guarded under the event's name. The five command and option events
 * share FireInteger, and data and subnegotiation text are copied before the handler sees them.
 */
#include "internet/extra/TinetTelnet.h"

TinetTelnet::TinetTelnet(TComponent* owner, bool designing) : TInetTcpComponent(owner, designing) {
    AttachCore(new CTelnet, "Telnet");
}

TinetTelnet::~TinetTelnet() { DetachCore(); }

void TinetTelnet::FireConnected(int code, const char* description) {
    if (!OnConnected) return;
    Guarded("Telnet Connected event", [&] { OnConnected(this, code, AnsiString(description ? description : "")); });
}

void TinetTelnet::FireDisconnected(int code, const char* description) {
    if (!OnDisconnected) return;
    Guarded("Telnet Disconnected event", [&] { OnDisconnected(this, code, AnsiString(description ? description : "")); });
}

// The end-of-line flag is dropped, since OnDataIn has no parameter for it.
void TinetTelnet::FireDataIn(const char* text, uint16_t length, bool) {
    if (!OnDataIn) return;
    // The copy is zero-terminated and owned here for the handler's call; the length passed on is
    // the core's.
    const std::string copy(text, length);
    Guarded("Telnet DataIn event", [&] { OnDataIn(this, copy.c_str(), length); });
}

void TinetTelnet::FireReadyToSend() {
    if (!OnReadyToSend) return;
    Guarded("Telnet ReadyToSend event", [&] { OnReadyToSend(this); });
}

// One body serves all the integer events; where names the event for Guarded.
void TinetTelnet::FireInteger(const TInetIntegerEvent& event, const char* where, int value) {
    if (!event) return;
    Guarded(where, [&] { event(this, value); });
}

void TinetTelnet::FireCommand(int code) { FireInteger(OnCommand, "Telnet Command event", code); }
void TinetTelnet::FireDo(int option) { FireInteger(OnDo, "Telnet Do event", option); }
void TinetTelnet::FireDont(int option) { FireInteger(OnDont, "Telnet Dont event", option); }
void TinetTelnet::FireWill(int option) { FireInteger(OnWill, "Telnet Will event", option); }
void TinetTelnet::FireWont(int option) { FireInteger(OnWont, "Telnet Wont event", option); }

void TinetTelnet::FireSubOption(const char* text, uint16_t length) {
    if (!OnSubOption) return;
    const std::string copy(text, length);
    Guarded("Telnet SubOption event", [&] { OnSubOption(this, copy.c_str(), length); });
}
