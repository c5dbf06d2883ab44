#include "launcher/LauncherRules.h"

#include "taskmodel/Task.h"

#include <cstdio>
#include <cstring>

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

bool IsLateTask(int64_t nextRunMs, int64_t nowMs, int64_t previousScanMs, int windowSeconds) {
    if (windowSeconds < 0) windowSeconds = 0;
    const bool pastWindow = nextRunMs + int64_t(windowSeconds) * 1000 < nowMs;
    return pastWindow && nextRunMs < previousScanMs;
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

// --- TLogTail ---

bool TLogTail::Open(const AnsiString& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    FFollowing = f != nullptr;
    FPosition = 0;
    if (f) std::fclose(f);
    return FFollowing;
}

void TLogTail::Close() { FFollowing = false; }

bool TLogTail::ReadNewLines(const AnsiString& path, const std::function<void(const AnsiString&)>& sink) {
    if (!FFollowing) return false;
    // Opened afresh each time and closed again: the file may be replaced or renamed
    // meanwhile, and an open handle would keep the user from deleting it.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        FFollowing = false;
        return false;
    }
    std::fseek(f, FPosition, SEEK_SET);
    char buf[512];
    for (;;) {
        const long start = std::ftell(f);
        if (!std::fgets(buf, sizeof buf, f)) break;
        AnsiString piece(buf);
        if (piece.empty()) break;
        if (piece.back() == '\n') {
            piece.pop_back();
        } else if (piece.size() < sizeof buf - 1) {
            // The end of the file inside a line (the CR that starts the next one, or a line
            // being written): read again once the line is whole.
            break;
        }
        FPosition = start + static_cast<long>(std::strlen(buf));
        if (!piece.empty() && piece.front() == '\r') piece.erase(0, 1);
        sink(piece);
    }
    std::fclose(f);
    // A file shorter than the position read nothing: the position stays where it was.
    return true;
}
