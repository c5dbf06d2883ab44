#include "internet/ctlclass/IPPortMsg.h"

#include "internet/ctlclass/CoreOwner.h"
#include "internet/ctlclass/SocketErrors.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
// A send error that says the peer ended the connection.
bool SessionGone(int code) {
    return code == WSAECONNRESET || code == WSAECONNABORTED || code == WSAESHUTDOWN || code == WSAENETRESET ||
           code == WSAENOTCONN;
}
}  // namespace

CIPPortMsg::~CIPPortMsg() {
    // A wait still on the stack (an event handler freed the component) must end.
    if (Owner) Owner->Interrupt();
}

bool CIPPortMsg::Init() {
    m_reply[0] = '\0';
    m_replyLength = 0;
    m_replyAwaited = false;
    m_acceptOffAfterReply = true;
    m_status = 0;
    m_sent = m_answered = 0;
    m_lineSeq = m_lineTaken = 0;
    m_replyBytes = 0;
    m_overflow = m_unexpected = false;
    m_waitDepth = 0;
    m_catchingUp = false;
    m_replyBounded = false;
    m_replyReader.Start();
    if (!CIPPort::Init()) return false;
    // Servers end lines with CR LF, and some with a bare LF or CR.
    return m_buffer.SetTerminator("\r\n", 2, true);
}

void CIPPortMsg::Interrupt() {
    if (Owner) Owner->Interrupt();
    SetLastErrorText("Interrupted.");
}

void CIPPortMsg::ResetConnection() {
    if (m_socket != INVALID_SOCKET) {
        linger l{1, 0};
        Winsock.setsockopt(m_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    }
    m_replyAwaited = false;
    CloseSocket();
}

int CIPPortMsg::GiveUp(const char* text) {
    ResetConnection();
    SetLastErrorText(text);
    return m_refusedCode ? m_refusedCode : static_cast<int>(ieInterrupted);
}

int CIPPortMsg::SendText(const char* text, uint32_t* number) {
    return Exchange(text ? std::string(text) : std::string(), number);
}

int CIPPortMsg::SendCommand(const char* verb, const char* argument, const char* terminator, uint32_t* number) {
    std::string line;
    if (verb && *verb) {
        line = verb;
        if (argument && *argument) {
            line += ' ';
            line += argument;
        }
        // No CR or LF of a value may end the command early and start another.
        for (char& c : line)
            if (c == '\r' || c == '\n') c = ' ';
        if (terminator) line += terminator;
    }
    return Exchange(line, number);
}

int CIPPortMsg::Exchange(const std::string& line, uint32_t* number) {
    if (!line.empty()) {
        // An action that ended before its reply (interrupted, failed on its data connection)
        // left replies behind: taken for this command's, they would put every later command
        // one reply behind. An abort is the one command sent while another still waits.
        if (m_waitDepth == 0 && m_answered != m_sent) {
            if (const int r = CatchUp()) return r;
        }
        m_replyAwaited = true;
        m_reply[0] = '\0';
        m_replyLength = 0;
        m_acceptData = false;
        // One write for the whole line: a command split over several small segments waits
        // on the peer's delayed acknowledgement for each of them.
        if (const int r = SendAll(line.data(), static_cast<int>(line.size()))) {
            m_replyAwaited = false;
            SetAcceptData(true);
            if (m_firstSendOfSession && SessionGone(r)) {
                // The server reset the session after the action found it open: it has seen
                // nothing of this action, which runs again on a new session.
                m_firstSendOfSession = false;
                m_lostOnFirstSend = true;
                m_acceptData = false;
                Disconnect(0);
            }
            return r;
        }
        m_firstSendOfSession = false;
        ++m_sent;
    } else if (m_answered == m_sent) {
        // Nothing owed: the reply awaited comes unasked (a greeting).
        ++m_sent;
    }
    const uint32_t mine = line.empty() ? m_answered + 1 : m_sent;
    if (number) *number = mine;
    return AwaitReply(mine);
}

bool CIPPortMsg::ServeQueuedNotices() {
    if (m_connected && Owner) Owner->ServeSocketMessages(m_socket);
    // What earlier commands still owe is read as their replies before the next command goes
    // out (CatchUp), not taken here for notices.
    if (!m_connected || m_answered != m_sent || m_receiving) return m_connected;
    bool notice = false;
    while (m_connected) {
        if (!m_buffer.Held()) {
            // One look, one call: a session that is still open has nothing waiting. Between
            // actions the core takes no data, so the read notices of what a server said
            // meanwhile were left unserved, and (as the system holds the close back until
            // the data before it is read) its close may not have been announced at all.
            char probe;
            if (Winsock.recv(m_socket, &probe, 1, MSG_PEEK) == SOCKET_ERROR) {
                if (Winsock.WSAGetLastError() != WSAEWOULDBLOCK) {
                    // Reset: nothing more can come.
                    m_acceptData = false;
                    Disconnect(0);
                }
                break;
            }
        }
        // A line, or the server's close (which the read turns into ours).
        const uint32_t lines = m_lineSeq;
        m_acceptData = true;
        m_receiving = true;
        Receive(ReceiveMode::Read);
        m_receiving = false;
        if (m_lineSeq == lines) break;
        TakeReplyLine();
        notice = true;
    }
    m_acceptData = false;
    // Whatever the server still means to do with this session, replies from it would no
    // longer answer our commands in step.
    if (notice && m_connected) Connect(false);
    return m_connected;
}

int CIPPortMsg::RunOnSession(const std::function<int()>& run) {
    m_lostOnFirstSend = false;
    m_firstSendOfSession = ServeQueuedNotices();
    int r = run();
    if (m_lostOnFirstSend) {
        m_firstSendOfSession = m_lostOnFirstSend = false;
        r = run();
    }
    m_firstSendOfSession = m_lostOnFirstSend = false;
    return r;
}

int CIPPortMsg::AwaitReply(uint32_t number) {
    ++m_waitDepth;
    int r = 0;
    while (static_cast<int32_t>(m_answered - number) < 0) {
        if ((r = WaitForReply()) != 0) break;
        if (m_overflow) {
            r = GiveUp("The server's reply is too long.");
            break;
        }
        if (m_unexpected) {
            r = GiveUp("Unexpected server reply.");
            break;
        }
    }
    --m_waitDepth;
    return r;
}

int CIPPortMsg::CatchUp() {
    m_catchingUp = true;
    const int r = AwaitReply(m_sent);
    m_catchingUp = false;
    if (r == 0) return 0;
    // This action itself was interrupted: that is its result.
    if (r == ieInterrupted && Owner && Owner->Interrupted()) return r;
    ResetConnection();
    SetLastErrorText("Not connected: an earlier command was never answered, so the connection was closed.");
    return ieNotConnected;
}

bool CIPPortMsg::AnswerTo(uint32_t number, const char*& line, unsigned& length) const {
    const Answer& a = m_answers[number % (sizeof m_answers / sizeof m_answers[0])];
    if (number == 0 || a.number != number) return false;
    line = a.line.c_str();
    length = static_cast<unsigned>(a.line.size());
    return true;
}

int CIPPortMsg::CheckAnswer(uint32_t number) {
    const char* line;
    unsigned length;
    if (!AnswerTo(number, line, length)) {
        SetLastErrorText("Unexpected server reply.");
        return m_refusedCode;
    }
    const bool positive = m_numericReplies ? length && (line[0] == '2' || line[0] == '3') : length && line[0] == '+';
    if (positive) return 0;
    SetLastErrorText(line);
    return m_refusedCode;
}

void CIPPortMsg::TakeReplyLine() {
    if (m_lineTaken == m_lineSeq || m_overflow) return;
    m_lineTaken = m_lineSeq;
    m_acceptData = false;
    OnPITrail(piReply, m_reply);
    if (m_numericReplies) {
        switch (m_replyReader.Feed(m_reply, m_replyLength)) {
        case ReplyReader::More:
            return;
        case ReplyReader::Unexpected:
            m_unexpected = true;
            return;
        default:
            break;
        }
    }
    const uint32_t last = AnswersAllOwed(m_reply, m_replyLength) && m_sent != m_answered ? m_sent : m_answered + 1;
    while (m_answered != last) {
        ++m_answered;
        Answer& a = m_answers[m_answered % (sizeof m_answers / sizeof m_answers[0])];
        a.number = m_answered;
        a.line.assign(m_reply, m_replyLength);
    }
    // A reply nobody asked for (a server's notice before it hangs up) is owed by nobody.
    if (static_cast<int32_t>(m_answered - m_sent) > 0) m_sent = m_answered;
    m_replyBytes = 0;
}

int CIPPortMsg::WaitForConnect() {
    if (m_connected) return 0;
    m_status = 0;
    m_inLongLine = false;
    m_acceptData = false;
    // A new connection: nothing is owed on it yet, and a send that fails on it tells of it,
    // not of the session the action found.
    m_firstSendOfSession = false;
    m_replyReader.Start();
    m_sent = m_answered = 0;
    m_lineTaken = m_lineSeq;
    m_replyBytes = 0;
    m_overflow = m_unexpected = false;
    const int r = Connect(true);
    if (r) return r;
    // A server that takes the connection and closes it at once may have both notices served
    // in one round: the socket is gone before the wait looks, and no connection is coming.
    int w = Owner->WaitFor([this] { return m_connected || m_status || m_socket == INVALID_SOCKET ? 0 : -1; });
    if (w == 0 && m_status) {
        // The socket error tells why, not the interrupt that ended the wait.
        w = m_status;
        ClearLastErrorText();
    } else if (w == 0 && !m_connected) {
        SetLastErrorText("The server closed the connection.");
        w = ieNotConnected;
    }
    if (w == ieTimedOut || w == ieInterrupted) {
        // A connection that is still being made is given up.
        CloseSocket();
    }
    SetAcceptData(true);
    return w;
}

int CIPPortMsg::WaitForDisconnect() {
    if (!m_connected) return 0;
    m_status = 0;
    const int w = Owner->WaitFor([this] { return !m_connected || m_status ? 0 : -1; });
    return w ? w : m_status;
}

int CIPPortMsg::WaitForReply() {
    m_replyAwaited = true;
    SetAcceptData(true);
    const int r = Owner->WaitFor(
        [this] {
            if (!m_replyAwaited) return 0;
            if (const int t = OnWaitTurn()) return t;
            if (!m_connected) {
                // Lines that came before the close (a server's two-line goodbye in one write,
                // its close right behind) are read whole before the close counts.
                if (DeliverHeld() && !m_replyAwaited) return 0;
                return static_cast<int>(ieInterrupted);
            }
            return -1;
        },
        [this] { OnQuietTurn(); },
        m_catchingUp ? kCatchUpMs : m_replyBounded && Owner ? Owner->GetTimeout() * 1000 : INFINITE);
    if (r == ieTimedOut) {
        // The server is silent: whatever it says later would be taken for the reply to the
        // next command, so the connection is given up.
        ResetConnection();
    }
    if (r == 0) TakeReplyLine();
    return r;
}

void CIPPortMsg::OnQuietTurn() {
    // Read directly in case a notification was lost.
    if (m_connected && !m_receiving && m_acceptData) {
        m_receiving = true;
        Receive(ReceiveMode::Read);
        m_receiving = false;
    }
}

namespace {
// An error text as the components raise it: the reason, at most 100 characters of it.
std::string ConnectionErrorText(const char* what, int code) {
    return (what + SocketErrorText(code)).substr(0, 100);
}
}  // namespace

void CIPPortMsg::OnConnected(int code) {
    m_status = code;
    if (code) Interrupt();
    if (!m_connectionEventCode) return;
    if (code == 0) OnPITrail(piInfo, "Connected.");
    else OnError(m_connectionEventCode, ConnectionErrorText("Failed to connect:  ", code).c_str());
}

void CIPPortMsg::OnDisconnected(int code) {
    m_status = code;
    m_inLongLine = false;
    if (m_replyAwaited) Interrupt();
    if (!m_connectionEventCode) return;
    if (code == 0) OnPITrail(piInfo, "Disconnected.");
    else OnError(m_connectionEventCode, ConnectionErrorText("Disconnected:  ", code).c_str());
}

int CIPPortMsg::OnDataIn(const char* data, uint32_t length, bool eol) {
    if (m_overflow) return 0;
    m_replyBytes += length + (eol ? 2 : 0);
    if (m_replyBytes > kMaxReplyBytes) {
        // Whatever follows is no use: the wait ends, and the connection with it.
        m_overflow = true;
        m_replyAwaited = false;
        m_acceptData = false;
        return 0;
    }
    if (m_inLongLine) {
        if (!eol) return 0;
        m_inLongLine = false;
    } else {
        const unsigned n = length < kMaxReply ? length : kMaxReply;
        std::memcpy(m_reply, data, n);
        m_reply[n] = '\0';
        m_replyLength = n;
        if (!eol) {
            // Taking the rest as further replies would put every later reply out of step.
            m_inLongLine = true;
            return 0;
        }
    }
    ++m_lineSeq;
    m_replyAwaited = false;
    if (m_acceptOffAfterReply) m_acceptData = false;
    return 0;
}

bool CIPPortMsgRFC822::Init() {
    if (!CIPPortMsg::Init()) return false;
    m_state = msReplies;
    m_total = 0;
    m_buffer.SetTerminator("\r\n", 2, true);
    return true;
}

int CIPPortMsgRFC822::OnDataIn(const char* data, uint32_t length, bool eol) {
    switch (m_state) {
    case msHeaders: {
        m_total += length + (eol ? 2 : 0);
        if (length == 0) {
            m_state = msBody;
            OnHeadersEnd();
            return 0;
        }
        if (const int r = m_header.Set(data, length)) return r;
        const char *field, *value;
        if (m_header.SplitHeaderLine(field, value)) OnHeader(field, value);
        return 0;
    }
    case msBody: {
        const bool lineStart = m_atLineStart;
        m_atLineStart = eol;
        if (lineStart && eol && length == 1 && data[0] == '.') {
            m_state = msReplies;
            // What follows is the next reply: it waits for the next command's wait.
            if (m_acceptOffAfterReply) m_acceptData = false;
            OnBodyEnd();
            return 0;
        }
        if (lineStart && length && data[0] == '.') {
            ++data;
            --length;
        }
        m_total += length + (eol ? 2 : 0);
        OnBodyLine(m_total, data, static_cast<uint16_t>(length < 0xFFFF ? length : 0xFFFF));
        return 0;
    }
    default:
        return CIPPortMsg::OnDataIn(data, length, eol);
    }
}

int CIPPortMsgRFC822::WaitForMessageEnd() {
    m_state = msHeaders;
    m_total = 0;
    m_atLineStart = true;
    SetAcceptData(true);
    const int r = Owner->WaitFor([this] {
        if (m_state == msReplies) return 0;
        // A connection that ends before the "." line ends the message wait too.
        if (!m_connected) return static_cast<int>(ieInterrupted);
        return -1;
    });
    if (r) {
        // The rest of the message would be taken for replies: the connection goes.
        m_state = msReplies;
        ResetConnection();
    }
    return r;
}

int CIPPortMsgPlusFile::OnSendProgress(uint32_t sent) {
    if (!m_sendingFile) return 0;
    return OnFileProgress(m_fileSent + sent);
}

int CIPPortMsgPlusFile::SendFile(const char* fileName, FileBody body, MailLines* carried) {
    HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        SetLastErrorText("Can't open file for reading.");
        return ieSendFileOpen;
    }
    const bool stuffed = body == FileBody::DotStuffed;
    // A body goes in small pieces, each one a progress event; a file sent as it is goes in
    // large ones: under Wine every send is a round trip to the server process.
    std::vector<char> piece(stuffed ? 2048 : 65536);
    MailLines own;
    MailLines& lines = carried ? *carried : own;
    std::string wire;
    m_sendingFile = true;
    m_fileSent = 0;
    int result = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr)) {
            result = ieSendFileRead;
            break;
        }
        if (got == 0) break;  // the end, also when the file shrank meanwhile
        if (stuffed) {
            wire.clear();
            lines.Feed(piece.data(), got, wire);
            result = SendAll(wire.data(), static_cast<int>(wire.size()));
        } else {
            result = SendAll(piece.data(), static_cast<int>(got));
        }
        if (result) break;
        m_fileSent += got;
        if ((result = OnFileProgress(m_fileSent)) != 0) break;
    }
    CloseHandle(file);
    if (result != ieInterrupted) m_sendingFile = false;
    return result;
}
