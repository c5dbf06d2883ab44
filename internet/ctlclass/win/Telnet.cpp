/*
 * Implements the Telnet core on top of CIPPort. Received bytes pass through m_filter, which calls
 * back into this object with plain data, commands, option verbs and suboptions. Each callback is
 * forwarded to the owner's event interface when the owner has one. The send helpers build IAC
 * sequences and hand them to Send.
 */
#include "internet/ctlclass/Telnet.h"

#include "internet/ctlclass/CoreOwner.h"

bool CTelnet::Init() {
    if (!CIPPort::Init()) return false;
    // Clearing the filter means a sequence left half parsed by an earlier connection cannot
    // swallow the first bytes of the next one.
    m_filter.Reset();
    m_remotePort = 23;
    return true;
}

TelnetEvents* CTelnet::Events() const { return dynamic_cast<TelnetEvents*>(Owner); }

int CTelnet::FilterReceived(const char* data, uint32_t length, bool) {
    // Always returns 0; the filter reports what it found through the On callbacks below, calling
    // them before this returns.
    m_filter.Filter(data, length, *this);
    return 0;
}

void CTelnet::OnTelnetData(const char* data, uint32_t length) {
    // FireDataIn takes a 16-bit length, so the count is capped, and 70000 bytes are reported as
    // 65535.
    if (auto* events = dynamic_cast<IPPortEvents*>(Owner))
        events->FireDataIn(data, static_cast<uint16_t>(length < 0xFFFF ? length : 0xFFFF), true);
}
void CTelnet::OnCommand(int code) {
    if (auto* e = Events()) e->FireCommand(code);
}
void CTelnet::OnDo(int option) {
    if (auto* e = Events()) e->FireDo(option);
}
void CTelnet::OnDont(int option) {
    if (auto* e = Events()) e->FireDont(option);
}
void CTelnet::OnWill(int option) {
    if (auto* e = Events()) e->FireWill(option);
}
void CTelnet::OnWont(int option) {
    if (auto* e = Events()) e->FireWont(option);
}
void CTelnet::OnSubOption(const char* bytes, uint32_t length) {
    if (auto* e = Events()) e->FireSubOption(bytes, static_cast<uint16_t>(length));
}

int CTelnet::SendCommand(int code) {
    // Only the low byte of code is sent, so 0x1F1 goes out as IAC followed by 0xF1.
    const char bytes[2] = {static_cast<char>(telnet::IAC), static_cast<char>(code & 0xFF)};
    return Send(bytes, 2, 0);
}

int CTelnet::SendOption(uint8_t verb, int option) {
    const char bytes[3] = {static_cast<char>(telnet::IAC), static_cast<char>(verb), static_cast<char>(option & 0xFF)};
    return Send(bytes, 3, 0);
}

int CTelnet::SendSubOption(const char* bytes, uint16_t length) {
    const uint16_t n = TelnetFilter::BuildSubOption(bytes, length, m_subOption);
    return Send(m_subOption, n, 0);
}

int CTelnet::SendUrgent(const char* bytes, uint16_t length) {
    ClearLastErrorText();
    if (m_socket != INVALID_SOCKET) SetOobInline(m_socket);
    return Send(bytes, length, MSG_OOB);
}
