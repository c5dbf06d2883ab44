// TfrmEventLog: the small window that shows the log as it grows.
//
// This build has no such window yet. The main form feeds new log lines to it through
// AddLogLine while it is visible, and stores its placement when the launcher quits with it
// open; this stand-in is never visible, so the log is not read.
#pragma once

#include "classlib/AnsiString.h"

class TfrmEventLog {
public:
    bool Visible() const { return false; }
    void AddLogLine(const AnsiString& line) {}

    int Top() const { return 0; }
    int Left() const { return 0; }
    int Width() const { return 0; }
    int Height() const { return 0; }
};
