/*
 * Composes the main window's three printed reports as plain text lines: the task list as padded
 * columns, one task's numbered step lines, and one task's full property set. PadRight builds the
 * columns by appending fill until a width is reached, so the columns line up only in a fixed-pitch
 * font, and a long value shifts the rest of its line right. Each report begins with a heading and
 * the caller's generated-at text; nothing here prints.
 */
#include "administrator/Reports.h"

#include "classlib/DateTime.h"
#include "classlib/SysUtils.h"
#include "taskmodel/Task.h"

const char* const TaskListReportTitle = "Taskvane Task List";
const char* const StepsReportTitle = "Task Steps";

AnsiString PropertiesReportTitle(const TVTask& task) { return "Property set for task: " + task.Name; }

// Appends whole copies of fill, so a fill longer than one character can pass the width: "ab"
// padded to 5 with "xy" gives "abxyxy". A text already at or past the width comes back unchanged.
AnsiString PadRight(const AnsiString& text, int width, const AnsiString& fill) {
    AnsiString out = text;
    // An empty fill could never reach the width.
    if (fill.IsEmpty()) return out;
    while (out.Length() < width) out += fill;
    return out;
}

TStringList TaskListReport(const std::vector<TaskListRow>& rows, const AnsiString& generated) {
    TStringList lines;
    lines.Add("Report Generated On: " + generated);
    lines.Add("Total Tasks: " + IntToStr(static_cast<int>(rows.size())));
    lines.Add("");
    // Header and rows use the same widths (33, 15, 15, 15, 25) for their first five columns, so
    // each heading sits over its values.
    lines.Add(PadRight("TASK NAME", 33, " ") + PadRight("HOTKEY", 15, " ") + PadRight("NEXT TIME", 15, " ") +
              PadRight("NEXT DATE", 15, " ") + PadRight("FREQUENCY", 25, " ") + PadRight("STATUS", 15, " "));
    for (const TaskListRow& r : rows)
        lines.Add(PadRight(r.Caption, 33, " ") + PadRight(r.Hotkey, 15, " ") + PadRight(r.NextTime, 15, " ") +
                  PadRight(r.NextDate, 15, " ") + PadRight(r.Frequency, 25, " ") + PadRight(r.Status, 10, " "));
    return lines;
}

TStringList StepsReport(const TVTask& task, const AnsiString& caption, const AnsiString& generated) {
    TStringList lines;
    lines.Add("TASK STEPS");
    lines.Add("Report Generated On: " + generated);
    lines.Add("");
    lines.Add("Task: " + caption);
    lines.Add("Total lines: " + IntToStr(task.Steps.Count()));
    lines.Add("");
    // Steps are numbered from 0, each index followed by two spaces: a task's first step reads "0
    // " and then its line.
    for (int i = 0; i < task.Steps.Count(); ++i) lines.Add(IntToStr(i) + "  " + task.Steps[i]);
    return lines;
}

TStringList PropertiesReport(const TVTask& task, const AnsiString& hotkey, const AnsiString& generated) {
    TStringList lines;
    lines.Add("TASK PROPERTIES");
    lines.Add("Report Generated On: " + generated);
    lines.Add("");
    lines.Add("Task Name: " + task.Name);
    lines.Add("");
    lines.Add("STATUS:");
    lines.Add(task.Active ? "  Active" : "  Inactive");
    lines.Add("");
    lines.Add("TRIGGERS:");
    // Each trigger bit adds its own section, in this order rather than the order of the bits: 1
    // scheduled, 8 hotkey, 4 window watcher, 2 Windows events.
    if (task.TriggerBits & 1) {
        lines.Add("  SCHEDULED:");
        lines.Add("  Next Launch Date/Time: " + DateTimeToStr(task.NextRun));
        lines.Add("  Frequency            : " + task.GetFrequencyText());
        // Only a single bit among 1, 2 and 4 names a late policy; no bit, or two (a value of 3),
        // adds no line. The rescheduling switch below works the same way with 8, 16 and 32.
        switch (task.ScheduleOptions & (1 | 2 | 4)) {
        case 1: lines.Add("  If Task Is Late      : Immediately run the task"); break;
        case 2: lines.Add("  If Task Is Late      : Do not run the task"); break;
        case 4: lines.Add("  If Task Is Late      : Prompt for action"); break;
        default: break;
        }
        switch (task.ScheduleOptions & (8 | 16 | 32)) {
        case 8: lines.Add("  Reschedule Task      : Relative to original date & time"); break;
        case 16: lines.Add("  Reschedule Task      : Relative to date and time of launch"); break;
        case 32: lines.Add("  Reschedule Task      : Disable the task"); break;
        default: break;
        }
    }
    if (task.TriggerBits & 8) {
        lines.Add("");
        lines.Add("  HOTKEY:");
        // Whether a hotkey is shown depends on the task's own Hotkey field; the text printed is
        // the caller's display form.
        lines.Add(task.Hotkey.IsEmpty() ? AnsiString("  N/A") : "  " + hotkey);
    }
    if (task.TriggerBits & 4) {
        lines.Add("");
        lines.Add("  \"WINDOW WATCHER\":");
        lines.Add("  " + task.WindowTitle);
    }
    if (task.TriggerBits & 2) {
        static const char* const kEvents[] = {"  Time Change",    "  Low Memory",          "  Device Change",
                                              "  Display Change", "  Palette Change",      "  Print Job Add/Remove",
                                              "  End Session"};
        lines.Add("");
        lines.Add("  WINDOWS EVENTS:");
        // Bit n of EventBits selects kEvents[n]: EventBits 5 (bits 0 and 2) lists Time Change and
        // Device Change. Bits above 6 are not read.
        for (int bit = 0; bit < 7; ++bit)
            if (task.EventBits & (1 << bit)) lines.Add(kEvents[bit]);
    }
    lines.Add("");
    lines.Add("STEPS:");
    lines.Add("  Total lines: " + IntToStr(task.Steps.Count()));
    lines.Add("");
    for (int i = 0; i < task.Steps.Count(); ++i) lines.Add("  " + IntToStr(i) + "  " + task.Steps[i]);
    lines.Add("");
    lines.Add("DETAILS:");
    lines.Add("");
    // With no detail lines the section reads "None" instead of staying blank.
    if (task.Details.Count() == 0)
        lines.Add("  None");
    else
        for (int i = 0; i < task.Details.Count(); ++i) lines.Add("  " + task.Details[i]);
    return lines;
}
