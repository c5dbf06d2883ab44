/*
 * Builds and reads the text of HTTP exchanges: SplitUrl cuts a URL into scheme, server, port and
 * path, RequestLine and BasicAuthorization compose what goes out, and JudgeStatusLine and
 * BodyFraming read what comes back. BodyFraming keeps its findings across Note calls, one per
 * header line, so its flags reflect every line noted so far.
 */
#include "internet/ctlclass/HttpText.h"

#include "internet/ctlclass/DynStr.h"
#include "internet/ctlclass/TextCodecs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

UrlParts SplitUrl(const char* url) {
    UrlParts parts;
    const AnsiString text = url ? url : "";
    AnsiString rest = text;
    // The first colon anywhere ends the scheme: "host:8080/x" gives scheme "host", and since
    // "8080/x" has no "//", no server and path "/".
    const size_t colon = text.find(':');
    if (colon != AnsiString::npos) {
        parts.scheme = text.substr(0, colon);
        rest = text.substr(colon + 1);
    }
    // Cleared so that a URL without "//", or with no slash after its server, ends with the "/" set
    // below.
    parts.path.clear();
    if (rest.compare(0, 2, "//") == 0) {
        AnsiString host = rest.substr(2);
        const size_t slash = host.find('/');
        if (slash != AnsiString::npos) {
            parts.path = host.substr(slash);
            host.resize(slash);
        }
        // The port is looked for only after the path is cut off, so a colon in the path is never
        // read as a port: "//h:8080/a" gives server "h", port 8080, path "/a".
        const size_t portColon = host.find(':');
        if (portColon != AnsiString::npos) {
            parts.port = static_cast<uint16_t>(DigitsToInt(host.c_str() + portColon + 1));
            host.resize(portColon);
        }
        parts.hasServer = true;
        parts.server = host;
    }
    if (parts.path.empty()) parts.path = "/";
    return parts;
}

AnsiString Base64Text(const char* bytes, size_t length) {
    // The text encoder's Base64, its line breaks taken out: a header value is one line.
    MyStringStream in(bytes, static_cast<uint32_t>(length), nullptr, 0);
    in.Open(nullptr, saRead, true, 0);
    std::string encoded;
    MyStringStream out(encoded, Base64EncodedSize(static_cast<uint32_t>(length)));
    out.Open(nullptr, saWrite, true, 0);
    Base64Encode(in, out, 0);
    encoded.erase(std::remove_if(encoded.begin(), encoded.end(), [](char c) { return c == '\r' || c == '\n'; }),
                  encoded.end());
    return encoded;
}

AnsiString BasicAuthorization(const char* user, const char* password) {
    // Half a credential gives an empty string rather than a header value.
    if (!user || !*user || !password || !*password) return AnsiString();
    const AnsiString pair = AnsiString(user) + ":" + password;
    return "Basic " + Base64Text(pair.data(), pair.size());
}

AnsiString RequestLine(const char* method, bool viaProxy, const char* scheme, const char* server,
                       uint16_t port, const char* path, const char* version) {
    AnsiString line = method;
    line += ' ';
    if (viaProxy) {
        line += scheme;
        line += "://";
        line += server;
        if (port != 80) line += ":" + std::to_string(port);
    }
    line += path;
    line += ' ';
    line += version;
    line += "\r\n";
    return line;
}

StatusVerdict JudgeStatusLine(const char* line, AnsiString& reason) {
    reason.clear();
    if (!line || !*line) return StatusVerdict::NoResponse;
    const char* blank = std::strchr(line, ' ');
    // Without a blank, code points at the terminating NUL, so the line is Refused with an empty
    // reason; "HTTP/1.0 404 Not Found" gives reason "404 Not Found".
    const char* code = blank ? blank + 1 : line + std::strlen(line);
    if (*code == '2') return StatusVerdict::Success;
    reason = code;
    return StatusVerdict::Refused;
}

namespace {

// Case-insensitive whole-string equality: true only when both strings also end together.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

}  // namespace

void BodyFraming::Note(const char* field, const char* value) {
    if (!field || !value) return;
    if (SameName(field, "Content-Length")) {
        // Digits between optional blanks; a list of the same value repeated (a header that a
        // proxy merged) counts once. At most 19 digits: a longer number is no length a body
        // has, and it would not fit in 64 bits.
        const char* p = value;
        // Each pass reads one list element: "12, 12" sets length 12, "12, 13" marks the length
        // unreadable, and a run of 20 digits stops at 19 so the next digit makes it unreadable.
        for (;;) {
            while (*p == ' ' || *p == '\t') ++p;
            uint64_t n = 0;
            const char* digits = p;
            while (*p >= '0' && *p <= '9' && p - digits < 19) n = n * 10 + static_cast<uint64_t>(*p++ - '0');
            const bool readable = p != digits && !(*p >= '0' && *p <= '9');
            while (*p == ' ' || *p == '\t') ++p;
            // A length from an earlier header line that differs counts as a conflict too;
            // lengthUnreadable is never cleared, though a later readable line may still set
            // length.
            if (!readable || (*p && *p != ',') || (lengthKnown && length != n)) {
                lengthUnreadable = true;
                return;
            }
            lengthKnown = true;
            length = n;
            if (!*p) return;
            ++p;
        }
    } else if (SameName(field, "Transfer-Encoding")) {
        // A list of codings; chunked is named as a token of its own, in any case.
        AnsiString lower(value);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Every occurrence is tried, since in "xchunked, chunked" the first match is not a token
        // of its own; a ";" may follow the name, as a coding's parameters do.
        for (size_t at = lower.find("chunked"); at != AnsiString::npos; at = lower.find("chunked", at + 1)) {
            const bool startsToken = at == 0 || lower[at - 1] == ' ' || lower[at - 1] == ',' || lower[at - 1] == '\t';
            const size_t end = at + 7;
            const bool endsToken = end == lower.size() || lower[end] == ' ' || lower[end] == ',' ||
                                   lower[end] == ';' || lower[end] == '\t';
            if (startsToken && endsToken) chunked = true;
        }
    }
}
