// The Telnet side of a received byte stream: separates plain data from the commands, option
// verbs and subnegotiations (RFC 854, 855), also when a sequence is split across reads, and
// builds the sequences we send. Pure code: no Windows header.
#pragma once

#include <cstdint>

namespace telnet {
constexpr uint8_t SE = 240;
constexpr uint8_t SB = 250;
constexpr uint8_t WILL = 251;
constexpr uint8_t WONT = 252;
constexpr uint8_t DO = 253;
constexpr uint8_t DONT = 254;
constexpr uint8_t IAC = 255;
// The longest subnegotiation text we send, so that with IAC SB and IAC SE it fits 1024 bytes.
constexpr uint16_t kMaxSubOptionText = 1020;
}  // namespace telnet

class TelnetHooks {
public:
    virtual ~TelnetHooks() = default;
    virtual void OnTelnetData(const char* data, uint32_t length) = 0;
    virtual void OnCommand(int code) = 0;
    virtual void OnDo(int option) = 0;
    virtual void OnDont(int option) = 0;
    virtual void OnWill(int option) = 0;
    virtual void OnWont(int option) = 0;
    // Every byte from IAC SB up to the one before SE.
    virtual void OnSubOption(const char* bytes, uint32_t length) = 0;
    virtual void OnError(int code, const char* text) = 0;
};

class TelnetFilter {
public:
    static constexpr uint16_t kSequenceSize = 1024;
    // The longest subnegotiation kept; the bytes beyond it are dropped with error 191.
    static constexpr uint16_t kMaxSequence = 1023;

    void Reset() {
        m_length = 0;
        m_sequence[0] = 0;
    }
    // One received block; a sequence it leaves unfinished waits for the next block.
    void Filter(const char* data, uint32_t length, TelnetHooks& hooks);
    uint16_t Held() const { return m_length; }

    // Writes IAC SB, the text (cut to 1020 bytes) and IAC SE into out (1024 bytes) and
    // returns the length.
    static uint16_t BuildSubOption(const char* text, uint16_t length, char* out);

private:
    uint16_t m_length = 0;
    uint8_t m_sequence[kSequenceSize] = {};
};
