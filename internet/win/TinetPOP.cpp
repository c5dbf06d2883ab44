/*
 * Wraps a CPOP engine as a socket component. The constructor creates the engine, sets itself as
 * the engine's event sink and attaches it; the destructor detaches it. Properties forward either
 * to engine methods or straight to the engine's public fields, and setters that get a status back
 * pass it to Raise. The mailbox queries read their value first and only then raise the engine's
 * last query error. Engine events return through the Fire methods, which skip absent handlers and
 * run present ones under Guarded.
 */
#include "internet/TinetPOP.h"

TinetPOP::TinetPOP(TComponent* owner, bool designing) : TInetSocketComponent(owner, designing) {
    CPOP* core = new CPOP;
    core->Events = this;
    AttachCore(core, "POP");
}

TinetPOP::~TinetPOP() {
    DetachCore();
}

TPOPActions TinetPOP::GetAction() const { return static_cast<TPOPActions>(Engine().GetAction()); }
void TinetPOP::SetAction(TPOPActions action) { Raise(Engine().DoAction(action)); }
uint32_t TinetPOP::GetMessageCount() {
    // The query runs first and LastQueryError then reports how it went, so a failure surfaces
    // through Raise after the read rather than as the returned value.
    const uint32_t v = Engine().GetMessageCount();
    Raise(Engine().LastQueryError());
    return v;
}
uint32_t TinetPOP::GetTotalSize() {
    const uint32_t v = Engine().GetTotalSize();
    Raise(Engine().LastQueryError());
    return v;
}
uint32_t TinetPOP::GetMessageSize() {
    const uint32_t v = Engine().GetMessageSize();
    Raise(Engine().LastQueryError());
    return v;
}
// MessageNumber and MaxLines are plain engine fields: setting them does no check and returns no
// status, unlike SetMaxLineLength.
uint32_t TinetPOP::GetMessageNumber() const { return Engine().MessageNumber; }
void TinetPOP::SetMessageNumber(uint32_t v) { Engine().MessageNumber = v; }
uint16_t TinetPOP::GetMaxLines() const { return Engine().MaxLines; }
void TinetPOP::SetMaxLines(uint16_t v) { Engine().MaxLines = v; }
AnsiString TinetPOP::GetUser() const { return Engine().User.Text(); }
// Store puts v into the engine's text field, which Text() reads back in the getter.
void TinetPOP::SetUser(const AnsiString& v) { Store(Engine().User, v); }
AnsiString TinetPOP::GetPassword() const { return Engine().Password.Text(); }
void TinetPOP::SetPassword(const AnsiString& v) { Store(Engine().Password, v); }
void TinetPOP::SetCommand(const AnsiString& command) { Raise(Engine().SetCommand(command.c_str())); }
uint16_t TinetPOP::GetMaxLineLength() const { return Engine().GetMaxLineLength(); }
void TinetPOP::SetMaxLineLength(uint16_t v) { Raise(Engine().SetMaxLineLength(v)); }
AnsiString TinetPOP::GetLastReply() const { return Engine().LastReply(); }
// The mail server and mail port are the engine's remote host and remote port under other names.
AnsiString TinetPOP::GetMailServer() { return Engine().GetRemoteHost(); }
void TinetPOP::SetMailServer(const AnsiString& v) { Raise(Engine().SetRemoteHost(v.c_str())); }
uint16_t TinetPOP::GetMailPort() const { return Engine().GetRemotePort(); }
void TinetPOP::SetMailPort(uint16_t port) { Raise(Engine().SetRemotePort(port)); }
uintptr_t TinetPOP::GetSocketHandle() const { return Engine().GetSocketHandle(); }
bool TinetPOP::GetConnected() const { return Engine().GetConnected(); }

void TinetPOP::FirePITrail(TPIDirections direction, const char* text) {
    if (!OnPITrail) return;
    Guarded("POP trail event", [&] { OnPITrail(this, direction, AnsiString(text ? text : "")); });
}
void TinetPOP::FireHeader(const char* field, const char* value) {
    if (!OnHeader) return;
    // A null field or value reaches the handler as an empty string.
    Guarded("POP header event", [&] { OnHeader(this, AnsiString(field ? field : ""), AnsiString(value ? value : "")); });
}
void TinetPOP::FireStartTransfer() {
    if (!OnStartTransfer) return;
    Guarded("POP start-transfer event", [&] { OnStartTransfer(this); });
}
void TinetPOP::FireTransfer(uint32_t bytes, const char* text, uint16_t length) {
    if (!OnTransfer) return;
    // A null text gives an empty copy of length 0, and the length handed on is the copy's size,
    // not the length argument.
    const AnsiString copy(text ? text : "", text ? length : 0);
    Guarded("POP transfer event", [&] {
        OnTransfer(this, static_cast<int32_t>(bytes), copy.c_str(), static_cast<uint16_t>(copy.size()));
    });
}
void TinetPOP::FireEndTransfer() {
    if (!OnEndTransfer) return;
    Guarded("POP end-transfer event", [&] { OnEndTransfer(this); });
}
