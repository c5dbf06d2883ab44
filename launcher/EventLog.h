// TfrmEventLog ("Event Log"): the small resizable window in which the launcher shows its log
// as it grows. The main form's poll timer hands it the new lines of the log file while it is
// visible. Its place and whether it is open live in the preferences (ErrorLogTop, ErrorLogLeft,
// ErrorLogWidth, ErrorLogHeight, ErrorLogOpen): it opens at start when it was open when the
// launcher last quit.
#pragma once

#include "classlib/Forms.h"

#include <vector>

class TMemo;
class TVPreferences;

class TfrmEventLog : public TForm {
public:
    // prefs: the launcher's preferences, not owned. Takes its place from them, and shows
    // itself when ErrorLogOpen.
    explicit TfrmEventLog(TVPreferences* prefs);
    ~TfrmEventLog() override;

    // New lines at the end of the memo; the oldest go once it holds MaxLines.
    void AddLogLines(const std::vector<AnsiString>& lines);

    // The window's place and size, in pixels.
    int Top() const;
    int Left() const;
    int Width() const;
    int Height() const;

    void comCloseClick();

    static const int MaxLines = 2000;

protected:
    void FormCreateHandle() override;
    void FormResize() override;
    void FormClose() override;

private:
    TMemo* memLog;
    TVPreferences* FPreferences;
};
