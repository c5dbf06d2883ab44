// The other program of the task-file lock tests: a second process that takes the lock on a task
// file and holds it the way the test asks.
//
//   lock_peer TASKFILE [options]
//     --change NAME TITLE  under the lock, set the WindowTitle of task NAME and save
//     --rename NAME NEW    under the lock, rename task NAME to NEW and save
//     --delete NAME        under the lock, delete task NAME and save
//     --corrupt            under the lock, write a task file that cannot be read
//     --ready EVENT        set this named event once the lock is held (and the file changed)
//     --release EVENT      hold until this named event is set (or --hold-ms has passed)
//     --hold-ms N          longest hold, default 30000
//     --exit-locked        end without freeing the lock
//     --increment NAME N   instead of all the above: N edit cycles that each add 1 to the
//                          Repeat of task NAME, a short pause apart so that the peers'
//                          cycles interleave
//     --go EVENT           first set --ready, then wait for this event before starting, so
//                          that several peers start at once
//
// Exit code: 0 done; with --increment the number of cycles that went through; 200 and up a
// failure (201 usage, 202 lock not had, 203 task or save, 204 exception).
#include "classlib/FileIO.h"
#include "taskmodel/TaskFileLock.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options {
    std::string taskFile, changeName, changeTitle, renameName, renameTo, deleteName, ready, release, go, incrementName;
    bool corrupt = false, exitLocked = false;
    DWORD holdMs = 30000;
    int increments = 0;
};

bool Parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.taskFile = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto more = [&](int n) { return i + n < argc; };
        if (a == "--change" && more(2)) {
            o.changeName = argv[++i];
            o.changeTitle = argv[++i];
        } else if (a == "--rename" && more(2)) {
            o.renameName = argv[++i];
            o.renameTo = argv[++i];
        } else if (a == "--delete" && more(1)) {
            o.deleteName = argv[++i];
        } else if (a == "--corrupt") {
            o.corrupt = true;
        } else if (a == "--ready" && more(1)) {
            o.ready = argv[++i];
        } else if (a == "--release" && more(1)) {
            o.release = argv[++i];
        } else if (a == "--go" && more(1)) {
            o.go = argv[++i];
        } else if (a == "--hold-ms" && more(1)) {
            o.holdMs = static_cast<DWORD>(strtoul(argv[++i], nullptr, 10));
        } else if (a == "--exit-locked") {
            o.exitLocked = true;
        } else if (a == "--increment" && more(2)) {
            o.incrementName = argv[++i];
            o.increments = atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

void Signal(const std::string& name) {
    if (name.empty()) return;
    HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (e) {
        SetEvent(e);
        CloseHandle(e);
    }
}

// Waits for the named event, at most ms; without an event, sleeps ms.
void WaitFor(const std::string& name, DWORD ms) {
    HANDLE e = name.empty() ? nullptr : OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
    if (e) {
        WaitForSingleObject(e, ms);
        CloseHandle(e);
    } else {
        Sleep(ms);
    }
}

int Run(const Options& o) {
    TVTaskList list(o.taskFile.c_str());
    if (!o.go.empty()) {
        Signal(o.ready);
        WaitFor(o.go, o.holdMs);
    }
    if (o.increments > 0) {
        int done = 0;
        for (int i = 0; i < o.increments; ++i) {
            if (EditTask(list, o.incrementName.c_str(), 1, std::nullopt, LockWait::Patient, [](TVTask& t) { ++t.Repeat; }))
                ++done;
            Sleep(10);
        }
        return done;
    }

    AnsiString why;
    if (list.LockTaskFile(1, &why) != 1) {
        fprintf(stderr, "lock_peer: no lock: %s\n", why.c_str());
        return 202;
    }
    if (!o.changeName.empty()) {
        const int index = list.IndexOfName(o.changeName.c_str());
        if (index < 0) return 203;
        list.GetTask(index)->WindowTitle = o.changeTitle.c_str();
        if (!list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait())) return 203;
    }
    if (!o.renameName.empty()) {
        const int index = list.IndexOfName(o.renameName.c_str());
        if (index < 0) return 203;
        list.GetTask(index)->Name = o.renameTo.c_str();
        if (!list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait())) return 203;
    }
    if (!o.deleteName.empty()) {
        const int index = list.IndexOfName(o.deleteName.c_str());
        if (index < 0) return 203;
        list.Remove(list.GetTask(index).get());
        if (!list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait())) return 203;
    }
    if (o.corrupt && !fileio::WriteAllDurable(o.taskFile.c_str(), "__TVTLST__\r\nBroken\r\nnot a date\r\n"))
        return 203;
    Signal(o.ready);
    WaitFor(o.release, o.holdMs);
    if (o.exitLocked) return 0;
    list.UnlockTaskFile();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        fprintf(stderr, "usage: lock_peer TASKFILE [--change NAME TITLE] [--rename NAME NEW] [--delete NAME] [--corrupt]\n"
                        "       [--ready EVENT]\n"
                        "       [--release EVENT] [--hold-ms N] [--exit-locked] [--increment NAME N] [--go EVENT]\n");
        return 201;
    }
    try {
        return Run(o);
    } catch (const std::exception& e) {
        fprintf(stderr, "lock_peer: %s\n", e.what());
        return 204;
    } catch (...) {
        return 204;
    }
}
