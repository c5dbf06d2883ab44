// The launcher's running-thread registry: the task threads it started, by task name, so a
// task can be stopped by name and each thread freed once its run has ended.
//
// GUI thread only (the thread of the synchronize window, classlib/Thread.h): the run operation
// registers from there, and the stop commands and the poll timer run there too. The changing
// operations raise EThread on any other thread. The registry owns its threads. It deletes a thread only once the
// thread's body has returned (TThread::Finished), never one that was merely asked to stop,
// so the GUI thread is never held up by a run still inside a long step.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/Thread.h"

#include <memory>
#include <vector>

class TTaskThreadRegistry {
public:
    TTaskThreadRegistry() = default;
    // Finished threads are deleted; threads still running are left to the ending process
    // (they are neither stopped nor waited for).
    ~TTaskThreadRegistry();
    TTaskThreadRegistry(const TTaskThreadRegistry&) = delete;
    TTaskThreadRegistry& operator=(const TTaskThreadRegistry&) = delete;

    // Appends (name, thread); names may repeat.
    void RegisterTaskThread(const AnsiString& name, std::unique_ptr<TThread> thread);
    // Appends a name entry without a thread (a late task was asked about). Name entries stay.
    void RegisterTaskName(const AnsiString& name);
    // Index of the first entry whose thread has not finished and whose name is exactly name;
    // else of the first whose name equals name in another case, when all such runs are of one
    // name (a stop may come in any case); -1 if none, or runs of several names match. A
    // finished run waiting to be reaped is passed over.
    int FindTaskThread(const AnsiString& name) const;
    // Whether a run of the task is still going: a thread registered under exactly that name
    // (tasks are told apart by their exact names) whose body has not returned. A finished run
    // waiting to be reaped does not count.
    bool IsTaskRunning(const AnsiString& name) const;
    // Asks the thread of that entry to stop; false for a bad index or a name entry.
    bool TerminateTaskThread(int index);
    // Removes the first entry holding thread and hands the thread back to the caller; null
    // when no entry holds it.
    std::unique_ptr<TThread> RemoveTaskThread(const TThread* thread);
    // Deletes every registered thread whose body has returned and removes its entry; true
    // when it deleted at least one.
    bool ReapFinishedThreads();

    int Count() const { return static_cast<int>(Entries.size()); }
    const AnsiString& NameAt(int index) const { return Entries.at(index).Name; }
    TThread* ThreadAt(int index) const { return Entries.at(index).Thread.get(); }

private:
    struct Entry {
        AnsiString Name;
        std::unique_ptr<TThread> Thread;  // null for a name entry
    };
    std::vector<Entry> Entries;
    bool Reaping = false;
};

// The launcher's one registry, created on first use (CreateThreadList in the launcher's
// start-up), dropped by FreeThreadList when its main form closes.
TTaskThreadRegistry& TaskThreads();
void FreeThreadList();
