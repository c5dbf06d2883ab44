// The rules of the administrator's task list that need no window: row icons and status texts,
// task names (what a rename or a copy may give a task), and the order of the rows.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/ShortCut.h"

#include <functional>
#include <vector>

// Icons of the list's image list, by the task's triggers (TriggerBits: 1 scheduled, 2 system
// events, 4 window watcher, 8 hotkey); -1 for none.
enum : int {
    iconInactive = 0, iconScheduledEvents = 1, iconEvents = 2, iconWindow = 3, iconHotkey = 4,
    iconScheduledHotkey = 5, iconScheduled = 6,
};
int TaskIconIndex(bool active, int triggerBits);

// "Running" (a running mark), "Holding", "Active" or "Inactive".
AnsiString TaskStatusText(bool running, bool holding, bool active);

// Why a task may not be called newName, or empty when it may. others: the names of the other
// tasks of the list. A task name goes into running marks (registry value names), messages as
// atoms and step lines between double quotes, so it must be unique without regard to case,
// not empty, at most 255 characters, and hold no double quote or comma.
AnsiString TaskNameProblem(const AnsiString& newName, const std::vector<AnsiString>& others);
constexpr int MaxTaskName = 255;
extern const char* const InvalidNameCaption;  // "Invalid Name"
extern const char* const DuplicateNameText;    // "Task name already exists.  Please choose ..."

// What the task dialogs tell when a change could not be saved to the task file: what was not
// done ("The task could not be added"), why (the file layer's reason, made one sentence), that
// the file was left as it was and that the user may try again.
AnsiString NotSavedText(const AnsiString& notDone, const AnsiString& why);

// Why the task dialogs cannot store a ticked hotkey, or empty when they can: it needs a key,
// and one whose name the task file can hold.
AnsiString HotkeyProblem(TShortCut sc);
extern const char* const NoHotkeyCaption;  // "No hotkey"

// The largest count the dialogs accept for an interval.
constexpr int MaxIntervalCount = 100000;
// An interval count typed (or pasted) into a dialog, read once by the rule that checks it: a
// count is a whole number from 1 to MaxIntervalCount, blanks around it allowed. Value is the
// number the text holds (0 when it holds none); Problem why it cannot be taken, empty when it
// can ("This value must not be greater than 100000." for a count above it, any number of
// digits).
struct TIntervalCount {
    int Value = 0;
    AnsiString Problem;
};
TIntervalCount ReadIntervalCount(const AnsiString& text);
extern const char* const CountTooSmallText;  // "This value must be greater than zero."

// The name of a copy: name + " (n)" for the first n = 1, 2, ... that taken() refuses.
AnsiString CopyTaskName(const AnsiString& name, const std::function<bool(const AnsiString&)>& taken);

// Sort keys: 0 name, 1 hotkey, 2 next run, 3 status, 4 frequency; a column caption's key, -1
// for an unknown caption.
int SortKeyOfColumn(const AnsiString& caption);

// What a row shows and sorts by.
struct TRowKey {
    AnsiString Caption, Hotkey, NextTime, Status, Frequency;
    double NextRun = 0;  // 0 for a row that is not scheduled or has no task
};

// The order of the list's exchange sort: for each position r and each later position s, the
// rows are exchanged when the key says so (descending: the greatest value ends at the top;
// by name equal rows are exchanged too). A row whose hotkey reads "N/A" keeps its position
// while it is at r when sorting by hotkey. Returns order: order[i] is the index in rows of
// the row that the exchange sort leaves at position i, ties included. The rows' keys are
// ranked first: rows whose values all differ need only a sort by rank, and a list already in
// order costs a linear walk; otherwise the exchanges run over whole numbers, each pass finding
// the rows that take its position by a search rather than a scan of the rows after it. steps,
// when given, counts the positions and tree nodes the exchange passes look at: the work that
// must grow with the rows and the moves, not with the rows times the passes.
std::vector<int> SortedRowOrder(const std::vector<TRowKey>& rows, int key, bool descending, size_t* steps = nullptr);
