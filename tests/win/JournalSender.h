// journal_sender, the second process of the recorder tests that types and clicks from
// outside (see journal_sender.cpp for its commands). Tests that use it define
// TV_JOURNAL_SENDER as its path.
#pragma once

#include "ChildProcess.h"
#include "WinPath.h"

#include "classlib/Wait.h"

#include <windows.h>

#include <string>

inline std::string SenderPath() { return WinPath(TV_JOURNAL_SENDER); }

// Runs journal_sender with the arguments and dispatches this thread's messages until it ends,
// so the test's windows take in the input meanwhile. Returns its exit code, -1 when it did not
// start or end (it is then ended).
inline int RunSender(const std::string& args) {
    ChildProcess sender(SenderPath(), args);
    if (!sender.Started() || WaitWithMessages(60000, {}, sender.Handle()) != WaitResult::Signalled) return -1;
    return sender.Wait(0);
}
