// The task-file lock: the one lock the two programs share. Every change of an existing task
// file takes it, re-reads the file, changes, saves and frees it, so that one program's change
// is made on top of the other's last save.
//
// It lives under HKEY_CURRENT_USER\Software\Kelmor\Taskvane\IPC:
//   "FileLocked"       REG_DWORD, 1 taken, 0 free: what every program has always looked at;
//   "FileLockOwner"    REG_DWORD, the holder's process id, and
//   "FileLockStarted"  REG_SZ, the holder's process creation time (a FILETIME in decimal),
//                      present while the lock is taken by a program that records them. A
//                      process id is reused once its process has ended - even by the program
//                      that looks - so the holder is the process with that id and that
//                      creation time. A lock whose holder no longer runs is taken over; a taken
//                      lock without a holder is waited for as it always was.
// Looking at the lock and taking it happen under the named mutex FileLockMutexName, held only
// for those few registry calls (never while the lock itself is held), so two programs cannot
// both find it free.
//
// TVTaskList::LockTaskFile and UnlockTaskFile (declared in TaskList.h) and
// TVPreferences::ClearFileLock are defined with the rest of the lock in win/TaskFileLock.cpp.
#pragma once

#include "taskmodel/Preferences.h"
#include "taskmodel/TaskList.h"

#include <functional>
#include <optional>

extern const char* const FileLockedValue;         // "FileLocked"
extern const char* const FileLockOwnerValue;      // "FileLockOwner"
extern const char* const FileLockOwnerStartValue; // "FileLockStarted"
extern const char* const FileLockMutexName;       // "TaskvaneFileLockMutex"
// Why a change was not made when the lock stayed another program's (err of Held; any other
// err of Held says which hold of the file it met).
extern const char* const FileLockTakenText;       // "The task file is locked by another program"

#include "classlib/Retry.h"

// A lock found taken is looked at this many times, this far apart, before the change is given
// up: about 900 ms, short enough for a click in the administrator to feel answered.
constexpr int FileLockTries = 9;
constexpr unsigned FileLockPauseMs = 100;

// How long a taker waits for a lock that another program holds, and for the task file while
// another program holds it open. The same policy reaches the file: a caller that may not wait
// for the lock does not wait for the file either.
enum class LockWait {
    // FileLockTries looks, FileLockPauseMs apart, sleeping; the file's reads and moves wait
    // as fileio::ReadWait and MoveWait do: for worker threads and tools.
    Patient,
    // One look, no sleep, and one try at each read and move: for a GUI thread, which comes
    // back on a later tick instead.
    OneTry,
    // As long as Patient, but the thread's messages are served between the tries (the one
    // wait-with-messages helper), and the wait notice tells the user what is waited for: for
    // a window whose user waits for the save.
    Served,
};

// The policies of a wait: for the looks at the lock, for reading the task file, for moving the
// new file over it.
TWaitPolicy LockLookPolicy(LockWait wait);
TWaitPolicy FileReadPolicy(LockWait wait);
TWaitPolicy FileMovePolicy(LockWait wait);

// What a served wait shows meanwhile: called on the waiting thread with a text naming the hold
// it waits for when its wait begins, and with "" when it is over. Set once by a program that
// shows it (the administrator: a wait cursor and its status bar).
using WaitNotice = std::function<void(const AnsiString& text)>;
void SetServedWaitNotice(WaitNotice notice);

// A served wait of a window for a file another program holds, other than the task file's own
// (a saved log replaced): told like those, with text while it waits and "" once it is over.
// Policy() is the wait to pass on; it lives as long as this.
class TNoticedWait {
public:
    TNoticedWait(TWaitPolicy policy, LockWait wait, const AnsiString& text);
    ~TNoticedWait();
    TNoticedWait(const TNoticedWait&) = delete;
    TNoticedWait& operator=(const TNoticedWait&) = delete;
    const TWaitPolicy& Policy() const { return FPolicy; }

private:
    TWaitPolicy FPolicy;
    AnsiString FText;
    bool FShown = false;
};

// The test seam of the lock's looks is the one of every refused try (SetRefusalHook, what
// "lock").

// TVTaskList::LockTaskFile with the choice of waiting; the member function is Patient.
int LockTaskFile(TVTaskList& list, int mode, LockWait wait, AnsiString* err);

// Takes the lock without reading the task file: for a program that decides under the lock
// whether it needs to read the file at all. Refused when it stays another's, Failed when its
// key cannot be opened (err says which); TVTaskList::UnlockTaskFile frees it.
TOutcome TakeTaskFileLock(LockWait wait, AnsiString* err);

// The edit cycle of a change to an existing task file: take the lock (which reloads list from
// its file), let change work on the fresh list, save when it says it changed something, raise
// flag for the other program when one is given, and free the lock.
enum class EditResult {
    Saved,      // changed and saved
    Unchanged,  // change found nothing to do: nothing saved
    Held,       // another program kept the lock, or held the task file open, for the whole
                // wait: nothing changed, nothing of the other's freed; worth another try later
    NotRead,    // the file could not be read (or a record in it is damaged, or the lock's key
                // could not be opened): nothing changed
    NotSaved,   // the save failed for a reason that no wait cures (read-only, a full disk, the
                // only whole copy beside a missing file); the file is as it was
};
// Whenever the lock was taken it is freed, also when change throws; the exception then goes
// on to the caller, as does a registry error out of the lock. err says why when the result is
// Held, NotRead or NotSaved (FileLockTakenText when the lock stayed another's).
EditResult EditTaskList(TVTaskList& list, int mode, std::optional<ChangeFlag> flag,
                        const std::function<bool(TVTaskList&)>& change, LockWait wait, AnsiString* err);

// The edit cycle of the timer's moves: take the lock, make the moves in the file's text
// (TVTaskList::MoveRecords) and save it, raise flag, free the lock. No list is read, so a
// program holding a large list does not hold it twice. NotRead when the file cannot be read
// or a record in it is damaged (err says why); Unchanged when no move was made.
EditResult MoveTaskRecords(const AnsiString& fileName, std::vector<TVTaskList::TRecordMove>& moves,
                           std::optional<ChangeFlag> flag, LockWait wait, AnsiString* err);

// The edit cycle for one task: find the task called name in the fresh list and apply change to
// it. True when the change was made and saved; false when the lock could not be had (then
// nothing is freed: the lock is another program's), when no task of that name is left in the
// file, or when the save failed.
bool EditTask(TVTaskList& list, const AnsiString& name, int mode, std::optional<ChangeFlag> flag, LockWait wait,
              const std::function<void(TVTask&)>& change);

// TVTaskList::TakeNewBeside under the task-file lock, waiting for the lock, the file's reads
// and its move as wait says: of two programs starting together only one takes the ".new";
// the other then finds the task file in its place.
TVTaskList::TNewBeside TakeNewBesideLocked(const AnsiString& fileName, LockWait wait, AnsiString* report);
