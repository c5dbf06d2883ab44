// The HTTP/1.0 client component. Writing Action runs one request (GET, HEAD, POST, PUT) and
// returns when the server has closed the connection; the response's header lines arrive as
// Header events, the body as Transfer events and, with LocalFile set, in that file. A status
// other than 2xx, or no response at all, is raised as 151.
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/HTTP.h"

// Declared early so the event types below can name the sender.
class TinetHTTP;
using THTTPNotifyEvent = std::function<void(TinetHTTP* Sender)>;
using THTTPStatusEvent = std::function<void(TinetHTTP* Sender, int StatusCode, const AnsiString& Description)>;
using THTTPHeaderEvent = std::function<void(TinetHTTP* Sender, const AnsiString& Field, const AnsiString& Value)>;
using THTTPTransferEvent =
    std::function<void(TinetHTTP* Sender, int32_t BytesTransferred, const char* Text, uint16_t lenText)>;

// HTTPEvents is a private base: the core can call the Fire overrides through that interface, but
// users of the component cannot.
class TinetHTTP : public TInetSocketComponent<CHTTP>, private HTTPEvents {
public:
    explicit TinetHTTP(TComponent* owner = nullptr, bool designing = false);
    ~TinetHTTP() override;

    THTTPStatusEvent OnConnected;
    THTTPStatusEvent OnDisconnected;
    THTTPNotifyEvent OnEndTransfer;
    THTTPHeaderEvent OnHeader;
    THTTPNotifyEvent OnStartTransfer;
    THTTPTransferEvent OnTransfer;

    // Always reads httpIdle, because SetAction does not return until the request is over.
    THTTPActions GetAction() const { return httpIdle; }
    void SetAction(THTTPActions action);

    AnsiString GetURL() const;
    void SetURL(const AnsiString& v);
    AnsiString GetURLScheme() const;
    void SetURLScheme(const AnsiString& v);
    AnsiString GetURLServer() const;
    void SetURLServer(const AnsiString& v);
    AnsiString GetURLPath() const;
    void SetURLPath(const AnsiString& v);
    uint16_t GetURLPort() const;
    void SetURLPort(uint16_t v);
    AnsiString GetProxyServer() const;
    void SetProxyServer(const AnsiString& v);
    uint16_t GetProxyPort() const;
    void SetProxyPort(uint16_t v);
    AnsiString GetUser() const;
    void SetUser(const AnsiString& v);
    AnsiString GetPassword() const;
    void SetPassword(const AnsiString& v);
    AnsiString GetAuthorization() const;
    void SetAuthorization(const AnsiString& v);
    AnsiString GetPostData() const;
    void SetPostData(const AnsiString& v);
    AnsiString GetContentType() const;
    void SetContentType(const AnsiString& v);
    AnsiString GetAccept() const;
    void SetAccept(const AnsiString& v);
    AnsiString GetFrom() const;
    void SetFrom(const AnsiString& v);
    AnsiString GetUserAgent() const;
    void SetUserAgent(const AnsiString& v);
    AnsiString GetIfModifiedSince() const;
    void SetIfModifiedSince(const AnsiString& v);
    AnsiString GetReferer() const;
    void SetReferer(const AnsiString& v);
    AnsiString GetPragma() const;
    void SetPragma(const AnsiString& v);
    AnsiString GetOtherHeaders() const;
    void SetOtherHeaders(const AnsiString& v);
    AnsiString GetHTTPVersion() const;
    void SetHTTPVersion(const AnsiString& v);
    AnsiString GetAttachedFile() const;
    void SetAttachedFile(const AnsiString& v);
    AnsiString GetLocalFile() const;
    void SetLocalFile(const AnsiString& v);
    // Read-only: there is no setter.
    AnsiString GetStatusLine() const;
    uintptr_t GetSocketHandle() const;

private:
    // Private, so these are reached only through an HTTPEvents pointer or reference.
    void FireConnected(int code, const char* description) override;
    void FireDisconnected(int code, const char* description) override;
    void FireEndTransfer() override;
    void FireHeader(const char* field, const char* value) override;
    void FireStartTransfer() override;
    void FireTransfer(uint32_t bytes, const char* text, uint16_t length) override;
};
