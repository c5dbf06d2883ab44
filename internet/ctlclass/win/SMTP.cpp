#include "internet/ctlclass/SMTP.h"

#include "internet/ctlclass/CoreOwner.h"
#include "internet/ctlclass/ReplyReader.h"

#include <algorithm>
#include <cstring>

namespace {

const char kBusy[] = "Busy performing current action.";

std::string Limited(const char* text, size_t length) {
    return std::string(text, std::min<size_t>(length, CSMTP::kMaxAddress));
}

}  // namespace

std::string Unfold(const char* text) {
    // A folded value breaks its lines with CR LF and a blank or tab, which stood for one
    // blank; no other CR or LF belongs to the value.
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\r' && p[1] == '\n' && (p[2] == '\t' || p[2] == ' ')) {
            out += ' ';
            p += 2;
        } else if (*p != '\r' && *p != '\n') {
            out += *p;
        }
    }
    return out;
}

std::vector<std::string> CutAddresses(const char* folded) {
    std::vector<std::string> out;
    if (!folded) return out;
    const std::string unfolded = Unfold(folded);
    const char* list = unfolded.c_str();
    const size_t n = unfolded.size();
    // A single quote is an ordinary character of names and addresses (O'Brien): only double
    // quotes and parentheses open a section.
    int depth = 0;
    bool dbl = false, closed = false;
    size_t start = 0, end = 0;  // the current address is [start, end)
    auto begun = [&] { return end > start; };
    auto skipTo = [&](size_t i) {
        start = i;
        if (end < start) end = start;
    };
    for (size_t i = 0; i < n; ++i) {
        const char c = list[i];
        if (depth != 0) {
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (c == '"') {
                depth += dbl ? -1 : 1;
                dbl = !dbl;
            } else {
                continue;
            }
            if (depth == 0) {
                if (begun()) closed = true;
                else skipTo(i + 1);
            }
            continue;
        }
        if (c == '"') {
            depth = dbl ? -1 : 1;
            dbl = !dbl;
        } else if (c == '(') {
            depth = 1;
        } else if (c == '<' && !closed) {
            start = end = i + 1;
        } else if (c == '>') {
            closed = true;
        } else if (c == ',') {
            if (begun()) out.emplace_back(list + start, end - start);
            start = end = i + 1;
            closed = false;
        } else if (static_cast<unsigned char>(c) < '!' || closed) {
            if (start == i) skipTo(i + 1);
        } else {
            end = i + 1;
        }
    }
    if (begun()) out.emplace_back(list + start, end - start);
    return out;
}

std::string SenderLine(const char* from) {
    // A long From value is held folded: the break goes back to a blank, and no CR or LF may
    // reach the command line, where it would end the command early.
    const std::string unfolded = Unfold(from);
    const char* text = unfolded.c_str();
    size_t length = unfolded.size();
    if (length && text[0] == '<') {
        ++text;
        --length;
    }
    if (length && text[length - 1] == '>') --length;
    if (length && text[0] == '\x07') return "MAIL FROM:" + Limited(text + 1, length - 1);
    const char* open = static_cast<const char*>(std::memchr(text, '<', length));
    if (open) {
        const char* a = open + 1;
        const size_t rest = length - static_cast<size_t>(a - text);
        const char* close = static_cast<const char*>(std::memchr(a, '>', rest));
        return "MAIL FROM:<" + Limited(a, close ? static_cast<size_t>(close - a) : rest) + ">";
    }
    return "MAIL FROM:<" + Limited(text, length) + ">";
}

bool CSMTP::Init() {
    if (!CIPPortMsg::Init()) return false;
    m_action = 0;
    m_sendingBody = false;
    MaxHeaderLength = 80;
    if (!m_buffer.SetTerminator("\r\n", 2, true)) return false;
    m_numericReplies = true;
    m_refusedCode = ieSmtpReply;
    m_connectionEventCode = ieSmtpEvent;
    SetRemotePort(25);
    return true;
}

void CSMTP::OnPITrail(TPIDirections direction, const char* text) {
    if (Events) Events->FirePITrail(direction, text);
}

int CSMTP::OnFileProgress(uint32_t sent) {
    if (m_sendingBody && sent && Events) Events->FireTransfer(sent);
    return 0;
}

int CSMTP::SetHeader(DynStrRFC822& field, const char* value) {
    const char* v = value ? value : "";
    return field.SetFolded(v, static_cast<uint32_t>(std::strlen(v)), MaxHeaderLength);
}

int CSMTP::SetMessageText(const char* text) {
    const char* v = text ? text : "";
    return MessageText.SetDotStuffed(v, static_cast<uint32_t>(std::strlen(v)), &m_afterText);
}

int CSMTP::SetCommand(const char* text) {
    if (const int r = m_command.Set(text ? text : "")) return r;
    return DoAction(smtpRawCommand);
}

int CSMTP::Command(const char* line, const char* argument) {
    if (line) {
        m_trail = TrailText(line, argument, kMaxTrail);
        OnPITrail(piCommand, m_trail.c_str());
    }
    uint32_t number = 0;
    if (const int r = SendCommand(line, argument, "\r\n", &number)) return r;
    return CheckAnswer(number);
}

int CSMTP::DoAction(int action) {
    ClearLastErrorText();
    if (m_action != 0 && action != smtpIdle) {
        SetLastErrorText(kBusy);
        return ieSmtpBusy;
    }
    if (action == smtpIdle) {
        Interrupt();
        return 0;
    }
    CoreOwner::ActionScope scope(Owner);
    m_action = static_cast<uint8_t>(action);
    const int r = RunOnSession([&] { return RunAction(action); });
    m_action = 0;
    m_sendingBody = false;
    return r;
}

int CSMTP::Greet() {
    int r;
    if (!m_connected) {
        OnPITrail(piInfo, "Connecting to mail server.");
        if ((r = WaitForConnect()) != 0) return r;
        if ((r = Command(nullptr, nullptr)) != 0) return r;
    }
    if (Hello.Length() == 0) {
        char name[101] = {};
        if (Winsock.gethostname(name, 100) == 0) {
            name[100] = '\0';
            if ((r = Hello.Set(name)) != 0) return r;
        }
    }
    return Command("HELO", Hello.Text());
}

int CSMTP::RunAction(int action) {
    int r = 0;
    switch (action) {
    case smtpConnect:
        return Greet();
    case smtpDisconnect:
        if (!m_connected) return 0;
        r = Command("QUIT", nullptr);
        if (r) OnPITrail(piInfo, "Forcing disconnection from mail server.");
        Connect(false);
        return r;
    case smtpSend:
        if (!m_connected && (r = Greet()) != 0) return r;
        return SendMessage();
    case smtpResetHeaders:
        for (DynStr* f : {static_cast<DynStr*>(&From), static_cast<DynStr*>(&To), static_cast<DynStr*>(&Cc),
                          static_cast<DynStr*>(&BCc), static_cast<DynStr*>(&ReplyTo), static_cast<DynStr*>(&Date),
                          static_cast<DynStr*>(&Subject), &OtherHeaders, static_cast<DynStr*>(&MessageText),
                          &AttachedFile})
            f->Clear();
        return 0;
    case smtpRawCommand:
        return Command(m_command.Text(), nullptr);
    default:
        return 0;
    }
}

int CSMTP::SendRecipients(const char* list, bool stopOnRefusal) {
    for (const std::string& address : CutAddresses(list)) {
        const std::string line = "RCPT TO:<" + address.substr(0, kMaxAddress) + ">";
        const int r = Command(line.c_str(), nullptr);
        if (r == ieSmtpReply && !stopOnRefusal) {
            OnError(ieSmtpReply, m_reply);
            continue;
        }
        if (r) return r;
    }
    return 0;
}

int CSMTP::SendMessage() {
    if (From.Length() == 0) {
        SetLastErrorText("Please specify a sender (From).");
        return ieSmtpNoFrom;
    }
    if (To.Length() == 0) {
        SetLastErrorText("Please specify a recipient (To).");
        return ieSmtpNoTo;
    }
    int r;
    if ((r = Command("RSET", nullptr)) != 0) return r;
    if ((r = Command(SenderLine(From.Text()).c_str(), nullptr)) != 0) return r;
    if ((r = SendRecipients(To.Text(), true)) != 0) return r;
    if ((r = SendRecipients(Cc.Text(), true)) != 0) return r;
    if ((r = SendRecipients(BCc.Text(), false)) != 0) return r;
    if ((r = Command("DATA", nullptr)) != 0) return r;
    r = SendData();
    if (r && m_connected) {
        // Inside DATA there is no way back: anything we sent next would become part of the
        // message. Dropping the connection makes the server discard the unfinished message.
        // A reset, not a graceful close that could look like an end; the failure's own
        // text stays the one raised.
        OnPITrail(piInfo, "Forcing disconnection from mail server.");
        ResetConnection();
    }
    return r;
}

int CSMTP::SendData() {
    int r;
    std::string header = "To: ";
    header += To.Text();
    header += "\r\nFrom: ";
    header += From.Text();
    const std::pair<const char*, const DynStr*> optional[] = {
        {"\r\nSubject: ", &Subject}, {"\r\nReply-To: ", &ReplyTo}, {"\r\nDate: ", &Date}, {"\r\nCc: ", &Cc}};
    for (const auto& [name, value] : optional) {
        if (value->Length() == 0) continue;
        header += name;
        header += value->Text();
    }
    header += "\r\n";
    if (OtherHeaders.Length()) {
        header += OtherHeaders.Text();
        header += "\r\n";
    }
    header += "\r\n";
    if ((r = SendAll(header.data(), static_cast<int>(header.size()))) != 0) return r;

    m_sendingBody = true;
    if (MessageText.Length()) {
        if (Events) Events->FireStartTransfer();
        const char* text = MessageText.Text();
        const uint32_t length = MessageText.Length();
        for (uint32_t at = 0; at < length;) {
            const uint32_t piece = std::min(kTextPiece, length - at);
            if ((r = SendAll(text + at, static_cast<int>(piece))) != 0) return r;
            at += piece;
            if (Events) Events->FireTransfer(piece);
        }
        if (Events) Events->FireEndTransfer();
    }
    if (AttachedFile.Length()) {
        if (Events) Events->FireStartTransfer();
        // The text and the file are one body: one line state across the seam, and the file
        // begins on a line of its own.
        MailLines lines = MessageText.Length() ? m_afterText : MailLines();
        lines.StartPart();
        if ((r = SendFile(AttachedFile.Text(), FileBody::DotStuffed, &lines)) != 0) return r;
        if (Events) Events->FireEndTransfer();
    }
    m_sendingBody = false;
    if ((r = SendAll("\r\n", 2)) != 0) return r;
    // The server may take its time to accept the message; the mail standard gives it ten
    // minutes. Giving up sooner reports a failure for mail that then arrives, and a retry
    // sends it twice.
    Owner->AllowAtLeast(10 * 60);
    return Command(".", nullptr);
}
