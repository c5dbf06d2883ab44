/*
 * Holds the cores' texts inline up to kInline characters and in a malloc block beyond that; every
 * allocation failure leaves the holder empty and returns 200. The RFC 822 operations either split
 * a header line in place or build dot-stuffed or folded text in a std::string or a scratch block,
 * then store it with Set. MailLines carries the line-break state from one fed piece to the next.
 */
#include "internet/ctlclass/DynStr.h"

#include "internet/ctlclass/Core.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

DynStr::~DynStr() { std::free(m_heap); }

void DynStr::Clear() {
    std::free(m_heap);
    m_heap = nullptr;
    m_inline[0] = '\0';
    m_length = 0;
}

char* DynStr::Reserve(uint32_t length) {
    // Clearing first frees any old block, so a failed malloc leaves the holder empty; a length up
    // to kInline fits the inline array of kInline + 1 bytes.
    Clear();
    char* p = m_inline;
    if (length > kInline) {
        m_heap = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (!m_heap) return nullptr;
        p = m_heap;
    }
    p[0] = '\0';
    p[length] = '\0';
    m_length = length;
    return p;
}

int DynStr::Set(const char* text) { return Set(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0); }

int DynStr::Set(const char* text, uint32_t length) {
    if (!text) length = 0;
    // The text may live in this holder: copy it out before the old block goes.
    char* copy = nullptr;
    if (text && length && text >= Text() && text <= Text() + m_length) {
        copy = static_cast<char*>(std::malloc(length));
        if (!copy) {
            Clear();
            return ieOutOfMemory;
        }
        std::memcpy(copy, text, length);
        text = copy;
    }
    char* p = Reserve(length);
    if (!p) {
        std::free(copy);
        Clear();
        return ieOutOfMemory;
    }
    if (length) std::memcpy(p, text, length);
    p[length] = '\0';
    std::free(copy);
    return 0;
}

void DynStr::SetLengthFromText() { m_length = static_cast<uint32_t>(std::strlen(Text())); }

void DynStr::SetLength(uint32_t length) {
    // Nothing checks length against the room of the last Reserve; it must lie within that room.
    Data()[length] = '\0';
    m_length = length;
}

bool DynStrRFC822::SplitHeaderLine(const char*& field, const char*& value) {
    field = value = nullptr;
    if (m_length == 0) return false;
    char* line = Data();
    // Example: " folded" gives field "" and value "folded", because its blank is overwritten by
    // the terminator.
    if (static_cast<unsigned char>(line[0]) < '!') {
        line[0] = '\0';
        field = line;
        value = line + 1;
        return true;
    }
    field = line;
    char* colon = static_cast<char*>(std::memchr(line, ':', m_length));
    if (!colon) {
        value = line + m_length;  // the terminator: an empty value
        return true;
    }
    *colon = '\0';
    value = colon + 1;
    // Example: "Subject:  hi" gives field "Subject" and value " hi", since only one blank is
    // skipped.
    if (*value == ' ') ++value;
    return true;
}

uint32_t DynStrRFC822::CountDotLines(const char* text, uint32_t length) {
    uint32_t count = 0;
    // previous starts as a line feed so that a '.' at index 0 counts: ".a\r\n.b" gives 2.
    char previous = '\n';
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '.' && (previous == '\n' || previous == '\r')) ++count;
        previous = text[i];
    }
    return count;
}

int DynStrRFC822::SetDotStuffed(const char* text, uint32_t length, MailLines* lines) {
    if (!text) length = 0;
    std::string out;
    MailLines after;
    try {
        // Growing the std::string may throw bad_alloc, which becomes 200 with the holder and lines
        // reset.
        after.Feed(text, length, out);
    } catch (const std::bad_alloc&) {
        Clear();
        if (lines) *lines = MailLines();
        return ieOutOfMemory;
    }
    const int r = Set(out.data(), static_cast<uint32_t>(out.size()));
    if (lines) *lines = r ? MailLines() : after;
    return r;
}

void MailLines::Feed(const char* data, size_t length, std::string& out) {
    // Most bodies need little more room than they take.
    out.reserve(out.size() + length + length / 32 + 4);
    // Example: "abc", then StartPart and "def", gives "abc\r\ndef".
    if (m_partStarts && length) {
        m_partStarts = false;
        if (!m_atLineStart) {
            out += "\r\n";
            m_atLineStart = true;
            m_afterCr = false;
        }
    }
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (m_afterCr) {
            m_afterCr = false;
            // An LF right after a CR is swallowed even across calls: "a\r" then "\nb" gives a
            // single "a\r\nb".
            if (c == '\n') continue;  // the CR has written the line break already
        }
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            m_afterCr = c == '\r';
            m_atLineStart = true;
            continue;
        }
        if (c == '.' && m_atLineStart) out += '.';
        out += c;
        m_atLineStart = false;
    }
}

int DynStrRFC822::SetFolded(const char* text, uint32_t length, uint32_t width) {
    if (!text) length = 0;
    if (width == 0) return Set(text, length);
    // Each break takes at least width input characters (width - 1 copied, then the breaking one)
    // and adds at most three bytes.
    const uint32_t size = length + (length / width) * 3 + 4;
    char* out = static_cast<char*>(std::malloc(size));
    if (!out) {
        Clear();
        return ieOutOfMemory;
    }
    uint32_t n = 0;
    uint32_t onLine = 0;  // characters copied onto the current output line
    for (uint32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') c = ' ';
        const bool last = i + 1 == length;
        // Example with width 4: "ab, cd" copies "ab," and then breaks at the blank, giving
        // "ab,\r\n\tcd".
        if (onLine >= width - 1 && !last && (c == ',' || c == ' ' || c == '\t')) {
            if (c == ',') out[n++] = c;
            out[n++] = '\r';
            out[n++] = '\n';
            out[n++] = '\t';
            onLine = 0;
            continue;
        }
        out[n++] = c;
        ++onLine;
    }
    const int r = Set(out, n);
    std::free(out);
    return r;
}

int DigitsToInt(const char* text) { return static_cast<int>(DigitsToLong(text)); }

long DigitsToLong(const char* text) {
    unsigned long value = 0;
    if (!text) return 0;
    // "12ab" gives 12, and "-5" gives 0.
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<unsigned>(*text - '0');
    return static_cast<long>(value);
}
