#include "launcher/LauncherRules.h"

#include "taskmodel/Task.h"
#include "taskmodel/TaskList.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

bool StartsWith(const AnsiString& line, const char* keyword) {
    return line.compare(0, std::strlen(keyword), keyword) == 0;
}

// The whole line is the keyword, perhaps with blanks after it.
bool IsAlone(const AnsiString& line, const char* keyword) {
    if (!StartsWith(line, keyword)) return false;
    for (size_t i = std::strlen(keyword); i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t') return false;
    return true;
}

}  // namespace

LauncherMacro ParseMacro(const TStringList& lines) {
    LauncherMacro m;
    if (lines.Count() == 0) return m;
    const AnsiString& line = lines[0];
    if (IsAlone(line, "CLEARLOG")) {
        m.Command = MacroCommand::ClearLog;
    } else if (IsAlone(line, "UPDATE")) {
        m.Command = MacroCommand::Update;
    } else if (IsAlone(line, "KILLTASKVANE")) {
        m.Command = MacroCommand::KillTaskvane;
    } else if (StartsWith(line, "LAUNCH: ")) {
        m.Command = MacroCommand::Launch;
        m.TaskName = line.substr(8);
    } else if (StartsWith(line, "KILL: ")) {
        m.Command = MacroCommand::Kill;
        m.TaskName = line.substr(6);
    } else if (StartsWith(line, "PLAYSTEPS: ")) {
        m.Command = MacroCommand::PlaySteps;
        AnsiString text = line.substr(11);
        for (int i = 1; i < lines.Count(); ++i) text += "\r\n" + lines[i];
        m.Steps.SetText(text);
    }
    return m;
}

bool IsLateTask(int64_t nextRunMs, int64_t nowMs, int64_t previousScanMs, int scanTimeMs, bool resumed) {
    const int64_t windowMs = int64_t(std::max(scanTimeMs, 0) / 1000) * 1000;
    if (nextRunMs + windowMs >= nowMs) return false;
    const int64_t gapLimit = std::max(int64_t(LateGapScans) * std::max(scanTimeMs, 0), LateGapFloorMs);
    if (resumed || nowMs - previousScanMs > gapLimit) return true;
    return nextRunMs < previousScanMs;
}

LatePolicy ChooseLatePolicy(int scheduleOptions) {
    if (scheduleOptions & 4) return LatePolicy::Ask;
    if (scheduleOptions & 1) return LatePolicy::RunNow;
    return LatePolicy::Skip;
}

ReschedulePlan PlanReschedule(int repeat, int scheduleOptions) {
    ReschedulePlan p;
    if (repeat == 0) {
        p.Deactivate = true;
        return p;
    }
    p.FromNextRun = (scheduleOptions & 8) != 0;
    p.FromNow = (scheduleOptions & 16) != 0;
    p.Deactivate = (scheduleOptions & 32) != 0;
    if (!p.FromNextRun && !p.FromNow && !p.Deactivate) p.FromNextRun = true;
    return p;
}

void ApplyReschedule(TVTask& task, const ReschedulePlan& plan) {
    if (plan.FromNextRun) task.Reschedule(true, false);
    if (plan.FromNow) task.Reschedule(true, true);
    if (plan.Deactivate) task.Active = false;
}

// --- Posted commands ---

int IndexOfPostedName(const TVTaskList& list, const AnsiString& name) {
    const int exact = list.IndexOfName(name);
    if (exact >= 0) return exact;
    int found = -1;
    for (int i = 0; i < list.Count(); ++i) {
        if (!SameText(list.GetTask(i)->Name, name)) continue;
        if (found >= 0) return SeveralTasks;
        found = i;
    }
    return found;
}

// --- The hotkey trigger ---

bool HotkeyTextToKeys(const AnsiString& text, KeyScanFunc scan, THotkeyKeys& keys) {
    const THotkeyValue v = ReadHotkeyText(text, scan);
    const unsigned key = v.VKey & 0xFF;
    if (key == 0) return false;
    // The key scan's shift state: 1 Shift, 2 Ctrl, 4 Alt.
    const unsigned scanShift = v.VKey >> 8;
    keys = THotkeyKeys{};
    keys.Key = key;
    if ((v.Modifiers & ssAlt) || (scanShift & 4)) keys.Modifiers |= 1;
    if ((v.Modifiers & ssCtrl) || (scanShift & 2)) keys.Modifiers |= 2;
    if ((v.Modifiers & ssShift) || (scanShift & 1)) keys.Modifiers |= 4;
    return true;
}

// --- The window trigger ---

std::vector<AnsiString> MatchWatchedWindows(const std::vector<TWatchedTitle>& watched, const FindTitledWindowFunc& find,
                                            const WindowExistsFunc& exists, std::set<uintptr_t>& seen) {
    for (auto it = seen.begin(); it != seen.end();) it = exists(*it) ? std::next(it) : seen.erase(it);

    std::vector<AnsiString> run;
    for (const TWatchedTitle& entry : watched) {
        if (entry.Title.empty()) continue;
        const TFoundWindow window = find(entry.Title);
        if (window.Handle == 0 || !window.Visible) continue;
        if (!seen.insert(window.Handle).second) continue;
        run.push_back(entry.TaskName);
    }
    return run;
}
