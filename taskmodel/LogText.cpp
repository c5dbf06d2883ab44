#include "taskmodel/LogText.h"

#include <cstdint>

namespace {

// How one byte is written; false when it is written as it is.
bool Escape(unsigned char c, char (&out)[5], size_t& n) {
    if (c >= 0x20 && c != 0x7F) return false;
    if (c == '\t') return false;
    static const char hex[] = "0123456789ABCDEF";
    out[0] = '\\';
    if (c == '\r' || c == '\n') {
        out[1] = c == '\r' ? 'r' : 'n';
        n = 2;
    } else {
        out[1] = 'x';
        out[2] = hex[c >> 4];
        out[3] = hex[c & 15];
        n = 4;
    }
    return true;
}

// Appends text written by LogLineText to out, stopping before a character that would take
// out past limit characters; false when something was left out.
bool AppendLineText(AnsiString& out, const AnsiString& text, size_t limit) {
    char esc[5];
    for (char ch : text) {
        size_t n = 1;
        const bool escaped = Escape(static_cast<unsigned char>(ch), esc, n);
        if (out.size() + n > limit) return false;
        if (escaped)
            out.append(esc, n);
        else
            out += ch;
    }
    return true;
}

}  // namespace

AnsiString LogLineText(const AnsiString& text) {
    size_t controls = 0;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) ++controls;
    }
    // Almost every line has none: it is handed on as it is.
    if (controls == 0) return text;
    AnsiString out;
    out.reserve(text.size() + 3 * controls);
    AppendLineText(out, text, SIZE_MAX);
    return out;
}

AnsiString LogQuoted(const AnsiString& text) {
    AnsiString out = "\"";
    const bool whole = AppendLineText(out, text, 1 + MaxLoggedChars);
    out += '"';
    if (!whole) out += "...";
    return out;
}
