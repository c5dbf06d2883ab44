// TTVLogger: appends events to the log file that both programs' viewers read.
//
// Line: "(" + date and time + ") - " + text + LF + CR, the text's control characters written
// as escapes (LogText.h), so that every event is exactly one line. Every task thread logs
// through the launcher's one instance while its GUI thread may close, clear or reopen the
// file, so all operations are serialised: a line is never written through a handle that has
// been closed (and perhaps reused for another file) or into a file being truncated.
#pragma once

#include "classlib/AnsiString.h"

#include <mutex>

class TTVLogger {
public:
    // Closed, LogFile empty, Threshold 0. The owner is accepted for the familiar component
    // shape; the logger frees itself through its destructor only.
    explicit TTVLogger(void* owner = nullptr);
    ~TTVLogger();
    TTVLogger(const TTVLogger&) = delete;
    TTVLogger& operator=(const TTVLogger&) = delete;

    // Enabled: the log file is open for appending. Setting it is ToggleActivate.
    bool GetEnabled() const;
    void SetEnabled(bool on) { ToggleActivate(on); }

    // Full path of the log file; takes effect at the next opening.
    AnsiString GetLogFile() const;
    void SetLogFile(const AnsiString& path);

    // The lowest level written: 0 debug, 1 all events, 10 low, 20 medium, 30 high, 90 critical.
    int GetThreshold() const;
    void SetThreshold(int level);

    // on: opens LogFile (GetFilePath() + "Taskvane.log" when empty) shared for reading and
    // writing, creating it when missing; Enabled tells whether that worked. off: closes it.
    void ToggleActivate(bool on);
    // Appends one line when enabled and level >= Threshold; true when it was written.
    bool LogEvent(const AnsiString& text, int level);
    // Empties the log file and leaves logging on, even when it was off before. Shows
    // "Could not clear log." when the file cannot be emptied, unless tellUser is false: a caller
    // that must answer someone first tells the user itself afterwards (TellClearFailed).
    bool ClearLog(bool tellUser = true);
    static void TellClearFailed();

    // The program folder, with a trailing backslash.
    static AnsiString GetFilePath();

private:
    void OpenLocked();
    void CloseLocked();

    mutable std::mutex FLock;
    AnsiString FLogFile;
    int FThreshold = 0;
    bool FEnabled = false;
    void* FHandle;  // HANDLE; INVALID_HANDLE_VALUE when closed
};
