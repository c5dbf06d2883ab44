/*
 * Helpers for command replies that carry three-digit codes, as FTP uses them. ReplyReader::Feed
 * follows a reply, single or multi-line, and classifies it. ReplyCode reads a code, and
 * ParsePasvReply, ParsePwdReply and FormatPortArgument handle the PASV, PWD and PORT texts.
 * TrailText masks a PASS command for the trail. Feed keeps the opening code of a multi-line reply
 * between calls, so all lines of a reply must pass through the same reader, in order.
 */
#include "internet/ctlclass/ReplyReader.h"

#include "classlib/SysUtils.h"

#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "PASS" as a verb, or a raw command line that begins with it.
bool IsPasswordCommand(const char* verb) {
    const char* p = "PASS";
    size_t i = 0;
    for (; i < 4; ++i) {
        const char c = verb[i];
        // Clearing bit 0x20 lets lowercase letters match, so "pass x" is masked, while "PASSIVE"
        // is not.
        if (c == '\0' || (c & ~0x20) != p[i]) return false;
    }
    return verb[i] == '\0' || verb[i] == ' ';
}

}  // namespace

// For example, "250-first", "any text" and "250 done" give More, More and Success. "150 ok" gives
// More, since a later reply follows. "550 no" gives Refused, and "hello" as a first line gives
// Unexpected.
ReplyReader::Outcome ReplyReader::Feed(const char* line, unsigned length) {
    if (m_pending) {
        // Only a line with the same code and a blank (or nothing) after it ends the reply;
        // the lines between are text of any kind.
        const bool last = length >= 3 && std::memcmp(line, m_code, 3) == 0 &&
                          (length == 3 || line[3] == ' ');
        if (!last) return More;
        m_pending = false;
    } else {
        const bool coded = length >= 3 && line[0] >= '1' && line[0] <= '5' && IsDigit(line[1]) &&
                           IsDigit(line[2]) && (length == 3 || line[3] == ' ' || line[3] == '-');
        if (!coded) return Unexpected;
        if (length >= 4 && line[3] == '-') {
            std::memcpy(m_code, line, 3);
            m_pending = true;
            return More;
        }
    }
    // A multi-line reply's final line repeats the opening code, so its first digit decides, as it
    // does for a single line.
    switch (line[0]) {
    case '1':
        return More;
    case '2':
    case '3':
        return Success;
    default:
        return Refused;
    }
}

int ReplyCode(const char* line, unsigned length) {
    // Only the first three characters are read, so "2500" gives 250. Anything not starting with
    // three digits gives 0.
    if (length < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool ParsePasvReply(const char* line, unsigned length, uint8_t address[4], uint16_t& port) {
    if (length < 3 || std::memcmp(line, "227", 3) != 0) return false;
    const char* paren = static_cast<const char*>(std::memchr(line, '(', length));
    if (!paren) return false;
    const char* end = line + length;
    const char* p = paren + 1;
    unsigned values[6];
    for (int i = 0; i < 6; ++i) {
        if (p >= end || !IsDigit(*p)) return false;
        unsigned v = 0;
        int digits = 0;
        while (p < end && IsDigit(*p)) {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            if (++digits > 3 || v > 255) return false;
            ++p;
        }
        values[i] = v;
        if (i < 5) {
            if (p >= end) return false;
            ++p;  // one separator
        }
    }
    for (int i = 0; i < 4; ++i) address[i] = static_cast<uint8_t>(values[i]);
    port = static_cast<uint16_t>(values[4] * 256 + values[5]);
    return true;
}

bool ParsePwdReply(const char* line, unsigned length, AnsiString& path) {
    if (length < 4) return false;
    const char* end = line + length;
    // The search for the opening quote starts after the code. Inside the quotes a doubled quote
    // stands for one, so "/a ""b""" gives /a "b". On failure path is left unchanged.
    const char* p = static_cast<const char*>(std::memchr(line + 3, '"', length - 3));
    if (!p) return false;
    AnsiString out;
    for (++p; p < end; ++p) {
        if (*p != '"') {
            out += *p;
            continue;
        }
        if (p + 1 < end && p[1] == '"') {
            out += '"';
            ++p;
            continue;
        }
        path = out;
        return true;
    }
    return false;  // no closing quote
}

AnsiString FormatPortArgument(const uint8_t address[4], uint16_t port) {
    return Format("%d,%d,%d,%d,%d,%d", address[0], address[1], address[2], address[3],
                  port >> 8, port & 0xFF);
}

AnsiString TrailText(const char* verb, const char* argument, size_t limit) {
    if (!verb) return AnsiString();
    AnsiString text;
    if (IsPasswordCommand(verb)) {
        text = "PASS ****";
    } else {
        text = verb;
        // Unlike the NNTP trail, an empty argument still adds the blank. The cut to limit happens
        // after masking.
        if (argument) {
            text += ' ';
            text += argument;
        }
    }
    if (text.size() > limit) text.resize(limit);
    return text;
}
