// journal_sender, the second process of the recorder tests that types and clicks from
// outside (see journal_sender.cpp for its commands). Tests that use it define
// TV_JOURNAL_SENDER as its path.
#pragma once

#include "classlib/Wait.h"

#include <windows.h>

#include <string>

inline std::string SenderPath() {
    std::string path = TV_JOURNAL_SENDER;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Runs journal_sender with the arguments and dispatches this thread's messages until it ends,
// so the test's windows take in the input meanwhile. Returns its exit code, -1 when it did not
// start or end.
inline int RunSender(const std::string& args) {
    std::string cmd = "\"" + SenderPath() + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    CloseHandle(pi.hThread);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitWithMessages(30000, {}, pi.hProcess) == WaitResult::Signalled) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
