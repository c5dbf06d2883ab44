// The launcher's decisions that need no window: which DDE macro a line is, when a due task
// counts as late, which late policy applies, how a task is moved on after a run, and the
// reading of new log lines for the event log.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/DateTime.h"
#include "classlib/StringList.h"

#include "taskmodel/HotkeyText.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class TVTask;
class TVTaskList;

// --- DDE macros ---

enum class MacroCommand { None, ClearLog, Launch, Update, Kill, KillTaskvane, PlaySteps };

struct LauncherMacro {
    MacroCommand Command = MacroCommand::None;
    AnsiString TaskName;  // Launch, Kill: everything after the keyword, trailing blanks kept
    TStringList Steps;    // PlaySteps: the step lines
};

// Reads the macro's first line. Only a keyword at the start of the line counts, so a task
// named "Nightly CLEARLOG" is launched, not a clearing of the log. "LAUNCH: ", "KILL: " and
// "PLAYSTEPS: " are followed by their argument; "CLEARLOG", "UPDATE" and "KILLTASKVANE"
// stand alone on the line (trailing blanks allowed). For PLAYSTEPS the step lines are the
// rest of the first line and every later line of the macro.
LauncherMacro ParseMacro(const TStringList& lines);

// --- Posted commands ---

// The task a posted launch names: its text travels as a global atom, and an atom keeps the
// case of the text it was first added with, so "Quick" posted while an atom "quick" lives
// (another program's, or one whose post has not been read yet) arrives as "quick". The task of
// exactly that name; else the one task of that name in another case; -1 when there is none;
// SeveralTasks when there is more than one in other cases and none exactly (a file written by
// hand or by an older administrator may hold "Backup" and "backup"): which one was meant
// cannot be known.
constexpr int SeveralTasks = -2;
int IndexOfPostedName(const TVTaskList& list, const AnsiString& name);

// --- The timer trigger ---

// A due task is late when the on-time window (the scan period in whole seconds) has passed
// since its due time. A scan that comes a little late does not make a task late that fell due
// since the scan before: the task counts as late then only when it was due already at the
// previous scan (or, at the first scan, before the trigger came on). But a previous scan that
// lies more than LateGapScans scan periods back (at least LateGapFloorMs) means the launcher
// could not tick at all - the machine slept, the process was stopped - and a task that fell due
// meanwhile is late like any other; so is every task at the first scan after the system
// reports a resume (resumed).
constexpr int LateGapScans = 3;
constexpr int64_t LateGapFloorMs = 10000;
bool IsLateTask(int64_t nextRunMs, int64_t nowMs, int64_t previousScanMs, int scanTimeMs, bool resumed = false);

enum class LatePolicy { Ask, RunNow, Skip };
// ScheduleOptions bit 4 asks, bit 1 runs at once, bit 2 does not run. One policy applies, in
// that order; with none of the bits the task is not run.
LatePolicy ChooseLatePolicy(int scheduleOptions);

struct ReschedulePlan {
    bool FromNextRun = false;  // bit 8: the next run after the previous next-run time
    bool FromNow = false;      // bit 16: the next run after now
    bool Deactivate = false;   // bit 32, or a task that runs once
};
// A task that runs once is deactivated. A repeating task applies every bit it has, in the
// order 8, 16, 32; one with none of them moves on from its previous next-run time, so that a
// repeating task never stays due for ever.
ReschedulePlan PlanReschedule(int repeat, int scheduleOptions);
void ApplyReschedule(TVTask& task, const ReschedulePlan& plan);

// --- The hotkey trigger ---

// A hotkey as the platform registers it: the modifier bits of RegisterHotKey (1 Alt, 2 Ctrl,
// 4 Shift) and the virtual key.
struct THotkeyKeys {
    unsigned Modifiers = 0;
    unsigned Key = 0;
};
// Reads a task's hotkey text with the system's one reader. A key that the key scan found only
// with a shift state of its own ("%!" is Ctrl and the Shift+1 that makes "!") takes that state
// as further modifiers. False when the text names no key.
bool HotkeyTextToKeys(const AnsiString& text, KeyScanFunc scan, THotkeyKeys& keys);

// --- The window trigger ---

// What one search of the desktop for a title found: the first top-level window whose caption
// is the title exactly, and whether it is visible. Handle 0: there is none.
struct TFoundWindow {
    uintptr_t Handle = 0;
    bool Visible = false;
};
using FindTitledWindowFunc = std::function<TFoundWindow(const AnsiString& title)>;
// Whether a window of that handle still exists.
using WindowExistsFunc = std::function<bool(uintptr_t handle)>;
// A caption watched for a task.
struct TWatchedTitle {
    AnsiString Title;
    AnsiString TaskName;
};
// The tasks to run after one tick: one search per watched title, in order. When the first
// window with the title is visible and has not fired yet, it fires once: its handle goes into
// seen, and a window already seen fires no more, for this title or any later one. An empty
// title watches nothing. Handles in seen whose windows no longer exist are dropped first, so
// that a later window given the same handle fires again.
std::vector<AnsiString> MatchWatchedWindows(const std::vector<TWatchedTitle>& watched, const FindTitledWindowFunc& find,
                                            const WindowExistsFunc& exists, std::set<uintptr_t>& seen);
