// TLogTail: follows the log file that the task runs write (Logger.h), for the windows that show
// it: the launcher's event log and the administrator's log viewer.
#pragma once

#include "classlib/AnsiString.h"

#include <cstddef>
#include <functional>

// Lines end in LF (the logger writes LF then CR, so every line after the first starts with the
// CR of the one before); each is handed on without its LF and without that leading CR. The
// file is read as bytes, so every other byte reaches the reader (a Ctrl-Z ends nothing); only
// NUL bytes, which a crash in the middle of a write leaves and no window can show, are passed
// over. A line longer than the piece length comes in several pieces.
class TLogTail {
public:
    explicit TLogTail(size_t maxPiece = 511) : FMaxPiece(maxPiece ? maxPiece : 1) {}

    // Starts following path from its start; false when it cannot be opened for reading.
    bool Open(const AnsiString& path);
    void Close() { FFollowing = false; }
    bool IsOpen() const { return FFollowing; }
    // The next read starts at the beginning of the file again (the log was emptied: a file
    // written past its old length before the next read would otherwise be read from the
    // middle).
    void Restart();

    // Reopens path (the log file may have been replaced) at the position reached and hands
    // every complete line up to the end to sink; a line still being written waits for the next
    // call unless it is longer than a piece. When path cannot be opened the tail is closed and
    // false is returned. A file now shorter than the position reached was cleared or replaced:
    // it is read again from its start.
    bool ReadNewLines(const AnsiString& path, const std::function<void(const AnsiString&)>& sink);

private:
    size_t FMaxPiece;
    bool FFollowing = false;
    long FPosition = 0;     // where the next line starts, or where a long line goes on
    bool FMidLine = false;  // FPosition lies inside a line handed on in part
};
