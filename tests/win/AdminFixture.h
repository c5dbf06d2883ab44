// What the tests of the administrator's dialogs share: message boxes and shell calls
// recorded (with answers a test queues), preferences pointing at a task file of the test's
// own, the main window as Settings.exe starts it, a message pump with a condition, the real
// launcher of the build (TV_LAUNCHER) started and ended, and a way to act on a form while it
// shows modally.
#pragma once

#include "ChildProcess.h"
#include "WinPath.h"
#include "FormTestUtil.h"
#include "RawRegistry.h"
#include "TempTree.h"

#include "administrator/AdminTaskList.h"
#include "administrator/Properties.h"
#include "administrator/SettingsForm.h"
#include "classlib/Application.h"
#include "classlib/DateTime.h"
#include "classlib/Dde.h"
#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "classlib/Timer.h"
#include "taskmodel/Messages.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Box {
    std::string Text, Caption;
};

class RecordingBoxes : public IMessageBoxService {
public:
    std::vector<Box> Shown;
    std::deque<int> Answers;  // then idYes
    int Show(const AnsiString& text, const AnsiString& caption, unsigned) override {
        Shown.push_back({text, caption});
        if (Answers.empty()) return idYes;
        const int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    bool Saw(const std::string& text) const {
        for (const Box& b : Shown)
            if (b.Text == text) return true;
        return false;
    }
};

class RecordingShell : public IShellService {
public:
    std::vector<std::string> Files;
    bool Execute(const AnsiString&, const AnsiString& file, const AnsiString& params, const AnsiString&, int) override {
        Files.push_back(file + (params.empty() ? "" : " " + params));
        return true;
    }
};

inline std::string ReadText(const std::string& path) {
    std::string text;
    fileio::ReadAll(path, text, nullptr, fileio::ReadWait());
    return text;
}

// The stamp of the first log line that holds text: "(stamp) - text". When a task ran is read
// from the launcher's own stamp, whenever the test gets to read it.
inline std::string StampOf(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return {};
    const size_t open = log.rfind('(', at);
    const size_t close = log.find(") - ", open == std::string::npos ? at : open);
    if (open == std::string::npos || close == std::string::npos || close > at) return {};
    return log.substr(open + 1, close - open - 1);
}

// How many whole seconds after the moment a stamp lies (within ten minutes either way).
inline std::optional<int> SecondsAfter(const std::string& stamp, TDateTime moment) {
    for (int s = -600; s <= 600; ++s)
        if (DateTimeToStr(moment + s * OneSecond) == stamp) return s;
    return std::nullopt;
}

// Sets the properties dialog's schedule as a user does: Scheduled ticked, every day, the
// first run at due.
inline void ScheduleDaily(TfrmProperties& d, TDateTime due) {
    d.pgcProperties->SetActivePage(d.tbsTriggers);
    d.chkScheduled->SetChecked(true);
    d.chkScheduledClick();
    d.pgcProperties->SetActivePage(d.tbsFrequency);
    d.radOnce->SetChecked(false);
    d.radEvery->SetChecked(true);
    d.radEveryClick();
    d.edtScalar->SetText("1");
    d.rdgDivision->SetItemIndex(3);  // Days
    d.dtpLaunchDate->SetDateTime(due);
    d.dtpLaunchTime->SetDateTime(due);
}

class AdminFixture : public ::testing::Test {
protected:
    // prefix names the test program's temporary folders.
    explicit AdminFixture(const char* prefix) : FPrefix(prefix) {}

    void SetUp() override {
        ASSERT_TRUE(InitSynchronizeWindow());
        app = std::make_unique<TApplication>();
        SetMessageBoxService(&boxes);
        SetShellService(&shell);
        static int serial = 0;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + FPrefix + "." + std::to_string(GetCurrentProcessId()) + "." +
                 std::to_string(serial++) + "\\";
        PrepareFolder(folder);
        taskFile = folder + "TASKS.TVD";
        TVPreferences p(false);
        p.TaskFile = taskFile;
        p.LogFile = folder + "TASKVANE.LOG";
        p.WarnNoTaskvane = false;
        ASSERT_TRUE(p.Save());
        for (ChangeFlag f : {ChangeFlag::TaskvaneChange, ChangeFlag::SettingsChange, ChangeFlag::PrefsChanged})
            TVPreferences::SetFlag(f, false);
        // The launcher would start an administrator of its own on a first run.
        DeleteRawValue("Software\\Kelmor\\Taskvane", "FirstRun");
        TVPreferences::SetFlag(ChangeFlag::Processing, true);
        TVPreferences::ClearFileLock();
        TVPreferences::ClearRunningMarks();
    }

    void TearDown() override {
        modals.Clear();
        if (form) {
            form->FormDestroy();
            delete form;
            form = nullptr;
        }
        AdminTaskList.reset();
        StopLauncher();
        TVPreferences::ClearFileLock();
        SetMessageBoxService(nullptr);
        SetShellService(nullptr);
        app.reset();
    }

    // The case's folder, there and empty. Under Wine the process id repeats from run to run,
    // and so does the folder: what an earlier run left (its log, the folders its steps made)
    // must not count for this one.
    static void PrepareFolder(const std::string& dir) {
        CreateDirectoryA(dir.c_str(), nullptr);
        EmptyFolder(dir);
    }

    // Active tasks named as given, each with one comment step, as the task file.
    void WriteTasks(const std::vector<std::string>& names) {
        TVTaskList list(taskFile);
        for (const std::string& name : names) {
            const TVTaskPtr t = list.Add();
            t->Name = name;
            t->Active = true;
            t->Steps.Add("REM: " + name);
        }
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }

    // The main window as Settings.exe starts it.
    void StartAdmin() {
        form = new TfrmSettings;
        form->FormCreate();
        if (form->StartedUp()) form->Show();
        Pump(200);
    }

    // Serves the messages until done() or ms have passed. done is asked every 200 ms only: it
    // may read the task file, which the launcher must be free to replace.
    void Pump(DWORD ms, const std::function<bool()>& done = {}) {
        const DWORD start = GetTickCount();
        DWORD asked = start - 1000;
        for (;;) {
            if (done && GetTickCount() - asked >= 200) {
                asked = GetTickCount();
                if (done()) return;
            }
            if (GetTickCount() - start >= ms) return;
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) app->HandleMessage(m);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }

    int RowOf(const std::string& name) const {
        for (int r = 0; r < form->lstProcesses->Count(); ++r)
            if (form->lstProcesses->Caption(r) == name) return r;
        return -1;
    }

    // The task as the file holds it; null when it is not there or the file cannot be read
    // at this moment (the launcher may be writing it).
    TVTaskPtr FileTask(const std::string& name) const {
        try {
            TVTaskList list(taskFile);
            list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
            const int i = list.IndexOfName(name);
            return i < 0 ? nullptr : list.GetTask(i);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // Waits for the launcher's log to say that the task started, and expects it not before due
    // and soon after: the launcher's own stamp on the line says when, whenever the test gets to
    // read it (a busy machine may hold the launcher back a little, never by a day). Returns the
    // seconds after due; nullopt when the task did not start near due within a minute.
    std::optional<int> ExpectStartedOnTime(const std::string& log, const std::string& name, TDateTime due) {
        const std::string line = name + "::Task Started";
        Pump(60000, [&] { return ReadText(log).find(line) != std::string::npos; });
        const std::string text = ReadText(log);
        const std::optional<int> late = SecondsAfter(StampOf(text, line), due);
        EXPECT_TRUE(late.has_value()) << name << " did not start near " << DateTimeToStr(due) << "\n" << text;
        if (!late) return late;
        EXPECT_GE(*late, -1) << "ran before its time; due " << DateTimeToStr(due) << "\n" << text;
        EXPECT_LT(*late, 60) << "due " << DateTimeToStr(due) << "\n" << text;
        return late;
    }

    // Waits (a minute at most) for the launcher to move the task's next run on past due.
    bool NextRunMovedPast(const std::string& name, TDateTime due) {
        auto movedOn = [&] {
            const TVTaskPtr t = FileTask(name);
            return t && t->NextRun.Val > due.Val + 0.5;
        };
        Pump(60000, movedOn);
        return movedOn();
    }

    // The real launcher of the build, on the same preferences and task file. A launcher that
    // an earlier case or test program left behind is ended first: ours would end at once
    // beside it, and the window found would be the other one, on other preferences.
    void StartLauncher() {
        EndAnyLauncher();
        ASSERT_EQ(FindLauncherWindow(), nullptr) << "a launcher from elsewhere does not end";
        launcher = std::make_unique<ChildProcess>(WinPath(TV_LAUNCHER), "");
        ASSERT_TRUE(launcher->Started());
        auto ours = [&] { return launcher->Owns(FindLauncherWindow()); };
        Pump(60000, [&] { return ours() || launcher->Wait(0) >= 0; });
        ASSERT_TRUE(ours()) << "the launcher did not start";
    }
    // Also a launcher the administrator started on demand. One that does not end on its macro
    // is killed: none may outlive the case.
    void StopLauncher() {
        EndAnyLauncher();
        if (launcher && launcher->Wait(5000) < 0) launcher->Kill();
        launcher.reset();
    }
    void EndAnyLauncher() {
        if (!FindLauncherWindow()) return;
        TDdeClientConv conv;
        if (conv.Connect("Taskvane", "System")) conv.ExecuteMacro("KILLTASKVANE");
        conv.Disconnect();
        Pump(60000, [] { return FindLauncherWindow() == nullptr; });
        if (FindLauncherWindow()) ChildProcess::KillOwnerOf(FindLauncherWindow());
    }

    std::unique_ptr<TApplication> app;
    RecordingBoxes boxes;
    RecordingShell shell;
    std::string folder, taskFile;
    TfrmSettings* form = nullptr;
    std::unique_ptr<ChildProcess> launcher;
    ModalActions modals;

private:
    std::string FPrefix;
};
