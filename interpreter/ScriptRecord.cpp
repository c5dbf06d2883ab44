#include "interpreter/ScriptRecord.h"

#include "classlib/SysUtils.h"
#include "taskmodel/TaskList.h"

#include <vector>

namespace {

void AddLine(AnsiString& out, const AnsiString& line) {
    out += line;
    out += "\r\n";
}

void AddList(AnsiString& out, const TStringList& list) {
    AddLine(out, IntToStr(list.Count()));
    for (const AnsiString& line : list) AddLine(out, line);
}

// The lines of a record text; a last line end adds no empty line.
std::vector<AnsiString> SplitLines(const AnsiString& text) {
    std::vector<AnsiString> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

class RecordReader {
public:
    explicit RecordReader(const AnsiString& text) : Lines(SplitLines(text)) {}

    const AnsiString& Text() {
        if (Next >= Lines.size())
            throw EConvertError("The task record text ends at line " + IntToStr(int(Next)) +
                                "; more lines were expected");
        return Lines[Next++];
    }
    int Number() {
        const AnsiString& line = Text();
        try {
            return StrToInt(line);
        } catch (const EConvertError& e) {
            throw EConvertError("Task record text, line " + IntToStr(int(Next)) + ": " + e.Message);
        }
    }
    bool Flag() { return Number() != 0; }
    void List(TStringList& into, int& count) {
        const int n = Number();
        if (n < 0 || static_cast<size_t>(n) > Lines.size() - Next)
            throw EConvertError("Task record text, line " + IntToStr(int(Next)) + ": '" +
                                IntToStr(n) + "' is not a count of the lines that follow");
        into.Clear();
        for (int i = 0; i < n; ++i) into.Add(Text());
        count = n;
    }

private:
    std::vector<AnsiString> Lines;
    size_t Next = 0;
};

}  // namespace

AnsiString TaskRecordText(const TVTask& t) {
    AnsiString out;
    AddLine(out, t.Name);
    AddLine(out, TVTaskList::FormatTaskDate(t.NextRun));
    AddLine(out, IntToStr(t.Repeat));
    AddLine(out, IntToStr(t.Interval));
    AddLine(out, IntToStr(t.FrequencyUnit));
    AddLine(out, t.Active ? "1" : "0");
    AddLine(out, IntToStr(t.Reserved));
    AddLine(out, IntToStr(t.ScheduleOptions));
    AddLine(out, t.Executing ? "1" : "0");
    AddLine(out, t.Holding ? "1" : "0");
    AddList(out, t.Steps);
    AddList(out, t.DisabledSteps);
    AddLine(out, IntToStr(t.TriggerBits));
    AddList(out, t.Details);
    AddLine(out, IntToStr(t.EventBits));
    AddLine(out, t.Hotkey);
    AddLine(out, t.WindowTitle);
    return out;
}

void ReadTaskRecordText(const AnsiString& text, TVTask& task) {
    // Read into a scratch task first: a bad line leaves the task as it was.
    TVTask t;
    RecordReader r(text);
    t.Name = r.Text();
    const AnsiString nextRun = r.Text();
    try {
        t.NextRun = TVTaskList::ParseTaskDate(nextRun);
    } catch (const EConvertError& e) {
        throw EConvertError("Task record text, line 2: " + e.Message);
    }
    t.Repeat = r.Number();
    t.Interval = r.Number();
    t.FrequencyUnit = r.Number();
    t.Active = r.Flag();
    t.Reserved = r.Number();
    t.ScheduleOptions = r.Number();
    r.Flag();  // Executing: the run's own
    t.Holding = r.Flag();
    r.List(t.Steps, t.StepCount);
    r.List(t.DisabledSteps, t.DisabledCount);
    t.TriggerBits = r.Number();
    r.List(t.Details, t.DetailCount);
    t.EventBits = r.Number();
    t.Hotkey = r.Text();
    t.WindowTitle = r.Text();
    const bool executing = task.Executing;
    TVTaskList::CopyTaskData(t, task);
    task.Executing = executing;
}

AnsiString ScriptPathFromParams(const AnsiString& params) {
    if (params.size() >= 2 && params.front() == '"' && params.back() == '"')
        return params.substr(1, params.size() - 2);
    return params;
}

bool MergeScriptChanges(const TVTask& before, const TVTask& after, TVTask& fileTask) {
    bool changed = false;
    auto take = [&](auto& to, const auto& was, const auto& now) {
        if (was == now || to == now) return;
        to = now;
        changed = true;
    };
    take(fileTask.Name, before.Name, after.Name);
    take(fileTask.Repeat, before.Repeat, after.Repeat);
    take(fileTask.Interval, before.Interval, after.Interval);
    take(fileTask.FrequencyUnit, before.FrequencyUnit, after.FrequencyUnit);
    take(fileTask.Active, before.Active, after.Active);
    take(fileTask.Reserved, before.Reserved, after.Reserved);
    take(fileTask.ScheduleOptions, before.ScheduleOptions, after.ScheduleOptions);
    take(fileTask.TriggerBits, before.TriggerBits, after.TriggerBits);
    take(fileTask.EventBits, before.EventBits, after.EventBits);
    take(fileTask.Hotkey, before.Hotkey, after.Hotkey);
    take(fileTask.WindowTitle, before.WindowTitle, after.WindowTitle);
    if (before.Steps != after.Steps && fileTask.Steps != after.Steps) {
        fileTask.Steps.Assign(after.Steps);
        fileTask.StepCount = after.Steps.Count();
        changed = true;
    }
    if (before.DisabledSteps != after.DisabledSteps && fileTask.DisabledSteps != after.DisabledSteps) {
        fileTask.DisabledSteps.Assign(after.DisabledSteps);
        fileTask.DisabledCount = after.DisabledSteps.Count();
        changed = true;
    }
    if (before.Details != after.Details && fileTask.Details != after.Details) {
        fileTask.Details.Assign(after.Details);
        fileTask.DetailCount = after.Details.Count();
        changed = true;
    }
    return changed;
}
