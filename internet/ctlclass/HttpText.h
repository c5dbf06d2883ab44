// The text rules of the HTTP client: cutting a URL into its parts, the Basic authorization
// value, the request line, and judging a response by its status line.
// Pure code: no Windows header.
#pragma once

#include "classlib/AnsiString.h"

#include <cstdint>

// The parts of a URL "scheme://server:port/path". hasServer is false when the text has no
// "//" after the scheme (the caller then keeps the server it had). The scheme defaults to
// "http", the port to 80 and the path to "/"; a port that starts with no digit reads 0.
struct UrlParts {
    AnsiString scheme = "http";
    bool hasServer = false;
    AnsiString server;
    uint16_t port = 80;
    AnsiString path = "/";
};
UrlParts SplitUrl(const char* url);

// The standard Base64 form (RFC 2045 alphabet, "=" padding) on one line.
AnsiString Base64Text(const char* bytes, size_t length);

// "Basic " and the Base64 form of user ":" password; "" when either is empty.
AnsiString BasicAuthorization(const char* user, const char* password);

// The request line with its CR LF. Through a proxy the target is the absolute URL (the port
// written only when it is not 80); directly it is the path alone.
AnsiString RequestLine(const char* method, bool viaProxy, const char* scheme, const char* server,
                       uint16_t port, const char* path, const char* version);

enum class StatusVerdict {
    Success,     // the code after the first blank begins with "2"
    Refused,     // any other code: reason holds the text from the code on
    NoResponse,  // no status line at all: the server closed without answering
};
StatusVerdict JudgeStatusLine(const char* line, AnsiString& reason);

// What a response's header lines say about where its body ends. An HTTP/1.0 request is
// answered with a body that ends at the server's close; a declared length tells a whole body
// from one cut off, and a chunked body (which a server should not send us) is framing, not
// data.
struct BodyFraming {
    bool lengthKnown = false;
    uint64_t length = 0;
    // A length was declared that cannot be relied on: one that cannot be read (a sign, a
    // letter, more digits than a length has) or two that differ. Such a body has no end we
    // could tell from a cut-off one.
    bool lengthUnreadable = false;
    bool chunked = false;
    // One header line: "Content-Length" and "Transfer-Encoding" are taken, names in any case.
    void Note(const char* field, const char* value);
};
