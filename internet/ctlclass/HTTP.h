// The HTTP/1.0 client core: one request per action (GET, HEAD, POST, PUT) on a connection of
// its own, directly or through a proxy; the response ends when the server closes. Header lines
// go to OnHeader, the body to OnTransfer in blocks and, when asked, into a local file that
// replaces LocalFile only once a successful response has arrived whole.
#pragma once

#include "internet/ctlclass/IPPortMsg.h"
#include "internet/ctlclass/HttpText.h"
#include "internet/ctlclass/util/DownloadFile.h"
#include "internet/ctlclass/util/WriteBehind.h"

enum THTTPActions : int {
    httpIdle = 0, httpGet = 1, httpPost = 2, httpHead = 3, httpResetHeaders = 4, httpPut = 5,
};

enum HttpErrorCode : int {
    ieHttpStatus = 151,    // the status is not 2xx, or there was no response at all
    ieHttpNoServer = 152,
    ieHttpScheme = 153,
    ieHttpBody = 154,      // the body is not whole: cut off before its declared length, or chunked
};

class HTTPEvents {
public:
    virtual ~HTTPEvents() = default;
    virtual void FireConnected(int code, const char* description) = 0;
    virtual void FireDisconnected(int code, const char* description) = 0;
    virtual void FireEndTransfer() = 0;
    virtual void FireHeader(const char* field, const char* value) = 0;
    virtual void FireStartTransfer() = 0;
    virtual void FireTransfer(uint32_t bytes, const char* text, uint16_t length) = 0;
};

class CHTTP : public CIPPortMsgPlusFile {
public:
    ~CHTTP() override;
    bool Init() override;

    // The Action setter; Action itself always reads httpIdle.
    int DoAction(int action);
    int ParseURL(const char* url);
    // Store the text, then rebuild Authorization from User and Password.
    int SetUser(const char* user);
    int SetPassword(const char* password);
    void ResetHeaders();

    DynStr URL, URLScheme, URLServer, URLPath, ProxyServer, PostData, ContentType, User, Password,
        Authorization, Accept, From, UserAgent, IfModifiedSince, Referer, Pragma, OtherHeaders,
        StatusLine, HTTPVersion, AttachedFile, LocalFile;
    uint16_t URLPort = 80;
    uint16_t ProxyPort = 80;

    HTTPEvents* Events = nullptr;

    void OnConnected(int code) override;
    void OnDisconnected(int code) override;
    int OnDataIn(const char* data, uint32_t length, bool eol) override;
    int OnFileProgress(uint32_t sent) override;
    bool ReadsInBulk() const override { return m_state == rsBody && LocalFile.Length() != 0; }

private:
    int Request(const char* method, bool withBody);
    int SendRequest(const char* method);
    int SendValue(const DynStr& text);
    int CheckStatus();
    // 0 when the body that arrived is the whole body the headers announced.
    int CheckBody();
    bool BodyWhole() const;
    void DeliverBody(const char* data, uint32_t length);
    int BuildAuthorization();
    void WriteBody(const char* data, uint32_t length);
    // The response is over: nothing more is read from the connection.
    void Complete();
    // At the empty line after the headers: a response that has no body, or one whose length
    // cannot be relied on or that comes chunked, is over.
    bool EndsWithHeaders() const;
    // Moves the received body over LocalFile (keep) or throws it away.
    void EndLocalFile(bool keep);
    // The body could not be written to LocalFile (why, when known): the request fails with
    // ieDataWrite.
    void LocalFileWriteFailed(const AnsiString& why = AnsiString());

    enum { rsStatus = 0, rsHeaders = 1, rsBody = 2 };
    uint8_t m_state = rsStatus;
    uint64_t m_bodyCount = 0;
    BodyFraming m_framing;
    // The request was HEAD: its headers describe a body that never comes.
    bool m_headOnly = false;
    DynStrRFC822 m_headerLine;
    CDownloadFile m_download;  // the body, beside LocalFile until it replaces it
    CWriteBehind m_writer;     // the body's writes to m_download
    // The local file could not be made or written: the rest of the body is not written
    // and the request fails once it is over.
    int m_fileError = 0;
    AnsiString m_fileErrorText;
    // Set while a request ends other than by the server's close: nothing is kept.
    bool m_abandoned = false;
    // The response has all it will have (its declared length, or no body at all): the
    // request ends without waiting for a close that a server keeping its connection open
    // would not send.
    bool m_complete = false;
    // More body came than the headers declared.
    bool m_overrun = false;
    // How far the response's head came: its status line ended, the header lines ended after
    // it, and a line begun whose end has not come. A close before the empty line that ends
    // the headers cuts the response there.
    bool m_statusEnded = false;
    unsigned m_headerLines = 0;
    bool m_headLineOpen = false;
    bool HeadCut() const { return m_state == rsHeaders; }
    // A request is running (its event handlers may try another).
    bool m_inRequest = false;
};
