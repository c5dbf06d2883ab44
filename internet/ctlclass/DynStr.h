// Text holders of the protocol cores and the text operations of RFC 822 messages that the
// cores share. Pure code: no Windows header.
#pragma once

#include <cstdint>
#include <string>

// A zero-terminated text: up to 100 characters inline, longer ones in a block of their own.
class DynStr {
public:
    static constexpr unsigned kInline = 100;

    DynStr() { m_inline[0] = '\0'; }
    ~DynStr();
    DynStr(const DynStr&) = delete;
    DynStr& operator=(const DynStr&) = delete;

    // Replaces the text; 0, or 200 when out of memory (the holder is then empty).
    int Set(const char* text);
    int Set(const char* text, uint32_t length);
    // Room for length characters and the terminator, uninitialised except for a terminator
    // at index 0 and at length; null when out of memory (the holder is then empty).
    char* Reserve(uint32_t length);
    void Clear();

    const char* Text() const { return m_heap ? m_heap : m_inline; }
    char* Data() { return m_heap ? m_heap : m_inline; }
    uint32_t Length() const { return m_length; }
    // After writing into Data() directly: the length up to the first zero.
    void SetLengthFromText();
    void SetLength(uint32_t length);

protected:
    char m_inline[kInline + 1];
    char* m_heap = nullptr;
    uint32_t m_length = 0;
};

class MailLines;

// A DynStr with the RFC 822 operations: header lines, dot-stuffing, folding.
class DynStrRFC822 : public DynStr {
public:
    // Splits the held header line in place. A continuation line (first character below '!')
    // gives an empty field and the rest of the line as the value. Otherwise the field is the
    // text before the first ':' and the value follows it, one blank after the colon skipped;
    // without a ':' the whole line is the field and the value is empty. False when empty.
    bool SplitHeaderLine(const char*& field, const char*& value);

    // The text as a mail or news body goes out (see MailLines): every line break as CR LF and
    // every '.' that begins a line doubled. lines, when given, is where the body stands after
    // the text, for a part that goes out after it.
    int SetDotStuffed(const char* text, uint32_t length, MailLines* lines = nullptr);
    // The '.' characters that begin a line: the first character, or one after CR or LF.
    static uint32_t CountDotLines(const char* text, uint32_t length);

    // width 0: the text as it is. Otherwise CR and LF become blanks and the text is folded
    // for a header: the first width - 1 characters of each output line are copied as they
    // are; after that the next comma (kept), blank or tab (dropped) ends the line with
    // CR LF TAB, unless it is the text's last character.
    int SetFolded(const char* text, uint32_t length, uint32_t width);
};

// Puts a mail or news body into the form the protocols carry: every line break (CR LF, a bare
// LF, a bare CR) as CR LF, and every '.' that begins a line doubled. A body goes out in pieces
// (a file read a piece at a time); a CR LF split between two pieces is still one line break.
class MailLines {
public:
    // Appends the carried form of length bytes at data to out.
    void Feed(const char* data, size_t length, std::string& out);
    // The next part of the body (the file after a message's text) begins on a line of its
    // own: a line left open is ended before the part's first byte. A part that brings no
    // bytes ends nothing.
    void StartPart() { m_partStarts = true; }
    // The last byte fed ended a line (or nothing was fed yet).
    bool AtLineStart() const { return m_atLineStart; }

private:
    bool m_atLineStart = true;
    bool m_afterCr = false;  // the last byte was a CR: an LF right after it belongs to it
    bool m_partStarts = false;
};

// Value of the leading decimal digits (no sign, no blanks); 0 when text starts otherwise.
// Values that do not fit wrap as the unsigned arithmetic does.
int DigitsToInt(const char* text);
long DigitsToLong(const char* text);
