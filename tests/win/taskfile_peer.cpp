// The other program of the task-file tests: runs the edit cycle of a program that changes the
// task file over and over until it is killed, or reads it over and over as another program
// that looks at it does.
//
//   taskfile_peer TASKFILE [EVENT]     load, change one task, SaveTasks, again; EVENT, a named
//                                      event, is set once the first save is made, so that a
//                                      kill that follows lands in a save however long the
//                                      start took
//   taskfile_peer saves TASKFILE MARK  the same, but a save that a reader kept from its move is
//                                      counted and not the end; the file MARK is made once
//                                      the first save is made
//   taskfile_peer moves TASKFILE MARK  the launcher's save of next runs (MoveTaskRecords: the
//                                      first task's next run a second later), over and over
//   taskfile_peer read TASKFILE SHARE STOP
//                                      opens the file to read, sharing as SHARE says (letters
//                                      r, w, d), reads it whole and closes it, over and over
//                                      until the file STOP exists; then prints
//                                      "reads N whole N missing N refused N cut N"
//   taskfile_peer make TASKFILE N      writes a task file of N tasks of 20 steps each
//
// Exit code (only when something goes wrong): 2 usage, 3 a save failed, 4 an exception; read:
// 0, or 5 when a read found the file missing or cut.
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include "classlib/DateTime.h"
#include "classlib/FileIO.h"
#include "classlib/SysUtils.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Mark(const char* path) { fileio::WriteAllDurable(path, "saved"); }

int Saves(const char* file, bool lenient, const char* event, const char* mark) {
    TVTaskList list(file);
    for (int round = 0;; ++round) {
        list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        if (list.Count() > 0) list.GetTask(0)->Repeat = round;
        if (!list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()) && !lenient) return 3;
        if (round == 0 && event) {
            HANDLE saved = OpenEventA(EVENT_MODIFY_STATE, FALSE, event);
            if (saved) {
                SetEvent(saved);
                CloseHandle(saved);
            }
        }
        if (round == 0 && mark) Mark(mark);
    }
}

int Moves(const char* file, const char* mark) {
    for (int round = 0;; ++round) {
        TVTaskList list(file);
        list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        if (list.Count() == 0) return 3;
        const TVTaskPtr first = list.GetTask(0);
        std::vector<TVTaskList::TRecordMove> moves(1);
        moves[0].Name = first->Name;
        moves[0].FileDueMs = DateTimeToMSecs(DropMilliseconds(first->NextRun));
        moves[0].NextRun = TDateTime(first->NextRun.Val + 1.0 / 86400);
        MoveTaskRecords(file, moves, std::nullopt, LockWait::Patient, nullptr);
        if (round == 0) Mark(mark);
    }
}

// Whether text is a whole task file: the header, every record to its end.
bool Whole(const std::string& text) {
    if (text.compare(0, 10, "__TVTLST__") != 0) return false;
    try {
        TVTaskList::TasksFromText(text);
    } catch (const Exception&) {
        return false;
    }
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

int Reads(const char* file, const char* share, const char* stop) {
    DWORD mode = 0;
    for (const char* c = share; *c; ++c) {
        if (*c == 'r') mode |= FILE_SHARE_READ;
        if (*c == 'w') mode |= FILE_SHARE_WRITE;
        if (*c == 'd') mode |= FILE_SHARE_DELETE;
    }
    unsigned long reads = 0, whole = 0, missing = 0, refused = 0, cut = 0;
    std::string text;
    std::string piece(1 << 20, '\0');
    while (!fileio::Exists(stop)) {
        ++reads;
        HANDLE h = CreateFileA(file, GENERIC_READ, mode, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ++missing;
            else ++refused;
            Sleep(1);
            continue;
        }
        text.clear();
        DWORD n = 0;
        while (ReadFile(h, &piece[0], static_cast<DWORD>(piece.size()), &n, nullptr) && n > 0) text.append(piece, 0, n);
        CloseHandle(h);
        if (Whole(text)) ++whole;
        else ++cut;
        // A reader holds the file for one read, then lets a save have it.
        Sleep(1);
    }
    std::printf("reads %lu whole %lu missing %lu refused %lu cut %lu\n", reads, whole, missing, refused, cut);
    return missing || cut ? 5 : 0;
}

int Make(const char* file, int count) {
    TVTaskList list(file);
    for (int i = 0; i < count; ++i) {
        TVTaskPtr t = list.Add();
        t->Name = "Task " + std::to_string(i);
        t->NextRun = EncodeDate(2030, 3, 5);
        for (int s = 0; s < 20; ++s) t->Steps.Add("RUN: \"C:\\Program Files\\Tool\\tool.exe\",\"/arg, /q\",1,0");
    }
    return list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()) ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    try {
        const std::string mode = argv[1];
        if (mode == "saves" && argc == 4) return Saves(argv[2], true, nullptr, argv[3]);
        if (mode == "moves" && argc == 4) return Moves(argv[2], argv[3]);
        if (mode == "read" && argc == 5) return Reads(argv[2], argv[3], argv[4]);
        if (mode == "make" && argc == 4) return Make(argv[2], std::atoi(argv[3]));
        return Saves(argv[1], false, argc > 2 ? argv[2] : nullptr, nullptr);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message.c_str());
        return 4;
    }
}
