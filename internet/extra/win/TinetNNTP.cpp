#include "internet/extra/TinetNNTP.h"

TinetNNTP::TinetNNTP(TComponent* owner, bool designing) : InetCore(owner, designing) {
    CNNTP* core = new CNNTP;
    core->Events = this;
    AttachCore(core, "NNTP");
}

TinetNNTP::~TinetNNTP() { DetachCore(); }

void TinetNNTP::Raise(int code) const {
    if (code) Nntp().RaiseError(code);
}

void TinetNNTP::CtlProc(TMessage& message) {
    if (message.Msg == SocketEventMessage && Core) {
        Nntp().OnSocketEvent(static_cast<SOCKET>(message.WParam), message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

TNNTPActions TinetNNTP::GetAction() const { return static_cast<TNNTPActions>(Nntp().GetAction()); }
void TinetNNTP::SetAction(TNNTPActions action) { Raise(Nntp().DoAction(action)); }

int32_t TinetNNTP::GetArticleCount() const { return static_cast<int32_t>(Nntp().ArticleCount); }
int32_t TinetNNTP::GetFirstArticle() const { return static_cast<int32_t>(Nntp().FirstArticle); }
int32_t TinetNNTP::GetLastArticle() const { return static_cast<int32_t>(Nntp().LastArticle); }
AnsiString TinetNNTP::GetArticleText() const { return Nntp().ArticleText.Text(); }
void TinetNNTP::SetArticleText(const AnsiString& v) {
    Raise(Nntp().SetArticleText(v.data(), static_cast<uint32_t>(v.size())));
}
AnsiString TinetNNTP::GetAttachedFile() const { return Nntp().AttachedFile.Text(); }
void TinetNNTP::SetAttachedFile(const AnsiString& v) { Raise(Nntp().AttachedFile.Set(v.c_str())); }
AnsiString TinetNNTP::GetCheckDate() const { return Nntp().CheckDate.Text(); }
void TinetNNTP::SetCheckDate(const AnsiString& v) { Raise(Nntp().CheckDate.Set(v.c_str())); }
void TinetNNTP::SetCommand(const AnsiString& v) { Raise(Nntp().SetCommand(v.c_str())); }
AnsiString TinetNNTP::GetCurrentArticle() const { return Nntp().CurrentArticle.Text(); }
void TinetNNTP::SetCurrentArticle(const AnsiString& v) { Raise(Nntp().CurrentArticle.Set(v.c_str())); }
AnsiString TinetNNTP::GetCurrentGroup() const { return Nntp().CurrentGroup.Text(); }
void TinetNNTP::SetCurrentGroup(const AnsiString& v) { Raise(Nntp().SetCurrentGroup(v.c_str())); }
AnsiString TinetNNTP::GetFrom() const { return Nntp().From.Text(); }
void TinetNNTP::SetFrom(const AnsiString& v) { Raise(Nntp().SetFolded(Nntp().From, v.c_str())); }
AnsiString TinetNNTP::GetLastReply() const { return Nntp().LastReply(); }
AnsiString TinetNNTP::GetLocalHost() { return Nntp().GetLocalHost(); }
uint16_t TinetNNTP::GetMaxHeaderLength() const { return Nntp().MaxHeaderLength; }
void TinetNNTP::SetMaxHeaderLength(uint16_t v) { Nntp().MaxHeaderLength = v; }
AnsiString TinetNNTP::GetNewsgroups() const { return Nntp().Newsgroups.Text(); }
void TinetNNTP::SetNewsgroups(const AnsiString& v) { Raise(Nntp().SetFolded(Nntp().Newsgroups, v.c_str())); }
uint16_t TinetNNTP::GetNewsPort() const { return Nntp().GetRemotePort(); }
void TinetNNTP::SetNewsPort(uint16_t v) { Raise(Nntp().SetRemotePort(v)); }
AnsiString TinetNNTP::GetNewsServer() { return Nntp().GetRemoteHost(); }
void TinetNNTP::SetNewsServer(const AnsiString& v) { Raise(Nntp().SetRemoteHost(v.c_str())); }
AnsiString TinetNNTP::GetOrganization() const { return Nntp().Organization.Text(); }
void TinetNNTP::SetOrganization(const AnsiString& v) { Raise(Nntp().SetFolded(Nntp().Organization, v.c_str())); }
AnsiString TinetNNTP::GetOtherHeaders() const { return Nntp().OtherHeaders.Text(); }
void TinetNNTP::SetOtherHeaders(const AnsiString& v) { Raise(Nntp().OtherHeaders.Set(v.c_str())); }
AnsiString TinetNNTP::GetOverviewRange() const { return Nntp().OverviewRange.Text(); }
void TinetNNTP::SetOverviewRange(const AnsiString& v) { Raise(Nntp().OverviewRange.Set(v.c_str())); }
AnsiString TinetNNTP::GetPassword() const { return Nntp().Password.Text(); }
void TinetNNTP::SetPassword(const AnsiString& v) { Raise(Nntp().Password.Set(v.c_str())); }
AnsiString TinetNNTP::GetReferences() const { return Nntp().References.Text(); }
void TinetNNTP::SetReferences(const AnsiString& v) { Raise(Nntp().SetFolded(Nntp().References, v.c_str())); }
AnsiString TinetNNTP::GetReplyTo() const { return Nntp().ReplyTo.Text(); }
void TinetNNTP::SetReplyTo(const AnsiString& v) { Raise(Nntp().SetFolded(Nntp().ReplyTo, v.c_str())); }
AnsiString TinetNNTP::GetSubject() const { return Nntp().Subject.Text(); }
void TinetNNTP::SetSubject(const AnsiString& v) { Raise(Nntp().SetFolded(Nntp().Subject, v.c_str())); }
AnsiString TinetNNTP::GetUser() const { return Nntp().User.Text(); }
void TinetNNTP::SetUser(const AnsiString& v) { Raise(Nntp().User.Set(v.c_str())); }
uintptr_t TinetNNTP::GetSocketHandle() const { return Nntp().GetSocketHandle(); }
bool TinetNNTP::GetConnected() const { return Nntp().GetConnected(); }

bool TinetNNTP::GetWinsockLoaded() const { return Nntp().GetWinsockLoaded(); }
void TinetNNTP::SetWinsockLoaded(bool loaded) { Raise(Nntp().SetWinsockLoaded(loaded)); }

void TinetNNTP::FireEndTransfer() {
    if (!OnEndTransfer) return;
    Guarded("NNTP end-transfer event", [&] { OnEndTransfer(this); });
}
void TinetNNTP::FireGroupList(const char* group, long first, long last, bool canPost) {
    if (!OnGroupList) return;
    Guarded("NNTP group-list event", [&] {
        OnGroupList(this, AnsiString(group ? group : ""), static_cast<int32_t>(first), static_cast<int32_t>(last), canPost);
    });
}
void TinetNNTP::FireGroupOverview(const OverviewLine& o) {
    if (!OnGroupOverview) return;
    Guarded("NNTP overview event", [&] {
        OnGroupOverview(this, static_cast<int32_t>(o.number), o.subject, o.from, o.date, o.messageId,
                        o.references, static_cast<int32_t>(o.size), static_cast<int32_t>(o.lines), o.otherHeaders);
    });
}
void TinetNNTP::FireHeader(const char* field, const char* value) {
    if (!OnHeader) return;
    Guarded("NNTP header event", [&] { OnHeader(this, AnsiString(field ? field : ""), AnsiString(value ? value : "")); });
}
void TinetNNTP::FirePITrail(TPIDirections direction, const char* text) {
    if (!OnPITrail) return;
    Guarded("NNTP trail event", [&] { OnPITrail(this, direction, AnsiString(text ? text : "")); });
}
void TinetNNTP::FireStartTransfer() {
    if (!OnStartTransfer) return;
    Guarded("NNTP start-transfer event", [&] { OnStartTransfer(this); });
}
void TinetNNTP::FireTransfer(uint32_t bytes, const char* text, uint16_t length) {
    if (!OnTransfer) return;
    const AnsiString copy(text ? text : "", text ? length : 0);
    Guarded("NNTP transfer event", [&] {
        OnTransfer(this, static_cast<int32_t>(bytes), copy.c_str(), static_cast<uint16_t>(copy.size()));
    });
}
