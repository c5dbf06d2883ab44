#include "interpreter/TaskThreadRegistry.h"

namespace {

TTaskThreadRegistry* g_registry = nullptr;

// The registry has no lock. A step that started a task from its own thread would corrupt it
// silently; better to fail that step loudly. (The GUI thread is the one that owns the
// synchronize window.)
void CheckGuiThread() {
    if (!TThread::IsGuiThread())
        throw EThread("The running-thread registry is used off the GUI thread");
}

}  // namespace

TTaskThreadRegistry& TaskThreads() {
    if (!g_registry) g_registry = new TTaskThreadRegistry;
    return *g_registry;
}

void FreeThreadList() {
    delete g_registry;
    g_registry = nullptr;
}

TTaskThreadRegistry::~TTaskThreadRegistry() {
    for (Entry& e : Entries) {
        // Deleting a running thread would wait for its step; the process is ending anyway.
        if (e.Thread && !e.Thread->Finished()) e.Thread.release();
    }
}

void TTaskThreadRegistry::RegisterTaskThread(const AnsiString& name,
                                             std::unique_ptr<TThread> thread) {
    CheckGuiThread();
    Entries.push_back(Entry{name, std::move(thread)});
}

void TTaskThreadRegistry::RegisterTaskName(const AnsiString& name) {
    CheckGuiThread();
    Entries.push_back(Entry{name, nullptr});
}

int TTaskThreadRegistry::FindTaskThread(const AnsiString& name) const {
    // A run that has ended but waits for the next poll tick to be reaped cannot be stopped any
    // more; a stop that picked it would leave a newer run of the same task going.
    int other = -1;
    for (size_t i = 0; i < Entries.size(); ++i) {
        const Entry& e = Entries[i];
        if (!e.Thread || e.Thread->Finished() || !SameText(e.Name, name)) continue;
        if (e.Name == name) return static_cast<int>(i);
        // In another case: a file may hold "Backup" and "backup", and a stop of one must not
        // reach the other's run; when runs of two such names go on, it is not known which.
        if (other < 0)
            other = static_cast<int>(i);
        else if (Entries[other].Name != e.Name)
            other = -2;
    }
    return other < 0 ? -1 : other;
}

bool TTaskThreadRegistry::IsTaskRunning(const AnsiString& name) const {
    for (const Entry& e : Entries)
        if (e.Thread && !e.Thread->Finished() && e.Name == name) return true;
    return false;
}

bool TTaskThreadRegistry::TerminateTaskThread(int index) {
    CheckGuiThread();
    if (index < 0 || index >= Count() || !Entries[index].Thread) return false;
    Entries[index].Thread->Terminate();
    return true;
}

std::unique_ptr<TThread> TTaskThreadRegistry::RemoveTaskThread(const TThread* thread) {
    CheckGuiThread();
    for (auto it = Entries.begin(); it != Entries.end(); ++it) {
        if (thread && it->Thread.get() == thread) {
            std::unique_ptr<TThread> t = std::move(it->Thread);
            Entries.erase(it);
            return t;
        }
    }
    return nullptr;
}

bool TTaskThreadRegistry::ReapFinishedThreads() {
    CheckGuiThread();
    // Deleting a thread may dispatch messages (a timer tick that reaps again): the entries are
    // taken out first, and a nested call does nothing.
    if (Reaping) return false;
    Reaping = true;
    std::vector<std::unique_ptr<TThread>> finished;
    for (auto it = Entries.begin(); it != Entries.end();) {
        if (it->Thread && it->Thread->Finished()) {
            finished.push_back(std::move(it->Thread));
            it = Entries.erase(it);
        } else {
            ++it;
        }
    }
    const bool any = !finished.empty();
    finished.clear();
    Reaping = false;
    return any;
}
