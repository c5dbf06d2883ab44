// The other program of the task-file tests: runs the edit cycle of a program that changes the
// task file (load, change one task, save), over and over, until it is killed.
//
//   taskfile_peer TASKFILE [EVENT]
//
// EVENT, a named event, is set once the first save is made, so that a kill that follows lands
// in a save however long the start took.
//
// Exit code (only when something goes wrong): 2 usage, 3 a save failed, 4 an exception.
#include "taskmodel/TaskList.h"

#include "classlib/SysUtils.h"

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    try {
        TVTaskList list(argv[1]);
        for (int round = 0;; ++round) {
            list.LoadTasks(TVTaskList::LoadMode::Replace);
            if (list.Count() > 0) list.GetTask(0)->Repeat = round;
            if (!list.SaveTasks()) return 3;
            if (round == 0 && argc > 2) {
                HANDLE saved = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
                if (saved) {
                    SetEvent(saved);
                    CloseHandle(saved);
                }
            }
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message.c_str());
        return 4;
    }
}
