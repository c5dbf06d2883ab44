// The administrator's copy of the task file (AdminTaskList) and the operations on it and on
// the main window's list view: loading, refreshing the rows, sorting, and the changes to the
// task file (rename, enable or disable, copy, delete), each made under the task-file lock.
// Also the small routines the dialogs share (window titles, task names, the program folder).
//
// GUI thread only. Rows carry a shared reference to the task they show, so a row stays valid
// when a reload replaces the list's tasks; a row whose task was not found at the last refresh
// carries none, and every operation on a row checks that.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/StringList.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include <windows.h>

#include <functional>
#include <memory>

class TComboBox;
class TListView;

// Empty until the first load; its file name is the preference TaskFile at each load.
extern std::unique_ptr<TVTaskList> AdminTaskList;

// Creates AdminTaskList when there is none and loads the task file named by the preferences
// into it, replacing the tasks held. Errors of the reader go to the caller; the tasks held
// then stay.
void LoadTaskList();
void ClearTaskList();
// LoadTaskList, then RefreshTaskList neither cleared nor forced. A file that cannot be read
// leaves the list as it was and says so in the status bar and the recent messages. A file
// still as it was last read is not read again (only the running marks are); a changed one is
// read on a thread of its own, and the rows follow when the main window gets
// TaskFileReadMessage (TaskFileRead), unless the file was saved again meanwhile, when it is
// read once more.
void ReloadTaskList();
constexpr UINT TaskFileReadMessage = WM_APP + 0x51;
void TaskFileRead();
// Ends a read under way (waiting for it) and drops what it read. Called when the window ends.
void EndTaskFileReader();
// Rebuilds the rows from AdminTaskList; does nothing unless View > Auto Refresh is ticked or
// force is set. clearFirst removes every row first.
void RefreshTaskList(TListView* list, bool clearFirst, bool force);
// The running marks changed (a task started or ended, or a status text came): only the rows
// whose status text changes are touched, and the rows move only when sorted by status.
void RefreshRunningMarks(TListView* list);
// Sorts the rows by key (0 name, 1 hotkey, 2 next run, 3 status, 4 frequency) the way
// SortDescending says, and makes key the one every refresh sorts by. While the user edits a
// caption in place the rows stand still: refreshes and sorts asked for meanwhile are made
// once the edit has ended, so that the editor stays over its row and the typed name reaches
// its task.
void SortTaskList(int key);
// A header click: sorts by key, the other way round when the rows are sorted by key already.
void SortByHeader(int key);
// The rows' old tasks are freed on a thread of the list's own; this frees what is left and
// ends it. Called before the program ends.
void EndTaskDisposer();
// The hotkey text of a task as the list shows it ("Ctrl+Alt+F5").
AnsiString HotkeyCellText(const AnsiString& stored);

// The administrator's changes to the task file are made one at a time. A change waits for the
// lock and for the file with the window's messages served (the user waits for it), so the
// user's next click, a task's end and a DDE UPDATE arrive in its middle. While one is under
// way, the list's operations below are queued and made after it, in the order asked; a change
// that cannot wait (a dialog's OK, a caption typed in place) is refused with ChangeUnderWayText.
// While its edit cycle waits, reloads and refreshes of the list wait too, and are made once the
// save is done: a list read before the save never covers it.
extern const char* const ChangeUnderWayText;
// Marks a change under way for its lifetime; the last one to end makes what was queued.
class TTaskFileChange {
public:
    TTaskFileChange();
    ~TTaskFileChange();
    TTaskFileChange(const TTaskFileChange&) = delete;
    TTaskFileChange& operator=(const TTaskFileChange&) = delete;
};
bool TaskFileChangeUnderWay();
// Queues change when another is under way (true); false, and change not kept, when none is.
bool QueueAfterChange(std::function<void()> change);
// The edit cycle of every change the administrator makes (EditTaskList on AdminTaskList, mode
// 1, SettingsChange, the served wait), a change under way while it lasts.
EditResult EditAdminTaskList(const std::function<bool(TVTaskList&)>& change, AnsiString* err);

// Flips the task's Active in the task file and updates the row that shows it. True when done
// now; false also when queued behind a change under way.
bool ToggleTaskStatus(const TVTaskPtr& task);
// Saves a copy of the task under the name "name (n)" and rebuilds the list.
bool DuplicateTask(const TVTaskPtr& task);
// Removes the selected row's task from the task file and rebuilds the list, keeping the
// selection at the same position.
bool DeleteSelectedTask();
// Renames a task in the task file. True when saved; else the user has been told why not.
// A running task keeps its name (below).
bool RenameTask(const AnsiString& oldName, const AnsiString& newName);

// A task runs while it has a running mark (compared without regard to case) and the launcher
// runs (a launcher that ended leaves its marks for its next start to clear). The launcher
// knows its runs by the names they started under: a task renamed while it runs would be
// started a second time under its new name. So a running task is not renamed; this says so.
bool TaskIsMarkedRunning(const AnsiString& name);
AnsiString RunningRenameRefusal(const AnsiString& name);
// Why the task, as the file read under the lock holds it, may not be renamed now; empty when it
// may. Besides a running task, one whose due time has come while the launcher processes: the
// launcher may have run it under its old name with the move of its next run not yet in the
// file, or be about to, and a move or a run under a name the file no longer has would be lost
// or made twice.
AnsiString RenameRefusal(const TVTask& task);
// After a rename from oldName to newName was saved: when a run of oldName started meanwhile
// (the launcher still knew the task by its old name), the task gets its old name back. True
// when it did.
bool PutBackNameOfStartedRun(const AnsiString& oldName, const AnsiString& newName);

// The captions of all rows, sorted without regard to case, each once. comparisons, when given,
// counts the names compared: the work that must grow with the rows, not with their square.
void FillTaskNames(TStringList& strings, size_t* comparisons = nullptr);
// EnumWindows callbacks: add each window's title (visible windows only) to the TStringList
// given as lParam.
BOOL CALLBACK CollectAllWindowTitles(HWND hwnd, LPARAM lParam);
BOOL CALLBACK CollectVisibleWindowTitles(HWND hwnd, LPARAM lParam);
// A window-title drop-down's items become the titles of all top-level windows, hidden ones
// too, sorted without regard to case, each once; the text typed stays.
void FillWindowTitles(TComboBox* combo);
// (The program folder is classlib/ProgramDir.h's GetProgramDir.)
