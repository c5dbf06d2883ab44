// The text rules of the NNTP client: the trail text of a command, the lines of LIST,
// NEWGROUPS and XOVER, the numbers of a GROUP reply, and the dot rules of multi-line blocks.
// Pure code: no Windows header.
#pragma once

#include "classlib/AnsiString.h"

#include <cstdint>

// What the protocol trail shows for a command: the verb, and with an argument a blank and the
// argument, cut to 512 characters. A password is never shown: "AUTHINFO PASS ****".
AnsiString NntpTrailText(const char* verb, const char* argument);

// A LIST or NEWGROUPS line: group, last article, first article, posting flag ("y" or "Y"
// allows posting). Missing fields read as empty, 0 and not allowed.
struct GroupLine {
    AnsiString group;
    long first = 0;
    long last = 0;
    bool canPost = false;
};
GroupLine ParseGroupLine(const char* line, uint32_t length);

// An XOVER line: TAB-separated number, subject, from, date, message id, references, size,
// lines, and the rest of the line (further TABs included) as other headers.
struct OverviewLine {
    long number = 0;
    AnsiString subject, from, date, messageId, references;
    long size = 0;
    long lines = 0;
    AnsiString otherHeaders;
};
OverviewLine ParseOverviewLine(const char* line, uint32_t length);

// A "401 MODE-READER" reply: the server takes reader commands only after MODE READER.
bool AsksForReaderMode(const char* line, unsigned length);

// The numbers of a "211 count first last group" reply. False when the line has fewer fields.
bool ParseGroupReply(const char* line, long& count, long& first, long& last);

// The lines of a multi-line block arrive one by one, a line longer than the line buffer in
// pieces. Only a piece that begins a line can be the "." that ends the block or carry a
// doubled dot; the reader tells which is which.
class DotLines {
public:
    enum Kind {
        Line,      // a piece of the block, its stuffed dot (if any) removed
        Continue,  // a later piece of a long line, as it came
        End,       // the "." line
    };
    void Start() { m_atLineStart = true; }
    Kind Take(const char*& data, uint32_t& length, bool eol);
    bool AtLineStart() const { return m_atLineStart; }

private:
    bool m_atLineStart = true;
};
