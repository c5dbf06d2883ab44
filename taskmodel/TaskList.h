// TVTaskList: the tasks of one task file, and the reading and writing of that file.
//
// The file is plain text with CRLF line ends: the header line "__TVTLST__", then one record
// of lines per task (see WriteRecord in TaskList.cpp for the order).
#pragma once

#include "taskmodel/Task.h"

#include "classlib/Retry.h"
#include "classlib/SysUtils.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// What LoadTasks and ReadTasks raise when another program held the task file unshared for
// the whole wait: nothing is wrong with the file, it is worth reading again later.
class ETaskFileHeld : public EInOutError {
public:
    using EInOutError::EInOutError;
};

class TVTaskList {
public:
    // How LoadTasks combines the file with what the list holds.
    enum class LoadMode {
        Append,   // add the file's tasks after the ones already held
        Replace,  // the list becomes the file's tasks
    };

    TVTaskList() = default;
    explicit TVTaskList(const AnsiString& fileName) : FileName(fileName) {}
    // Tasks may outlive their list (a run keeps its own reference): they lose their Owner.
    ~TVTaskList();
    TVTaskList(const TVTaskList&) = delete;
    TVTaskList& operator=(const TVTaskList&) = delete;

    // Full path of the task file.
    AnsiString FileName;

    int Count() const { return static_cast<int>(Tasks.size()); }

    // Appends a new empty task (see TVTask::TVTask) owned by this list; the caller fills it.
    TVTaskPtr Add();
    // Drops the list's reference to a task of this list; a task of another list is ignored.
    void Remove(const TVTask* task);
    void Remove(const TVTaskPtr& task) { Remove(task.get()); }
    // Drops every task from the list. Whoever still holds one keeps a valid task.
    void Clear();
    // 0-based; raises EListError "List index out of bounds (%d)" outside 0..Count()-1.
    TVTaskPtr GetTask(int index) const;
    // First task whose Name equals name exactly (case-sensitive), or -1.
    int IndexOfName(const AnsiString& name) const;

    // Copies every persistent field of from into to; to keeps its Owner.
    static void CopyTaskData(const TVTask& from, TVTask& to);

    // Writes the whole file: first to FileName + ".new" (forced to disk), then the old file is
    // backed up (BackUp), then the new one replaces it in one move. Not done when the file
    // could not be written or is read-only (Failed), or another program held it for the whole
    // wait (Refused); the old file is then unchanged and err (when given) says why.
    // readWait, moveWait: how long a read or move that another program refuses is tried again
    // (fileio::ReadWait and MoveWait on a worker; a window thread tries once or serves its
    // messages). A file that is missing while a whole FileName + ".new" lies beside it is not
    // saved: that is the only whole copy (see TakeNewBeside).
    TOutcome SaveTasks(AnsiString* err, const TWaitPolicy& readWait, const TWaitPolicy& moveWait);

    // Copies the task file to "~" + its name in the same folder, but only while the file
    // still holds the text that this list last loaded whole from it: a damaged file never
    // replaces the last good copy. Written beside and moved over, so the backup is always a
    // whole file. Not done when no backup was made (err says why).
    TOutcome BackUp(AnsiString* err, const TWaitPolicy& readWait, const TWaitPolicy& moveWait);

    // Reads FileName. The list changes only when the whole file was read:
    //  - a bad number, a bad date or time, or a file ending inside a record raises
    //    EConvertError / EStringListError naming the file, the line and the task, and leaves
    //    the list as it was;
    //  - a file that exists but cannot be read raises EInOutError naming the file
    //    (ETaskFileHeld when another program held it unshared for the whole of readWait);
    //  - a missing file is created empty; when that fails too, EInOutError says so. (At its
    //    start a program tells the user; later it keeps the list it has.)
    void LoadTasks(LoadMode mode, const TWaitPolicy& readWait);

    // LoadTasks in two halves, so that a thread that must not wait for the file (a GUI
    // thread) can have it read on another: ReadTasks reads and parses a file whole, raising
    // as LoadTasks does (a missing file raises too: only LoadTasks creates one), and touches
    // no list; TakeTasks then puts what was read into this list as LoadTasks would.
    struct TRead {
        AnsiString FileName;
        std::vector<TVTaskPtr> Tasks;
        uint64_t Print = 0;
    };
    static TRead ReadTasks(const AnsiString& fileName, const TWaitPolicy& readWait);
    void TakeTasks(TRead&& read, LoadMode mode);

    // The lock the programs share around a change of the file (taskmodel/TaskFileLock.h;
    // Windows builds only). LockTaskFile returns mode (-2 for a mode other than 0 and 1) once
    // the lock is taken and the list reloaded from FileName; -1 when another program kept it,
    // the key could not be opened, or the reload failed (the lock is then free again, the list
    // as it was, and err says why). UnlockTaskFile frees it.
    int LockTaskFile(int mode, AnsiString* err = nullptr);
    void UnlockTaskFile();

    // The move of one task's next run, made in the file's text without reading the file into
    // a list (a list of many tasks would be held twice).
    struct TRecordMove {
        AnsiString Name;
        int64_t FileDueMs = 0;    // the next run the record must still have (whole seconds)
        TDateTime NextRun;
        bool Deactivate = false;  // Active becomes 0 as well
        bool Made = false;        // set when the record was changed
    };
    // Finds the lines of text that the moves change and hands each to replace (its offset and
    // length in text, and its new content), in the order of the text: for each move, the
    // first record of its name whose next run still is FileDueMs gets the new next-run line,
    // and "0" as its Active line when Deactivate. Line ends and every other byte stay. A
    // record that cannot be read raises as TasksFromText does.
    static void MoveRecords(std::string_view text, std::vector<TRecordMove>& moves,
                            const std::function<void(size_t at, size_t length, const AnsiString& with)>& replace,
                            const AnsiString& source = "");
    // The same on a text that read hands over in pieces of up to piece bytes (0 at its end);
    // only one piece is held at a time.
    static void MoveRecords(const std::function<size_t(char* into, size_t max)>& read, size_t piece,
                            std::vector<TRecordMove>& moves,
                            const std::function<void(size_t at, size_t length, const AnsiString& with)>& replace,
                            const AnsiString& source = "");

    // What a start found of a task file that is missing (after waiting out an absence of a
    // moment), beside which a save left fileName + ".new": written whole, but not moved in
    // (the save was cut off, or an older program's two-step replace was).
    enum class TNewBeside {
        None,     // the task file is there, or no ".new" is
        Taken,    // the ".new" loads whole: it was moved in as the task file
        Damaged,  // the ".new" does not load: it was left as it is
        Kept,     // it loads, but could not be moved in: left as it is
    };
    // report gets a sentence for the log and the user saying what was found and done (not
    // for None). Two programs starting together must not both take it: the programs call it
    // under the task-file lock (TakeNewBesideLocked, TaskFileLock.h).
    static TNewBeside TakeNewBeside(const AnsiString& fileName, const TWaitPolicy& readWait,
                                    const TWaitPolicy& moveWait, AnsiString* report);
    // The task file is missing and the ".new" beside it loads whole: the only whole copy of
    // the tasks, which no save may overwrite.
    static bool NewBesideIsTheOnlyCopy(const AnsiString& fileName, const TWaitPolicy& readWait);

    // True when fileName is not empty, can be read, and starts with "__TVTLST__".
    static bool IsTaskFile(const AnsiString& fileName, const TWaitPolicy& readWait);

    // The file's text for the tasks held, and the reverse (the header line is not checked).
    // A record that cannot be read raises, its message starting with where: the source (when
    // given), the line (the header is line 1) and the task.
    AnsiString TasksToText() const;
    static std::vector<TVTaskPtr> TasksFromText(const std::string& text, const AnsiString& source = "");

    // The date-time line of the file: "m/d/yyyy h:n:s AM|PM", no leading zeros, 12-hour clock,
    // milliseconds left out. Parsing raises EConvertError for a bad number or date or time.
    static AnsiString FormatTaskDate(TDateTime dt);
    static TDateTime ParseTaskDate(const AnsiString& line);

private:
    void Adopt(const TVTaskPtr& task) { task->Owner = this; }
    static void Disown(const TVTaskPtr& task);

    std::vector<TVTaskPtr> Tasks;
    // The file this list last loaded whole, and a fingerprint of its text (BackUp).
    AnsiString LoadedFile;
    uint64_t LoadedPrint = 0;
};
