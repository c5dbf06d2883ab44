#include "internet/TinetPOP.h"

#include "internet/ctlclass/WinsockLib.h"

TinetPOP::TinetPOP(TComponent* owner, bool designing) : InetCore(owner, designing) {
    CPOP* core = new CPOP;
    core->Events = this;
    AttachCore(core, "POP");
}

TinetPOP::~TinetPOP() {
    DetachCore();
}

CPOP& TinetPOP::Pop() const { return *static_cast<CPOP*>(Core); }

void TinetPOP::Raise(int code) const {
    if (code) Pop().RaiseError(code);
}

void TinetPOP::CtlProc(TMessage& message) {
    if (message.Msg == SocketEventMessage && Core) {
        Pop().OnSocketEvent(static_cast<SOCKET>(message.WParam), message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

TPOPActions TinetPOP::GetAction() const { return static_cast<TPOPActions>(Pop().GetAction()); }
void TinetPOP::SetAction(TPOPActions action) { Raise(Pop().DoAction(action)); }
uint32_t TinetPOP::GetMessageCount() {
    const uint32_t v = Pop().GetMessageCount();
    Raise(Pop().LastQueryError());
    return v;
}
uint32_t TinetPOP::GetTotalSize() {
    const uint32_t v = Pop().GetTotalSize();
    Raise(Pop().LastQueryError());
    return v;
}
uint32_t TinetPOP::GetMessageSize() {
    const uint32_t v = Pop().GetMessageSize();
    Raise(Pop().LastQueryError());
    return v;
}
uint32_t TinetPOP::GetMessageNumber() const { return Pop().MessageNumber; }
void TinetPOP::SetMessageNumber(uint32_t v) { Pop().MessageNumber = v; }
uint16_t TinetPOP::GetMaxLines() const { return Pop().MaxLines; }
void TinetPOP::SetMaxLines(uint16_t v) { Pop().MaxLines = v; }
AnsiString TinetPOP::GetUser() const { return Pop().User.Text(); }
void TinetPOP::SetUser(const AnsiString& v) { Raise(Pop().User.Set(v.c_str())); }
AnsiString TinetPOP::GetPassword() const { return Pop().Password.Text(); }
void TinetPOP::SetPassword(const AnsiString& v) { Raise(Pop().Password.Set(v.c_str())); }
void TinetPOP::SetCommand(const AnsiString& command) { Raise(Pop().SetCommand(command.c_str())); }
uint16_t TinetPOP::GetMaxLineLength() const { return Pop().GetMaxLineLength(); }
void TinetPOP::SetMaxLineLength(uint16_t v) { Raise(Pop().SetMaxLineLength(v)); }
AnsiString TinetPOP::GetLastReply() const { return Pop().LastReply(); }
AnsiString TinetPOP::GetLocalHost() { return Pop().GetLocalHost(); }
AnsiString TinetPOP::GetMailServer() { return Pop().GetRemoteHost(); }
void TinetPOP::SetMailServer(const AnsiString& v) { Raise(Pop().SetRemoteHost(v.c_str())); }
uint16_t TinetPOP::GetMailPort() const { return Pop().GetRemotePort(); }
void TinetPOP::SetMailPort(uint16_t port) { Raise(Pop().SetRemotePort(port)); }
uintptr_t TinetPOP::GetSocketHandle() const { return Pop().GetSocketHandle(); }
bool TinetPOP::GetConnected() const { return Pop().GetConnected(); }

bool TinetPOP::GetWinsockLoaded() const { return Pop().GetWinsockLoaded(); }
void TinetPOP::SetWinsockLoaded(bool loaded) { Raise(Pop().SetWinsockLoaded(loaded)); }

void TinetPOP::FirePITrail(TPIDirections direction, const char* text) {
    if (!OnPITrail) return;
    Guarded("POP trail event", [&] { OnPITrail(this, direction, AnsiString(text ? text : "")); });
}
void TinetPOP::FireHeader(const char* field, const char* value) {
    if (!OnHeader) return;
    Guarded("POP header event", [&] { OnHeader(this, AnsiString(field ? field : ""), AnsiString(value ? value : "")); });
}
void TinetPOP::FireStartTransfer() {
    if (!OnStartTransfer) return;
    Guarded("POP start-transfer event", [&] { OnStartTransfer(this); });
}
void TinetPOP::FireTransfer(uint32_t bytes, const char* text, uint16_t length) {
    if (!OnTransfer) return;
    const AnsiString copy(text ? text : "", text ? length : 0);
    Guarded("POP transfer event", [&] {
        OnTransfer(this, static_cast<int32_t>(bytes), copy.c_str(), static_cast<uint16_t>(copy.size()));
    });
}
void TinetPOP::FireEndTransfer() {
    if (!OnEndTransfer) return;
    Guarded("POP end-transfer event", [&] { OnEndTransfer(this); });
}
