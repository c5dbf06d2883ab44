#include "administrator/AdminTaskList.h"

#include "administrator/AdminRules.h"
#include "administrator/SettingsForm.h"
#include "classlib/Controls.h"
#include "classlib/DateTime.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/Menus.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "taskmodel/HotkeyText.h"
#include "taskmodel/Messages.h"
#include "taskmodel/Preferences.h"
#include "classlib/FileIO.h"
#include "taskmodel/TaskFileLock.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

namespace {

// What the file looked like when the tasks held were read from it: its size and the time of
// its last write. The launcher says that a task ended whether or not it saved the file; a file
// that is still as it was read need not be read again.
// A write time tells saves apart only at the file system's grain (two seconds on FAT, more on
// some shares): two saves of the same size within one grain look alike. So a stamp is trusted
// only when the file was last written well before the stamp was taken ("settled"); the file
// of a fresh save is read again on the next reload.
struct TFileStamp {
    AnsiString File;
    ULONGLONG Size = 0, Written = 0;
    bool Settled = false;
    bool operator==(const TFileStamp& o) const { return File == o.File && Size == o.Size && Written == o.Written; }
    bool operator!=(const TFileStamp& o) const { return !(*this == o); }
};
constexpr ULONGLONG SettledAfter = 3ULL * 10000000ULL;  // 3 s in the file time's 100 ns units
TFileStamp LoadedStamp;
// The tasks that load made: an edit cycle reads the file again into the list (and a failed
// save leaves its change there), so the list holds what LoadedStamp describes only while it
// still holds these.
std::vector<const TVTask*> LoadedTasks;
// The fingerprint of the text they were read from, when read on the reader thread (0: not known).
uint64_t LoadedPrint = 0;

void NoteLoaded(const TFileStamp& stamp, uint64_t print) {
    LoadedStamp = stamp;
    LoadedPrint = print;
    LoadedTasks.clear();
    for (int i = 0; i < AdminTaskList->Count(); ++i) LoadedTasks.push_back(AdminTaskList->GetTask(i).get());
}

bool HoldsLoadedTasks() {
    if (!AdminTaskList || static_cast<int>(LoadedTasks.size()) != AdminTaskList->Count()) return false;
    for (int i = 0; i < AdminTaskList->Count(); ++i)
        if (AdminTaskList->GetTask(i).get() != LoadedTasks[static_cast<size_t>(i)]) return false;
    return true;
}

bool HoldsLoadedFile(const TFileStamp& file) {
    return !LoadedStamp.File.empty() && LoadedStamp.Settled && file == LoadedStamp && HoldsLoadedTasks();
}

TFileStamp StampOf(const AnsiString& file) {
    TFileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) return stamp;
    stamp.File = file;
    stamp.Size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.Written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG at = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    stamp.Settled = at > stamp.Written && at - stamp.Written >= SettledAfter;
    return stamp;
}

}  // namespace

namespace {

// The one guard of the administrator's changes to the task file. A change waits for the lock
// and for the file with the window's messages served, so what the user and the launcher do
// meanwhile arrives in the middle of it. Another change is queued and made after it, in the
// order asked; reloads and refreshes of the list wait until its save is done, so that a list
// read before the save never covers the change and the rows show what the file holds.
int ChangeDepth = 0;     // changes under way (a queued one runs inside none)
int WaitingDepth = 0;    // edit cycles under way: their waits serve messages
bool Draining = false;   // the changes queued are being made
std::deque<std::function<void()>> QueuedChanges;
// What was asked for while a cycle waited, made once the change is done.
bool ReloadAfter = false, ReadDoneAfter = false, RefreshAfter = false, RefreshClearedAfter = false;

void MakeWhatWaited() {
    if (Draining) return;
    Draining = true;
    struct Drained {
        ~Drained() { Draining = false; }
    } drained;
    while (!QueuedChanges.empty() && ChangeDepth == 0) {
        const std::function<void()> change = std::move(QueuedChanges.front());
        QueuedChanges.pop_front();
        try {
            change();
        } catch (...) {
            HandleCurrentException("a queued change of the task file");
        }
    }
    if (ChangeDepth > 0 || !frmSettings) return;
    if (ReadDoneAfter) {
        ReadDoneAfter = false;
        TaskFileRead();
    }
    if (ReloadAfter) {
        ReloadAfter = false;
        ReloadTaskList();
    }
    if (RefreshAfter) {
        const bool cleared = RefreshClearedAfter;
        RefreshAfter = RefreshClearedAfter = false;
        RefreshTaskList(frmSettings->lstProcesses, cleared, true);
    }
}

// Inside an edit cycle: the reloads and refreshes asked for wait.
struct TWaitingCycle {
    TWaitingCycle() { ++WaitingDepth; }
    ~TWaitingCycle() { --WaitingDepth; }
    TWaitingCycle(const TWaitingCycle&) = delete;
    TWaitingCycle& operator=(const TWaitingCycle&) = delete;
};

}  // namespace

const char* const ChangeUnderWayText =
    "Another change is still waiting to be saved to the task file.  Please try again once it is saved.";

TTaskFileChange::TTaskFileChange() { ++ChangeDepth; }

TTaskFileChange::~TTaskFileChange() {
    if (--ChangeDepth > 0) return;
    try {
        MakeWhatWaited();
    } catch (...) {
        HandleCurrentException("the changes that waited for a save");
    }
}

bool TaskFileChangeUnderWay() { return ChangeDepth > 0; }

bool QueueAfterChange(std::function<void()> change) {
    if (ChangeDepth == 0) return false;
    QueuedChanges.push_back(std::move(change));
    return true;
}

EditResult EditAdminTaskList(const std::function<bool(TVTaskList&)>& change, AnsiString* err) {
    const TTaskFileChange under;
    const TWaitingCycle waiting;
    return EditTaskList(*AdminTaskList, 1, ChangeFlag::SettingsChange, change, LockWait::Served, err);
}

void LoadTaskList() {
    if (!AdminTaskList) AdminTaskList = std::make_unique<TVTaskList>();
    AdminTaskList->FileName = frmSettings->Preferences->TaskFile;
    // Taken before the read: a save that lands during it makes the next reload read again.
    const TFileStamp stamp = StampOf(AdminTaskList->FileName);
    LoadedStamp = TFileStamp();
    // Replaced whole or not at all: a file that fails half-way leaves the tasks held.
    AdminTaskList->LoadTasks(TVTaskList::LoadMode::Replace, FileReadPolicy(LockWait::Served));
    NoteLoaded(stamp, 0);
}

void ClearTaskList() {
    if (AdminTaskList) AdminTaskList->Clear();
}

namespace {

// Reads the task file on a thread of its own, so that a large file never holds the window;
// tells the window by TaskFileReadMessage as its last act.
class TTaskFileReader final : public TThread {
public:
    // held: the fingerprint of the text the tasks held came from, 0 when not known.
    TTaskFileReader(const AnsiString& file, const TFileStamp& stamp, HWND window, uint64_t held)
        : File(file), Stamp(stamp), FWindow(window), FHeld(held) {
        Start();
    }
    ~TTaskFileReader() override { StopAndWait(); }
    const AnsiString File;
    const TFileStamp Stamp;  // the file before it was read
    TVTaskList::TRead Result;
    AnsiString Error;  // why it could not be read; empty when read
    // The text was the one the tasks held came from: its tasks were dropped here, so that the
    // window's thread need not free them.
    bool Unchanged = false;
    HWND Window() const { return FWindow; }

protected:
    void Execute() override {
        try {
            Result = TVTaskList::ReadTasks(File, fileio::ReadWait());
            if (FHeld != 0 && Result.Print == FHeld) {
                Result.Tasks.clear();
                Unchanged = true;
            }
        } catch (const std::exception& e) {
            Error = e.what();
            if (Error.empty()) Error = "unknown error";
        }
        PostMessageA(FWindow, TaskFileReadMessage, 0, 0);
    }

private:
    HWND FWindow;
    const uint64_t FHeld;
};

std::unique_ptr<TTaskFileReader> Reader;
// A reload was asked for while Reader read: the file may have been saved after Reader read it
// in a way its stamp does not show, so it is read once more when Reader is done.
bool ReadAgain = false;

}  // namespace

void EndTaskFileReader() {
    // Its read is waited for: it holds the file open, and posts to the window when done.
    Reader.reset();
    ReadAgain = false;
}

void ReloadTaskList() {
    if (WaitingDepth > 0) {
        // What it would read is the file before the save: read once the save is done.
        ReloadAfter = true;
        return;
    }
    const AnsiString file = frmSettings->Preferences->TaskFile;
    const TFileStamp now = StampOf(file);
    if (HoldsLoadedFile(now)) {
        // The tasks held are the file's: only the running marks can have changed.
        RefreshRunningMarks(frmSettings->lstProcesses);
        return;
    }
    // A read under way is checked against the file when it ends, and read again if the file
    // changed meanwhile; one told to a window that is gone is dropped.
    if (Reader && (!frmSettings->HandleAllocated() || Reader->Window() != frmSettings->Handle())) Reader.reset();
    if (Reader) {
        ReadAgain = true;
        return;
    }
    ReadAgain = false;
    if (AdminTaskList && !now.File.empty() && frmSettings->HandleAllocated()) {
        Reader = std::make_unique<TTaskFileReader>(file, now, frmSettings->Handle(), file == LoadedStamp.File && HoldsLoadedTasks() ? LoadedPrint : 0);
        return;
    }
    // No list yet, or no file to read: as at start-up (a missing file is made).
    try {
        LoadTaskList();
    } catch (const std::exception& e) {
        // The launcher may be half-way through a save; the next change flag tries again.
        frmSettings->ShowStatus(AnsiString("The task file could not be read: ") + e.what(), true);
        return;
    }
    RefreshTaskList(frmSettings->lstProcesses, false, false);
}

void TaskFileRead() {
    if (!Reader || !frmSettings) return;
    if (WaitingDepth > 0) {
        // The tasks held are the edit's; what was read is taken, or read again, after its save.
        ReadDoneAfter = true;
        return;
    }
    Reader->WaitFor();  // its message was its last act
    const std::unique_ptr<TTaskFileReader> read = std::move(Reader);
    if (!AdminTaskList) return;
    if (!read->Error.empty()) {
        // The launcher may be half-way through a save; the next change flag tries again.
        frmSettings->ShowStatus("The task file could not be read: " + read->Error, true);
        if (ReadAgain) ReloadTaskList();
        return;
    }
    if (read->File != frmSettings->Preferences->TaskFile || StampOf(read->File) != read->Stamp) {
        // Saved again while it was read (by either program): what was read is old already.
        ReloadTaskList();
        return;
    }
    const uint64_t print = read->Result.Print;
    if (HoldsLoadedFile(read->Stamp) ||
        (print != 0 && print == LoadedPrint && read->File == LoadedStamp.File && HoldsLoadedTasks())) {
        // Read meanwhile on this thread (an edit, a refresh after a failed save), or the text
        // the tasks held came from, read again because its stamp was too fresh to trust: the
        // rows stand as they are.
        NoteLoaded(read->Stamp, print);
        if (ReadAgain)
            ReloadTaskList();
        else
            RefreshRunningMarks(frmSettings->lstProcesses);
        return;
    }
    if (read->Unchanged) {
        // Its tasks were dropped for the ones held, which the list no longer holds (an edit
        // read the file meanwhile): read whole.
        ReloadTaskList();
        return;
    }
    AdminTaskList->FileName = read->File;
    AdminTaskList->TakeTasks(std::move(read->Result), TVTaskList::LoadMode::Replace);
    NoteLoaded(read->Stamp, print);
    RefreshTaskList(frmSettings->lstProcesses, false, false);
    if (ReadAgain) ReloadTaskList();
}

namespace {

// The names of the running marks, upper-cased: marks are compared without regard to case.
std::unordered_set<std::string> RunningMarks() {
    std::unordered_set<std::string> names;
    try {
        TStringList marks;
        TVPreferences::GetRunningTaskNames(marks);
        for (int i = 0; i < marks.Count(); ++i) names.insert(marks[i].UpperCase());
    } catch (const std::exception&) {
        // No running marks to be read: none is running as far as the list can tell.
    }
    return names;
}

// The texts of the time, date and hotkey cells by what they are made of, kept from one refresh
// to the next: a refresh, or a reload that brings the same tasks back as new objects, formats
// only values it has not seen. The formats are set once at start-up.
struct TCellTexts {
    std::unordered_map<double, std::pair<AnsiString, AnsiString>> TimeAndDate;
    std::unordered_map<std::string, AnsiString> Hotkey;
    void Clear() {
        TimeAndDate.clear();
        Hotkey.clear();
    }
};
TCellTexts CellTexts, UsedCellTexts;

const std::pair<AnsiString, AnsiString>& TimeAndDateText(TDateTime when) {
    auto used = UsedCellTexts.TimeAndDate.find(when.Val);
    if (used != UsedCellTexts.TimeAndDate.end()) return used->second;
    auto known = CellTexts.TimeAndDate.find(when.Val);
    return UsedCellTexts.TimeAndDate
        .emplace(when.Val, known != CellTexts.TimeAndDate.end() ? known->second
                                                                : std::make_pair(TimeToStr(when), DateToStr(when)))
        .first->second;
}

const AnsiString& HotkeyText(const AnsiString& stored) {
    auto used = UsedCellTexts.Hotkey.find(stored);
    if (used != UsedCellTexts.Hotkey.end()) return used->second;
    auto known = CellTexts.Hotkey.find(stored);
    return UsedCellTexts.Hotkey
        .emplace(stored, known != CellTexts.Hotkey.end() ? known->second : HotkeyCellText(stored))
        .first->second;
}

// Whether two tasks show alike in a row: the same name, icon and cells but for the status.
bool ShowAlike(const TVTask& a, const TVTask& b) {
    return a.Name == b.Name && a.Active == b.Active && a.Holding == b.Holding && a.TriggerBits == b.TriggerBits &&
           a.NextRun.Val == b.NextRun.Val && a.Repeat == b.Repeat && a.Interval == b.Interval &&
           a.FrequencyUnit == b.FrequencyUnit && a.Hotkey == b.Hotkey;
}

// Writes the cells, icon and status of the row from its task.
void FillRow(TListView* list, int row, const TVTaskPtr& task, bool running) {
    list->SetData(row, task);
    list->SetCaption(row, task->Name);
    list->SetImageIndex(row, TaskIconIndex(task->Active, task->TriggerBits));
    // A trigger that was removed must not leave its old texts behind.
    const AnsiString notApplicable = NotApplicable;
    if (task->TriggerBits & 1) {
        const auto& when = TimeAndDateText(task->NextRun);
        list->SetSubItem(row, cellNextTime, when.first);
        list->SetSubItem(row, cellNextDate, when.second);
        list->SetSubItem(row, cellFrequency, task->GetFrequencyText());
    } else {
        for (int cell : {cellNextTime, cellNextDate, cellFrequency}) list->SetSubItem(row, cell, notApplicable);
    }
    list->SetSubItem(row, cellHotkey, (task->TriggerBits & 8) ? HotkeyText(task->Hotkey) : notApplicable);
    list->SetSubItem(row, cellStatus, TaskStatusText(running, task->Holding, task->Active));
}

}  // namespace

namespace {

// Frees what the rows let go of (after a reload, the whole old list: thousands of tasks with
// their steps) on a thread of its own, not while the window waits. One thread for the program,
// ended by EndTaskDisposer before the program ends, once it has freed all it was given.
class TTaskDisposer final : public TThread {
public:
    TTaskDisposer() { Start(); }
    ~TTaskDisposer() override {
        {
            std::lock_guard<std::mutex> hold(FLock);
            FEnding = true;
        }
        FWake.notify_one();
        Join();  // hands nothing to the GUI thread: its windows need not answer meanwhile
    }
    void Take(std::vector<std::shared_ptr<void>>&& held) {
        {
            std::lock_guard<std::mutex> hold(FLock);
            FQueue.push_back(std::move(held));
        }
        FWake.notify_one();
    }

protected:
    void Execute() override {
        std::unique_lock<std::mutex> hold(FLock);
        for (;;) {
            FWake.wait(hold, [this] { return FEnding || !FQueue.empty(); });
            if (FQueue.empty()) return;  // ending, and all freed
            std::vector<std::vector<std::shared_ptr<void>>> taken;
            taken.swap(FQueue);
            hold.unlock();
            taken.clear();
            hold.lock();
        }
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    std::vector<std::vector<std::shared_ptr<void>>> FQueue;
    bool FEnding = false;
};

std::unique_ptr<TTaskDisposer> Disposer;

// Without a thread to be had the references are dropped here, as held goes.
void FreeAside(std::vector<std::shared_ptr<void>>&& held) {
    if (held.empty()) return;
    try {
        if (!Disposer) Disposer = std::make_unique<TTaskDisposer>();
        Disposer->Take(std::move(held));
    } catch (const std::exception&) {
        // No thread (EThread), or no lock or memory: freed here instead.
    }
}

// What the rows were last built from: the tasks held then, in order, and the running marks;
// and, made when first needed, the tasks by the name a mark would have and (until the rows
// move) each task's row. A task start or end then touches only the rows of the names whose mark changed.
struct TShown {
    std::vector<const TVTask*> Tasks;
    std::unordered_set<std::string> Marks;
    std::unordered_multimap<std::string, const TVTask*> TasksByMark;
    std::unordered_map<const void*, int> RowOfTask;
};
TShown Shown;

// What the rows hold back while the user edits a caption (TListView::HoldWhileEditing).
enum : int { heldRows, heldMarks, heldSort };

}  // namespace

void EndTaskDisposer() { Disposer.reset(); }

void RefreshTaskList(TListView* list, bool clearFirst, bool force) {
    if (!AdminTaskList || (!AutoRefresh() && !force)) return;
    if (WaitingDepth > 0) {
        // The tasks held have the change that is not saved yet: shown once it is.
        RefreshAfter = true;
        RefreshClearedAfter = RefreshClearedAfter || clearFirst;
        return;
    }
    // Asked for now, so made then whatever the View menu says by then.
    if (list->HoldWhileEditing(heldRows, [list, clearFirst] { RefreshTaskList(list, clearFirst, true); })) return;
    const std::unordered_set<std::string> running = RunningMarks();
    list->BeginUpdate();
    if (clearFirst) list->Clear();
    // Each caption's last row, the one a task of that name takes. The tasks the rows showed are
    // let go of aside: after a reload they are the whole old list.
    std::unordered_map<std::string, int> rowOf;
    rowOf.reserve(static_cast<size_t>(list->Count() + AdminTaskList->Count()));
    std::vector<std::shared_ptr<void>> shown;
    shown.reserve(static_cast<size_t>(list->Count()));
    for (int row = 0; row < list->Count(); ++row) {
        shown.push_back(list->Data(row));
        list->SetData(row, nullptr);
        rowOf[list->Caption(row)] = row;
    }
    // The texts this refresh uses are kept for the next; the others go.
    UsedCellTexts.Clear();
    Shown.Tasks.clear();
    Shown.TasksByMark.clear();
    for (int i = 0; i < AdminTaskList->Count(); ++i) {
        const TVTaskPtr task = AdminTaskList->GetTask(i);
        const bool marked = !running.empty() && running.count(task->Name.UpperCase()) > 0;
        Shown.Tasks.push_back(task.get());
        const auto found = rowOf.find(task->Name);
        int row = found == rowOf.end() ? -1 : found->second;
        if (row < 0) {
            row = list->AddItem(task->Name);
            for (int c = cellHotkey; c <= cellStatus; ++c) list->SetSubItem(row, c, NotApplicable);
            rowOf[task->Name] = row;
        }
        // A reload brings back as new objects tasks that show as before (all but the ones a
        // save changed): their rows need the new object and the status, not every cell made
        // again.
        const auto* before = static_cast<const TVTask*>(static_cast<size_t>(row) < shown.size() ? shown[static_cast<size_t>(row)].get() : nullptr);
        if (before && ShowAlike(*before, *task)) {
            list->SetData(row, task);
            list->SetSubItem(row, cellStatus, TaskStatusText(marked, task->Holding, task->Active));
        } else {
            FillRow(list, row, task, marked);
        }
    }
    // The rows whose tasks left the file (deleted, or renamed, by either program) go: the
    // list shows the file's tasks and no others.
    for (int row = list->Count() - 1; row >= 0; --row)
        if (!list->Data(row)) list->DeleteItem(row);
    std::swap(CellTexts, UsedCellTexts);
    UsedCellTexts.Clear();
    Shown.Marks = running;
    SortTaskList(frmSettings->SortColumn);
    list->EndUpdate();
    frmSettings->lstProcessesClick();
    FreeAside(std::move(shown));
}

void RefreshRunningMarks(TListView* list) {
    if (!AdminTaskList || !AutoRefresh()) return;
    if (list->HoldWhileEditing(heldMarks, [list] { RefreshRunningMarks(list); })) return;
    // The rows must show the tasks held: after a reload or an edit (which reads the file
    // again) they are brought up to date whole, once.
    bool current = static_cast<int>(Shown.Tasks.size()) == AdminTaskList->Count();
    for (int i = 0; current && i < AdminTaskList->Count(); ++i)
        current = AdminTaskList->GetTask(i).get() == Shown.Tasks[static_cast<size_t>(i)];
    if (!current) {
        RefreshTaskList(list, false, false);
        return;
    }
    // Only the names that gained or lost a mark.
    std::unordered_set<std::string> running = RunningMarks();
    std::vector<std::string> changedNames;
    for (const std::string& name : running)
        if (!Shown.Marks.count(name)) changedNames.push_back(name);
    for (const std::string& name : Shown.Marks)
        if (!running.count(name)) changedNames.push_back(name);
    Shown.Marks.swap(running);
    if (changedNames.empty()) return;
    if (Shown.TasksByMark.empty())
        for (const TVTask* task : Shown.Tasks) Shown.TasksByMark.emplace(task->Name.UpperCase(), task);
    if (Shown.RowOfTask.empty())
        for (int row = 0; row < list->Count(); ++row)
            if (const std::shared_ptr<void> task = list->Data(row)) Shown.RowOfTask[task.get()] = row;
    list->BeginUpdate();
    bool changed = false;
    for (const std::string& name : changedNames) {
        const auto named = Shown.TasksByMark.equal_range(name);
        for (auto t = named.first; t != named.second; ++t) {
            const auto at = Shown.RowOfTask.find(t->second);
            if (at == Shown.RowOfTask.end()) continue;
            const TVTask& task = *t->second;
            const AnsiString status = TaskStatusText(Shown.Marks.count(name) > 0, task.Holding, task.Active);
            if (list->SubItem(at->second, cellStatus) == status) continue;
            list->SetSubItem(at->second, cellStatus, status);
            changed = true;
        }
    }
    // Only a list sorted by status moves when a status changes.
    if (changed && frmSettings->SortColumn == 3) SortTaskList(3);
    list->EndUpdate();
    if (changed) frmSettings->lstProcessesClick();
}

void SortTaskList(int key) {
    TListView* list = frmSettings->lstProcesses;
    frmSettings->SortColumn = key;
    if (list->HoldWhileEditing(heldSort, [key] { SortTaskList(key); })) return;
    std::vector<TRowKey> keys(static_cast<size_t>(list->Count()));
    for (int r = 0; r < list->Count(); ++r) {
        TRowKey& k = keys[static_cast<size_t>(r)];
        k.Caption = list->Caption(r);
        if (key == 1) k.Hotkey = list->SubItem(r, cellHotkey);
        if (key == 3) k.Status = list->SubItem(r, cellStatus);
        if (key == 4) k.Frequency = list->SubItem(r, cellFrequency);
        // A row without a task, or not scheduled, sorts as time 0.
        if (key == 2) {
            const TVTaskPtr task = list->ItemData<TVTask>(r);
            if (task && list->SubItem(r, cellNextTime) != NotApplicable) k.NextRun = task->NextRun;
        }
    }
    list->Reorder(SortedRowOrder(keys, key, frmSettings->SortDescending));
    Shown.RowOfTask.clear();  // the rows moved
}

void SortByHeader(int key) {
    // The column the rows are sorted by turns the order round; another one sorts by its
    // values the way the rows run now. Every refresh after keeps that order.
    if (key == frmSettings->SortColumn) frmSettings->SortDescending = !frmSettings->SortDescending;
    SortTaskList(key);
}

namespace {

// The edit cycle of the list's operations on the task called name. A lock that the other
// program holds is given up without a word; a file that cannot be read or written is told, with its
// name and the system's reason, and the administrator's copy is read back from the file, so
// that the list shows what the file holds and not the change that was not saved. outcome,
// when given, gets how the cycle ended.
// change says whether it changed the task; nothing is saved when it did not.
bool EditAdminTask(const AnsiString& name, const std::function<bool(TVTaskList&, TVTask&)>& change,
                   EditResult* outcome = nullptr) {
    const AnsiString wanted = name;
    AnsiString why;
    const EditResult result = EditAdminTaskList(
        [&](TVTaskList& fresh) {
            const int index = fresh.IndexOfName(wanted);
            if (index < 0) return false;  // deleted by the other program meanwhile
            return change(fresh, *fresh.GetTask(index));
        },
        &why);
    // The lock was had but the file could not be read or saved: told with its reason (access
    // denied, held, missing), never taken for a file in use.
    const bool lockHeld = result == EditResult::Held && (why.IsEmpty() || why == FileLockTakenText);
    const bool told = !lockHeld && (result == EditResult::Held || result == EditResult::NotRead || result == EditResult::NotSaved);
    if (outcome) *outcome = told ? EditResult::NotSaved : result;
    if (!told) return result == EditResult::Saved;
    const bool unread = result == EditResult::NotRead;
    MessageBoxes().Show("The task file " + AdminTaskList->FileName + (unread ? " could not be read.\n\n" : " could not be saved.\n\n") + why,
                        "Task File Error", mbOK | mbIconError);
    try {
        LoadTaskList();
    } catch (const std::exception& e) {
        frmSettings->ShowStatus(AnsiString("The task file could not be read: ") + e.what(), true);
    }
    RefreshTaskList(frmSettings->lstProcesses, false, true);
    return false;
}

}  // namespace

namespace {

// The row that shows the task: the one that carries it, else (the rows were refreshed since,
// and carry the tasks read then) the one of its name; -1 when none does.
int RowOfTask(TListView* list, const TVTaskPtr& task, const AnsiString& name) {
    int named = -1;
    for (int r = 0; r < list->Count(); ++r) {
        if (list->Data(r) == task) return r;
        if (named < 0 && list->Caption(r) == name) named = r;
    }
    return named;
}

}  // namespace

bool ToggleTaskStatus(const TVTaskPtr& task) {
    if (!task || !AdminTaskList) return false;
    if (QueueAfterChange([task] { ToggleTaskStatus(task); })) return false;
    const TTaskFileChange change;
    const AnsiString name = task->Name;
    bool active = false;
    int bits = 0;
    if (!EditAdminTask(name, [&](TVTaskList&, TVTask& t) {
            t.Active = !t.Active;
            active = t.Active;
            bits = t.TriggerBits;
            return true;
        }))
        return false;
    task->Active = active;
    // The row of the task toggled, wherever it is by now: the selection may have moved on
    // while the save waited.
    TListView* list = frmSettings->lstProcesses;
    const int row = RowOfTask(list, task, name);
    if (row >= 0) {
        list->SetSubItem(row, cellStatus, active ? "Active" : "Inactive");
        list->SetImageIndex(row, TaskIconIndex(active, bits));
    }
    return true;
}

bool DuplicateTask(const TVTaskPtr& task) {
    if (!task || !AdminTaskList) return false;
    if (QueueAfterChange([task] { DuplicateTask(task); })) return false;
    const TTaskFileChange change;
    frmSettings->tmrScan->SetEnabled(false);
    AnsiString source, copyName, hotkey;
    const bool done = EditAdminTask(task->Name, [&](TVTaskList& tasks, TVTask& found) {
        const AnsiString name = CopyTaskName(found.Name, [&](const AnsiString& candidate) {
            for (int i = 0; i < tasks.Count(); ++i)
                if (SameText(tasks.GetTask(i)->Name, candidate)) return true;
            return false;
        });
        const TVTaskPtr copy = tasks.Add();
        TVTaskList::CopyTaskData(found, *copy);
        copy->Name = name;
        source = found.Name;
        copyName = name;
        if (copy->TriggerBits & 8) hotkey = HotkeyCellText(copy->Hotkey);
        return true;
    });
    // Rebuilt also when the task was gone from the file: the row shows no task that is not there.
    if (done || AdminTaskList->IndexOfName(task->Name) < 0) RefreshTaskList(frmSettings->lstProcesses, true, true);
    frmSettings->tmrScan->SetEnabled(true);
    // The copy keeps the hotkey, which the launcher gives to one task only: the copy's does
    // nothing, and without this the launcher's log would be the only place to say so.
    if (done && !hotkey.empty())
        MessageBoxes().Show("\"" + copyName + "\" has the hotkey of \"" + source + "\" (" + hotkey +
                                "). A hotkey starts one task only, so it does not start the copy: give \"" +
                                copyName + "\" a hotkey of its own in its properties.",
                            "Copy Task", mbOK | mbIconInformation);
    return done;
}

namespace {

// Deletes the task and keeps the selection at position.
bool DeleteTask(const TVTaskPtr& task, int position) {
    if (!task || !AdminTaskList) return false;
    if (QueueAfterChange([task, position] { DeleteTask(task, position); })) return false;
    const TTaskFileChange change;
    TListView* list = frmSettings->lstProcesses;
    if (!EditAdminTask(task->Name, [&](TVTaskList& tasks, TVTask& found) {
            tasks.Remove(&found);
            return true;
        })) {
        // Gone from the file already (the lock read it again): the rows are rebuilt to show so.
        if (AdminTaskList->IndexOfName(task->Name) < 0) RefreshTaskList(list, true, true);
        return false;
    }
    RefreshTaskList(list, true, true);
    list->SetSelected(position < list->Count() ? position : list->Count() - 1);
    frmSettings->lstProcessesClick();
    return true;
}

}  // namespace

bool DeleteSelectedTask() {
    TListView* list = frmSettings->lstProcesses;
    const int position = list->Selected();
    return DeleteTask(list->ItemData<TVTask>(position), position);
}

bool TaskIsMarkedRunning(const AnsiString& name) {
    // Runs live in the launcher: without it a mark is one it left behind when it ended (its
    // next start clears them), and no run is going.
    return FindLauncherWindow() && RunningMarks().count(name.UpperCase()) > 0;
}

AnsiString RunningRenameRefusal(const AnsiString& name) {
    return "The task " + name + " is running.  It can be renamed once its run has ended.";
}

AnsiString RenameRefusal(const TVTask& task) {
    if (TaskIsMarkedRunning(task.Name)) return RunningRenameRefusal(task.Name);
    // The launcher decides its runs under the lock and moves each task on after it ran; a due
    // time that has come is one it acts on, unless it does not process at all. The file keeps
    // whole seconds, as the launcher reads them.
    const bool scheduled = task.Active && (task.TriggerBits & 1);
    if (scheduled && FindLauncherWindow() && TVPreferences::GetFlag(ChangeFlag::Processing) &&
        DateTimeToMSecs(DropMilliseconds(task.NextRun)) <= DateTimeToMSecs(Now()))
        return "The task " + task.Name + " is due to run.  It can be renamed in a moment, once its next run is set.";
    return AnsiString();
}

bool PutBackNameOfStartedRun(const AnsiString& oldName, const AnsiString& newName) {
    if (!AdminTaskList || !TaskIsMarkedRunning(oldName)) return false;
    return EditAdminTask(newName, [&](TVTaskList& tasks, TVTask& t) {
        if (tasks.IndexOfName(oldName) >= 0) return false;  // the name is another task's by now
        t.Name = oldName;
        return true;
    });
}

bool RenameTask(const AnsiString& oldName, const AnsiString& newName) {
    if (!AdminTaskList) return false;
    const TTaskFileChange change;
    EditResult result = EditResult::Held;
    AnsiString refusal;
    // Looked at under the lock, just before the save: the launcher decides its scheduled runs
    // under the lock too. A run that starts by other ways between the look and the save (a
    // hotkey) is found after it, and the name put back.
    const bool saved = EditAdminTask(
        oldName,
        [&](TVTaskList&, TVTask& t) {
            refusal = RenameRefusal(t);
            if (!refusal.IsEmpty()) return false;
            t.Name = newName;
            return true;
        },
        &result);
    if (saved && !PutBackNameOfStartedRun(oldName, newName)) return true;
    if (saved) refusal = RunningRenameRefusal(oldName);
    if (!refusal.IsEmpty()) {
        MessageBoxes().Show(refusal, "Rename Task", mbOK | mbIconInformation);
        return false;
    }
    // The name typed is not kept: the user must know, or would believe the task renamed.
    if (result == EditResult::Held)
        MessageBoxes().Show("The task " + oldName + " was not renamed: the task file is in use.  Please try again.",
                            "Rename Task", mbOK | mbIconWarning);
    else if (result == EditResult::Unchanged)
        MessageBoxes().Show("The task " + oldName + " was not renamed: it is no longer in the task file.",
                            "Rename Task", mbOK | mbIconWarning);
    return false;
}

void FillTaskNames(TStringList& strings, size_t* comparisons) {
    std::vector<AnsiString> names;
    TListView* list = frmSettings->lstProcesses;
    names.reserve(static_cast<size_t>(list->Count()));
    for (int r = 0; r < list->Count(); ++r) names.push_back(list->Caption(r));
    // Sorted first, so that a name met before is the one just kept (the first row's spelling
    // of it): no search of the names kept for each row.
    size_t compared = 0;
    std::stable_sort(names.begin(), names.end(), [&compared](const AnsiString& a, const AnsiString& b) {
        ++compared;
        return CompareText(a, b) < 0;
    });
    names.erase(std::unique(names.begin(), names.end(),
                            [&compared](const AnsiString& a, const AnsiString& b) {
                                ++compared;
                                return SameText(a, b);
                            }),
                names.end());
    if (comparisons) *comparisons += compared;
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
