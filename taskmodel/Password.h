// The encoding of passwords in FTP and POP step lines. It only keeps the password from being
// read at a glance in the task file: no key, no secrecy.
//
// Encoded: bytes 126 8 ("~" and backspace), two upper-case hex digits per byte, bytes 48 8 48.
// Typed text never holds a backspace, which is how an encoded field is told from a plain one.
#pragma once

#include "classlib/AnsiString.h"

AnsiString EncodePassword(const AnsiString& password);
// The decoded password when the field carries both markers and well-formed digits between
// them; any other field is a password typed in clear and comes back unchanged.
AnsiString DecodePassword(const AnsiString& field);

// Two digits "0123456789ABCDEF" per byte, high nibble first.
AnsiString HexEncode(const AnsiString& bytes);
// The reverse; an odd number of digits or any other character gives the input unchanged.
AnsiString HexDecode(const AnsiString& digits);
