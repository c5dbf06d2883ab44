// Reading the replies of a command-reply server (FTP): which line ends a reply, what the reply
// means, and the few reply texts whose contents the client needs (PASV, PWD). Every scan is
// bounded by the line: servers send short, long and broken lines alike.
// Pure code: no Windows header.
#pragma once

#include "classlib/AnsiString.h"

#include <cstddef>
#include <cstdint>

// Follows the replies of a connection line by line: which line ends a reply and what the
// reply means. Replies come in the order of the commands, one final reply each (a 1xx line
// only announces one); the client counts them to keep its commands and replies in step.
class ReplyReader {
public:
    enum Outcome {
        More,        // not a whole reply yet (inside a multi-line reply, or a 1xx line)
        Success,     // a final 2xx or 3xx reply
        Refused,     // a final 4xx or 5xx reply: the line is the error text
        Unexpected,  // no reply at all: a reply needs three digits and a separator
    };

    // A new connection: forget a multi-line reply still open.
    void Start() { m_pending = false; }
    Outcome Feed(const char* line, unsigned length);
    bool InsideMultiLine() const { return m_pending; }

private:
    bool m_pending = false;  // a multi-line reply with code m_code is open
    char m_code[3] = {0, 0, 0};
};

// The reply code: three digits at the start of the line, else 0.
int ReplyCode(const char* line, unsigned length);

// The address and port of a PASV reply "227 ... (h1,h2,h3,h4,p1,p2)". False unless the line
// starts with "227", has a '(' and six numbers of 0 to 255 after it, each followed by one
// separator (the last one may end the line).
bool ParsePasvReply(const char* line, unsigned length, uint8_t address[4], uint16_t& port);

// The directory of a PWD reply: the text in double quotes after the code, a doubled quote
// standing for one. False when there is no quoted text.
bool ParsePwdReply(const char* line, unsigned length, AnsiString& path);

// The argument of PORT: "%d,%d,%d,%d,%d,%d" of the address bytes (network order) and the
// port's high and low byte.
AnsiString FormatPortArgument(const uint8_t address[4], uint16_t port);

// What the protocol trail shows for a command: the verb, and with an argument a blank and the
// argument, the whole cut to limit characters (FTP shows 256, the mail clients 512). A password
// is never shown: PASS shows "PASS ****".
AnsiString TrailText(const char* verb, const char* argument, size_t limit);
