/*
 * Exposes the HTTP core as a component. Properties read the core's fields as text and write them
 * either by Store or through a core call whose result goes to Raise, and Action hands a request to
 * the core's DoAction. The core reports back through the Fire methods. These run only when a
 * handler is bound, turn null text into empty strings and call the handler inside Guarded,
 * labelled with the event's name.
 */
#include "internet/extra/TinetHTTP.h"

TinetHTTP::TinetHTTP(TComponent* owner, bool designing) : TInetSocketComponent(owner, designing) {
    // Events points the core's callbacks at this object's Fire overrides, and it is set before
    // AttachCore, so the core has its sink from the moment it is attached.
    CHTTP* core = new CHTTP;
    core->Events = this;
    AttachCore(core, "HTTP");
}

// Pairs with AttachCore in the constructor.
TinetHTTP::~TinetHTTP() { DetachCore(); }

void TinetHTTP::SetAction(THTTPActions action) { Raise(Engine().DoAction(action)); }

AnsiString TinetHTTP::GetURL() const { return Engine().URL.Text(); }
// Writing URL parses it through the core, which may fail and is passed to Raise. Reading returns
// the core's URL field, not the string last written.
void TinetHTTP::SetURL(const AnsiString& v) { Raise(Engine().ParseURL(v.c_str())); }
AnsiString TinetHTTP::GetURLScheme() const { return Engine().URLScheme.Text(); }
void TinetHTTP::SetURLScheme(const AnsiString& v) { Store(Engine().URLScheme, v); }
AnsiString TinetHTTP::GetURLServer() const { return Engine().URLServer.Text(); }
void TinetHTTP::SetURLServer(const AnsiString& v) { Store(Engine().URLServer, v); }
AnsiString TinetHTTP::GetURLPath() const { return Engine().URLPath.Text(); }
void TinetHTTP::SetURLPath(const AnsiString& v) { Store(Engine().URLPath, v); }
uint16_t TinetHTTP::GetURLPort() const { return Engine().URLPort; }
// Ports are stored as given, with no call into the core and nothing to raise.
void TinetHTTP::SetURLPort(uint16_t v) { Engine().URLPort = v; }
AnsiString TinetHTTP::GetProxyServer() const { return Engine().ProxyServer.Text(); }
void TinetHTTP::SetProxyServer(const AnsiString& v) { Store(Engine().ProxyServer, v); }
uint16_t TinetHTTP::GetProxyPort() const { return Engine().ProxyPort; }
void TinetHTTP::SetProxyPort(uint16_t v) { Engine().ProxyPort = v; }
AnsiString TinetHTTP::GetUser() const { return Engine().User.Text(); }
// User and Password go through core setters whose results reach Raise, unlike the plain header
// fields kept with Store.
void TinetHTTP::SetUser(const AnsiString& v) { Raise(Engine().SetUser(v.c_str())); }
AnsiString TinetHTTP::GetPassword() const { return Engine().Password.Text(); }
void TinetHTTP::SetPassword(const AnsiString& v) { Raise(Engine().SetPassword(v.c_str())); }
AnsiString TinetHTTP::GetAuthorization() const { return Engine().Authorization.Text(); }
void TinetHTTP::SetAuthorization(const AnsiString& v) { Store(Engine().Authorization, v); }
AnsiString TinetHTTP::GetPostData() const { return Engine().PostData.Text(); }
// Post data is passed by pointer and size, so embedded zero bytes survive; a failed Set reaches
// Raise.
void TinetHTTP::SetPostData(const AnsiString& v) { Raise(Engine().PostData.Set(v.data(), static_cast<uint32_t>(v.size()))); }
AnsiString TinetHTTP::GetContentType() const { return Engine().ContentType.Text(); }
void TinetHTTP::SetContentType(const AnsiString& v) { Store(Engine().ContentType, v); }
AnsiString TinetHTTP::GetAccept() const { return Engine().Accept.Text(); }
void TinetHTTP::SetAccept(const AnsiString& v) { Store(Engine().Accept, v); }
AnsiString TinetHTTP::GetFrom() const { return Engine().From.Text(); }
void TinetHTTP::SetFrom(const AnsiString& v) { Store(Engine().From, v); }
AnsiString TinetHTTP::GetUserAgent() const { return Engine().UserAgent.Text(); }
void TinetHTTP::SetUserAgent(const AnsiString& v) { Store(Engine().UserAgent, v); }
AnsiString TinetHTTP::GetIfModifiedSince() const { return Engine().IfModifiedSince.Text(); }
void TinetHTTP::SetIfModifiedSince(const AnsiString& v) { Store(Engine().IfModifiedSince, v); }
AnsiString TinetHTTP::GetReferer() const { return Engine().Referer.Text(); }
void TinetHTTP::SetReferer(const AnsiString& v) { Store(Engine().Referer, v); }
AnsiString TinetHTTP::GetPragma() const { return Engine().Pragma.Text(); }
void TinetHTTP::SetPragma(const AnsiString& v) { Store(Engine().Pragma, v); }
AnsiString TinetHTTP::GetOtherHeaders() const { return Engine().OtherHeaders.Text(); }
void TinetHTTP::SetOtherHeaders(const AnsiString& v) { Store(Engine().OtherHeaders, v); }
AnsiString TinetHTTP::GetHTTPVersion() const { return Engine().HTTPVersion.Text(); }
void TinetHTTP::SetHTTPVersion(const AnsiString& v) { Store(Engine().HTTPVersion, v); }
AnsiString TinetHTTP::GetAttachedFile() const { return Engine().AttachedFile.Text(); }
void TinetHTTP::SetAttachedFile(const AnsiString& v) { Store(Engine().AttachedFile, v); }
AnsiString TinetHTTP::GetLocalFile() const { return Engine().LocalFile.Text(); }
void TinetHTTP::SetLocalFile(const AnsiString& v) { Store(Engine().LocalFile, v); }
// Read-only here: no setter writes the status line.
AnsiString TinetHTTP::GetStatusLine() const { return Engine().StatusLine.Text(); }
uintptr_t TinetHTTP::GetSocketHandle() const { return Engine().GetSocketHandle(); }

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
// Field and value are passed as separate strings, one event per header the core reports.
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
    // The core hands each block zero-terminated where it lies.
    Guarded("HTTP transfer event", [&] {
        // Unlike the NNTP transfer event, the block is passed on without a copy, and a null text
        // gives length 0. The byte count is cast to the event's signed 32-bit type.
        OnTransfer(this, static_cast<int32_t>(bytes), text ? text : "", static_cast<uint16_t>(text ? length : 0));
    });
}
