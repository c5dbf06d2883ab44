#include "internet/ctlclass/POP.h"

#include "internet/ctlclass/CoreOwner.h"
#include "internet/ctlclass/ReplyReader.h"

#include <cstdio>
#include <cstring>

namespace {

const char kBusy[] = "Busy performing current action.";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at text[at..length) into value, at most 10 of them (more would not fit anyway and a
// number that long is no count a server means). False when there is no digit.
bool Digits(const char* text, unsigned length, unsigned& at, uint32_t& value) {
    value = 0;
    const unsigned from = at;
    uint64_t v = 0;
    while (at < length && IsDigit(text[at])) {
        v = v * 10 + static_cast<unsigned>(text[at++] - '0');
        // A number that does not fit is no count a server means: the reply is unreadable.
        if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<uint32_t>(v);
    return at > from;
}

}  // namespace

bool ParseCountAndSize(const char* line, unsigned length, uint32_t& count, uint32_t& size) {
    count = size = 0;
    if (length < 5 || std::strncmp(line, "+OK ", 4) != 0) return false;
    unsigned at = 4;
    if (!Digits(line, length, at, count)) return false;
    if (at < length && line[at] == ' ') {
        ++at;
        Digits(line, length, at, size);
    }
    return true;
}

bool CPOP::Init() {
    if (!CIPPortMsgRFC822::Init()) return false;
    m_action = 0;
    m_running = false;
    m_statDone = false;
    m_sizeOf = 0;
    m_messageCount = 0;
    m_messageSize = m_totalSize = 0;
    m_queryError = 0;
    MessageNumber = MaxLines = 0;
    User.Clear();
    Password.Clear();
    m_command.Clear();
    m_refusedCode = iePopReply;
    m_connectionEventCode = iePopEvent;
    SetRemotePort(110);
    return true;
}

void CPOP::OnPITrail(TPIDirections direction, const char* text) {
    if (Events) Events->FirePITrail(direction, text);
}
void CPOP::OnHeader(const char* field, const char* value) {
    if (Events) Events->FireHeader(field, value);
}
void CPOP::OnHeadersEnd() {
    if (Events) Events->FireStartTransfer();
}
void CPOP::OnBodyLine(uint32_t total, const char* text, uint16_t length) {
    if (Events) Events->FireTransfer(total, text, length);
}
void CPOP::OnBodyEnd() {
    if (Events) Events->FireEndTransfer();
}

int CPOP::Command(const char* verb, const char* argument) {
    if (verb) {
        m_trail = TrailText(verb, argument, kMaxTrail);
        OnPITrail(piCommand, m_trail.c_str());
        // Commands never connect by themselves.
        if (!m_connected) return ieNotConnected;
    }
    uint32_t number = 0;
    if (const int r = SendCommand(verb, argument, "\r\n", &number)) return r;
    return CheckAnswer(number);
}

int CPOP::SetCommand(const char* text) {
    if (const int r = m_command.Set(text ? text : "")) return r;
    return DoAction(popRawCommand);
}

int CPOP::DoAction(int action) {
    ClearLastErrorText();
    // An action asked from an event handler of a running one (a retrieve's Transfer) would
    // send its command into the middle of the message still arriving, and wait for a reply
    // that only comes after it: it is refused at once.
    if ((m_action != 0 || m_running) && action != popIdle) {
        SetLastErrorText(kBusy);
        return iePopBusy;
    }
    if (action == popIdle) {
        Interrupt();
        return 0;
    }
    CoreOwner::ActionScope scope(Owner);
    // Retrieve, delete and the raw command are short exchanges inside a session: they are
    // not marked, so Action reads idle while they run.
    const bool marks = action == popConnect || action == popDisconnect || action == popReset;
    if (marks) m_action = static_cast<uint8_t>(action);
    m_running = true;
    const int r = RunOnSession([&] { return RunAction(action); });
    m_running = false;
    m_action = 0;
    return r;
}

int CPOP::RunAction(int action) {
    int r = 0;
    char number[32];
    switch (action) {
    case popConnect:
        if (!m_connected) {
            OnPITrail(piInfo, "Connecting to mail server.");
            if ((r = WaitForConnect()) != 0) return r;
            if ((r = Command(nullptr, nullptr)) != 0) return r;
        }
        m_statDone = false;
        m_sizeOf = 0;
        if ((r = Command("USER", User.Text())) != 0) return r;
        return Command("PASS", Password.Text());
    case popDisconnect:
        if (!m_connected) return 0;
        r = Command("QUIT", nullptr);
        if (r) OnPITrail(piInfo, "Forcing disconnection from mail server.");
        Connect(false);
        return r;
    case popRetrieve:
        if (MaxLines) {
            std::snprintf(number, sizeof number, "%u %u", MessageNumber, MaxLines);
            r = Command("TOP", number);
        } else {
            std::snprintf(number, sizeof number, "%u", MessageNumber);
            r = Command("RETR", number);
        }
        return r ? r : WaitForMessageEnd();
    case popDelete:
        std::snprintf(number, sizeof number, "%u", MessageNumber);
        return Command("DELE", number);
    case popReset:
        return Command("RSET", nullptr);
    case popRawCommand:
        return Command(m_command.Text(), nullptr);
    default:
        return 0;
    }
}

int CPOP::QueryStat() {
    m_queryError = 0;
    if (!m_connected || m_statDone || m_action != 0 || m_running) return 0;
    ClearLastErrorText();
    CoreOwner::ActionScope scope(Owner);
    int r = Command("STAT", nullptr);
    uint32_t count = 0, size = 0;
    if (r == 0 && !ParseCountAndSize(m_reply, m_replyLength, count, size)) {
        // "+OK" with no count is no answer: counting it as an empty mailbox would hide mail.
        SetLastErrorText(m_reply);
        r = iePopReply;
    }
    if (r) {
        m_queryError = r;
        return r;
    }
    m_statDone = true;
    m_messageCount = count;
    m_totalSize = size;
    return 0;
}

uint32_t CPOP::GetMessageCount() {
    QueryStat();
    return m_messageCount;
}

uint32_t CPOP::GetTotalSize() {
    QueryStat();
    return m_totalSize;
}

uint32_t CPOP::GetMessageSize() {
    m_queryError = 0;
    if (!m_connected || m_action != 0 || m_running || (m_sizeOf != 0 && m_sizeOf == MessageNumber))
        return m_messageSize;
    ClearLastErrorText();
    CoreOwner::ActionScope scope(Owner);
    char number[16];
    std::snprintf(number, sizeof number, "%u", MessageNumber);
    int r = Command("LIST", number);
    uint32_t n = 0, size = 0;
    if (r == 0 && !ParseCountAndSize(m_reply, m_replyLength, n, size)) {
        SetLastErrorText(m_reply);
        r = iePopReply;
    }
    if (r) {
        m_queryError = r;
        return m_messageSize;
    }
    m_sizeOf = MessageNumber;
    m_messageSize = size;
    return size;
}
