/*
 * Wraps a CSMTP engine as a socket component, created and attached in the constructor and detached
 * in the destructor, with this component as its event sink. The named header properties go through
 * the engine's SetHeader, whose status is raised. OtherHeaders, AttachedFile and Hello are stored
 * directly and give no status. The message text has its own engine setter, and the server, port
 * and command are forwarded like those of the other socket components. The Fire methods relay
 * engine events to handlers under Guarded; the transfer event carries only a byte count.
 */
#include "internet/TinetSMTP.h"

TinetSMTP::TinetSMTP(TComponent* owner, bool designing) : TInetSocketComponent(owner, designing) {
    CSMTP* core = new CSMTP;
    core->Events = this;
    AttachCore(core, "SMTP");
}

TinetSMTP::~TinetSMTP() {
    DetachCore();
}

TSMTPActions TinetSMTP::GetAction() const { return static_cast<TSMTPActions>(Engine().GetAction()); }
void TinetSMTP::SetAction(TSMTPActions action) { Raise(Engine().DoAction(action)); }
AnsiString TinetSMTP::GetFrom() const { return Engine().From.Text(); }
// SetHeader is given the engine field to fill, so the header setters differ only in the field they
// pass.
void TinetSMTP::SetFrom(const AnsiString& v) { Raise(Engine().SetHeader(Engine().From, v.c_str())); }
AnsiString TinetSMTP::GetTo() const { return Engine().To.Text(); }
void TinetSMTP::SetTo(const AnsiString& v) { Raise(Engine().SetHeader(Engine().To, v.c_str())); }
AnsiString TinetSMTP::GetCc() const { return Engine().Cc.Text(); }
void TinetSMTP::SetCc(const AnsiString& v) { Raise(Engine().SetHeader(Engine().Cc, v.c_str())); }
AnsiString TinetSMTP::GetBCc() const { return Engine().BCc.Text(); }
void TinetSMTP::SetBCc(const AnsiString& v) { Raise(Engine().SetHeader(Engine().BCc, v.c_str())); }
AnsiString TinetSMTP::GetReplyTo() const { return Engine().ReplyTo.Text(); }
void TinetSMTP::SetReplyTo(const AnsiString& v) { Raise(Engine().SetHeader(Engine().ReplyTo, v.c_str())); }
AnsiString TinetSMTP::GetDate() const { return Engine().Date.Text(); }
void TinetSMTP::SetDate(const AnsiString& v) { Raise(Engine().SetHeader(Engine().Date, v.c_str())); }
AnsiString TinetSMTP::GetSubject() const { return Engine().Subject.Text(); }
void TinetSMTP::SetSubject(const AnsiString& v) { Raise(Engine().SetHeader(Engine().Subject, v.c_str())); }
AnsiString TinetSMTP::GetOtherHeaders() const { return Engine().OtherHeaders.Text(); }
// Stored directly rather than through SetHeader, so no status comes back to raise.
void TinetSMTP::SetOtherHeaders(const AnsiString& v) { Store(Engine().OtherHeaders, v); }
// Built from the stored length rather than the zero-terminated text, so the getter returns
// MessageText.Length() bytes even past a zero byte.
AnsiString TinetSMTP::GetMessageText() const { return AnsiString(Engine().MessageText.Text(), Engine().MessageText.Length()); }
// Goes through the engine's own setter, whose status is raised, unlike the directly stored fields.
void TinetSMTP::SetMessageText(const AnsiString& v) { Raise(Engine().SetMessageText(v.c_str())); }
AnsiString TinetSMTP::GetAttachedFile() const { return Engine().AttachedFile.Text(); }
void TinetSMTP::SetAttachedFile(const AnsiString& v) { Store(Engine().AttachedFile, v); }
AnsiString TinetSMTP::GetHello() const { return Engine().Hello.Text(); }
void TinetSMTP::SetHello(const AnsiString& v) { Store(Engine().Hello, v); }
uint16_t TinetSMTP::GetMaxHeaderLength() const { return Engine().MaxHeaderLength; }
// A plain field write, with no status to raise.
void TinetSMTP::SetMaxHeaderLength(uint16_t v) { Engine().MaxHeaderLength = v; }
void TinetSMTP::SetCommand(const AnsiString& command) { Raise(Engine().SetCommand(command.c_str())); }
AnsiString TinetSMTP::GetLastReply() const { return Engine().LastReply(); }
AnsiString TinetSMTP::GetMailServer() { return Engine().GetRemoteHost(); }
void TinetSMTP::SetMailServer(const AnsiString& v) { Raise(Engine().SetRemoteHost(v.c_str())); }
uint16_t TinetSMTP::GetMailPort() const { return Engine().GetRemotePort(); }
void TinetSMTP::SetMailPort(uint16_t port) { Raise(Engine().SetRemotePort(port)); }
uintptr_t TinetSMTP::GetSocketHandle() const { return Engine().GetSocketHandle(); }
bool TinetSMTP::GetConnected() const { return Engine().GetConnected(); }

void TinetSMTP::FirePITrail(TPIDirections direction, const char* text) {
    if (!OnPITrail) return;
    Guarded("SMTP trail event", [&] { OnPITrail(this, direction, AnsiString(text ? text : "")); });
}
void TinetSMTP::FireStartTransfer() {
    if (!OnStartTransfer) return;
    Guarded("SMTP start-transfer event", [&] { OnStartTransfer(this); });
}
// Unlike the FTP and POP components, this transfer event carries only the byte count, cast to
// signed 32 bits.
void TinetSMTP::FireTransfer(uint32_t bytes) {
    if (!OnTransfer) return;
    Guarded("SMTP transfer event", [&] { OnTransfer(this, static_cast<int32_t>(bytes)); });
}
void TinetSMTP::FireEndTransfer() {
    if (!OnEndTransfer) return;
    Guarded("SMTP end-transfer event", [&] { OnEndTransfer(this); });
}
