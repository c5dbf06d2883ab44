// The task-file lock and the edit cycle, in this process and against a second one (lock_peer).
#include "taskmodel/TaskFileLock.h"

#include "classlib/FileIO.h"
#include "classlib/Registry.h"
#include "ChildProcess.h"
#include "RefusalHook.h"
#include "WinPath.h"
#include "RawRegistry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kLockKey[] = "Software\\Kelmor\\Taskvane\\IPC";

using Clock = std::chrono::steady_clock;

// Counts the looks at a taken lock while it lives, and runs each look's action, if any,
// between that look and the next: what a test tells "at once" from "after waiting" by.
class LookCounter {
public:
    explicit LookCounter(std::function<void(int)> onLook = {})
        : OnLook(std::move(onLook)), Hook([this](const char* what, int look, auto&&...) {
              if (std::string(what) != "lock") return;
              Looks = look;
              if (OnLook) OnLook(look);
          }) {}
    LookCounter(const LookCounter&) = delete;
    LookCounter& operator=(const LookCounter&) = delete;

    std::atomic<int> Looks{0};  // the looks of the last call that found the lock another's

private:
    std::function<void(int)> OnLook;
    RefusalHookScope Hook;
};

std::vector<std::string> Names(const TVTaskList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.GetTask(i)->Name);
    return out;
}

// A running lock_peer with its own ready / release / go events.
class Peer {
public:
    explicit Peer(std::vector<std::string> args) {
        static std::atomic<int> serial{0};
        const std::string base = "TvLockTest." + std::to_string(GetCurrentProcessId()) + "." +
                                 std::to_string(serial++);
        Ready = CreateEventA(nullptr, TRUE, FALSE, (base + ".ready").c_str());
        ReleaseEvent = CreateEventA(nullptr, TRUE, FALSE, (base + ".release").c_str());
        Go = CreateEventA(nullptr, TRUE, FALSE, (base + ".go").c_str());
        std::string cmd;
        for (const std::string& a : args) {
            std::string arg = a;
            if (arg == "@ready") arg = base + ".ready";
            if (arg == "@release") arg = base + ".release";
            if (arg == "@go") arg = base + ".go";
            cmd += " \"" + arg + "\"";
        }
        Program = std::make_unique<ChildProcess>(WinPath(TV_LOCK_PEER), cmd);
        if (!Program->Started()) {
            ADD_FAILURE() << "cannot start the lock peer" << cmd << ": error " << GetLastError();
            return;
        }
        Pid = Program->Pid();
    }
    ~Peer() {
        Program.reset();
        for (HANDLE h : {Ready, ReleaseEvent, Go})
            if (h) CloseHandle(h);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // True once the peer holds the lock; false when it ended (or hung) first.
    bool WaitReady() {
        if (!Program->Started()) return false;
        HANDLE both[] = {Ready, Program->Handle()};
        return WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
    }
    void Release() { SetEvent(ReleaseEvent); }
    void Start() { SetEvent(Go); }
    // The exit code, or -1 when it did not end in time.
    long ExitCode() { return Program->Wait(60000); }
    // Kills it; our handle stays open, so the ended process is still there to ask about.
    void Kill() { Program->Kill(); }
    void ForgetProcess() { Program->Forget(); }

    DWORD Pid = 0;

private:
    std::unique_ptr<ChildProcess> Program;
    HANDLE Ready = nullptr, ReleaseEvent = nullptr, Go = nullptr;
};

// A fresh vendor key and folder per test. The file holds "Backup" and "Report"; the list under
// test holds only the stale "Old", so a reload shows.
class TaskLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        WipeRegistry();
        std::random_device rd;
        dir = fs::temp_directory_path() /
              ("tv_tasklock_" + std::to_string(rd()) + "_" +
               std::to_string(Clock::now().time_since_epoch().count()));
        ASSERT_TRUE(fs::create_directory(dir));
        file = (dir / "TASKS.TVD").string();
        WriteTasks({"Backup", "Report"});
        ASSERT_TRUE(fileio::ReadAll(file, onDisk, nullptr, fileio::ReadWait()));
        MakeStale();
    }
    void TearDown() override {
        WipeRegistry();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void WipeRegistry() {
        TRegistry reg;
        reg.DeleteKey("\\Software\\Kelmor");
        ASSERT_FALSE(RawKeyExists("Software\\Kelmor"));
    }
    void WriteTasks(std::initializer_list<const char*> names) {
        TVTaskList writer(file);
        for (const char* n : names) {
            TVTaskPtr t = writer.Add();
            t->Name = n;
            t->Steps.Add("RUN: \"notepad.exe\",\"\",1,0");
        }
        ASSERT_TRUE(writer.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    void MakeStale() {
        list.Clear();
        list.FileName = file;
        list.Add()->Name = "Old";
    }
    std::unique_ptr<TVTaskList> Reread() {
        auto fresh = std::make_unique<TVTaskList>(file);
        fresh->LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
        return fresh;
    }
    static RawValue Locked() { return ReadRaw(kLockKey, FileLockedValue); }
    static RawValue Owner() { return ReadRaw(kLockKey, FileLockOwnerValue); }
    static void ExpectFree() {
        const RawValue v = Locked();
        EXPECT_TRUE(v.found);
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(v.Dword(), 0u);
        EXPECT_FALSE(Owner().found);
        EXPECT_FALSE(ReadRaw(kLockKey, FileLockOwnerStartValue).found);
    }
    static void ExpectHeldBy(DWORD pid) {
        const RawValue v = Locked();
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(v.Dword(), 1u);
        EXPECT_EQ(Owner().Dword(), pid);
    }
    static void TakeWithoutHolder() { ASSERT_TRUE(WriteRawDword(kLockKey, FileLockedValue, 1)); }

    fs::path dir;
    std::string file;
    std::string onDisk;
    TVTaskList list;
};

using TaskLockPeerTest = TaskLockTest;

// --- this process ---------------------------------------------------------------------------

TEST_F(TaskLockTest, TakesAFreeOrMissingLockAndReloadsTheList) {
    enum class Start { Free, NoValue, NoKey };
    struct Case {
        const char* what;
        Start start;
        int mode;
        int expected;
    } cases[] = {
        {"free, mode 1", Start::Free, 1, 1},
        {"free, mode 0", Start::Free, 0, 0},
        {"value missing", Start::NoValue, 0, 0},
        {"no IPC key", Start::NoKey, 1, 1},
        {"mode neither 0 nor 1", Start::Free, 2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WipeRegistry();
        if (c.start == Start::Free) {
            ASSERT_TRUE(WriteRawDword(kLockKey, FileLockedValue, 0));
        } else if (c.start == Start::NoValue) {
            ASSERT_TRUE(WriteRawDword(kLockKey, "Other", 5));
        }
        MakeStale();

        EXPECT_EQ(list.LockTaskFile(c.mode), c.expected);
        ExpectHeldBy(GetCurrentProcessId());
        EXPECT_EQ(Names(list), (std::vector<std::string>{"Backup", "Report"}));

        list.UnlockTaskFile();
        ExpectFree();
    }
}

TEST_F(TaskLockTest, ClearFileLockFreesALockHeldByAnyone) {
    ASSERT_EQ(list.LockTaskFile(1), 1);
    TVPreferences::ClearFileLock();
    ExpectFree();
    TakeWithoutHolder();
    TVPreferences::ClearFileLock();
    ExpectFree();
}

TEST_F(TaskLockTest, GivesUpOnALockThatStaysTakenAfterNineLooks) {
    struct Case {
        const char* what;
        bool recordOwnPid;  // another thread of this program holds it
    } cases[] = {{"no holder recorded", false}, {"held by this program", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WipeRegistry();
        TakeWithoutHolder();
        if (c.recordOwnPid) {
            ASSERT_TRUE(WriteRawDword(kLockKey, FileLockOwnerValue, GetCurrentProcessId()));
        }
        MakeStale();
        const TVTaskPtr old = list.GetTask(0);

        AnsiString why;
        LookCounter looks;
        EXPECT_EQ(list.LockTaskFile(1, &why), -1);
        EXPECT_EQ(looks.Looks, FileLockTries);
        EXPECT_FALSE(why.empty());
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetTask(0), old);
        EXPECT_EQ(Locked().Dword(), 1u);
        EXPECT_EQ(Owner().found, c.recordOwnPid);
    }
}

// The holder is a process id and that process's creation time: an id that now belongs to
// another process - even this one - does not keep an ended holder's lock.
TEST_F(TaskLockTest, AHolderIsItsProcessIdAndCreationTime) {
    // A program that runs and waits (for a "go" that never comes) without touching the lock.
    Peer live({file, "--ready", "@ready", "--go", "@go", "--hold-ms", "60000"});
    ASSERT_TRUE(live.WaitReady());
    struct Case {
        const char* what;
        DWORD pid;
        const char* started;  // nullptr: not recorded
        bool taken;
    } cases[] = {
        {"this program, another creation time", GetCurrentProcessId(), "12345", true},
        {"a running program, another creation time", live.Pid, "12345", true},
        {"this program, no creation time", GetCurrentProcessId(), nullptr, false},
        {"a running program, no creation time", live.Pid, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WipeRegistry();
        TakeWithoutHolder();
        ASSERT_TRUE(WriteRawDword(kLockKey, FileLockOwnerValue, c.pid));
        if (c.started) {
            ASSERT_TRUE(WriteRawText(kLockKey, FileLockOwnerStartValue, c.started));
        }
        MakeStale();
        EXPECT_EQ(LockTaskFile(list, 1, LockWait::OneTry, nullptr), c.taken ? 1 : -1);
        if (c.taken) {
            ExpectHeldBy(GetCurrentProcessId());
            list.UnlockTaskFile();
            ExpectFree();
        }
    }
    // Our own record, as we write it, is ours: another thread of this program holds it.
    WipeRegistry();
    ASSERT_EQ(list.LockTaskFile(1), 1);
    EXPECT_TRUE(ReadRaw(kLockKey, FileLockOwnerStartValue).found);
    EXPECT_EQ(LockTaskFile(list, 1, LockWait::OneTry, nullptr), -1);
    list.UnlockTaskFile();
}

// One look, no sleep: what a GUI thread uses. The lock is freed right after the first look,
// so a taker that looked again would have it.
TEST_F(TaskLockTest, OneTryGivesUpAtOnce) {
    TakeWithoutHolder();
    AnsiString why;
    LookCounter looks([](int) { WriteRawDword(kLockKey, FileLockedValue, 0); });
    EXPECT_EQ(LockTaskFile(list, 1, LockWait::OneTry, &why), -1);
    EXPECT_EQ(looks.Looks, 1);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Locked().Dword(), 0u) << "taken after all";
    ASSERT_EQ(Names(list), std::vector<std::string>{"Old"});
}

// Two programs must never both find the lock free: the look and the take happen only while
// holding the named mutex. Here another thread holds it, as another program would.
TEST_F(TaskLockTest, LooksAtTheLockOnlyUnderTheMutex) {
    struct Case {
        const char* what;
        bool letGoAfterFirstLook;
        int expected;
    } cases[] = {
        {"held for a look", true, 1},
        // A holder that never lets go costs a bounded wait, not a hung program.
        {"held throughout", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WipeRegistry();
        ASSERT_TRUE(WriteRawDword(kLockKey, FileLockedValue, 0));
        MakeStale();

        HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE letGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE freed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread holder([&] {
            HANDLE m = CreateMutexA(nullptr, TRUE, FileLockMutexName);
            SetEvent(held);
            WaitForSingleObject(letGo, 120000);
            ReleaseMutex(m);
            CloseHandle(m);
            SetEvent(freed);
        });
        ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);

        // The lock value itself is free throughout: only the mutex keeps the taker out.
        std::vector<DWORD> whileHeld;
        LookCounter looks([&](int) {
            whileHeld.push_back(Locked().Dword());
            if (!c.letGoAfterFirstLook) return;
            SetEvent(letGo);
            WaitForSingleObject(freed, 60000);
        });
        const int got = list.LockTaskFile(1);
        SetEvent(letGo);
        holder.join();
        CloseHandle(held);
        CloseHandle(letGo);
        CloseHandle(freed);

        EXPECT_EQ(whileHeld, std::vector<DWORD>(static_cast<size_t>(looks.Looks), 0u));
        EXPECT_EQ(got, c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(looks.Looks, 1) << "taken while another held the mutex";
            ExpectHeldBy(GetCurrentProcessId());
            list.UnlockTaskFile();
        } else {
            EXPECT_EQ(looks.Looks, FileLockTries);
            EXPECT_EQ(Locked().Dword(), 0u);
            EXPECT_EQ(Names(list), std::vector<std::string>{"Old"});
        }
    }
}

TEST_F(TaskLockTest, ANonIntegerLockValueRaisesAndLeavesTheMutexFree) {
    ASSERT_TRUE(WriteRawText(kLockKey, FileLockedValue, "0"));
    // Kept open so that the mutex outlives the call whatever the call does with its handle.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, FileLockMutexName);
    ASSERT_NE(mutex, nullptr);

    EXPECT_THROW(list.LockTaskFile(1), ERegistryException);
    EXPECT_EQ(Locked().type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Names(list), std::vector<std::string>{"Old"});

    // A mutex is re-entrant for the thread that owns it: ask from another one.
    DWORD rc = WAIT_FAILED;
    std::thread other([&] {
        rc = WaitForSingleObject(mutex, 0);
        if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) ReleaseMutex(mutex);
    });
    other.join();
    CloseHandle(mutex);
    EXPECT_EQ(rc, static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST_F(TaskLockTest, AReloadThatFailsFreesTheLockAndKeepsTheList) {
    struct Case {
        const char* what;
        const char* text;  // nullptr: the good file, held open without sharing
    } cases[] = {
        {"a bad number", "__TVTLST__\r\nBackup\r\n1/1/2000 12:0:0 AM\r\nx\r\n"},
        {"a bad date", "__TVTLST__\r\nBackup\r\n13/1/2000 12:0:0 AM\r\n0\r\n"},
        {"a file ending inside a record", "__TVTLST__\r\nBackup\r\n1/1/2000 12:0:0 AM\r\n0\r\n"},
        {"a file that cannot be read", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WipeRegistry();
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.text) {
            ASSERT_TRUE(fileio::WriteAllDurable(file, c.text));
        } else {
            ASSERT_TRUE(fileio::WriteAllDurable(file, onDisk));
            held = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        MakeStale();
        const TVTaskPtr old = list.GetTask(0);

        AnsiString why;
        EXPECT_EQ(list.LockTaskFile(1, &why), -1);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_FALSE(why.empty());
        ExpectFree();
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetTask(0), old);
        EXPECT_EQ(old->Owner, &list);
    }
}

// --- the edit cycle -------------------------------------------------------------------------

TEST_F(TaskLockTest, EditCycleChangesTheFreshListSavesRaisesTheFlagAndFrees) {
    struct Case {
        const char* what;
        std::optional<ChangeFlag> flag;
    } cases[] = {
        {"administrator", ChangeFlag::SettingsChange},
        {"timer trigger", ChangeFlag::TaskvaneChange},
        {"script write-back", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WipeRegistry();
        WriteTasks({"Backup", "Report"});
        MakeStale();

        EXPECT_TRUE(EditTask(list, "Report", 1, c.flag, LockWait::Patient, [](TVTask& t) { t.WindowTitle = "Edited"; }));

        const auto after = Reread();
        EXPECT_EQ(Names(*after), (std::vector<std::string>{"Backup", "Report"}));
        EXPECT_EQ(after->GetTask(1)->WindowTitle, "Edited");
        EXPECT_EQ(after->GetTask(0)->WindowTitle, "");
        for (ChangeFlag kind : {ChangeFlag::SettingsChange, ChangeFlag::TaskvaneChange})
            EXPECT_EQ(TVPreferences::GetFlag(kind), c.flag == kind) << static_cast<int>(kind);
        ExpectFree();
    }
}

TEST_F(TaskLockTest, EditCycleThatChangesNothingOnDiskStillFrees) {
    struct Case {
        const char* what;
        const char* name;
        bool failSave;
        bool changeThrows;
    } cases[] = {
        {"task gone from the file", "Removed", false, false},
        {"save fails", "Report", true, false},
        {"change throws", "Report", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WipeRegistry();
        ASSERT_TRUE(fileio::WriteAllDurable(file, onDisk));
        MakeStale();
        // Readable, but not to be replaced.
        HANDLE held = c.failSave
            ? CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
            : INVALID_HANDLE_VALUE;
        bool called = false;
        auto change = [&](TVTask& t) {
            called = true;
            t.WindowTitle = "Edited";
            if (c.changeThrows) throw std::runtime_error("refused");
        };

        if (c.changeThrows)
            EXPECT_THROW(EditTask(list, c.name, 1, ChangeFlag::SettingsChange, LockWait::Patient, change), std::runtime_error);
        else
            EXPECT_FALSE(EditTask(list, c.name, 1, ChangeFlag::SettingsChange, LockWait::Patient, change));
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

        EXPECT_EQ(called, std::string(c.name) == "Report");
        std::string now;
        ASSERT_TRUE(fileio::ReadAll(file, now, nullptr, fileio::ReadWait()));
        EXPECT_EQ(now, onDisk);
        EXPECT_FALSE(TVPreferences::GetFlag(ChangeFlag::SettingsChange));
        ExpectFree();
    }
}

TEST_F(TaskLockTest, EditCycleThatCannotLockChangesNothingAndFreesNothing) {
    TakeWithoutHolder();
    bool called = false;
    EXPECT_FALSE(EditTask(list, "Report", 1, ChangeFlag::SettingsChange, LockWait::Patient, [&](TVTask&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(Locked().Dword(), 1u);
    EXPECT_EQ(Names(list), std::vector<std::string>{"Old"});
    std::string now;
    ASSERT_TRUE(fileio::ReadAll(file, now, nullptr, fileio::ReadWait()));
    EXPECT_EQ(now, onDisk);
    EXPECT_FALSE(TVPreferences::GetFlag(ChangeFlag::SettingsChange));
}

// Both edit cycles say what became of a change that was not made: a hold of another program
// (the lock, or a reader of the file), which is worth another try, apart from a file that
// cannot be read or saved, which is not. Nothing is changed in any of these.
TEST_F(TaskLockTest, EditCyclesTellAHoldFromAFailure) {
    const char* damaged = "__TVTLST__\r\nBackup\r\n1/1/2000 12:0:0 AM\r\nx\r\n";
    struct Case {
        const char* what;
        bool lockTaken;
        DWORD attributes;
        int holdSharing;  // -1: not held; else how a reader holding the file shares it
        const char* text;  // nullptr: the good file
        EditResult result;
    } cases[] = {
        {"the lock another's", true, FILE_ATTRIBUTE_NORMAL, -1, nullptr, EditResult::Held},
        {"held, shared for reading", false, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, nullptr, EditResult::Held},
        {"held, not shared", false, FILE_ATTRIBUTE_NORMAL, 0, nullptr, EditResult::Held},
        {"read-only", false, FILE_ATTRIBUTE_READONLY, -1, nullptr, EditResult::NotSaved},
        {"a damaged record", false, FILE_ATTRIBUTE_NORMAL, -1, damaged, EditResult::NotRead},
    };
    const auto dueOf = [&](const char* name) {
        const auto now = Reread();
        const TVTaskPtr t = now->GetTask(now->IndexOfName(name));
        return DateTimeToMSecs(TVTaskList::ParseTaskDate(TVTaskList::FormatTaskDate(t->NextRun)));
    };
    const int64_t due = dueOf("Report");
    for (const Case& c : cases) {
        for (const bool byRecords : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byRecords ? ", moves of next runs" : ", an edit of the list"));
            WipeRegistry();
            const std::string before = c.text ? c.text : onDisk;
            ASSERT_TRUE(fileio::WriteAllDurable(file, before));
            ASSERT_TRUE(SetFileAttributesA(file.c_str(), c.attributes));
            if (c.lockTaken) TakeWithoutHolder();
            HANDLE held = c.holdSharing < 0 ? INVALID_HANDLE_VALUE
                                            : CreateFileA(file.c_str(), GENERIC_READ, static_cast<DWORD>(c.holdSharing),
                                                          nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_EQ(held == INVALID_HANDLE_VALUE, c.holdSharing < 0);
            MakeStale();
            AnsiString why;
            EditResult result;
            if (byRecords) {
                std::vector<TVTaskList::TRecordMove> moves(1);
                moves[0].Name = "Report";
                moves[0].FileDueMs = due;
                moves[0].NextRun = EncodeDate(2031, 1, 1);
                result = MoveTaskRecords(file, moves, ChangeFlag::TaskvaneChange, LockWait::OneTry, &why);
            } else {
                result = EditTaskList(
                    list, 1, ChangeFlag::SettingsChange,
                    [](TVTaskList& fresh) {
                        fresh.GetTask(fresh.IndexOfName("Report"))->WindowTitle = "Edited";
                        return true;
                    },
                    LockWait::OneTry, &why);
            }
            if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result)) << why;
            EXPECT_FALSE(why.empty());
            if (c.lockTaken) {
                EXPECT_EQ(why, FileLockTakenText);
            }
            std::string now;
            ASSERT_TRUE(fileio::ReadAll(file, now, nullptr, fileio::ReadWait()));
            EXPECT_EQ(now, before);
            EXPECT_FALSE(fileio::Exists(AnsiString(file) + ".new"));
            EXPECT_FALSE(TVPreferences::GetFlag(ChangeFlag::SettingsChange));
            EXPECT_FALSE(TVPreferences::GetFlag(ChangeFlag::TaskvaneChange));
            if (!c.lockTaken) {
                ExpectFree();
            }
        }
    }
}

// Two programs start together beside a missing task file and the whole ".new" its last save
// left: the one that takes the lock first takes the ".new" in; the other, waiting for the lock
// meanwhile, then finds the task file in its place and nothing to take - not a damaged file
// that would end its start.
TEST_F(TaskLockTest, TheNewFileBesideIsTakenUnderTheLockSoOnlyOneStartTakesIt) {
    const AnsiString beside = AnsiString(file) + ".new";
    ASSERT_TRUE(MoveFileA(file.c_str(), beside.c_str()));
    TakeWithoutHolder();  // the other program's start holds the lock
    int looks = 0;
    AnsiString report;
    TVTaskList::TNewBeside found;
    {
        RefusalHookScope hook([&](const char* what, auto&&...) {
            if (std::string(what) != "lock" || ++looks != 1) return;
            // The other start takes the ".new" in and lets the lock go.
            EXPECT_TRUE(fileio::MoveOver(beside, AnsiString(file), nullptr, fileio::MoveWait()));
            EXPECT_TRUE(WriteRawDword(kLockKey, FileLockedValue, 0));
        });
        found = TakeNewBesideLocked(AnsiString(file), LockWait::Patient, &report);
    }
    EXPECT_GE(looks, 1) << "the \".new\" was looked at without the lock";
    EXPECT_EQ(static_cast<int>(found), static_cast<int>(TVTaskList::TNewBeside::None)) << report;
    std::string now;
    ASSERT_TRUE(fileio::ReadAll(file, now, nullptr, fileio::ReadWait()));
    EXPECT_EQ(now, onDisk);
    ExpectFree();

    // Alone, it takes the ".new" in, and frees the lock.
    ASSERT_TRUE(MoveFileA(file.c_str(), beside.c_str()));
    EXPECT_EQ(static_cast<int>(TakeNewBesideLocked(AnsiString(file), LockWait::Patient, &report)),
              static_cast<int>(TVTaskList::TNewBeside::Taken));
    ASSERT_TRUE(fileio::ReadAll(file, now, nullptr, fileio::ReadWait()));
    EXPECT_EQ(now, onDisk);
    EXPECT_FALSE(fileio::Exists(beside));
    ExpectFree();
}

// --- against another program ----------------------------------------------------------------

TEST_F(TaskLockPeerTest, GivesUpWhileAnotherProgramHoldsItThenSeesItsChange) {
    Peer peer({file, "--change", "Report", "ByPeer", "--ready", "@ready", "--release", "@release"});
    ASSERT_TRUE(peer.WaitReady());
    ExpectHeldBy(peer.Pid);

    {
        LookCounter looks;
        EXPECT_EQ(list.LockTaskFile(1), -1);
        EXPECT_EQ(looks.Looks, FileLockTries);
    }
    EXPECT_EQ(Names(list), std::vector<std::string>{"Old"});
    ExpectHeldBy(peer.Pid);

    peer.Release();
    ASSERT_EQ(peer.ExitCode(), 0);
    ExpectFree();
    ASSERT_EQ(list.LockTaskFile(1), 1);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"Backup", "Report"}));
    EXPECT_EQ(list.GetTask(1)->WindowTitle, "ByPeer");
    list.UnlockTaskFile();
}

TEST_F(TaskLockPeerTest, WaitsForALockFreedWithinItsLooks) {
    Peer peer({file, "--change", "Report", "ByPeer", "--ready", "@ready", "--release", "@release"});
    ASSERT_TRUE(peer.WaitReady());
    // The peer frees the lock and ends between the second look and the third.
    long peerExit = -2;
    LookCounter looks([&](int look) {
        if (look != 2) return;
        peer.Release();
        peerExit = peer.ExitCode();
    });
    const int got = list.LockTaskFile(1);
    EXPECT_EQ(peerExit, 0);
    ASSERT_EQ(got, 1);
    EXPECT_EQ(looks.Looks, 2);
    EXPECT_EQ(list.GetTask(1)->WindowTitle, "ByPeer");
    ExpectHeldBy(GetCurrentProcessId());
    list.UnlockTaskFile();
    EXPECT_EQ(peer.ExitCode(), 0);
}

TEST_F(TaskLockPeerTest, TakesOverALockWhoseHolderHasEnded) {
    struct Case {
        const char* what;
        bool kill;  // else it ends on its own without freeing
    } cases[] = {{"holder killed", true}, {"holder ended without freeing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WipeRegistry();
        WriteTasks({"Backup", "Report"});
        MakeStale();
        std::vector<std::string> args{file, "--change", "Report", "ByPeer", "--ready", "@ready"};
        if (!c.kill) {
            for (const char* a : {"--hold-ms", "0", "--exit-locked"}) args.push_back(a);
        } else {
            for (const char* a : {"--release", "@release"}) args.push_back(a);
        }
        Peer peer(args);
        ASSERT_TRUE(peer.WaitReady());
        if (c.kill) {
            peer.Kill();  // our handle stays open: the ended process is still there to ask
        } else {
            ASSERT_EQ(peer.ExitCode(), 0);
            peer.ForgetProcess();  // and now it is not
        }
        ExpectHeldBy(peer.Pid);

        LookCounter looks;
        ASSERT_EQ(list.LockTaskFile(1), 1);
        EXPECT_EQ(looks.Looks, 0);  // at the first look, not after waiting
        ExpectHeldBy(GetCurrentProcessId());
        ASSERT_EQ(Names(list), (std::vector<std::string>{"Backup", "Report"}));
        EXPECT_EQ(list.GetTask(1)->WindowTitle, "ByPeer");
        list.UnlockTaskFile();
    }
}

TEST_F(TaskLockPeerTest, AFileDamagedByTheOtherProgramLeavesTheLockFreeAndTheListIntact) {
    Peer peer({file, "--corrupt", "--ready", "@ready", "--release", "@release"});
    ASSERT_TRUE(peer.WaitReady());
    peer.Release();
    ASSERT_EQ(peer.ExitCode(), 0);
    const TVTaskPtr old = list.GetTask(0);

    EXPECT_EQ(list.LockTaskFile(1), -1);
    ExpectFree();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetTask(0), old);

    // Free for the other program too, once the file is whole again.
    ASSERT_TRUE(fileio::WriteAllDurable(file, onDisk));
    Peer next({file, "--hold-ms", "0"});
    EXPECT_EQ(next.ExitCode(), 0);
}

TEST_F(TaskLockPeerTest, NoChangeIsLostWhenProgramsEditInTurns) {
    const int kPeers = 4, kEach = 25;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kPeers; ++i)
        peers.push_back(std::make_unique<Peer>(std::vector<std::string>{
            file, "--ready", "@ready", "--go", "@go", "--increment", "Report", std::to_string(kEach)}));
    // Every peer is up and waiting before any starts, so their cycles overlap.
    for (auto& p : peers) ASSERT_TRUE(p->WaitReady());
    for (auto& p : peers) p->Start();

    long done = 0;
    for (auto& p : peers) {
        const long code = p->ExitCode();
        ASSERT_GE(code, 0);
        ASSERT_LE(code, kEach);
        done += code;
    }
    EXPECT_GT(done, 0);
    const auto after = Reread();
    ASSERT_EQ(after->IndexOfName("Report"), 1);
    EXPECT_EQ(after->GetTask(1)->Repeat, done);
    ExpectFree();
}

}  // namespace
