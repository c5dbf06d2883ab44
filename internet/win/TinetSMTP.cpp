#include "internet/TinetSMTP.h"

#include "internet/ctlclass/WinsockLib.h"

TinetSMTP::TinetSMTP(TComponent* owner, bool designing) : InetCore(owner, designing) {
    CSMTP* core = new CSMTP;
    core->Events = this;
    AttachCore(core, "SMTP");
}

TinetSMTP::~TinetSMTP() {
    DetachCore();
}

CSMTP& TinetSMTP::Smtp() const { return *static_cast<CSMTP*>(Core); }

void TinetSMTP::Raise(int code) const {
    if (code) Smtp().RaiseError(code);
}

void TinetSMTP::CtlProc(TMessage& message) {
    if (message.Msg == SocketEventMessage && Core) {
        Smtp().OnSocketEvent(static_cast<SOCKET>(message.WParam), message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

TSMTPActions TinetSMTP::GetAction() const { return static_cast<TSMTPActions>(Smtp().GetAction()); }
void TinetSMTP::SetAction(TSMTPActions action) { Raise(Smtp().DoAction(action)); }
AnsiString TinetSMTP::GetFrom() const { return Smtp().From.Text(); }
void TinetSMTP::SetFrom(const AnsiString& v) { Raise(Smtp().SetHeader(Smtp().From, v.c_str())); }
AnsiString TinetSMTP::GetTo() const { return Smtp().To.Text(); }
void TinetSMTP::SetTo(const AnsiString& v) { Raise(Smtp().SetHeader(Smtp().To, v.c_str())); }
AnsiString TinetSMTP::GetCc() const { return Smtp().Cc.Text(); }
void TinetSMTP::SetCc(const AnsiString& v) { Raise(Smtp().SetHeader(Smtp().Cc, v.c_str())); }
AnsiString TinetSMTP::GetBCc() const { return Smtp().BCc.Text(); }
void TinetSMTP::SetBCc(const AnsiString& v) { Raise(Smtp().SetHeader(Smtp().BCc, v.c_str())); }
AnsiString TinetSMTP::GetReplyTo() const { return Smtp().ReplyTo.Text(); }
void TinetSMTP::SetReplyTo(const AnsiString& v) { Raise(Smtp().SetHeader(Smtp().ReplyTo, v.c_str())); }
AnsiString TinetSMTP::GetDate() const { return Smtp().Date.Text(); }
void TinetSMTP::SetDate(const AnsiString& v) { Raise(Smtp().SetHeader(Smtp().Date, v.c_str())); }
AnsiString TinetSMTP::GetSubject() const { return Smtp().Subject.Text(); }
void TinetSMTP::SetSubject(const AnsiString& v) { Raise(Smtp().SetHeader(Smtp().Subject, v.c_str())); }
AnsiString TinetSMTP::GetOtherHeaders() const { return Smtp().OtherHeaders.Text(); }
void TinetSMTP::SetOtherHeaders(const AnsiString& v) { Raise(Smtp().OtherHeaders.Set(v.c_str())); }
AnsiString TinetSMTP::GetMessageText() const { return AnsiString(Smtp().MessageText.Text(), Smtp().MessageText.Length()); }
void TinetSMTP::SetMessageText(const AnsiString& v) { Raise(Smtp().SetMessageText(v.c_str())); }
AnsiString TinetSMTP::GetAttachedFile() const { return Smtp().AttachedFile.Text(); }
void TinetSMTP::SetAttachedFile(const AnsiString& v) { Raise(Smtp().AttachedFile.Set(v.c_str())); }
AnsiString TinetSMTP::GetHello() const { return Smtp().Hello.Text(); }
void TinetSMTP::SetHello(const AnsiString& v) { Raise(Smtp().Hello.Set(v.c_str())); }
uint16_t TinetSMTP::GetMaxHeaderLength() const { return Smtp().MaxHeaderLength; }
void TinetSMTP::SetMaxHeaderLength(uint16_t v) { Smtp().MaxHeaderLength = v; }
void TinetSMTP::SetCommand(const AnsiString& command) { Raise(Smtp().SetCommand(command.c_str())); }
AnsiString TinetSMTP::GetLastReply() const { return Smtp().LastReply(); }
AnsiString TinetSMTP::GetLocalHost() { return Smtp().GetLocalHost(); }
AnsiString TinetSMTP::GetMailServer() { return Smtp().GetRemoteHost(); }
void TinetSMTP::SetMailServer(const AnsiString& v) { Raise(Smtp().SetRemoteHost(v.c_str())); }
uint16_t TinetSMTP::GetMailPort() const { return Smtp().GetRemotePort(); }
void TinetSMTP::SetMailPort(uint16_t port) { Raise(Smtp().SetRemotePort(port)); }
uintptr_t TinetSMTP::GetSocketHandle() const { return Smtp().GetSocketHandle(); }
bool TinetSMTP::GetConnected() const { return Smtp().GetConnected(); }

bool TinetSMTP::GetWinsockLoaded() const { return Smtp().GetWinsockLoaded(); }
void TinetSMTP::SetWinsockLoaded(bool loaded) { Raise(Smtp().SetWinsockLoaded(loaded)); }

void TinetSMTP::FirePITrail(TPIDirections direction, const char* text) {
    if (!OnPITrail) return;
    Guarded("SMTP trail event", [&] { OnPITrail(this, direction, AnsiString(text ? text : "")); });
}
void TinetSMTP::FireStartTransfer() {
    if (!OnStartTransfer) return;
    Guarded("SMTP start-transfer event", [&] { OnStartTransfer(this); });
}
void TinetSMTP::FireTransfer(uint32_t bytes) {
    if (!OnTransfer) return;
    Guarded("SMTP transfer event", [&] { OnTransfer(this, static_cast<int32_t>(bytes)); });
}
void TinetSMTP::FireEndTransfer() {
    if (!OnEndTransfer) return;
    Guarded("SMTP end-transfer event", [&] { OnEndTransfer(this); });
}
