// The printed reports' lines: the task list's columns, and the properties and steps of a task.
#include "administrator/Reports.h"

#include "classlib/DateTime.h"
#include "taskmodel/Task.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies the list's lines by index so that whole reports compare as vectors.
std::vector<AnsiString> Lines(const TStringList& list) {
    std::vector<AnsiString> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

// PadRight appends the fill text whole until the width is reached, so a two-character fill can
// overshoot: "ab" to 5 with "-=" gives "ab-=-=", six characters. Text longer than the width, or an
// empty fill, comes back unchanged.
TEST(Reports, PadRightFillsToTheWidthAndKeepsLongTextWhole) {
    EXPECT_EQ(PadRight("ab", 5, " "), "ab   ");
    EXPECT_EQ(PadRight("ab", 5, "-="), "ab-=-=");
    EXPECT_EQ(PadRight("abcdef", 3, " "), "abcdef");
    EXPECT_EQ(PadRight("ab", 5, ""), "ab");
}

// The report opens with a date line, the count and a blank, then a column heading and one line per
// task. That makes 6 lines for two tasks and 4 for none.
TEST(Reports, TaskListRowsInColumnsAndALongNamePushesTheRestRight) {
    const AnsiString longName(35, 'N');
    const TStringList report = TaskListReport(
        {{"Backup", "Ctrl+B", "10:00:00 AM", "01/02/2026", "Every day", "Active"},
         {longName, "N/A", "N/A", "N/A", "N/A", "Inactive"}},
        "01/01/2026 9:00:00 AM");
    const std::vector<AnsiString> lines = Lines(report);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Report Generated On: 01/01/2026 9:00:00 AM");
    EXPECT_EQ(lines[1], "Total Tasks: 2");
    EXPECT_EQ(lines[2], "");
    // Columns start at 0, 33, 48, 63, 78 and 103. The name column is 33 wide, the next three are
    // 15 each, the one before the status is 25, and the status is padded to 10.
    EXPECT_EQ(lines[3].substr(0, 48), PadRight("TASK NAME", 33, " ") + PadRight("HOTKEY", 15, " "));
    EXPECT_EQ(lines[4].substr(33, 6), "Ctrl+B");
    EXPECT_EQ(lines[4].substr(33 + 15 + 15 + 15 + 25), "Active    ");
    // The 35-character name is longer than its 33-character column and is kept whole, so the next
    // column starts right after it, at 35 instead of 33.
    EXPECT_EQ(lines[5].substr(35, 3), "N/A");
    // Empty list: still a report, with its header.
    EXPECT_EQ(Lines(TaskListReport({}, "x")).size(), 4u);
}

// With all four trigger bits set, the report shows the scheduled, hotkey, window watcher and
// Windows events sections. The hotkey line is the text passed to PropertiesReport, not
// task.Hotkey.
TEST(Reports, PropertiesOfAScheduledTaskWithEveryTrigger) {
    TVTask task;
    task.Name = "Backup";
    task.Active = true;
    task.TriggerBits = 1 | 2 | 4 | 8;
    task.NextRun = EncodeDate(2026, 3, 4) + EncodeTime(13, 5, 0, 0);
    task.Repeat = 1;
    task.Interval = 2;
    task.FrequencyUnit = fuDays;
    task.ScheduleOptions = 4 | 16;
    task.EventBits = 1 | 32;
    task.Hotkey = "x";
    task.WindowTitle = "Untitled - Notepad";
    task.Steps.Add("RUN: \"notepad.exe\"");
    task.Details.Add("nightly");
    const std::vector<AnsiString> lines = Lines(PropertiesReport(task, "Ctrl+Alt+B", "now"));
    const std::vector<AnsiString> expected = {
        "TASK PROPERTIES", "Report Generated On: now", "", "Task Name: Backup", "", "STATUS:", "  Active", "",
        "TRIGGERS:", "  SCHEDULED:", "  Next Launch Date/Time: 03/04/2026 1:05:00 PM",
        "  Frequency            : Every 2 days", "  If Task Is Late      : Prompt for action",
        "  Reschedule Task      : Relative to date and time of launch", "", "  HOTKEY:", "  Ctrl+Alt+B", "",
        "  \"WINDOW WATCHER\":", "  Untitled - Notepad", "", "  WINDOWS EVENTS:", "  Time Change",
        "  Print Job Add/Remove", "", "STEPS:", "  Total lines: 1", "", "  0  RUN: \"notepad.exe\"", "",
        "DETAILS:", "", "  nightly"};
    // The expected lines fix the whole layout, blank lines and indentation included, so any change
    // to a heading or its spacing fails here.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(PropertiesReportTitle(task), "Property set for task: Backup");
}

// Only the tail from the status line on is compared. No trigger section is written, "Total lines:
// 0" is followed by two blanks, and DETAILS shows "None".
TEST(Reports, ATaskWithoutTriggersStepsOrDetails) {
    TVTask task;
    task.Name = "Empty";
    const std::vector<AnsiString> props = Lines(PropertiesReport(task, "", "now"));
    const std::vector<AnsiString> tail = {"  Inactive", "", "TRIGGERS:", "", "STEPS:", "  Total lines: 0", "",
                                          "", "DETAILS:", "", "  None"};
    ASSERT_GE(props.size(), tail.size());
    EXPECT_EQ(std::vector<AnsiString>(props.end() - tail.size(), props.end()), tail);
    const std::vector<AnsiString> steps = Lines(StepsReport(task, "Empty", "now"));
    const std::vector<AnsiString> expected = {"TASK STEPS", "Report Generated On: now", "", "Task: Empty",
                                              "Total lines: 0", ""};
    EXPECT_EQ(steps, expected);
}

TEST(Reports, StepsAreNumberedFromZeroAsStored) {
    TVTask task;
    task.Steps.Add("REM: one");
    task.Steps.Add("");
    const std::vector<AnsiString> lines = Lines(StepsReport(task, "T", "now"));
    // The steps report has six lines before the first step, so step 0 sits at index 6. An empty
    // step still gets its line, "1  ", made of its number and two blanks.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], "0  REM: one");
    EXPECT_EQ(lines[7], "1  ");
}

}  // namespace
