// TLogTail: follows the log file that the task runs write (Logger.h), for the launcher's event
// log: hands on each line once, as it is added. The lines are those of TLogIndex.
#pragma once

#include "classlib/AnsiString.h"
#include "taskmodel/LogIndex.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class TLogTail {
public:
    // The tail is followed on a window's timer: it tries the file once, and a file that
    // another program holds is read on a later tick.
    explicit TLogTail(size_t maxPiece = 511) : FIndex(maxPiece, TWaitPolicy::OneTry()) {}

    // Starts following path from its start; false when it cannot be opened for reading.
    bool Open(const AnsiString& path);
    void Close() { FFollowing = false; }
    bool IsOpen() const { return FFollowing; }
    // The next read starts at the beginning of the file again (the log was emptied: a file
    // written past its old length before the next read would otherwise be read from the
    // middle).
    void Restart() { FIndex.Reset(); }

    // Reads path (the log file may have been replaced) from the position reached and hands
    // every line added since to sink. When path cannot be opened the tail is closed and false
    // is returned; while another program holds it, it stays open and is read again later. A file that is not the one read before (cleared, or replaced by another
    // however long) is read again from its start. Only the last most lines of those added are read and handed
    // on: a window that keeps a few thousand lines need not read a long log whole.
    bool ReadNewLines(const AnsiString& path, const std::function<void(const AnsiString&)>& sink,
                      size_t most = SIZE_MAX);

private:
    TLogIndex FIndex;
    bool FFollowing = false;
};
