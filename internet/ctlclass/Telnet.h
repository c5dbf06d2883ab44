// The Telnet client core: a TCP connection (CIPPort, in block mode) whose received bytes go
// through the Telnet filter, which reports plain data, commands, option verbs and
// subnegotiations each through a hook of its own. It answers nothing by itself: the user
// replies through the sending operations.
#pragma once

#include "internet/ctlclass/IPPort.h"
#include "internet/ctlclass/TelnetFilter.h"

// What the Telnet component publishes beyond the TCP port's events.
class TelnetEvents {
public:
    virtual ~TelnetEvents() = default;
    virtual void FireCommand(int code) = 0;
    virtual void FireDo(int option) = 0;
    virtual void FireDont(int option) = 0;
    virtual void FireWill(int option) = 0;
    virtual void FireWont(int option) = 0;
    virtual void FireSubOption(const char* text, uint16_t length) = 0;
};

class CTelnet : public CIPPort, private TelnetHooks {
public:
    bool Init() override;

    // The received bytes of one read; eol is not used. Returns 0.
    int FilterReceived(const char* data, uint32_t length, bool eol);
    int OnDataIn(const char* data, uint32_t length, bool eol) override { return FilterReceived(data, length, eol); }
    void OnError(int code, const char* text) override { CIPPort::OnError(code, text); }

    // IAC and the low 8 bits of code.
    int SendCommand(int code);
    // IAC, the verb (WILL, WONT, DO, DONT) and the low 8 bits of option.
    int SendOption(uint8_t verb, int option);
    // IAC SB, the bytes (option code first; cut to 1020), IAC SE in one send.
    int SendSubOption(const char* bytes, uint16_t length);
    // Out-of-band data; the socket keeps it inline.
    int SendUrgent(const char* bytes, uint16_t length);

    uint16_t HeldSequence() const { return m_filter.Held(); }

private:
    void OnTelnetData(const char* data, uint32_t length) override;
    void OnCommand(int code) override;
    void OnDo(int option) override;
    void OnDont(int option) override;
    void OnWill(int option) override;
    void OnWont(int option) override;
    void OnSubOption(const char* bytes, uint32_t length) override;

    TelnetEvents* Events() const;

    TelnetFilter m_filter;
    char m_subOption[TelnetFilter::kSequenceSize] = {};
};
