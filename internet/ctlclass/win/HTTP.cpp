#include "internet/ctlclass/HTTP.h"

#include "internet/ctlclass/CoreOwner.h"
#include "internet/ctlclass/SocketErrors.h"
#include "internet/ctlclass/HttpText.h"

#include <cstring>

namespace {

// The Transfer event's 16-bit length carries at most this much: a response read for the events
// alone arrives in blocks of this size, and bigger blocks reach the event in slices.
constexpr uint32_t kEventPiece = 65535;
// A body that goes to LocalFile is read in pieces of this size with socket buffers that can
// hold several: under Wine every socket read and file write is a round trip to the Wine
// server, so the size of each call decides the speed of a download. Not larger: a piece is
// written while it is still in the processor's cache (with 2 MB pieces the downloads of a
// loaded machine fell further behind the bare loop, bench/http_bench.md).
constexpr uint32_t kFilePiece = 1024 * 1024;
constexpr uint32_t kFileSocketBuffer = 4 * 1024 * 1024;

const char kUserAgent[] = "Taskvane HTTP Client";

}  // namespace

CHTTP::~CHTTP() {
    m_abandoned = true;
    EndLocalFile(false);
}

bool CHTTP::Init() {
    if (!CIPPortMsgPlusFile::Init()) return false;
    // The response flows on after its status line: every line and block is ours to take.
    m_acceptOffAfterReply = false;
    // The system's own socket buffers: small fixed ones would throttle a download.
    m_inBufferSize = 0;
    m_outBufferSize = 0;
    if (!m_buffer.SetSize(kEventPiece)) return false;
    m_state = rsStatus;
    m_bodyCount = 0;
    URLPort = 80;
    ProxyPort = 80;
    return UserAgent.Set(kUserAgent) == 0 && HTTPVersion.Set("HTTP/1.0") == 0;
}

int CHTTP::ParseURL(const char* url) {
    if (const int r = URL.Set(url ? url : "")) return r;
    const UrlParts parts = SplitUrl(url);
    URLPort = parts.port;
    if (const int r = URLScheme.Set(parts.scheme.c_str())) return r;
    if (const int r = URLPath.Set(parts.path.c_str())) return r;
    if (parts.hasServer) {
        // Credentials belong to the server they were given for.
        if (URLServer.Length() && parts.server != URLServer.Text()) {
            User.Clear();
            Password.Clear();
            Authorization.Clear();
        }
        if (const int r = URLServer.Set(parts.server.c_str())) return r;
    }
    return 0;
}

int CHTTP::BuildAuthorization() {
    return Authorization.Set(BasicAuthorization(User.Text(), Password.Text()).c_str());
}

int CHTTP::SetUser(const char* user) {
    if (const int r = User.Set(user)) return r;
    return BuildAuthorization();
}

int CHTTP::SetPassword(const char* password) {
    if (const int r = Password.Set(password)) return r;
    return BuildAuthorization();
}

void CHTTP::ResetHeaders() {
    for (DynStr* text : {&URL, &URLScheme, &URLServer, &URLPath, &PostData, &ContentType, &User,
                         &Password, &Authorization, &Accept, &From, &IfModifiedSince, &Referer,
                         &Pragma, &OtherHeaders, &StatusLine, &AttachedFile, &LocalFile})
        text->Clear();
    URLPort = 80;
}

int CHTTP::DoAction(int action) {
    ClearLastErrorText();
    StatusLine.Clear();
    switch (action) {
    case httpIdle:
        m_abandoned = true;
        Interrupt();
        Connect(false);
        return 0;
    case httpGet:
        return Request("GET", false);
    case httpHead:
        return Request("HEAD", false);
    case httpPost:
        return Request("POST", true);
    case httpPut:
        return Request("PUT", true);
    case httpResetHeaders:
        ResetHeaders();
        return 0;
    default:
        return 0;
    }
}

int CHTTP::SendValue(const DynStr& text) { return SendAll(text.Text(), static_cast<int>(text.Length())); }

int CHTTP::SendRequest(const char* method) {
    m_state = rsStatus;
    m_bodyCount = 0;
    m_framing = BodyFraming();
    m_complete = false;
    m_overrun = false;
    m_statusEnded = false;
    m_headLineOpen = false;
    m_headerLines = 0;
    m_headOnly = std::strcmp(method, "HEAD") == 0;
    // Lines end at LF; the CR before it is dropped. A terminator of one byte cannot be split
    // between two reads, so the body starts exactly after the empty line.
    if (!m_buffer.SetTerminator("\n", 1, false)) return ieOutOfMemory;
    const bool toFile = LocalFile.Length() != 0;
    if (!m_buffer.SetSize(toFile ? kFilePiece : kEventPiece) && !m_buffer.SetSize(kEventPiece)) return ieOutOfMemory;
    m_inBufferSize = toFile ? kFileSocketBuffer : 0;
    if (URLServer.Length() == 0) {
        SetLastErrorText("No server specified in URL");
        return ieHttpNoServer;
    }
    const bool viaProxy = ProxyServer.Length() != 0;
    if (!viaProxy && std::strcmp(URLScheme.Text(), "http") != 0) {
        SetLastErrorText("Specified URLScheme is invalid.");
        return ieHttpScheme;
    }
    int r = SetRemoteHost(viaProxy ? ProxyServer.Text() : URLServer.Text());
    if (!r) r = SetRemotePort(viaProxy ? ProxyPort : URLPort);
    if (!r) r = WaitForConnect();
    if (r) return r;
    AnsiString head = RequestLine(method, viaProxy, URLScheme.Text(), URLServer.Text(), URLPort,
                                  URLPath.Text(), HTTPVersion.Text());
    const struct {
        const char* name;
        const DynStr& value;
    } headers[] = {
        {"Authorization: ", Authorization}, {"Accept: ", Accept}, {"From: ", From},
        {"User-Agent: ", UserAgent}, {"If-Modified-Since: ", IfModifiedSince},
        {"Referer: ", Referer}, {"Pragma: ", Pragma},
    };
    for (const auto& h : headers) {
        if (!h.value.Length()) continue;
        head += h.name;
        head += h.value.Text();
        head += "\r\n";
    }
    head += OtherHeaders.Text();
    return SendAll(head.data(), static_cast<int>(head.size()));
}

int CHTTP::Request(const char* method, bool withBody) {
    if (m_inRequest) {
        // Asked from an event handler of the running request, whose connection, status and
        // body file this one must not touch.
        SetLastErrorText("You cannot change the RemoteHost at this time. A connection is in progress.");
        return ieRemoteHostBusy;
    }
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(m_inRequest);
    CoreOwner::ActionScope scope(Owner);
    m_abandoned = false;
    EndLocalFile(false);
    m_fileError = 0;
    m_fileErrorText.clear();
    // The status of this request alone decides: a left-over line must not answer for it.
    m_reply[0] = '\0';
    m_replyLength = 0;
    int r = SendRequest(method);
    if (!r && !withBody) {
        r = SendAll("\r\n", 2);
    } else if (!r) {
        uint32_t length = PostData.Length();
        AnsiString tail;
        if (ContentType.Length()) tail = AnsiString("Content-Type: ") + ContentType.Text() + "\r\n";
        if (AttachedFile.Length()) {
            HANDLE f = CreateFileA(AttachedFile.Text(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
            if (f == INVALID_HANDLE_VALUE) {
                SetLastErrorText("Can't open attached file for reading.");
                r = ieSendFileOpen;
            } else {
                length += GetFileSize(f, nullptr);
                CloseHandle(f);
            }
        }
        if (!r) {
            tail += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
            SetAcceptData(true);
            r = SendAll(tail.data(), static_cast<int>(tail.size()));
        }
        if (!r && PostData.Length()) r = SendValue(PostData);
        if (!r && AttachedFile.Length()) r = SendFile(AttachedFile.Text(), FileBody::AsIs);
    }
    if (r && m_reply[0]) {
        // The server answered (and refused, and closed) while the request was still going
        // out: its answer says what happened, not the send that then failed.
        if (const int s = CheckStatus()) r = s;
    }
    if (!r) {
        SetAcceptData(true);
        if (m_connected) {
            m_status = 0;
            r = Owner->WaitFor([this] { return !m_connected || m_status || m_complete ? 0 : -1; });
            // A reset before the empty line that ends the headers is told, as a close there
            // is, by where it cut the response.
            if (!r && !m_complete && !HeadCut()) r = m_status;
        }
        // A response that is over while the server keeps the connection (HTTP/1.1 keep-alive)
        // ends here: the close is ours, with the events of any close.
        if (!r && m_complete && m_socket != INVALID_SOCKET) Disconnect(0);
    }
    if (!r) {
        r = CheckStatus();
        // A status line cut short has no code to judge, and a good one that the headers
        // never followed to their end announced a response that did not come.
        if (HeadCut() && (r == 0 || !m_statusEnded)) r = CheckBody();
    }
    if (!r && m_abandoned) {
        // httpIdle from one of this request's event handlers: the request did not end.
        SetLastErrorText("Interrupted.");
        r = ieInterrupted;
    }
    if (!r) r = CheckBody();
    if (r) {
        // A request that failed half-way leaves nothing behind: no open connection that the
        // next request would trip over, no body file.
        m_abandoned = true;
        if (m_socket != INVALID_SOCKET) CloseSocket();
        EndLocalFile(false);
        return r;
    }
    if (m_fileError) {
        SetLastErrorText(m_fileErrorText.c_str());
        return m_fileError;
    }
    return 0;
}

int CHTTP::OnFileProgress(uint32_t) {
    // A server that has already answered (and refused) ends the upload.
    return m_reply[0] ? CheckStatus() : 0;
}

int CHTTP::CheckStatus() {
    AnsiString reason;
    switch (JudgeStatusLine(m_reply, reason)) {
    case StatusVerdict::NoResponse:
        SetLastErrorText("No response from server.");
        return ieHttpStatus;
    case StatusVerdict::Success:
        StatusLine.Set(m_reply);
        return 0;
    case StatusVerdict::Refused:
        break;
    }
    StatusLine.Set(m_reply);
    SetLastErrorText(reason.c_str());
    return ieHttpStatus;
}

bool CHTTP::BodyWhole() const {
    if (HeadCut()) return false;
    if (m_headOnly) return true;
    if (m_framing.chunked || m_framing.lengthUnreadable || m_overrun) return false;
    return !m_framing.lengthKnown || m_bodyCount >= m_framing.length;
}

bool CHTTP::EndsWithHeaders() const {
    // A chunked body is known to fail once the headers say so: a server that keeps its
    // connection open after it would otherwise hold the request to its deadline.
    if (m_headOnly || m_framing.chunked || m_framing.lengthUnreadable ||
        (m_framing.lengthKnown && m_framing.length == 0))
        return true;
    // 204 and 304 never have a body.
    const char* code = std::strchr(m_reply, ' ');
    return code && (std::strncmp(code + 1, "204", 3) == 0 || std::strncmp(code + 1, "304", 3) == 0);
}

void CHTTP::Complete() {
    m_complete = true;
    m_acceptData = false;
}

int CHTTP::CheckBody() {
    if (BodyWhole()) return 0;
    if (HeadCut()) {
        AnsiString where;
        if (!m_statusEnded) where = "inside the status line";
        else if (m_headLineOpen) where = "inside header line " + std::to_string(m_headerLines + 1);
        else if (m_headerLines == 0) where = "after the status line, before the empty line that ends the headers";
        else where = "after " + std::to_string(m_headerLines) + (m_headerLines == 1 ? " header line" : " header lines") +
                     ", before the empty line that ends the headers";
        SetLastErrorText(((m_status ? "The connection was reset " : "The connection closed ") + where + ".").c_str());
    } else if (m_framing.lengthUnreadable) {
        SetLastErrorText("The server declared a length of the body that cannot be read, or two that differ.");
    } else if (m_overrun) {
        SetLastErrorText(("The server sent more than the " + std::to_string(m_framing.length) +
                          " bytes of the body it declared.")
                             .c_str());
    } else if (m_framing.chunked) {
        SetLastErrorText("The server sent a chunked body, which this client does not read.");
    } else {
        SetLastErrorText(("The connection closed after " + std::to_string(m_bodyCount) + " of the " +
                          std::to_string(m_framing.length) + " bytes of the body.")
                             .c_str());
    }
    return ieHttpBody;
}

int CHTTP::OnDataIn(const char* data, uint32_t length, bool eol) {
    if (m_state != rsBody && eol && length && data[length - 1] == '\r') --length;
    // Where the head stands, for a close that cuts it: a piece without its line end leaves
    // a line open.
    if (m_state != rsBody) m_headLineOpen = !eol;
    switch (m_state) {
    case rsStatus:
        m_bodyCount = 0;
        m_state = rsHeaders;
        m_statusEnded = eol;
        return CIPPortMsg::OnDataIn(data, length, eol);
    case rsHeaders: {
        if (!m_statusEnded) {
            // The rest of a status line longer than the line buffer.
            m_statusEnded = eol;
            return 0;
        }
        if (eol && length) ++m_headerLines;
        if (length == 0 && eol) {
            m_state = rsBody;
            m_buffer.SetTerminator(nullptr, 0);
            if (Events) Events->FireStartTransfer();
            if (EndsWithHeaders()) Complete();
            return 0;
        }
        if (const int r = m_headerLine.Set(data, length)) return r;
        const char *field, *value;
        if (m_headerLine.SplitHeaderLine(field, value)) {
            m_framing.Note(field, value);
            if (Events) Events->FireHeader(field, value);
        }
        return 0;
    }
    default:
        if (length == 0) return 0;
        // A body that keeps arriving is a request making progress, however long it takes.
        if (Owner) Owner->NoteActivity();
        DeliverBody(data, length);
        return 0;
    }
}

void CHTTP::DeliverBody(const char* data, uint32_t length) {
    if (m_complete) return;
    if (m_framing.lengthKnown && !m_framing.chunked) {
        // The declared length ends the body; bytes past it are no part of it, and a body that
        // does not end where it said is not the one asked for.
        const uint64_t left = m_framing.length - m_bodyCount;
        if (length >= left) {
            m_overrun = length > left;
            length = static_cast<uint32_t>(left);
            Complete();
        }
    }
    if (length == 0) return;
    // The event sees the block in slices its 16-bit length can carry, each with the count
    // up to its end and zero-terminated where it lies: the byte after a slice is in the line
    // buffer's storage (which has room for a terminator after its last byte) and is put back
    // after the event, so no slice of a large body is copied.
    const uint64_t before = m_bodyCount;
    m_bodyCount += length;
    if (Events) {
        char* const block = const_cast<char*>(data);
        for (uint32_t at = 0; at < length;) {
            const uint32_t slice = length - at < kEventPiece ? length - at : kEventPiece;
            at += slice;
            const char kept = block[at];
            block[at] = '\0';
            Events->FireTransfer(static_cast<uint32_t>(before + at), block + at - slice, static_cast<uint16_t>(slice));
            block[at] = kept;
        }
    }
    // Written after the events: the piece may go to be written on another thread as it lies,
    // where the events' terminators must no longer be put. Chunk framing is not the file's
    // data; the request fails once it is over.
    if (!m_framing.chunked) WriteBody(data, length);
}

void CHTTP::WriteBody(const char* data, uint32_t length) {
    if (!LocalFile.Length() || m_fileError) return;
    if (!m_download.IsOpen()) {
        // The body goes to a file of its own beside LocalFile, which it replaces only when the
        // whole of a successful response has arrived: an error page or a cut-off download
        // never takes the place of what LocalFile held.
        AnsiString why;
        if (!m_download.Create(LocalFile.Text(), "tvh", &why)) {
            m_fileError = ieDataOpenWrite;
            m_fileErrorText = "Can't open local file for writing. " + why;
            SetLastErrorText(m_fileErrorText.c_str());
            OnError(0, m_fileErrorText.c_str());
            return;
        }
        m_writer.Begin([this](const char* piece, uint32_t n) { return m_download.Write(piece, n); });
    }
    if (!m_writer.Write(m_buffer, data, length)) {
        EndLocalFile(false);
        LocalFileWriteFailed();
    }
}

void CHTTP::LocalFileWriteFailed(const AnsiString& why) {
    m_fileError = ieDataWrite;
    m_fileErrorText = "Error writing to LocalFile";
    if (!why.empty()) m_fileErrorText += ": " + why;
    OnError(ieDataWrite, m_fileErrorText.c_str());
}

void CHTTP::EndLocalFile(bool keep) {
    if (m_download.IsOpen()) {
        if (keep) {
            // A file that is not kept anyway has no failure to report.
            if (!m_writer.Finish()) {
                LocalFileWriteFailed();
                keep = false;
            }
        } else {
            m_writer.End();
        }
    }
    if (!m_download.Exists()) return;
    AnsiString why;
    // LocalFile is replaced whole (written, forced to disk, moved over it) or keeps what it held.
    if (!keep) m_download.Discard();
    else if (!m_download.Replace(&why)) LocalFileWriteFailed(why);
}

void CHTTP::OnConnected(int code) {
    CIPPortMsg::OnConnected(code);
    if (Events) Events->FireConnected(code, code == 0 ? "OK" : SocketErrorText(code).c_str());
}

void CHTTP::OnDisconnected(int code) {
    CIPPortMsg::OnDisconnected(code);
    AnsiString reason;
    const bool whole = code == 0 && !m_abandoned && !(Owner && Owner->Interrupted()) && BodyWhole();
    const bool keep = whole && !m_fileError && JudgeStatusLine(m_reply, reason) == StatusVerdict::Success;
    // A successful empty body is an empty file, as LocalFile is asked to hold the body.
    if (keep && !m_headOnly && !m_download.Exists()) WriteBody("", 0);
    EndLocalFile(keep && !m_fileError);
    if (Events) Events->FireEndTransfer();
    if (Events) Events->FireDisconnected(code, code == 0 ? "OK" : SocketErrorText(code).c_str());
}
