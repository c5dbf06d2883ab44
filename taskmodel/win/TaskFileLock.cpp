#include "taskmodel/TaskFileLock.h"

#include "classlib/Registry.h"
#include "taskmodel/ProductKey.h"

#include <windows.h>

const char* const FileLockedValue = "FileLocked";
const char* const FileLockOwnerValue = "FileLockOwner";
const char* const FileLockMutexName = "TaskvaneFileLockMutex";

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

bool ProcessRuns(DWORD pid) {
    if (pid == GetCurrentProcessId()) return true;  // another thread of ours holds it
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) {
        // No such process is the only answer that proves the holder gone; access denied means
        // it runs under another account, and anything else is no proof either.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    // A process that has ended stays openable while anyone keeps a handle to it.
    const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return runs;
}

// The holder recorded beside a taken lock, or 0 when none is (a program that does not record
// one took it) or the value is not ours to understand.
DWORD RecordedOwner(const TRegistry& reg) {
    if (!reg.ValueExists(FileLockOwnerValue)) return 0;
    try {
        return static_cast<DWORD>(reg.ReadInteger(FileLockOwnerValue));
    } catch (const ERegistryException&) {
        return 0;
    }
}

// One look at the lock: takes it when it is free or missing, or when its recorded holder has
// ended. A "FileLocked" that is not an integer raises ERegistryException.
bool TryTake(TRegistry& reg) {
    MutexGuard guard;
    if (!guard.Usable) return false;
    if (reg.ValueExists(FileLockedValue) && reg.ReadInteger(FileLockedValue) != 0) {
        const DWORD owner = RecordedOwner(reg);
        if (owner == 0 || ProcessRuns(owner)) return false;
    }
    // The holder first: stopped between the two, this leaves a free lock with a stale holder,
    // which the next taker overwrites, never a taken lock that names nobody.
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
    } catch (...) {
        // Nothing to tell, and nothing may leave: callers free the lock on their way out,
        // often from a destructor while unwinding.
    }
}

}  // namespace

int TVTaskList::LockTaskFile(int mode, AnsiString* err) {
    TRegistry reg;
    if (!OpenProductKey(reg, ProductSubkeyIPC)) {
        if (err) *err = "The task-file lock's registry key cannot be opened";
        return -1;
    }
    bool taken = false;
    for (int look = 0; look < FileLockTries && !taken; ++look) {
        taken = TryTake(reg);
        if (!taken) Sleep(FileLockPauseMs);
    }
    if (!taken) {
        if (err) *err = "The task file is locked by another program";
        return -1;
    }
    // A file that cannot be read leaves the list as it was (LoadTasks replaces it only whole);
    // the lock must not outlive the failed change either.
    try {
        LoadTasks(LoadMode::Replace);
    } catch (const std::exception& e) {
        if (err) *err = e.what();
        UnlockTaskFile();
        return -1;
    } catch (...) {
        if (err) *err = "The task file could not be read";
        UnlockTaskFile();
        return -1;
    }
    return mode == 0 || mode == 1 ? mode : -2;
}

void TVTaskList::UnlockTaskFile() { WriteLockFree(); }

void TVPreferences::ClearFileLock() { WriteLockFree(); }

bool EditTask(TVTaskList& list, const AnsiString& name, int mode, std::optional<ChangeFlag> flag,
              const std::function<void(TVTask&)>& change) {
    // The reload below drops the tasks the caller's name may belong to.
    const AnsiString wanted = name;
    // -1 is the only result that leaves the lock with someone else; -2 (an odd mode) took it.
    if (list.LockTaskFile(mode) == -1) return false;
    struct Unlock {
        TVTaskList& list;
        ~Unlock() { list.UnlockTaskFile(); }
    } unlock{list};

    const int index = list.IndexOfName(wanted);
    if (index < 0) return false;  // deleted by the other program meanwhile
    change(*list.GetTask(index));
    if (!list.SaveTasks()) return false;
    if (flag) TVPreferences::SetFlag(*flag, true);
    return true;
}
