#include "taskmodel/Logger.h"

#include "classlib/DateTime.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "taskmodel/LogText.h"

#include <windows.h>

TTVLogger::TTVLogger(void*) : FHandle(INVALID_HANDLE_VALUE) {}

TTVLogger::~TTVLogger() {
    std::lock_guard<std::mutex> lock(FLock);
    CloseLocked();
}

bool TTVLogger::GetEnabled() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FEnabled;
}

AnsiString TTVLogger::GetLogFile() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLogFile;
}

void TTVLogger::SetLogFile(const AnsiString& path) {
    std::lock_guard<std::mutex> lock(FLock);
    FLogFile = path;
}

int TTVLogger::GetThreshold() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FThreshold;
}

void TTVLogger::SetThreshold(int level) {
    std::lock_guard<std::mutex> lock(FLock);
    FThreshold = level;
}

void TTVLogger::OpenLocked() {
    CloseLocked();
    if (FLogFile.empty()) FLogFile = GetFilePath() + "Taskvane.log";
    // Shared both ways: the viewers read it and a restarted launcher appends to it.
    FHandle = CreateFileA(FLogFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    FEnabled = FHandle != INVALID_HANDLE_VALUE;
}

void TTVLogger::CloseLocked() {
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    FHandle = INVALID_HANDLE_VALUE;
    FEnabled = false;
}

void TTVLogger::ToggleActivate(bool on) {
    std::lock_guard<std::mutex> lock(FLock);
    if (on)
        OpenLocked();
    else
        CloseLocked();
}

bool TTVLogger::LogEvent(const AnsiString& text, int level) {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FEnabled || FHandle == INVALID_HANDLE_VALUE || level < FThreshold) return false;
    // The time is taken under the lock so the file stays in time order. One event is one line
    // whatever its text holds: a line break in a name or a reply from outside would otherwise
    // start a line with a time and a source of the sender's making.
    std::string line = "(" + DateTimeToStr(Now()) + ") - " + LogLineText(text) + "\n\r";
    // Another process may have appended since our last line: seek to the end each time.
    if (SetFilePointer(FHandle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(FHandle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    FlushFileBuffers(FHandle);
    return ok && written == line.size();
}

bool TTVLogger::ClearLog(bool tellUser) {
    bool cleared = false;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(FLock);
        CloseLocked();
        if (!FLogFile.empty()) {
            HANDLE h = CreateFileA(FLogFile.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            cleared = h != INVALID_HANDLE_VALUE;
            failed = !cleared;
            if (cleared) CloseHandle(h);
        }
        // Logging is on after a clear whatever it was before.
        OpenLocked();
    }
    // Outside the lock: the box waits for the user, the task threads must not.
    if (failed && tellUser) TellClearFailed();
    return cleared;
}

void TTVLogger::TellClearFailed() { MessageBoxes().Show("Could not clear log.", "File Error", mbOK | mbIconInformation); }

AnsiString TTVLogger::GetFilePath() { return GetProgramDir(); }
