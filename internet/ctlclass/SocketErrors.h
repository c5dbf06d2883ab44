// Texts of the socket error codes, as the components show them: "[%d] %s".
// Pure code: no Windows header.
#pragma once

#include "classlib/AnsiString.h"

// The table's text of a socket error code, or null when it has no row.
const char* SocketErrorDescription(int code);

// "[%d] %s" with the code and its text, or "[%d] (no description available)". The code is
// printed as an unsigned 16-bit number. found (when given) tells whether the table had a row.
AnsiString SocketErrorText(int code, bool* found = nullptr);

// The same into a caller's buffer of size bytes (cut to fit); 0 when the code has a row, 1
// when not.
int SocketErrorText(int code, char* buffer, unsigned size);
