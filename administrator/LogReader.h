// What the log viewer reads of the log file: all of it, or only what was added since the last
// read.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/StringList.h"

class TLogReader {
public:
    // The longest piece of a line shown as one line; a longer line arrives in pieces.
    static const int MaxPiece = 1023;

    // Appends the file's lines to lines: from the start, or with incremental from where the last
    // read ended (from the start again when the file is now shorter: it was cleared or
    // replaced). The file is read as bytes, so every byte is shown; a Ctrl-Z inside a line ends
    // nothing. Each log line ends with LF CR: the CR that begins the next piece is dropped.
    // False when the file cannot be opened (lines and the position unchanged).
    bool Read(const AnsiString& path, TStringList& lines, bool incremental);
    // After the log was emptied: the next read starts at the beginning.
    void Restart() { FPosition = 0; }
    long long Position() const { return FPosition; }

private:
    long long FPosition = 0;
};
