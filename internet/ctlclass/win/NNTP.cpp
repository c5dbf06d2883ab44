#include "internet/ctlclass/NNTP.h"

#include "internet/ctlclass/CoreOwner.h"

#include <cstring>

namespace {

const char kBusy[] = "Busy performing current action.";
constexpr uint32_t kLineBuffer = 8192;
// The longest data line taken: a server that never ends a line must not hold the action (its
// data keeps the deadline away) or the memory. Far beyond what any article line holds.
constexpr uint32_t kMaxDataLine = CIPPortMsg::kMaxReplyBytes;
const char kLineTooLong[] = "The server sent a data line that does not end.";

}  // namespace

bool CNNTP::Init() {
    if (!CIPPortMsgPlusFile::Init()) return false;
    // Three-digit replies, a 1xx line announcing the final one; a refusal is 181.
    m_numericReplies = true;
    m_refusedCode = ieNntpReply;
    m_connectionEventCode = ieNntpEvent;
    if (!m_buffer.SetTerminator("\r\n", 2, true) || !m_buffer.SetSize(kLineBuffer)) return false;
    m_action = 0;
    m_transfer = false;
    m_mode = rmReplies;
    MaxHeaderLength = 80;
    SetRemotePort(119);
    FirstArticle = LastArticle = ArticleCount = 0;
    return OverviewRange.Set("-") == 0 && CheckDate.Set("000101 000000") == 0;
}

void CNNTP::OnPITrail(TPIDirections direction, const char* text) {
    if (Events) Events->FirePITrail(direction, text);
}

int CNNTP::SendCommandLine(const char* verb, const char* argument) {
    ClearLastErrorText();
    if (verb) OnPITrail(piCommand, NntpTrailText(verb, argument).c_str());
    uint32_t number = 0;
    if (const int r = SendCommand(verb, argument, "\r\n", &number)) return r;
    const char* line;
    unsigned length;
    if (verb && AnswerTo(number, line, length) && AsksForReaderMode(line, length)) {
        // A server that serves readers only after MODE READER says so to every reader
        // command: it is sent once, and the command asked again. A server that still asks
        // after that has refused the command.
        OnPITrail(piCommand, "MODE READER");
        uint32_t mode = 0;
        if (const int r = SendCommand("MODE READER", nullptr, "\r\n", &mode)) return r;
        if (const int r = CheckAnswer(mode)) return r;
        OnPITrail(piCommand, NntpTrailText(verb, argument).c_str());
        if (const int r = SendCommand(verb, argument, "\r\n", &number)) return r;
    }
    if (AnswerTo(number, line, length) && length >= 3 && std::memcmp(line, "400", 3) == 0) {
        // The server's last word (over its load limit, or tired of waiting): it closes the
        // connection, so ours is closed too, and the next action connects again.
        const int r = CheckAnswer(number);
        Connect(false);
        return r;
    }
    return CheckAnswer(number);
}

int CNNTP::SetFolded(DynStrRFC822& holder, const char* text) {
    return holder.SetFolded(text ? text : "", text ? static_cast<uint32_t>(std::strlen(text)) : 0,
                            MaxHeaderLength);
}

int CNNTP::SetArticleText(const char* text, uint32_t length) {
    return ArticleText.SetDotStuffed(text, length, &m_afterText);
}

void CNNTP::ResetHeaders() {
    for (DynStr* text : {static_cast<DynStr*>(&From), static_cast<DynStr*>(&ReplyTo),
                         static_cast<DynStr*>(&Subject), static_cast<DynStr*>(&Newsgroups),
                         static_cast<DynStr*>(&References), static_cast<DynStr*>(&Organization),
                         &OtherHeaders, static_cast<DynStr*>(&ArticleText), &AttachedFile})
        text->Clear();
}

int CNNTP::SetCommand(const char* text) {
    if (const int r = Command.Set(text ? text : "")) return r;
    return DoAction(nntpRawCommand);
}

int CNNTP::SetCurrentGroup(const char* group) {
    if (const int r = CurrentGroup.Set(group ? group : "")) return r;
    if (!CurrentGroup.Length()) return 0;
    const int r = DoAction(nntpSelectGroup);
    if (r && r != ieInterrupted) CurrentGroup.Clear();
    return r;
}

int CNNTP::DoAction(int action) {
    ClearLastErrorText();
    if (m_action != 0 && action != nntpIdle) {
        SetLastErrorText(kBusy);
        return ieNntpBusy;
    }
    if (action == nntpIdle) {
        m_action = 0;
        Interrupt();
        return 0;
    }
    CoreOwner::ActionScope scope(Owner);
    if (m_mode != rmReplies) SkipLeftOverData();
    // A connection the server has closed since the last action counts as none: the action
    // connects again (and a disconnect has nothing left to do).
    const int r = RunOnSession([&] {
        int r = 0;
        if (!m_connected && action != nntpConnect && action != nntpDisconnect) {
            m_action = nntpConnect;
            r = RunAction(nntpConnect);
        }
        if (!r) {
            m_action = static_cast<uint8_t>(action);
            r = RunAction(action);
        }
        return r;
    });
    // Whatever ended the action, the component is free for the next one.
    m_action = 0;
    return r;
}

int CNNTP::RunAction(int action) {
    int r = 0;
    switch (action) {
    case nntpConnect:
        if (m_connected) return 0;
        OnPITrail(piInfo, "Connecting to news server.");
        if ((r = WaitForConnect()) != 0) return r;
        if ((r = SendCommandLine(nullptr, nullptr)) != 0) return r;
        if (User.Length() && (r = SendCommandLine("AUTHINFO USER", User.Text())) != 0) return r;
        if (Password.Length()) r = SendCommandLine("AUTHINFO PASS", Password.Text());
        return r;
    case nntpDisconnect:
        if (!m_connected) return 0;
        r = SendCommandLine("QUIT", nullptr);
        // A connection the server closed meanwhile is as disconnected as QUIT would leave it.
        if (r && !m_connected) return 0;
        if (r) OnPITrail(piInfo, "Forcing disconnection from news server.");
        Connect(false);
        return r;
    case nntpListGroups:
        return DataCommand("LIST", nullptr, rmGroups);
    case nntpListNewGroups:
        return DataCommand("NEWGROUPS", CheckDate.Text(), rmGroups);
    case nntpGroupOverview:
        return DataCommand("XOVER", OverviewRange.Text(), rmOverview);
    case nntpGetArticle:
        return DataCommand("ARTICLE", CurrentArticle.Text(), rmHeaders);
    case nntpGetArticleHeaders:
        return DataCommand("HEAD", CurrentArticle.Text(), rmHeaders);
    case nntpGetArticleBody:
        return DataCommand("BODY", CurrentArticle.Text(), rmBody);
    case nntpPostArticle:
        return PostArticle();
    case nntpResetHeaders:
        ResetHeaders();
        return 0;
    case nntpRawCommand:
        // An empty command would only wait for a reply that no server sends.
        if (!Command.Length()) return 0;
        return SendCommandLine(Command.Text(), nullptr);
    case nntpSelectGroup:
        return SelectGroup();
    default:
        return 0;
    }
}

int CNNTP::SelectGroup() {
    const int r = SendCommandLine("GROUP", CurrentGroup.Text());
    if (r) return r;  // the counters stay; the whole reply is the error text
    long count = 0, first = 0, last = 0;
    if (ParseGroupReply(m_reply, count, first, last)) {
        ArticleCount = count;
        FirstArticle = first;
        LastArticle = last;
    }
    // LastReply keeps the reply code alone.
    if (char* blank = std::strchr(m_reply, ' ')) {
        *blank = '\0';
        m_replyLength = static_cast<unsigned>(blank - m_reply);
    }
    return 0;
}

int CNNTP::DataCommand(const char* verb, const char* argument, int mode) {
    const int r = SendCommandLine(verb, argument && *argument ? argument : nullptr);
    if (r) return r;
    m_mode = static_cast<uint8_t>(mode);
    m_count = 0;
    m_lines.Start();
    return WaitForDataEnd();
}

int CNNTP::WaitForDataEnd() {
    m_lineBytes = 0;
    m_dataError = 0;
    m_skipping = false;
    SetAcceptData(true);
    int r = Owner->WaitFor([this] {
        if (m_dataError) return m_dataError;
        if (m_mode == rmReplies) return 0;
        if (!m_connected) return static_cast<int>(ieNntpReply);
        return -1;
    });
    if (m_dataError) {
        // Nothing the server sends after such a line can be read in step: the connection goes.
        r = m_dataError;
        m_dataError = 0;
        SetLastErrorText(kLineTooLong);
        ResetConnection();
        m_mode = rmReplies;
    } else if (r == ieNntpReply) {
        // The server went away in the middle of the data: what arrived is not all there is.
        SetLastErrorText("Connection closed before the end of the data.");
        if (m_status) r = m_status;
        m_mode = rmReplies;
    } else if (r) {
        // Interrupted, or out of time: the rest of the block is still coming, and must not be
        // taken for the next command's reply.
        if (m_connected) m_skipping = true;
        else m_mode = rmReplies;
    }
    return r;
}

void CNNTP::SkipLeftOverData() {
    if (m_connected) {
        m_skipping = true;
        SetAcceptData(true);
        // The interrupted read may have left data unread, which brings no new notice.
        PostReadEvent();
        Owner->WaitFor([this] { return m_mode == rmReplies || !m_connected || m_dataError ? 0 : -1; },
                       [this] { OnQuietTurn(); }, kCatchUpMs);
        if (m_mode != rmReplies || m_dataError) {
            OnPITrail(piInfo, "Forcing disconnection from news server.");
            ResetConnection();
        }
    }
    m_mode = rmReplies;
    m_skipping = false;
    m_dataError = 0;
}

void CNNTP::EndData() {
    m_mode = rmReplies;
    // Anything after the block is the next command's reply.
    m_acceptData = false;
}

int CNNTP::OnDataIn(const char* data, uint32_t length, bool eol) {
    const bool inData = m_mode != rmReplies && !m_skipping;
    const int r = TakeLine(data, length, eol);
    // An event handler that interrupted the action (nntpIdle from a list's handler) ends it
    // here, also when the rest of the block is already in the buffer: the lines left are
    // skipped before the next command, not handed out now.
    if (inData && m_mode != rmReplies && Owner && Owner->Interrupted()) m_acceptData = false;
    return r;
}

int CNNTP::TakeLine(const char* data, uint32_t length, bool eol) {
    if (m_mode != rmReplies) {
        if (m_dataError) return 0;
        m_lineBytes = eol ? 0 : m_lineBytes + length;
        if (m_lineBytes > kMaxDataLine) {
            m_dataError = ieNntpReply;
            m_acceptData = false;
            return 0;
        }
        // Data lines that keep arriving are an action making progress, however long it takes.
        if (Owner && !m_skipping) Owner->NoteActivity();
    }
    if (m_skipping && m_mode != rmReplies) {
        // What is left of an interrupted block: only its end matters.
        if (m_lines.Take(data, length, eol) == DotLines::End) EndData();
        return 0;
    }
    switch (m_mode) {
    case rmHeaders: {
        m_count += length + (eol ? 2 : 0);
        const bool whole = m_lines.AtLineStart() && eol;
        const DotLines::Kind kind = m_lines.Take(data, length, eol);
        if (kind == DotLines::End) {
            EndData();  // HEAD ends here
            return 0;
        }
        if (kind == DotLines::Line && whole && length == 0) {
            m_mode = rmBody;
            if (Events) Events->FireStartTransfer();
            return 0;
        }
        if (const int r = m_headerLine.Set(data, length)) return r;
        const char *field, *value;
        if (m_headerLine.SplitHeaderLine(field, value) && Events) Events->FireHeader(field, value);
        return 0;
    }
    case rmBody: {
        if (m_count == 0 && Events) Events->FireStartTransfer();
        if (m_lines.Take(data, length, eol) == DotLines::End) {
            EndData();
            if (Events) Events->FireEndTransfer();
            return 0;
        }
        m_count += length + (eol ? 2 : 0);
        if (Events) Events->FireTransfer(m_count, data, static_cast<uint16_t>(length < 0xFFFF ? length : 0xFFFF));
        return 0;
    }
    case rmGroups:
    case rmOverview: {
        const bool whole = m_lines.AtLineStart() && eol;
        const DotLines::Kind kind = m_lines.Take(data, length, eol);
        if (kind == DotLines::End || (whole && length == 0)) {
            EndData();
            return 0;
        }
        // A line longer than the line buffer is no line of a listing: all its pieces go.
        if (!whole) return 0;
        if (m_mode == rmGroups) {
            const GroupLine g = ParseGroupLine(data, length);
            if (Events) Events->FireGroupList(g.group.c_str(), g.first, g.last, g.canPost);
        } else if (Events) {
            Events->FireGroupOverview(ParseOverviewLine(data, length));
        }
        return 0;
    }
    default:
        return CIPPortMsg::OnDataIn(data, length, eol);
    }
}

int CNNTP::OnFileProgress(uint32_t sent) {
    if (sent && m_transfer && Events) Events->FireTransfer(sent, "", 0);
    return 0;
}

int CNNTP::PostArticle() {
    m_transfer = false;
    ClearLastErrorText();
    if (!From.Length()) {
        SetLastErrorText("Please specify a sender (From).");
        return ieNntpNoFrom;
    }
    if (!Subject.Length()) {
        SetLastErrorText("Please specify a subject (Subject).");
        return ieNntpNoSubject;
    }
    if (!Newsgroups.Length() && !CurrentGroup.Length()) {
        SetLastErrorText("Please specify at least a newsgroup to post to (CurrentGroup or Newsgroups).");
        return ieNntpNoGroup;
    }
    if (AttachedFile.Length()) {
        // Found out before POST: once the server waits for the article, nothing but its end
        // or the end of the connection takes it back.
        HANDLE f = CreateFileA(AttachedFile.Text(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            SetLastErrorText("Can't open file for reading.");
            return ieSendFileOpen;
        }
        CloseHandle(f);
    }
    int r = SendCommandLine("POST", nullptr);
    if (r) return r;
    r = SendArticle();
    if (r) {
        // The server holds an article that is open half-way: whatever we sent next would be
        // glued into it, and a later "." would publish it. The connection goes.
        OnPITrail(piInfo, "Forcing disconnection from news server.");
        ResetConnection();
        return r;
    }
    return SendCommandLine(".", nullptr);
}

int CNNTP::SendArticle() {
    int r = 0;
    AnsiString head = AnsiString("From: ") + From.Text() + "\r\nSubject: " + Subject.Text() +
                      "\r\nNewsgroups: " + (Newsgroups.Length() ? Newsgroups.Text() : CurrentGroup.Text());
    const struct {
        const char* name;
        const DynStr& value;
    } optional[] = {{"\r\nReply-To: ", ReplyTo}, {"\r\nReferences: ", References}, {"\r\nOrganization: ", Organization}};
    for (const auto& h : optional)
        if (h.value.Length()) head += h.name + AnsiString(h.value.Text());
    head += "\r\n";
    head += OtherHeaders.Text();
    head += "\r\n\r\n";
    r = SendAll(head.data(), static_cast<int>(head.size()));
    m_transfer = true;
    // The text and the file are one body: one line state across the seam, and the file
    // begins on a line of its own.
    MailLines lines = ArticleText.Length() ? m_afterText : MailLines();
    if (!r && ArticleText.Length()) {
        if (Events) Events->FireStartTransfer();
        // Held as it goes out, its line breaks as CR LF and its dots doubled.
        r = SendAll(ArticleText.Text(), static_cast<int>(ArticleText.Length()));
        if (!r && Events) Events->FireTransfer(ArticleText.Length(), "", 0);
        if (!r && Events) Events->FireEndTransfer();
    }
    if (!r && AttachedFile.Length()) {
        if (Events) Events->FireStartTransfer();
        lines.StartPart();
        r = SendFile(AttachedFile.Text(), FileBody::DotStuffed, &lines);
        if (!r && Events) Events->FireEndTransfer();
    }
    m_transfer = false;
    if (r) return r;
    // The article's last line is ended once; a body that ends its own line gets no extra
    // empty line.
    if (!lines.AtLineStart()) r = SendAll("\r\n", 2);
    return r;
}
