/*
 * Exposes the news core as a component. Action hands a command to the core's DoAction and reads
 * back its current action. Header fields are written either by Store or through the core's
 * SetFolded, whose result reaches Raise, and the server and port map onto the core's remote host
 * and port. Results come back through the Fire methods, each skipped when no handler is bound,
 * with null text turned into empty strings and the handler run inside Guarded.
 */
#include "internet/extra/TinetNNTP.h"

TinetNNTP::TinetNNTP(TComponent* owner, bool designing) : TInetSocketComponent(owner, designing) {
    CNNTP* core = new CNNTP;
    core->Events = this;
    AttachCore(core, "NNTP");
}

TinetNNTP::~TinetNNTP() { DetachCore(); }

// The core's action value is cast to TNNTPActions, so it must be one of that enumeration's values.
TNNTPActions TinetNNTP::GetAction() const { return static_cast<TNNTPActions>(Engine().GetAction()); }
void TinetNNTP::SetAction(TNNTPActions action) { Raise(Engine().DoAction(action)); }

// Counts and article numbers are cast to signed 32 bits for the component's properties.
int32_t TinetNNTP::GetArticleCount() const { return static_cast<int32_t>(Engine().ArticleCount); }
int32_t TinetNNTP::GetFirstArticle() const { return static_cast<int32_t>(Engine().FirstArticle); }
int32_t TinetNNTP::GetLastArticle() const { return static_cast<int32_t>(Engine().LastArticle); }
AnsiString TinetNNTP::GetArticleText() const { return Engine().ArticleText.Text(); }
void TinetNNTP::SetArticleText(const AnsiString& v) {
    // Article text goes by pointer and size, so zero bytes inside it are kept.
    Raise(Engine().SetArticleText(v.data(), static_cast<uint32_t>(v.size())));
}
AnsiString TinetNNTP::GetAttachedFile() const { return Engine().AttachedFile.Text(); }
void TinetNNTP::SetAttachedFile(const AnsiString& v) { Store(Engine().AttachedFile, v); }
AnsiString TinetNNTP::GetCheckDate() const { return Engine().CheckDate.Text(); }
void TinetNNTP::SetCheckDate(const AnsiString& v) { Store(Engine().CheckDate, v); }
// Write-only: the command string goes to the core, and a rejection reaches Raise.
void TinetNNTP::SetCommand(const AnsiString& v) { Raise(Engine().SetCommand(v.c_str())); }
AnsiString TinetNNTP::GetCurrentArticle() const { return Engine().CurrentArticle.Text(); }
void TinetNNTP::SetCurrentArticle(const AnsiString& v) { Store(Engine().CurrentArticle, v); }
AnsiString TinetNNTP::GetCurrentGroup() const { return Engine().CurrentGroup.Text(); }
// Selecting a group is a core call, not a stored field, so its failure reaches Raise.
void TinetNNTP::SetCurrentGroup(const AnsiString& v) { Raise(Engine().SetCurrentGroup(v.c_str())); }
AnsiString TinetNNTP::GetFrom() const { return Engine().From.Text(); }
// From, Newsgroups, Organization, References, ReplyTo and Subject go through SetFolded on their
// core field, while OtherHeaders, User and Password are stored as given.
void TinetNNTP::SetFrom(const AnsiString& v) { Raise(Engine().SetFolded(Engine().From, v.c_str())); }
// Read from the core on each access; nothing here writes it.
AnsiString TinetNNTP::GetLastReply() const { return Engine().LastReply(); }
uint16_t TinetNNTP::GetMaxHeaderLength() const { return Engine().MaxHeaderLength; }
void TinetNNTP::SetMaxHeaderLength(uint16_t v) { Engine().MaxHeaderLength = v; }
AnsiString TinetNNTP::GetNewsgroups() const { return Engine().Newsgroups.Text(); }
void TinetNNTP::SetNewsgroups(const AnsiString& v) { Raise(Engine().SetFolded(Engine().Newsgroups, v.c_str())); }
// NewsPort and NewsServer are the core's remote port and host under news names.
uint16_t TinetNNTP::GetNewsPort() const { return Engine().GetRemotePort(); }
void TinetNNTP::SetNewsPort(uint16_t v) { Raise(Engine().SetRemotePort(v)); }
AnsiString TinetNNTP::GetNewsServer() { return Engine().GetRemoteHost(); }
void TinetNNTP::SetNewsServer(const AnsiString& v) { Raise(Engine().SetRemoteHost(v.c_str())); }
AnsiString TinetNNTP::GetOrganization() const { return Engine().Organization.Text(); }
void TinetNNTP::SetOrganization(const AnsiString& v) { Raise(Engine().SetFolded(Engine().Organization, v.c_str())); }
AnsiString TinetNNTP::GetOtherHeaders() const { return Engine().OtherHeaders.Text(); }
void TinetNNTP::SetOtherHeaders(const AnsiString& v) { Store(Engine().OtherHeaders, v); }
AnsiString TinetNNTP::GetOverviewRange() const { return Engine().OverviewRange.Text(); }
void TinetNNTP::SetOverviewRange(const AnsiString& v) { Store(Engine().OverviewRange, v); }
AnsiString TinetNNTP::GetPassword() const { return Engine().Password.Text(); }
void TinetNNTP::SetPassword(const AnsiString& v) { Store(Engine().Password, v); }
AnsiString TinetNNTP::GetReferences() const { return Engine().References.Text(); }
void TinetNNTP::SetReferences(const AnsiString& v) { Raise(Engine().SetFolded(Engine().References, v.c_str())); }
AnsiString TinetNNTP::GetReplyTo() const { return Engine().ReplyTo.Text(); }
void TinetNNTP::SetReplyTo(const AnsiString& v) { Raise(Engine().SetFolded(Engine().ReplyTo, v.c_str())); }
AnsiString TinetNNTP::GetSubject() const { return Engine().Subject.Text(); }
void TinetNNTP::SetSubject(const AnsiString& v) { Raise(Engine().SetFolded(Engine().Subject, v.c_str())); }
AnsiString TinetNNTP::GetUser() const { return Engine().User.Text(); }
void TinetNNTP::SetUser(const AnsiString& v) { Store(Engine().User, v); }
uintptr_t TinetNNTP::GetSocketHandle() const { return Engine().GetSocketHandle(); }
bool TinetNNTP::GetConnected() const { return Engine().GetConnected(); }

void TinetNNTP::FireEndTransfer() {
    if (!OnEndTransfer) return;
    Guarded("NNTP end-transfer event", [&] { OnEndTransfer(this); });
}
// The first and last numbers arrive as long and are narrowed to 32 bits.
void TinetNNTP::FireGroupList(const char* group, long first, long last, bool canPost) {
    if (!OnGroupList) return;
    Guarded("NNTP group-list event", [&] {
        OnGroupList(this, AnsiString(group ? group : ""), static_cast<int32_t>(first), static_cast<int32_t>(last), canPost);
    });
}
// The overview line's fields are handed on one by one, with numbers cast to signed 32 bits.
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
    // Unlike the HTTP transfer event, the block is copied first; a null text gives an empty copy
    // of length 0.
    const AnsiString copy(text ? text : "", text ? length : 0);
    Guarded("NNTP transfer event", [&] {
        OnTransfer(this, static_cast<int32_t>(bytes), copy.c_str(), static_cast<uint16_t>(copy.size()));
    });
}
