// The task file against Windows' sharing rules: another program (or the other of our two)
// can hold the file open in ways a POSIX system has no word for.
#include "taskmodel/TaskList.h"

#include "classlib/FileIO.h"
#include "classlib/SysUtils.h"

#include "ChildProcess.h"
#include "RefusalHook.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

class TaskFileWin : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() /
              ("tv_taskfile_win_" + std::to_string(rd()) + "_" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        ASSERT_TRUE(fs::create_directory(dir));
        list.FileName = AnsiString((dir / "TASKS.TVD").string());
        TVTaskPtr t = list.Add();
        t->Name = "Backup";
        t->NextRun = EncodeDate(2024, 3, 5);
        t->Steps.Add("RUN: \"notepad.exe\",\"\",1,0");
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
        ASSERT_TRUE(fileio::ReadAll(list.FileName, saved, nullptr, fileio::ReadWait()));
    }
    void TearDown() override {
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            SetFileAttributesA(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(dir, ec);
    }
    void Hold(const AnsiString& path, DWORD share) {
        held = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void Release() {
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    }
    std::string OnDisk() {
        std::string data;
        EXPECT_TRUE(fileio::ReadAll(list.FileName, data, nullptr, fileio::ReadWait()));
        return data;
    }

    fs::path dir;
    TVTaskList list;
    std::string saved;
    HANDLE held = INVALID_HANDLE_VALUE;
};

}  // namespace

TEST_F(TaskFileWin, SaveWhileTheFileIsHeldWithoutSharingFailsAndKeepsTheOldFile) {
    Hold(list.FileName, 0);
    list.GetTask(0)->Name = "Changed";
    AnsiString err;
    EXPECT_FALSE(list.SaveTasks(&err, fileio::ReadWait(), fileio::MoveWait()));
    EXPECT_FALSE(err.empty());
    Release();
    EXPECT_EQ(OnDisk(), saved);
    EXPECT_FALSE(fileio::Exists(list.FileName + ".new"));
    EXPECT_EQ(list.GetTask(0)->Name, "Changed");
    EXPECT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));  // and works again once the file is free
    EXPECT_NE(OnDisk(), saved);
}

TEST_F(TaskFileWin, LoadWhileTheFileIsHeldWithoutSharingRaisesAndKeepsTheList) {
    Hold(list.FileName, 0);
    try {
        list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message.find(list.FileName), std::string::npos) << e.Message;
    }
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetTask(0)->Name, "Backup");
}

// Another program's save holds the file unshared for a moment while it moves the new file over.
TEST_F(TaskFileWin, LoadWaitsOutAMomentaryHold) {
    Hold(list.FileName, 0);
    // Let go once the load's read has found the file held and waits to try again: the
    // releaser runs before the load starts, so it is not itself a thread start away from the
    // release.
    OnRefusal release("read", [this] { Release(); });
    EXPECT_NO_THROW(list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait()));
    EXPECT_TRUE(release.Join()) << "the load never waited for the holder";
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetTask(0)->Name, "Backup");
}

// A move over a file that a reader holds, however it shares it, is one step or nothing: tried
// again while the reader holds it (within the caller's budget), it lands once the reader lets go;
// given up, it leaves both files as they were. Never is the name without a file, never is an
// aside copy left in the folder.
TEST_F(TaskFileWin, AMoveOverAHeldFileWaitsForTheReaderOrLeavesBothFiles) {
    const AnsiString src = list.FileName + ".new";
    for (DWORD share : {DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE), DWORD(FILE_SHARE_READ)}) {
        SCOPED_TRACE(share);
        ASSERT_TRUE(fileio::WriteAllDurable(src, "__TVTLST__\r\n"));
        Hold(list.FileName, share);
        AnsiString err;
        EXPECT_FALSE(fileio::MoveOver(src, list.FileName, &err, TWaitPolicy::OneTry()));
        EXPECT_NE(err.find(list.FileName), std::string::npos) << err;
        EXPECT_TRUE(fileio::Exists(src));
        // Let go after the second refusal: the patient move lands.
        int refusals = 0;
        {
            RefusalHookScope hook([&](const char* what, int tries, auto&&...) {
                if (std::string(what) != "move") return;
                refusals = tries;
                if (tries == 2) Release();
            });
            EXPECT_TRUE(fileio::MoveOver(src, list.FileName, &err, TWaitPolicy::Sleeping(60000))) << err;
        }
        EXPECT_EQ(refusals, 2);
        EXPECT_EQ(OnDisk(), "__TVTLST__\r\n");
        EXPECT_FALSE(fileio::Exists(src));
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_FALSE(name.size() > 4 && (name[0] == 'r' || name[0] == 'R') && name.substr(name.size() - 4) == ".tmp")
                << name;
        }
        ASSERT_TRUE(fileio::WriteAllDurable(list.FileName, saved));
    }
}

// A move that is not made says why: another program's hold, which lets go, is worth another
// try; a read-only file, a folder of that name, or a source gone is not, and is neither waited
// for nor taken for a hold (all but the last answer with the same code as a hold does).
TEST_F(TaskFileWin, AMoveThatIsNotMadeSaysWhetherAnotherProgramHoldsItOrItFailed) {
    const AnsiString src = list.FileName + ".new";
    const AnsiString folder = AnsiString((dir / "FOLDER.TVD").string());
    struct Case {
        const char* what;
        std::function<void()> arrange;
        AnsiString target;
        TTry result;
    };
    const Case cases[] = {
        {"held, every way shared", [&] { Hold(list.FileName, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE); },
         list.FileName, TTry::Refused},
        {"held, shared for reading", [&] { Hold(list.FileName, FILE_SHARE_READ); }, list.FileName, TTry::Refused},
        {"read-only", [&] { ASSERT_TRUE(SetFileAttributesA(list.FileName.c_str(), FILE_ATTRIBUTE_READONLY)); },
         list.FileName, TTry::Failed},
        {"a folder of that name", [&] { ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)); }, folder, TTry::Failed},
        {"the source gone", [&] { ASSERT_TRUE(fileio::Remove(src)); }, list.FileName, TTry::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fileio::WriteAllDurable(src, "__TVTLST__\r\n"));
        c.arrange();
        int refusals = 0;
        // Patient, but for a few tries only: a hold is looked at more than once, a failure once.
        TWaitPolicy wait = TWaitPolicy::Sleeping(60000);
        wait.MaxTries = 3;
        AnsiString err;
        TOutcome moved;
        {
            RefusalHookScope hook([&](const char* what, auto&&...) {
                if (std::string(what) == "move") ++refusals;
            });
            moved = fileio::MoveOver(src, c.target, &err, wait);
        }
        EXPECT_EQ(moved.Result, c.result) << err;
        EXPECT_NE(moved.Code, 0u);
        EXPECT_NE(err.find(c.target), std::string::npos) << err;
        EXPECT_EQ(refusals, c.result == TTry::Refused ? 3 : 0);
        EXPECT_EQ(OnDisk(), saved);
        if (held != INVALID_HANDLE_VALUE) Release();
        SetFileAttributesA(list.FileName.c_str(), FILE_ATTRIBUTE_NORMAL);
        fileio::Remove(src);
    }
}

// Windows refuses to move a file over a read-only one; Wine lets the move replace it. The
// user's protection must hold either way.
TEST_F(TaskFileWin, ReadOnlyTaskFileIsLeftAsItIs) {
    ASSERT_TRUE(SetFileAttributesA(list.FileName.c_str(), FILE_ATTRIBUTE_READONLY));
    list.GetTask(0)->Name = "Changed";
    AnsiString err;
    EXPECT_FALSE(list.SaveTasks(&err, fileio::ReadWait(), fileio::MoveWait()));
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    EXPECT_NE(err.find(list.FileName), std::string::npos) << err;
    EXPECT_EQ(OnDisk(), saved);
    EXPECT_TRUE(GetFileAttributesA(list.FileName.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(fileio::Exists(list.FileName + ".new"));
}

TEST_F(TaskFileWin, ABackupThatCannotBeWrittenDoesNotStopTheSave) {
    list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
    const AnsiString backup = AnsiString((dir / "~TASKS.TVD").string());
    ASSERT_TRUE(fileio::WriteAllDurable(backup, "__TVTLST__\r\n"));
    ASSERT_TRUE(SetFileAttributesA(backup.c_str(), FILE_ATTRIBUTE_READONLY));
    list.GetTask(0)->Name = "Changed";
    EXPECT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    EXPECT_EQ(OnDisk(), list.TasksToText());
    std::string kept;
    ASSERT_TRUE(fileio::ReadAll(backup, kept, nullptr, fileio::ReadWait()));
    EXPECT_EQ(kept, "__TVTLST__\r\n");
}

// A program killed in the middle of a save, at any moment, leaves a task file and a backup
// that each load whole.
TEST_F(TaskFileWin, KilledSavesLeaveWholeFiles) {
    // Large enough that a save takes a while, so the kills land inside saves.
    for (int i = 0; i < 1500; ++i) {
        TVTaskPtr t = list.Add();
        t->Name = "Task " + std::to_string(i);
        for (int s = 0; s < 20; ++s) t->Steps.Add("RUN: \"C:\\Program Files\\Tool\\tool.exe\",\"/arg, /q\",1,0");
    }
    ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    const int tasks = list.Count();
    const AnsiString backup = AnsiString((dir / "~TASKS.TVD").string());
    std::mt19937 random(12345);
    int backups = 0;
    const std::string savedName = "TvTaskFilePeer." + std::to_string(GetCurrentProcessId()) + ".saved";
    HANDLE saved = CreateEventA(nullptr, TRUE, FALSE, savedName.c_str());
    ASSERT_NE(saved, nullptr);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ResetEvent(saved);
        ChildProcess peer(ChildProcess::Beside("taskfile_peer.exe"),
                          "\"" + std::string(list.FileName) + "\" " + savedName);
        ASSERT_TRUE(peer.Started());
        // Once its first save is made, a while into the saves that follow: the moment of the
        // kill within a save varies from round to round.
        HANDLE savedOrEnded[] = {saved, peer.Handle()};
        ASSERT_EQ(WaitForMultipleObjects(2, savedOrEnded, FALSE, 120000), WAIT_OBJECT_0)
            << "the peer ended (exit code " << peer.Wait(0) << ") or made no save";
        Sleep(random() % 300);
        ASSERT_EQ(peer.Wait(0), -1) << "the peer ended by itself";
        peer.Kill();
        for (const AnsiString& file : {list.FileName, backup}) {
            std::string text;
            if (file == backup && !fileio::Exists(file)) continue;
            ASSERT_TRUE(fileio::ReadAll(file, text, nullptr, fileio::ReadWait())) << file;
            ASSERT_TRUE(TVTaskList::IsTaskFile(file, fileio::ReadWait())) << file << " holds " << text.size() << " bytes";
            try {
                EXPECT_EQ(TVTaskList::TasksFromText(text).size(), static_cast<size_t>(tasks)) << file;
            } catch (const Exception& e) {
                ADD_FAILURE() << file << ": " << e.Message;
            }
        }
        backups += fileio::Exists(backup);
    }
    CloseHandle(saved);
    EXPECT_GT(backups, 0) << "the peer never got as far as a backup";
}
