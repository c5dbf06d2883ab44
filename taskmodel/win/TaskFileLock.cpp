#include "taskmodel/TaskFileLock.h"

#include "classlib/FileIO.h"
#include "classlib/Registry.h"
#include "classlib/SysUtils.h"
#include "taskmodel/ProductKey.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

const char* const FileLockedValue = "FileLocked";
const char* const FileLockOwnerValue = "FileLockOwner";
const char* const FileLockOwnerStartValue = "FileLockStarted";
const char* const FileLockMutexName = "TaskvaneFileLockMutex";
const char* const FileLockTakenText = "The task file is locked by another program";

namespace {

// The mutex guards a handful of registry calls; a holder that keeps it this long is stuck, and
// the look counts as one that found the lock taken.
const DWORD kMutexWaitMs = 500;

// Holds the named mutex for its own lifetime, when it could be had in time.
class MutexGuard {
public:
    MutexGuard() {
        Handle = CreateMutexA(nullptr, FALSE, FileLockMutexName);
        if (!Handle) {
            // The name is held by an object of another kind: the lock is then only as good as
            // the registry alone makes it, which is how it has always been.
            Usable = true;
            return;
        }
        const DWORD rc = WaitForSingleObject(Handle, kMutexWaitMs);
        // WAIT_ABANDONED: the last owner died inside its few calls. Its writes are ordered so
        // that any point of stopping leaves a state the next look reads correctly.
        Owned = rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
        Usable = Owned;
    }
    ~MutexGuard() {
        if (Owned) ReleaseMutex(Handle);
        if (Handle) CloseHandle(Handle);
    }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

    bool Usable = false;

private:
    HANDLE Handle = nullptr;
    bool Owned = false;
};

// A process's creation time as text, or empty when it cannot be asked.
AnsiString CreationTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return AnsiString();
    const unsigned long long t = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) |
                                 created.dwLowDateTime;
    return std::to_string(t);
}

const AnsiString& OwnCreationTime() {
    static const AnsiString own = CreationTime(GetCurrentProcess());
    return own;
}

// The recorded holder of a taken lock.
struct Holder {
    DWORD Pid = 0;        // 0: none recorded (a program that does not record one took it)
    AnsiString Started;   // empty: not recorded; the process id alone then names the holder
};

bool HolderRuns(const Holder& holder) {
    if (holder.Pid == GetCurrentProcessId())
        // Another thread of ours holds it - unless an ended process had our id before us.
        return holder.Started.empty() || holder.Started == OwnCreationTime();
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, holder.Pid);
    if (!h) {
        // No such process is the only answer that proves the holder gone; access denied means
        // it runs under another account, and anything else is no proof either.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    // A process that has ended stays openable while anyone keeps a handle to it.
    bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    if (runs && !holder.Started.empty()) {
        // The id now belongs to a process started after the holder.
        const AnsiString started = CreationTime(h);
        if (!started.empty() && started != holder.Started) runs = false;
    }
    CloseHandle(h);
    return runs;
}

// The holder recorded beside a taken lock; values that are not ours to understand count as
// not recorded.
Holder RecordedHolder(const TRegistry& reg) {
    Holder h;
    try {
        if (reg.ValueExists(FileLockOwnerValue)) h.Pid = static_cast<DWORD>(reg.ReadInteger(FileLockOwnerValue));
    } catch (const ERegistryException&) {
        h.Pid = 0;
    }
    try {
        if (h.Pid && reg.ValueExists(FileLockOwnerStartValue)) h.Started = reg.ReadString(FileLockOwnerStartValue);
    } catch (const ERegistryException&) {
        h.Started.clear();
    }
    return h;
}

// One look at the lock: takes it when it is free or missing, or when its recorded holder has
// ended. A "FileLocked" that is not an integer raises ERegistryException.
bool TryTake(TRegistry& reg) {
    MutexGuard guard;
    if (!guard.Usable) return false;
    if (reg.ValueExists(FileLockedValue) && reg.ReadInteger(FileLockedValue) != 0) {
        const Holder holder = RecordedHolder(reg);
        if (holder.Pid == 0 || HolderRuns(holder)) return false;
    }
    // The holder first: stopped between these, this leaves a free lock with a stale holder,
    // which the next taker overwrites, never a taken lock that names nobody. The creation time
    // before the id, so that an id is never paired with another process's time.
    if (OwnCreationTime().empty()) {
        if (reg.ValueExists(FileLockOwnerStartValue)) reg.DeleteValue(FileLockOwnerStartValue);
    } else {
        reg.WriteString(FileLockOwnerStartValue, OwnCreationTime());
    }
    reg.WriteInteger(FileLockOwnerValue, static_cast<int>(GetCurrentProcessId()));
    reg.WriteInteger(FileLockedValue, 1);
    return true;
}

// The one way the lock is freed. Under the mutex, so that the holder value removed is never
// one a new taker has just written; without it (stuck elsewhere) the lock is freed anyway,
// since a lock that stays taken drops every change that follows.
void WriteLockFree() {
    try {
        TRegistry reg;
        if (!OpenProductKey(reg, ProductSubkeyIPC)) return;
        MutexGuard guard;
        reg.WriteInteger(FileLockedValue, 0);
        if (reg.ValueExists(FileLockOwnerValue)) reg.DeleteValue(FileLockOwnerValue);
        if (reg.ValueExists(FileLockOwnerStartValue)) reg.DeleteValue(FileLockOwnerStartValue);
    } catch (...) {
        // Nothing to tell, and nothing may leave: callers free the lock on their way out,
        // often from a destructor while unwinding.
    }
}

}  // namespace

namespace {

WaitNotice& Notice() {
    static WaitNotice notice;
    return notice;
}

}  // namespace

TNoticedWait::TNoticedWait(TWaitPolicy policy, LockWait wait, const AnsiString& text) : FText(text) {
    FPolicy = std::move(policy);
    if (wait != LockWait::Served) return;
    FPolicy.OnWait = [this](int tries) {
        if (tries == 1 && Notice()) {
            Notice()(FText);
            FShown = true;
        }
    };
}

TNoticedWait::~TNoticedWait() {
    if (FShown && Notice()) Notice()("");
}

namespace {

const char* const TaskFileHeldText = "Waiting: another program holds the task file open...";

// Takes the lock without reading anything: Refused when it stays another's, Failed when its
// key cannot be opened (err says which).
TOutcome TakeLock(LockWait wait, AnsiString* err) {
    TRegistry reg;
    if (!OpenProductKey(reg, ProductSubkeyIPC)) {
        if (err) *err = "The task-file lock's registry key cannot be opened";
        return TTry::Failed;
    }
    const TNoticedWait looks(LockLookPolicy(wait), wait, "Waiting: another program holds the task-file lock...");
    const TOutcome taken =
        RetryRefused(looks.Policy(), "lock", [&] { return TryTake(reg) ? TTry::Done : TTry::Refused; });
    if (!taken && err) *err = FileLockTakenText;
    return taken;
}

// What a try at the file came to, as the edit cycles tell it: a hold of another program, or
// a failure of the kind given.
EditResult Unless(const TOutcome& outcome, EditResult failure) {
    return outcome.Held() ? EditResult::Held : failure;
}

}  // namespace

TWaitPolicy LockLookPolicy(LockWait wait) {
    if (wait == LockWait::OneTry) return TWaitPolicy::OneTry();
    TWaitPolicy p = wait == LockWait::Served ? TWaitPolicy::Served(FileLockTries * FileLockPauseMs, FileLockPauseMs)
                                             : TWaitPolicy::Sleeping(FileLockTries * FileLockPauseMs, FileLockPauseMs);
    // Counted, not timed: a loaded machine still gets its looks.
    p.BudgetMs = 0xFFFFFFFFu;
    p.MaxTries = FileLockTries;
    return p;
}

TWaitPolicy FileReadPolicy(LockWait wait) {
    TWaitPolicy p = fileio::ReadWait();
    if (wait == LockWait::OneTry) return TWaitPolicy::OneTry();
    if (wait == LockWait::Served) p.Pause = TWaitPolicy::TPause::Messages;
    return p;
}

TWaitPolicy FileMovePolicy(LockWait wait) {
    TWaitPolicy p = fileio::MoveWait();
    if (wait == LockWait::OneTry) return TWaitPolicy::OneTry();
    if (wait == LockWait::Served) p.Pause = TWaitPolicy::TPause::Messages;
    return p;
}

void SetServedWaitNotice(WaitNotice notice) { Notice() = std::move(notice); }

TOutcome TakeTaskFileLock(LockWait wait, AnsiString* err) { return TakeLock(wait, err); }

namespace {

// Takes the lock and reloads list from its file: Saved when both were done (the lock is then
// held), Held or NotRead when not (the lock is then free, or another's, and err says why).
EditResult LockAndLoad(TVTaskList& list, LockWait wait, AnsiString* err) {
    const TOutcome taken = TakeLock(wait, err);
    if (!taken) return Unless(taken, EditResult::NotRead);
    // A file that cannot be read leaves the list as it was (LoadTasks replaces it only whole);
    // the lock must not outlive the failed change either.
    try {
        list.LoadTasks(TVTaskList::LoadMode::Replace, FileReadPolicy(wait));
    } catch (const ETaskFileHeld& e) {
        if (err) *err = e.what();
        list.UnlockTaskFile();
        return EditResult::Held;
    } catch (const std::exception& e) {
        if (err) *err = e.what();
        list.UnlockTaskFile();
        return EditResult::NotRead;
    } catch (...) {
        if (err) *err = "The task file could not be read";
        list.UnlockTaskFile();
        return EditResult::NotRead;
    }
    return EditResult::Saved;
}

}  // namespace

int LockTaskFile(TVTaskList& list, int mode, LockWait wait, AnsiString* err) {
    if (LockAndLoad(list, wait, err) != EditResult::Saved) return -1;
    return mode == 0 || mode == 1 ? mode : -2;
}

int TVTaskList::LockTaskFile(int mode, AnsiString* err) { return ::LockTaskFile(*this, mode, LockWait::Patient, err); }

void TVTaskList::UnlockTaskFile() { WriteLockFree(); }

void TVPreferences::ClearFileLock() { WriteLockFree(); }

EditResult EditTaskList(TVTaskList& list, int mode, std::optional<ChangeFlag> flag,
                        const std::function<bool(TVTaskList&)>& change, LockWait wait, AnsiString* err) {
    (void)mode;  // every mode takes the same lock and reads the same file
    const EditResult locked = LockAndLoad(list, wait, err);
    if (locked != EditResult::Saved) return locked;
    struct Unlock {
        TVTaskList& list;
        ~Unlock() { list.UnlockTaskFile(); }
    } unlock{list};

    if (!change(list)) return EditResult::Unchanged;
    const TNoticedWait move(FileMovePolicy(wait), wait, TaskFileHeldText);
    const TOutcome saved = list.SaveTasks(err, FileReadPolicy(wait), move.Policy());
    if (!saved) return Unless(saved, EditResult::NotSaved);
    if (flag) TVPreferences::SetFlag(*flag, true);
    return EditResult::Saved;
}

bool EditTask(TVTaskList& list, const AnsiString& name, int mode, std::optional<ChangeFlag> flag, LockWait wait,
              const std::function<void(TVTask&)>& change) {
    // The reload below drops the tasks the caller's name may belong to.
    const AnsiString wanted = name;
    return EditTaskList(list, mode, flag, [&](TVTaskList& fresh) {
               const int index = fresh.IndexOfName(wanted);
               if (index < 0) return false;  // deleted by the other program meanwhile
               change(*fresh.GetTask(index));
               return true;
           }, wait, nullptr) == EditResult::Saved;
}

namespace {

const size_t MovePiece = 1 << 20;

}  // namespace

EditResult MoveTaskRecords(const AnsiString& fileName, std::vector<TVTaskList::TRecordMove>& moves,
                           std::optional<ChangeFlag> flag, LockWait wait, AnsiString* err) {
    const TOutcome taken = TakeLock(wait, err);
    if (!taken) return Unless(taken, EditResult::NotRead);
    struct Unlock {
        ~Unlock() { WriteLockFree(); }
    } unlock;

    // Two passes over the file, a piece at a time, so that its text is never held whole: the
    // first finds the lines to change, the second writes the file beside it with them changed.
    // The other program's save may move a new file over it: the reader waits that out.
    fileio::TPieceReader in(fileName, FileReadPolicy(wait));
    const auto readError = [&] {
        if (err) *err = Format("Cannot read the task file \"%s\": %s", fileName.c_str(), fileio::SystemErrorText(in.Error()).c_str());
        return in.Held() ? EditResult::Held : EditResult::NotRead;
    };
    if (in.Error() != 0) return readError();
    struct Change {
        size_t At, Length;
        AnsiString With;
    };
    std::vector<Change> changes;
    try {
        TVTaskList::MoveRecords([&](char* into, size_t max) { return in.Read(into, max); }, MovePiece, moves,
                                [&](size_t at, size_t length, const AnsiString& with) {
                                    changes.push_back({at, length, with});
                                },
                                fileName);
    } catch (const std::exception& e) {
        if (err) *err = e.what();
        return EditResult::NotRead;
    }
    if (in.Error() != 0) return readError();
    if (changes.empty()) return EditResult::Unchanged;
    // A read-only file is left as it is.
    if (fileio::ReadOnlyRefused(fileName, err)) return EditResult::NotSaved;
    if (!in.Rewind()) return readError();
    // Written beside the file and moved over it, as every save of the task file is.
    const AnsiString temp = fileName + ".new";
    fileio::TDurableWriter out(temp);
    if (out.Error() != 0) {
        out.Finish(err);
        return EditResult::NotSaved;
    }
    std::string piece(MovePiece, '\0');
    // Copies the input up to offset `to` (all of it when to is npos); false when it ended early.
    size_t at = 0;
    const auto copyTo = [&](size_t to, bool keep) {
        while (at < to && out.Error() == 0) {
            const size_t want = std::min(MovePiece, to - at);
            const size_t got = in.Read(&piece[0], want);
            if (got == 0) return to == std::string::npos;
            if (keep) out.Write(piece.data(), got);
            at += got;
        }
        return true;
    };
    bool whole = true;
    for (const Change& c : changes) {
        whole = whole && copyTo(c.At, true) && copyTo(c.At + c.Length, false);
        out.Write(c.With.data(), c.With.size());
    }
    whole = whole && copyTo(std::string::npos, true);
    in.Close();
    AnsiString why;
    const bool written = out.Finish(&why);
    if (!written || !whole || in.Error() != 0) {
        if (err) *err = in.Error() != 0 || !whole ? Format("Cannot read the task file \"%s\" again", fileName.c_str()) : why;
        fileio::Remove(temp);
        return EditResult::NotSaved;
    }
    const TNoticedWait move(FileMovePolicy(wait), wait, TaskFileHeldText);
    const TOutcome moved = fileio::MoveOver(temp, fileName, err, move.Policy());
    if (!moved) {
        fileio::Remove(temp);
        return Unless(moved, EditResult::NotSaved);
    }
    if (flag) TVPreferences::SetFlag(*flag, true);
    return EditResult::Saved;
}

TVTaskList::TNewBeside TakeNewBesideLocked(const AnsiString& fileName, LockWait wait, AnsiString* report) {
    // Without the lock after the whole wait (a holder stuck in a long change), it is done as
    // well as it can be: a start must not end for a lock.
    const bool locked = static_cast<bool>(TakeLock(wait, nullptr));
    struct Unlock {
        bool Locked;
        ~Unlock() {
            if (Locked) WriteLockFree();
        }
    } unlock{locked};
    return TVTaskList::TakeNewBeside(fileName, FileReadPolicy(wait), FileMovePolicy(wait), report);
}
