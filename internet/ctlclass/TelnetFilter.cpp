/*
 * Splits a received block into runs of plain data and Telnet sequences, calling a hook for each.
 * An unfinished sequence stays in m_sequence and m_length, so the next Filter call continues it.
 * m_length counts the held bytes from IAC on: 1 is IAC alone, 2 is IAC and a verb, and more is a
 * subnegotiation. BuildSubOption builds the outgoing frame.
 */
#include "internet/ctlclass/TelnetFilter.h"

#include <cstring>

using namespace telnet;

void TelnetFilter::Filter(const char* data, uint32_t length, TelnetHooks& hooks) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    uint32_t runStart = 0, runLength = 0;
    // Plain data before an IAC is handed over first, so the hooks see data and sequences in stream
    // order.
    auto deliverRun = [&] {
        if (runLength) hooks.OnTelnetData(data + runStart, runLength);
        runLength = 0;
    };
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (m_length == 0) {
            if (b == IAC) {
                deliverRun();
                runStart = i + 1;
                m_sequence[0] = b;
                m_length = 1;
            } else {
                if (!runLength) runStart = i;
                ++runLength;
            }
            continue;
        }
        // A sequence is held: the run of plain data starts again after it.
        runStart = i + 1;
        if (m_length == 1) {
            if (b == SB || b == WILL || b == WONT || b == DO || b == DONT) {
                m_sequence[m_length++] = b;
            } else if (b == IAC) {
                m_length = 0;
                const char escaped = static_cast<char>(IAC);
                hooks.OnTelnetData(&escaped, 1);
            } else {
                m_length = 0;
                hooks.OnCommand(b);
            }
        } else if (m_length == 2) {
            const uint8_t verb = m_sequence[1];
            if (verb == SB) {
                m_sequence[m_length++] = b;
                continue;
            }
            m_length = 0;
            switch (verb) {
            case WILL: hooks.OnWill(b); break;
            case WONT: hooks.OnWont(b); break;
            case DO: hooks.OnDo(b); break;
            default: hooks.OnDont(b); break;
            }
        } else if (b == SE) {
            const uint16_t n = m_length;
            m_length = 0;
            hooks.OnSubOption(reinterpret_cast<const char*>(m_sequence), n);
        } else if (m_length < kMaxSequence) {
            m_sequence[m_length++] = b;
        } else {
            // Once the buffer is full, each further byte up to SE is dropped and raises error 191
            // again.
            hooks.OnError(191, "SubOption string too long. Truncated.");
        }
    }
    // With bytes a, b, IAC, WILL, 1, c the hooks get "ab", then OnWill(1), and here "c". When a
    // sequence is held at the end, no run is pending.
    if (m_length == 0) deliverRun();
}

uint16_t TelnetFilter::BuildSubOption(const char* text, uint16_t length, char* out) {
    // The text is cut so the frame fits 1024 bytes; a 3-byte text returns 7.
    if (length > kMaxSubOptionText) length = kMaxSubOptionText;
    out[0] = static_cast<char>(IAC);
    out[1] = static_cast<char>(SB);
    if (length) std::memcpy(out + 2, text, length);
    out[2 + length] = static_cast<char>(IAC);
    out[3 + length] = static_cast<char>(SE);
    return static_cast<uint16_t>(length + 4);
}
