#include "internet/extra/TinetHTTP.h"

TinetHTTP::TinetHTTP(TComponent* owner, bool designing) : InetCore(owner, designing) {
    CHTTP* core = new CHTTP;
    core->Events = this;
    AttachCore(core, "HTTP");
}

TinetHTTP::~TinetHTTP() { DetachCore(); }

void TinetHTTP::Raise(int code) const {
    if (code) Http().RaiseError(code);
}

void TinetHTTP::Store(DynStr& text, const AnsiString& v) { Raise(text.Set(v.c_str())); }

void TinetHTTP::CtlProc(TMessage& message) {
    if (message.Msg == SocketEventMessage && Core) {
        Http().OnSocketEvent(static_cast<SOCKET>(message.WParam), message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

void TinetHTTP::SetAction(THTTPActions action) { Raise(Http().DoAction(action)); }

AnsiString TinetHTTP::GetURL() const { return Http().URL.Text(); }
void TinetHTTP::SetURL(const AnsiString& v) { Raise(Http().ParseURL(v.c_str())); }
AnsiString TinetHTTP::GetURLScheme() const { return Http().URLScheme.Text(); }
void TinetHTTP::SetURLScheme(const AnsiString& v) { Store(Http().URLScheme, v); }
AnsiString TinetHTTP::GetURLServer() const { return Http().URLServer.Text(); }
void TinetHTTP::SetURLServer(const AnsiString& v) { Store(Http().URLServer, v); }
AnsiString TinetHTTP::GetURLPath() const { return Http().URLPath.Text(); }
void TinetHTTP::SetURLPath(const AnsiString& v) { Store(Http().URLPath, v); }
uint16_t TinetHTTP::GetURLPort() const { return Http().URLPort; }
void TinetHTTP::SetURLPort(uint16_t v) { Http().URLPort = v; }
AnsiString TinetHTTP::GetProxyServer() const { return Http().ProxyServer.Text(); }
void TinetHTTP::SetProxyServer(const AnsiString& v) { Store(Http().ProxyServer, v); }
uint16_t TinetHTTP::GetProxyPort() const { return Http().ProxyPort; }
void TinetHTTP::SetProxyPort(uint16_t v) { Http().ProxyPort = v; }
AnsiString TinetHTTP::GetUser() const { return Http().User.Text(); }
void TinetHTTP::SetUser(const AnsiString& v) { Raise(Http().SetUser(v.c_str())); }
AnsiString TinetHTTP::GetPassword() const { return Http().Password.Text(); }
void TinetHTTP::SetPassword(const AnsiString& v) { Raise(Http().SetPassword(v.c_str())); }
AnsiString TinetHTTP::GetAuthorization() const { return Http().Authorization.Text(); }
void TinetHTTP::SetAuthorization(const AnsiString& v) { Store(Http().Authorization, v); }
AnsiString TinetHTTP::GetPostData() const { return Http().PostData.Text(); }
void TinetHTTP::SetPostData(const AnsiString& v) { Raise(Http().PostData.Set(v.data(), static_cast<uint32_t>(v.size()))); }
AnsiString TinetHTTP::GetContentType() const { return Http().ContentType.Text(); }
void TinetHTTP::SetContentType(const AnsiString& v) { Store(Http().ContentType, v); }
AnsiString TinetHTTP::GetAccept() const { return Http().Accept.Text(); }
void TinetHTTP::SetAccept(const AnsiString& v) { Store(Http().Accept, v); }
AnsiString TinetHTTP::GetFrom() const { return Http().From.Text(); }
void TinetHTTP::SetFrom(const AnsiString& v) { Store(Http().From, v); }
AnsiString TinetHTTP::GetUserAgent() const { return Http().UserAgent.Text(); }
void TinetHTTP::SetUserAgent(const AnsiString& v) { Store(Http().UserAgent, v); }
AnsiString TinetHTTP::GetIfModifiedSince() const { return Http().IfModifiedSince.Text(); }
void TinetHTTP::SetIfModifiedSince(const AnsiString& v) { Store(Http().IfModifiedSince, v); }
AnsiString TinetHTTP::GetReferer() const { return Http().Referer.Text(); }
void TinetHTTP::SetReferer(const AnsiString& v) { Store(Http().Referer, v); }
AnsiString TinetHTTP::GetPragma() const { return Http().Pragma.Text(); }
void TinetHTTP::SetPragma(const AnsiString& v) { Store(Http().Pragma, v); }
AnsiString TinetHTTP::GetOtherHeaders() const { return Http().OtherHeaders.Text(); }
void TinetHTTP::SetOtherHeaders(const AnsiString& v) { Store(Http().OtherHeaders, v); }
AnsiString TinetHTTP::GetHTTPVersion() const { return Http().HTTPVersion.Text(); }
void TinetHTTP::SetHTTPVersion(const AnsiString& v) { Store(Http().HTTPVersion, v); }
AnsiString TinetHTTP::GetAttachedFile() const { return Http().AttachedFile.Text(); }
void TinetHTTP::SetAttachedFile(const AnsiString& v) { Store(Http().AttachedFile, v); }
AnsiString TinetHTTP::GetLocalFile() const { return Http().LocalFile.Text(); }
void TinetHTTP::SetLocalFile(const AnsiString& v) { Store(Http().LocalFile, v); }
AnsiString TinetHTTP::GetStatusLine() const { return Http().StatusLine.Text(); }
AnsiString TinetHTTP::GetLocalHost() { return Http().GetLocalHost(); }
uintptr_t TinetHTTP::GetSocketHandle() const { return Http().GetSocketHandle(); }

bool TinetHTTP::GetWinsockLoaded() const { return Http().GetWinsockLoaded(); }
void TinetHTTP::SetWinsockLoaded(bool loaded) { Raise(Http().SetWinsockLoaded(loaded)); }

void TinetHTTP::FireConnected(int code, const char* description) {
    if (!OnConnected) return;
    Guarded("HTTP connected event", [&] { OnConnected(this, code, AnsiString(description ? description : "")); });
}
void TinetHTTP::FireDisconnected(int code, const char* description) {
    if (!OnDisconnected) return;
    Guarded("HTTP disconnected event", [&] { OnDisconnected(this, code, AnsiString(description ? description : "")); });
}
void TinetHTTP::FireEndTransfer() {
    if (!OnEndTransfer) return;
    Guarded("HTTP end-transfer event", [&] { OnEndTransfer(this); });
}
void TinetHTTP::FireHeader(const char* field, const char* value) {
    if (!OnHeader) return;
    Guarded("HTTP header event", [&] { OnHeader(this, AnsiString(field ? field : ""), AnsiString(value ? value : "")); });
}
void TinetHTTP::FireStartTransfer() {
    if (!OnStartTransfer) return;
    Guarded("HTTP start-transfer event", [&] { OnStartTransfer(this); });
}
void TinetHTTP::FireTransfer(uint32_t bytes, const char* text, uint16_t length) {
    if (!OnTransfer) return;
    const AnsiString copy(text ? text : "", text ? length : 0);
    Guarded("HTTP transfer event", [&] {
        OnTransfer(this, static_cast<int32_t>(bytes), copy.c_str(), static_cast<uint16_t>(copy.size()));
    });
}
