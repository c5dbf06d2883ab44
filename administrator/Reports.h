// The three printed reports of the main window, composed as plain lines for a fixed-pitch font.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/StringList.h"

#include <vector>

class TVTask;

// text followed by fill as often as it takes to reach width; a longer text is kept whole, so a
// long value pushes the rest of its line to the right.
AnsiString PadRight(const AnsiString& text, int width, const AnsiString& fill);

// One row of the task list as shown.
struct TaskListRow {
    AnsiString Caption, Hotkey, NextTime, NextDate, Frequency, Status;
};

// generated: the date-and-time text of when the report was made.
TStringList TaskListReport(const std::vector<TaskListRow>& rows, const AnsiString& generated);
// caption: the selected row's caption.
TStringList StepsReport(const TVTask& task, const AnsiString& caption, const AnsiString& generated);
// hotkey: the task's hotkey as the list shows it (empty when the task has none).
TStringList PropertiesReport(const TVTask& task, const AnsiString& hotkey, const AnsiString& generated);

// The printed documents' titles.
extern const char* const TaskListReportTitle;  // "Taskvane Task List"
extern const char* const StepsReportTitle;     // "Task Steps"
AnsiString PropertiesReportTitle(const TVTask& task);
