// System, DDE, sound, pause, message and reminder steps: OS, DDE, SOUND, PAUSE, MESSAGE and
// REMINDER. Session endings, sound
// and message boxes go through their services (classlib/Services.h), so tests record them and
// nothing in a test ends the session.
#include "interpreter/TaskInterpreter.h"

#include "classlib/Dde.h"
#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "classlib/Wait.h"
#include "interpreter/LocalStepRules.h"
#include "interpreter/win/ReminderForm.h"
#include "taskmodel/Messages.h"
#include "taskmodel/StepLine.h"

#include <windows.h>

#include <algorithm>

namespace {

const char* const MessageCaption = "Taskvane Message";
constexpr unsigned MessageBoxSetForeground = 0x10000;  // MB_SETFOREGROUND

// Ends the session the Windows 95 way, or on Windows NT through the shut-down privilege.
// Whatever the platform does, the step succeeds: a session that ends takes the run with it.
void EndSession(bool reboot) {
    IPowerService& power = Power();
    if (power.Windows95Family())
        power.ExitSession((reboot ? ewxReboot : ewxShutdown) | ewxForce, 0);
    else
        power.SystemShutdown(reboot);
}

// The longest single wait: a DWORD count of milliseconds, kept clear of INFINITE.
constexpr uint64_t LongestWaitMs = 0x7FFFFFFF;

// Waits ms on the thread's stop event alone, for when its messages can no longer be pumped.
// False when a stop was asked.
bool WaitForStop(uint64_t ms) {
    HANDLE stop = CurrentThreadStopEvent();
    while (ms > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min(ms, LongestWaitMs));
        if (stop) {
            if (WaitForSingleObject(stop, chunk) == WAIT_OBJECT_0) return false;
        } else {
            Sleep(chunk);
        }
        ms -= chunk;
    }
    return true;
}

}  // namespace

StepResult TVTaskInterpreter::DoOs(AnsiString params) {
    switch (ClassifyOsCommand(params)) {
    case OsCommand::Reboot:
        EndSession(true);
        return StepOk;
    case OsCommand::ShutdownWindows:
        EndSession(false);
        return StepOk;
    case OsCommand::ShutdownTaskvane:
        return PostPlainMessage(FindLauncherWindow(), TVM_SHUTDOWN) ? StepOk : StepFailed;
    case OsCommand::Logout:
        Power().ExitSession(ewxLogOff, 0xFFFFFFFFu);
        return StepOk;
    case OsCommand::Login:
        // The step editor writes these lines, but logging another user on is not done: say so
        // rather than succeed having done nothing.
        Log("(!) OS: logging a user on is not supported", 90);
        return StepFailed;
    case OsCommand::None:
    default:
        return StepOk;
    }
}

StepResult TVTaskInterpreter::DoDde(AnsiString params) {
    const AnsiString service = NextParameter(params);
    const AnsiString topic = NextParameter(params);
    const AnsiString macro = NextParameter(params);
    // The fourth field (request or execute) was never read: the step always executes.
    // The conversation lives on this thread, whose messages the transaction's wait dispatches.
    TDdeClientConv conv;
    conv.Connect(service, topic);  // a failed link shows as a failed macro
    if (conv.ExecuteMacro(macro)) return StepOk;
    Log("(!) DDE: " + service + "|" + topic + ": " + conv.LastError(), 90);
    return StepFailed;
}

StepResult TVTaskInterpreter::DoSound(AnsiString params) {
    AnsiString file;
    int mode = 0;
    SplitSoundLine(params, file, mode);  // raises on a mode that is not a number
    switch (mode) {
    case 0:
    case 1:
        // The platform plays its default sound for a missing file and reports success.
        if (!fileio::Exists(file)) {
            Log("(!) SOUND: file not found: " + file, 90);
            return StepFailed;
        }
        return Sound().Play(file, sndFileName | sndNoWait | (mode == 0 ? sndAsync : 0u)) ? StepOk : StepFailed;
    case 2:
        return Sound().Play("", 0) ? StepOk : StepFailed;
    default:
        return StepFailed;
    }
}

StepResult TVTaskInterpreter::DoPause(AnsiString params) {
    uint64_t left = PauseMilliseconds(params);  // raises on an amount that is not a number
    // The thread's messages keep moving, and a stop request ends the pause at once: the run
    // then stops before its next step, as between any two steps.
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min(left, LongestWaitMs));
        const DWORD start = GetTickCount();
        switch (WaitWithMessages(chunk)) {
        case WaitResult::Stopped:
            return StepOk;
        case WaitResult::Quit: {
            // This thread's loop is ending (the quit is posted again for it): its messages can
            // no longer be pumped, but the pause still lasts, and still ends on a stop.
            const uint64_t spent = std::min<uint64_t>(GetTickCount() - start, chunk);
            WaitForStop(left - spent);
            return StepOk;
        }
        default:
            left -= chunk;
            break;
        }
    }
    return StepOk;
}

StepResult TVTaskInterpreter::DoMessage(AnsiString params) {
    const AnsiString text = NextParameter(params);
    const AnsiString toFront = NextParameter(params);
    MessageBoxes().Show(text, MessageCaption, toFront == "0" ? mbOK : MessageBoxSetForeground);
    return StepOk;
}

StepResult TVTaskInterpreter::DoReminder(AnsiString params) {
    const AnsiString text = NextParameter(params);
    const AnsiString minutes = NextParameter(params);
    const TDateTime nextRun = GetTaskCopy() ? GetTaskCopy()->NextRun : GetTask()->NextRun;
    for (;;) {
        uint64_t snoozeMs = 0;
        {
            TfrmReminder form;
            form.TimeText = TimeToStr(nextRun);
            form.DateText = DateToStr(nextRun);
            form.RemindText = text;
            form.MinutesText = minutes;
            const int result = form.ShowModal();
            if (result < 0) {
                Log("(!) REMINDER: the reminder window could not be shown", 90);
                return StepFailed;
            }
            if (result != TfrmReminder::mrSnooze) return StepOk;
            snoozeMs = SnoozeMilliseconds(form.HoursText, form.MinutesText);  // raises on a non-number
        }
        // A stop request ends the snooze and with it the step; the run then stops as between
        // any two steps.
        while (snoozeMs > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(snoozeMs, 0x7FFFFFFFu));
            if (!SleepWithMessages(chunk)) return StepOk;
            snoozeMs -= chunk;
        }
        if (Terminated()) return StepOk;
    }
}
