#include "administrator/AdminTaskList.h"

#include "administrator/AdminRules.h"
#include "administrator/SettingsForm.h"
#include "classlib/Controls.h"
#include "classlib/DateTime.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/Menus.h"
#include "taskmodel/HotkeyText.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskFileLock.h"

#include <algorithm>
#include <string>

std::unique_ptr<TVTaskList> AdminTaskList;

namespace {

short KeyScan(char c) { return VkKeyScanA(c); }

// The cells of a row (sub-items): 0 Hotkey, 1 Next Time, 2 Next Date, 3 Frequency, 4 Status.
enum : int { cellHotkey = 0, cellNextTime, cellNextDate, cellFrequency, cellStatus };
const char* const NotApplicable = "N/A";

bool AutoRefresh() {
    TMenuItem* item = frmSettings ? frmSettings->FindMenuItem("mnuAutoRefresh") : nullptr;
    return item && item->Checked();
}

}  // namespace

AnsiString HotkeyCellText(const AnsiString& stored) { return HotkeyDisplayText(stored, &KeyScan); }

void LoadTaskList() {
    if (!AdminTaskList) AdminTaskList = std::make_unique<TVTaskList>();
    AdminTaskList->FileName = frmSettings->Preferences->TaskFile;
    // Replaced whole or not at all: a file that fails half-way leaves the tasks held.
    AdminTaskList->LoadTasks(TVTaskList::LoadMode::Replace);
}

void ClearTaskList() {
    if (AdminTaskList) AdminTaskList->Clear();
}

void ReloadTaskList() {
    try {
        LoadTaskList();
    } catch (const std::exception& e) {
        // The launcher may be half-way through a save; the next change flag tries again.
        frmSettings->ShowStatus(AnsiString("The task file could not be read: ") + e.what(), true);
        return;
    }
    RefreshTaskList(frmSettings->lstProcesses, false, false);
}

void RefreshTaskList(TListView* list, bool clearFirst, bool force) {
    if (!AdminTaskList || (!AutoRefresh() && !force)) return;
    if (clearFirst) list->Clear();
    for (int row = 0; row < list->Count(); ++row) list->SetData(row, nullptr);
    for (int i = 0; i < AdminTaskList->Count(); ++i) {
        const TVTaskPtr task = AdminTaskList->GetTask(i);
        int row = -1;
        for (int r = list->Count() - 1; r >= 0 && row < 0; --r)
            if (list->Caption(r) == task->Name) row = r;
        if (row < 0) {
            row = list->AddItem(task->Name);
            for (int c = cellHotkey; c <= cellStatus; ++c) list->SetSubItem(row, c, NotApplicable);
        }
        list->SetData(row, task);
        list->SetCaption(row, task->Name);
        list->SetImageIndex(row, TaskIconIndex(task->Active, task->TriggerBits));
        // A trigger that was removed must not leave its old texts behind.
        const bool scheduled = (task->TriggerBits & 1) != 0;
        list->SetSubItem(row, cellNextTime, scheduled ? TimeToStr(task->NextRun) : AnsiString(NotApplicable));
        list->SetSubItem(row, cellNextDate, scheduled ? DateToStr(task->NextRun) : AnsiString(NotApplicable));
        list->SetSubItem(row, cellFrequency, scheduled ? task->GetFrequencyText() : AnsiString(NotApplicable));
        list->SetSubItem(row, cellHotkey,
                         (task->TriggerBits & 8) ? HotkeyCellText(task->Hotkey) : AnsiString(NotApplicable));
        bool running = false;
        try {
            running = TVPreferences::IsTaskRunning(task->Name);
        } catch (const std::exception&) {
            // No running marks to be read: none is running as far as the list can tell.
        }
        list->SetSubItem(row, cellStatus, TaskStatusText(running, task->Holding, task->Active));
    }
    SortTaskList(frmSettings->SortColumn, false);
    frmSettings->lstProcessesClick();
}

void SortTaskList(int key, bool flip) {
    TListView* list = frmSettings->lstProcesses;
    SortRows(
        list->Count(), key, frmSettings->SortDescending,
        [&](int r) {
            TRowKey k;
            k.Caption = list->Caption(r);
            k.Hotkey = list->SubItem(r, cellHotkey);
            k.NextTime = list->SubItem(r, cellNextTime);
            k.Status = list->SubItem(r, cellStatus);
            k.Frequency = list->SubItem(r, cellFrequency);
            // A row without a task, or not scheduled, sorts as time 0.
            const TVTaskPtr task = list->ItemData<TVTask>(r);
            if (task && k.NextTime != NotApplicable) k.NextRun = task->NextRun;
            return k;
        },
        [&](int a, int b) { list->SwapItems(a, b); });
    frmSettings->SortColumn = key;
    if (flip) frmSettings->SortDescending = !frmSettings->SortDescending;
}

bool ToggleTaskStatus(const TVTaskPtr& task) {
    if (!task || !AdminTaskList) return false;
    const AnsiString name = task->Name;
    bool active = false;
    int bits = 0;
    if (!EditTask(*AdminTaskList, name, 1, ChangeFlag::SettingsChange, [&](TVTask& t) {
            t.Active = !t.Active;
            active = t.Active;
            bits = t.TriggerBits;
        }))
        return false;
    task->Active = active;
    TListView* list = frmSettings->lstProcesses;
    const int row = list->Selected();
    if (row >= 0) {
        list->SetSubItem(row, cellStatus, active ? "Active" : "Inactive");
        list->SetImageIndex(row, TaskIconIndex(active, bits));
    }
    return true;
}

bool DuplicateTask(const TVTaskPtr& task) {
    if (!task || !AdminTaskList) return false;
    frmSettings->tmrScan->SetEnabled(false);
    TVTaskList& tasks = *AdminTaskList;
    const bool done = EditTask(tasks, task->Name, 1, ChangeFlag::SettingsChange, [&](TVTask& found) {
        const AnsiString name = CopyTaskName(found.Name, [&](const AnsiString& candidate) {
            for (int i = 0; i < tasks.Count(); ++i)
                if (SameText(tasks.GetTask(i)->Name, candidate)) return true;
            return false;
        });
        const TVTaskPtr copy = tasks.Add();
        TVTaskList::CopyTaskData(found, *copy);
        copy->Name = name;
    });
    if (done) RefreshTaskList(frmSettings->lstProcesses, true, true);
    frmSettings->tmrScan->SetEnabled(true);
    return done;
}

bool DeleteSelectedTask() {
    TListView* list = frmSettings->lstProcesses;
    const int position = list->Selected();
    const TVTaskPtr task = list->ItemData<TVTask>(position);
    if (!task || !AdminTaskList) return false;
    TVTaskList& tasks = *AdminTaskList;
    if (!EditTask(tasks, task->Name, 1, ChangeFlag::SettingsChange, [&](TVTask& found) { tasks.Remove(&found); }))
        return false;
    RefreshTaskList(list, true, true);
    list->SetSelected(position < list->Count() ? position : list->Count() - 1);
    frmSettings->lstProcessesClick();
    return true;
}

bool RenameTask(const AnsiString& oldName, const AnsiString& newName) {
    if (!AdminTaskList) return false;
    return EditTask(*AdminTaskList, oldName, 1, ChangeFlag::SettingsChange, [&](TVTask& t) { t.Name = newName; });
}

void FillTaskNames(TStringList& strings) {
    std::vector<AnsiString> names;
    TListView* list = frmSettings->lstProcesses;
    for (int r = 0; r < list->Count(); ++r) {
        const AnsiString name = list->Caption(r);
        if (std::none_of(names.begin(), names.end(), [&](const AnsiString& n) { return SameText(n, name); }))
            names.push_back(name);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const AnsiString& a, const AnsiString& b) { return CompareText(a, b) < 0; });
    strings.Clear();
    for (const AnsiString& n : names) strings.Add(n);
}

namespace {

BOOL CollectTitle(HWND hwnd, LPARAM lParam, bool visibleOnly) {
    try {
        if (visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
        char title[255] = {};
        if (GetWindowTextA(hwnd, title, sizeof title) > 0) reinterpret_cast<TStringList*>(lParam)->Add(title);
    } catch (...) {
        HandleCurrentException("window titles");
    }
    return TRUE;
}

}  // namespace

BOOL CALLBACK CollectAllWindowTitles(HWND hwnd, LPARAM lParam) { return CollectTitle(hwnd, lParam, false); }
BOOL CALLBACK CollectVisibleWindowTitles(HWND hwnd, LPARAM lParam) { return CollectTitle(hwnd, lParam, true); }

void FillWindowTitles(TComboBox* combo) {
    TStringList titles;
    EnumWindows(&CollectAllWindowTitles, reinterpret_cast<LPARAM>(&titles));
    std::vector<AnsiString> sorted;
    for (int i = 0; i < titles.Count(); ++i) sorted.push_back(titles[i]);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AnsiString& a, const AnsiString& b) { return CompareText(a, b) < 0; });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const AnsiString& a, const AnsiString& b) { return SameText(a, b); }),
                 sorted.end());
    const AnsiString typed = combo->Text();
    combo->Clear();
    for (const AnsiString& t : sorted) combo->Add(t);
    combo->SetText(typed);
}
