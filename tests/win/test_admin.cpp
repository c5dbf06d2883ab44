// The administrator's main window in this process, on a task file of the test's and the real
// registry: start-up paths (the task-file chooser, a bad file), the list (cells, icons, sort),
// the task operations under the task-file lock while the real launcher runs, run and stop by
// message and by DDE with the launcher started on demand, status texts, its own DDE topic,
// the about box and the recent messages; and the real Settings.exe keeping to one instance.
// Message boxes, file dialogs and the shell answer through recorders. Screenshots of every
// form go to the build folder.
#include "AdminFixture.h"
#include "held_file.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "WinPath.h"

#include "administrator/AboutTaskvane.h"
#include "administrator/AdminRules.h"
#include "administrator/AdminTaskList.h"
#include "administrator/GetFileName.h"
#include "administrator/RecentMessages.h"
#include "administrator/SettingsForm.h"
#include "classlib/Application.h"
#include "classlib/DateTime.h"
#include "classlib/Dde.h"
#include "classlib/FileIO.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "classlib/Timer.h"
#include "taskmodel/Messages.h"
#include "taskmodel/Password.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskList.h"

#include <windows.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

void PrintTo(const AnsiString& s, std::ostream* os) { *os << '"' << static_cast<const std::string&>(s) << '"'; }

namespace {

const char ProductKeyPath[] = "Software\\Kelmor\\Taskvane";

struct TaskSpec {
    std::string Name;
    int Bits;
    bool Active;
    std::string Hotkey;
    std::vector<std::string> Steps;
};

class AdminTest : public AdminFixture {
protected:
    AdminTest() : AdminFixture("tvadmin") {}

    void SetUp() override {
        AdminFixture::SetUp();
        SetFileDialogService(&files);
    }

    void TearDown() override {
        AdminFixture::TearDown();
        frmGetTaskFile = nullptr;
        frmAbout = nullptr;
        SetFileDialogService(nullptr);
    }

    void WriteTasks(const std::vector<TaskSpec>& specs) {
        TVTaskList list(taskFile);
        for (const TaskSpec& s : specs) {
            const TVTaskPtr t = list.Add();
            t->Name = s.Name;
            t->TriggerBits = s.Bits;
            t->Active = s.Active;
            t->Hotkey = s.Hotkey;
            t->Repeat = 1;
            t->Interval = 1;
            t->FrequencyUnit = fuDays;
            t->NextRun = EncodeDate(2030, 1, 2) + EncodeTime(3, 4, 5, 0);
            for (const std::string& step : s.Steps) t->Steps.Add(step);
            if (s.Steps.empty()) t->Steps.Add("REM: nothing");
        }
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }

    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int r = 0; r < form->lstProcesses->Count(); ++r) rows.push_back(form->lstProcesses->Caption(r));
        return rows;
    }
    std::vector<std::string> FileNames() const {
        std::vector<std::string> names;
        TVTaskList list(taskFile);
        list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
        for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetTask(i)->Name);
        return names;
    }
    // Renames a row through the list's own in-place editor.
    void RenameRow(const std::string& from, const std::string& to) {
        const int row = RowOf(from);
        ASSERT_GE(row, 0) << from;
        form->lstProcesses->EditCaption(row);
        HWND edit = form->lstProcesses->EditControl();
        ASSERT_NE(edit, nullptr);
        SetWindowTextA(edit, to.c_str());
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
        Pump(60000, [&] { return !form->lstProcesses->IsEditing(); });
    }

    // How often the launcher's log holds text.
    size_t Logged(const std::string& text) const {
        const std::string log = ReadText(folder + "TASKVANE.LOG");
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
        return n;
    }

    ScriptedFileDialogs files;
};

// ---- start-up and the list

TEST_F(AdminTest, StartUpFillsTheListSortedGreatestNameFirstWithItsCellsAndIcons) {
    WriteTasks({{"b", 1 | 8, true, "%^f5", {}}, {"A", 8, false, "&home", {}}, {"c", 2 | 4, true, "%a", {}}});
    StartAdmin();
    ASSERT_TRUE(form->StartedUp());
    EXPECT_EQ(FindAdministratorWindow(), form->Handle());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"c", "b", "A"}));
    TListView* list = form->lstProcesses;
    const int b = RowOf("b"), a = RowOf("A"), c = RowOf("c");
    const TDateTime next = EncodeDate(2030, 1, 2) + EncodeTime(3, 4, 5, 0);
    EXPECT_EQ(list->SubItem(b, 0), "Ctrl+Alt+F5");
    EXPECT_EQ(list->SubItem(b, 1), TimeToStr(next));
    EXPECT_EQ(list->SubItem(b, 2), "01/02/2030");
    EXPECT_EQ(list->SubItem(a, 0), "Shift+Home");
    EXPECT_EQ(list->SubItem(a, 4), "Inactive");
    // No hotkey trigger, not scheduled: "N/A" whatever the task holds.
    for (int cell : {0, 1, 2, 3}) EXPECT_EQ(list->SubItem(c, cell), "N/A");
    EXPECT_EQ(list->SubItem(c, 4), "Active");
    EXPECT_EQ(list->ImageIndex(b), iconScheduledHotkey);
    EXPECT_EQ(list->ImageIndex(a), iconInactive);
    EXPECT_EQ(list->ImageIndex(c), iconWindow);
    EXPECT_EQ(form->stbStatusBar->PanelText(0), "Scan: Every 1 seconds");
    EXPECT_EQ(form->stbStatusBar->PanelText(1), "Welcome to Taskvane 4");
    EXPECT_TRUE(SaveScreenshot(form->Handle(), "settings_main"));

    // A click on the header the rows are sorted by turns them round, and a refresh keeps the
    // order clicked; the selection follows its task through the sorts.
    list->SetSelected(RowOf("c"));
    form->lstProcessesColumnClick(0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_FALSE(form->SortDescending);
    EXPECT_EQ(list->Caption(list->Selected()), "c");
    form->itmRefreshNowClick();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "b", "c"}));
    list->SetSelected(RowOf("A"));
    form->lstProcessesColumnClick(0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"c", "b", "A"}));
    EXPECT_EQ(list->Caption(list->Selected()), "A");
    // Another header sorts by its values the way the rows run: b is the one with a next run.
    form->lstProcessesColumnClick(2);
    EXPECT_EQ(Rows().front(), "b");
    EXPECT_TRUE(form->SortDescending);
    // Run/Stop follows a keyboard move of the selection too.
    list->SetSelected(-1);
    EXPECT_FALSE(form->comLaunch->Enabled());
    list->SetSelected(0);
    EXPECT_TRUE(form->comLaunch->Enabled());

    // The launcher changed the file: the scan timer reloads within its period, and cells of
    // a trigger that went read "N/A" again.
    TVTaskList changed(taskFile);
    changed.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
    changed.GetTask(changed.IndexOfName("b"))->TriggerBits = 0;
    ASSERT_TRUE(changed.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    TVPreferences::SetFlag(ChangeFlag::TaskvaneChange, true);
    Pump(60000, [&] { return list->SubItem(RowOf("b"), 1) == "N/A"; });
    EXPECT_EQ(list->SubItem(RowOf("b"), 1), "N/A");
    EXPECT_EQ(list->SubItem(RowOf("b"), 0), "N/A");
    EXPECT_FALSE(TVPreferences::GetFlag(ChangeFlag::TaskvaneChange));
}

TEST_F(AdminTest, WithoutATaskFileTheChooserCreatesOneOrTheProgramEnds) {
    const std::string existing = folder + "mine.tvd";
    const struct {
        const char* Name;
        std::vector<std::string> Dialogs;  // answers of the file dialog
        std::vector<int> Answers;          // answers of message boxes
        const char* Button;                // pressed on the chooser (twice when the first keeps it open)
        bool SecondClose;
        bool Started;
    } cases[] = {
        {"a new file", {"NEW"}, {}, "comNew", false, true},
        {"an existing task file", {"EXISTING"}, {}, "comOpen", false, true},
        {"a new file over an existing one, refused", {"EXISTING"}, {idNo}, "comNew", true, false},
        {"a new file over an existing one, accepted", {"EXISTING"}, {idYes}, "comNew", false, true},
        {"a file that is no task file, then cancel", {"NOTTASKS", ""}, {}, "comOpen", true, false},
        {"Close", {}, {}, "comCancel", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string fresh = folder + "new" + std::to_string(&c - cases) + ".tvd";
        const std::string notTasks = folder + "notes.txt";
        {
            TVTaskList keep(existing);
            keep.Add()->Name = "Keep";
            ASSERT_TRUE(keep.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
        }
        const std::string existingText = ReadText(existing);
        ASSERT_TRUE(fileio::WriteAllDurable(notTasks, "just text\r\n"));
        TVPreferences p(true);
        p.TaskFile = folder + "missing.tvd";
        p.Save();
        files.Answers.clear();
        for (const std::string& d : c.Dialogs)
            files.Answers.push_back(d == "NEW" ? fresh : d == "EXISTING" ? existing : d == "NOTTASKS" ? notTasks : d);
        boxes.Answers.assign(c.Answers.begin(), c.Answers.end());
        boxes.Shown.clear();

        form = new TfrmSettings;
        frmGetTaskFile = new TfrmGetTaskFile(form);
        modals.WhenModal(*frmGetTaskFile, [&] {
            if (&c == cases) {
                EXPECT_TRUE(SaveScreenshot(frmGetTaskFile->Handle(), "chooser"));
            }
            frmGetTaskFile->Control<TButton>(c.Button)->Click();
            if (c.SecondClose) {
                EXPECT_TRUE(frmGetTaskFile->Modal());  // kept open
                frmGetTaskFile->Control<TButton>("comCancel")->Click();
            }
        });
        form->FormCreate();
        EXPECT_EQ(form->StartedUp(), c.Started);
        const std::string stored = ReadRaw(ProductKeyPath, "TaskFile").Text();
        const bool replaced = !c.Answers.empty() && c.Answers[0] == idYes;
        if (std::string(c.Button) == "comNew" && c.Started) {
            const std::string made = replaced ? existing : fresh;
            EXPECT_EQ(ReadText(made), "__TVTLST__\r\n");
            EXPECT_FALSE(fileio::Exists(made + ".new"));
            EXPECT_EQ(stored, made);
            EXPECT_TRUE(Rows().empty());
        } else if (c.Started) {
            EXPECT_EQ(stored, existing);
            EXPECT_EQ(Rows(), std::vector<std::string>{"Keep"});
        } else {
            ASSERT_FALSE(boxes.Shown.empty());
            EXPECT_EQ(boxes.Shown.back().Caption, "No task file.");
            EXPECT_TRUE(app->Terminated());
        }
        if (!replaced) {
            EXPECT_EQ(ReadText(existing), existingText);  // never overwritten unasked
        }
        delete form;
        form = nullptr;
        frmGetTaskFile = nullptr;
        AdminTaskList.reset();
        app = std::make_unique<TApplication>();
    }
}

// A save cut off between writing the new file beside and moving it in leaves no task file and
// a ".new": a whole one is taken as the task file and said so; a cut one is told and kept, and
// nothing is made in its place unasked.
TEST_F(AdminTest, AStartTakesAWholeNewFileBesideAMissingTaskFileAndKeepsACutOne) {
    const std::string beside = taskFile + ".new";
    const std::string logFile = folder + "TASKVANE.LOG";
    WriteTasks({{"FromNew", 0, true, "", {"REM: from the file beside"}}});
    const std::string whole = ReadText(taskFile);
    ASSERT_TRUE(MoveFileA(taskFile.c_str(), beside.c_str()));
    StartAdmin();
    ASSERT_TRUE(form->StartedUp());
    EXPECT_EQ(Rows(), std::vector<std::string>{"FromNew"});
    EXPECT_EQ(ReadText(taskFile), whole);
    EXPECT_FALSE(fileio::Exists(beside));
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_NE(ReadText(logFile).find("was taken as the task file"), std::string::npos) << ReadText(logFile);
    form->FormDestroy();
    delete form;
    form = nullptr;
    AdminTaskList.reset();
    app = std::make_unique<TApplication>();

    // Cut: told, kept, and the chooser asks the user.
    DeleteFileA(taskFile.c_str());
    const std::string cut = whole.substr(0, whole.size() / 2);
    ASSERT_TRUE(fileio::WriteAllDurable(beside, cut));
    form = new TfrmSettings;
    frmGetTaskFile = new TfrmGetTaskFile(form);
    modals.WhenModal(*frmGetTaskFile, [&] { frmGetTaskFile->Control<TButton>("comCancel")->Click(); });
    form->FormCreate();
    EXPECT_FALSE(form->StartedUp());
    ASSERT_FALSE(boxes.Shown.empty());
    EXPECT_EQ(boxes.Shown[0].Caption, "Task File Error");
    EXPECT_NE(boxes.Shown[0].Text.find(beside), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_NE(boxes.Shown[0].Text.find("left as it is"), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_NE(ReadText(logFile).find("cannot be read"), std::string::npos) << ReadText(logFile);
    EXPECT_EQ(ReadText(beside), cut);
    EXPECT_FALSE(fileio::Exists(taskFile));
    delete form;
    form = nullptr;
    frmGetTaskFile = nullptr;
}

TEST_F(AdminTest, ABadTaskFileIsNamedWithItsLineAndStatusTextsStillArrive) {
    ASSERT_TRUE(fileio::WriteAllDurable(taskFile, "__TVTLST__\r\nBroken\r\n1/2/2030 3:04:05 AM\r\nx\r\n"));
    StartAdmin();
    ASSERT_TRUE(form->StartedUp());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find(taskFile), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_NE(boxes.Shown[0].Text.find("line 4"), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_TRUE(Rows().empty());
    ASSERT_TRUE(PostTextMessage(FindAdministratorWindow(), TVM_STATUSTEXT, "Task ended: Nothing"));
    Pump(60000, [&] { return form->stbStatusBar->PanelText(1) == "Task ended: Nothing"; });
    EXPECT_EQ(form->stbStatusBar->PanelText(1), "Task ended: Nothing");
    EXPECT_EQ(form->frmRecentMessages->Messages(), std::vector<AnsiString>{"Task ended: Nothing"});
}

// ---- task operations with the launcher running

TEST_F(AdminTest, RenameCopyDeleteAndEnableChangeTheFileUnderTheLockAndTheLauncherFollows) {
    WriteTasks({{"Backup", 1 | 8, true, "%^f5", {}}, {"Backup (1)", 1, true, "", {}}, {"Mail", 2, true, "", {}}});
    StartLauncher();
    StartAdmin();
    auto launcherFollowed = [&] {
        Pump(60000, [] { return !TVPreferences::GetFlag(ChangeFlag::SettingsChange); });
        return !TVPreferences::GetFlag(ChangeFlag::SettingsChange);
    };

    RenameRow("Mail", "Post");
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"Backup", "Backup (1)", "Post"}));
    EXPECT_TRUE(launcherFollowed());
    // The launcher clears the flag before it reloads under the lock, so the lock may still be
    // held for a moment after that: it must come free, not be free at once.
    const auto lockFree = [] {
        return ReadRaw(std::string(ProductKeyPath) + "\\IPC", "FileLocked").Dword() == 0u;
    };
    Pump(60000, lockFree);
    EXPECT_TRUE(lockFree());

    // Names the running marks, atoms and step lines cannot take are refused, and say why.
    const struct {
        std::string Name;
        const char* Says;
    } refused[] = {{"backup", "already exists"}, {"", "needs a name"}, {std::string(256, 'x'), "255"},
                   {"a,b", "comma"},             {"say \"hi\"", "double quote"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.Name);
        boxes.Shown.clear();
        // The handler itself: the list's editor may end an emptied edit as a cancel.
        AnsiString name = r.Name;
        form->lstProcessesEdited(RowOf("Post"), name);
        EXPECT_EQ(name, "Post");
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Caption, "Invalid Name");
        EXPECT_NE(boxes.Shown[0].Text.find(r.Says), std::string::npos) << boxes.Shown[0].Text;
        EXPECT_GE(RowOf("Post"), 0);
    }
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"Backup", "Backup (1)", "Post"}));

    // Copy (Ctrl+C's item): the first free "(n)". The copy keeps the hotkey, which only one
    // task can have: the user is told at once.
    boxes.Shown.clear();
    form->lstProcesses->SetSelected(RowOf("Backup"));
    form->mnuCloneClick();
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"Backup", "Backup (1)", "Post", "Backup (2)"}));
    EXPECT_GE(RowOf("Backup (2)"), 0);
    EXPECT_EQ(FileTask("Backup (2)")->Hotkey, "%^f5");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Copy Task");
    EXPECT_NE(boxes.Shown[0].Text.find("\"Backup (2)\" has the hotkey of \"Backup\" (Ctrl+Alt+F5)"), std::string::npos)
        << boxes.Shown[0].Text;
    EXPECT_TRUE(launcherFollowed());
    // One without a hotkey says nothing.
    boxes.Shown.clear();
    form->lstProcesses->SetSelected(RowOf("Post"));
    form->mnuCloneClick();
    EXPECT_GE(RowOf("Post (1)"), 0);
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_TRUE(launcherFollowed());
    form->lstProcesses->SetSelected(RowOf("Post (1)"));
    boxes.Answers.push_back(idYes);
    form->comDeleteClick();
    boxes.Shown.clear();

    // Enable/disable.
    form->lstProcesses->SetSelected(RowOf("Post"));
    form->itmStatToggleClick();
    EXPECT_FALSE(FileTask("Post")->Active);
    EXPECT_EQ(form->lstProcesses->SubItem(RowOf("Post"), 4), "Inactive");
    EXPECT_TRUE(launcherFollowed());

    // Delete the last row: the new last row is selected.
    form->lstProcesses->SetSelected(form->lstProcesses->Count() - 1);
    const std::string last = form->lstProcesses->Caption(form->lstProcesses->Count() - 1);
    boxes.Shown.clear();
    form->comDeleteClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Delete Task?");
    EXPECT_EQ(FileNames().size(), 3u);
    EXPECT_LT(RowOf(last), 0);
    EXPECT_EQ(form->lstProcesses->Selected(), form->lstProcesses->Count() - 1);
    EXPECT_TRUE(launcherFollowed());

    // A row without a task (its task gone at the last refresh): every operation leaves the
    // file alone and rebuilds the list.
    const std::vector<std::string> before = FileNames();
    for (auto op : {&TfrmSettings::comDeleteClick, &TfrmSettings::mnuCloneClick, &TfrmSettings::mnuStatusClick,
                    &TfrmSettings::itmStatToggleClick, &TfrmSettings::lstProcessesDblClick}) {
        form->lstProcesses->SetSelected(0);
        form->lstProcesses->SetData(0, nullptr);
        (form->*op)();
        EXPECT_EQ(FileNames(), before);
        EXPECT_NE(form->lstProcesses->ItemData<TVTask>(0), nullptr);
    }
}

// A task keeps its name while it runs: the launcher knows its runs by the names they started
// under, and a task renamed under its run would be started again beside it. A rename in place
// and one in Task Properties are refused with a box that names the task and says until when;
// the dialog keeps what was typed. The due times that pass meanwhile and a Run start nothing
// while the first run goes on.
TEST_F(AdminTest, ARunningTaskKeepsItsNameAndIsNotStartedASecondTime) {
    {
        TVTaskList tasks(taskFile);
        const TVTaskPtr t = tasks.Add();
        t->Name = "Slow";
        t->Active = true;
        t->TriggerBits = 1;
        t->Repeat = 1;
        t->Interval = 2;
        t->FrequencyUnit = fuSeconds;
        t->ScheduleOptions = 16;
        t->NextRun = Now() + 1.0 / 86400;
        // Longer than any case on a loaded machine; stopped at the end.
        for (int i = 0; i < 900; ++i) t->Steps.Add("PAUSE: 1 seconds");
        ASSERT_TRUE(tasks.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    StartLauncher();
    StartAdmin();
    frmProperties = new TfrmProperties(form);
    TListView* list = form->lstProcesses;
    Pump(60000, [&] { return RowOf("Slow") >= 0 && list->SubItem(RowOf("Slow"), 4) == "Running"; });
    ASSERT_EQ(list->SubItem(RowOf("Slow"), 4), "Running");

    const std::string refusal = "The task Slow is running.  It can be renamed once its run has ended.";
    const struct {
        const char* Way;
        std::function<void()> Rename;
    } ways[] = {
        {"in place", [&] { RenameRow("Slow", "Renamed"); }},
        {"in Task Properties",
         [&] {
             bool ran = false;
             modals.WhenModal(*frmProperties, [&] {
                 ran = true;
                 frmProperties->edtTaskName->SetText("Renamed");
                 frmProperties->OKBtn->Click();
                 EXPECT_TRUE(frmProperties->Modal()) << "the dialog closed";
                 EXPECT_EQ(frmProperties->edtTaskName->Text(), "Renamed");
                 if (frmProperties->Modal()) frmProperties->CancelBtn->Click();
             });
             list->SetSelected(RowOf("Slow"));
             form->lstProcessesDblClick();
             EXPECT_TRUE(ran);
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.Way);
        boxes.Shown.clear();
        w.Rename();
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Caption, "Rename Task");
        EXPECT_EQ(boxes.Shown[0].Text, refusal);
        EXPECT_EQ(FileNames(), std::vector<std::string>{"Slow"});
        EXPECT_EQ(Rows(), std::vector<std::string>{"Slow"});
    }

    // Its next due time passes, and a Run asks the launcher for it: neither starts it.
    Pump(60000, [&] { return Logged("Slow::Still running; the run due at") > 0; });
    EXPECT_GT(Logged("Slow::Still running; the run due at"), 0u);
    list->SetSelected(RowOf("Slow"));
    form->lstProcessesClick();
    EXPECT_EQ(form->comLaunch->Caption(), "Stop");
    form->mnuLaunchClick();
    const std::string refusedStart = "Slow::Still running; the start by the DDE command LAUNCH was not made.";
    Pump(60000, [&] { return Logged(refusedStart) > 0; });
    EXPECT_EQ(Logged(refusedStart), 1u);
    EXPECT_EQ(Logged("Slow::Task Started"), 1u);
    EXPECT_EQ(Logged("Renamed::"), 0u);

    form->comLaunchClick();  // Stop
    Pump(60000, [] { return !TVPreferences::IsTaskRunning("Slow"); });
    delete frmProperties;
    frmProperties = nullptr;
}

// A run of the old name that started between the look at the marks and the save of a rename
// (the launcher still knew the task by that name) gets the task its old name back; without
// such a run, or with the old name another task's by then, the rename stands. A mark that a
// launcher left when it ended stands for no run: the task is renamed.
TEST_F(AdminTest, ARenameSavedAsARunOfTheOldNameStartedIsPutBack) {
    WriteTasks({{"Old", 1, true, "", {}}});
    StartLauncher();
    StartAdmin();
    const struct {
        const char* Case;
        bool Marked;
        std::vector<std::string> File;  // after the rename's save
        bool PutBack;
        std::vector<std::string> After;
    } cases[] = {
        {"a run of the old name started", true, {"New"}, true, {"Old"}},
        {"no run started", false, {"New"}, false, {"New"}},
        {"the old name is another task's by now", true, {"New", "Old"}, false, {"New", "Old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        std::vector<TaskSpec> specs;
        for (const std::string& name : c.File) specs.push_back({name, 1, true, "", {}});
        WriteTasks(specs);
        TVPreferences::ClearRunningMarks();
        if (c.Marked) TVPreferences::SetTaskRunning("Old");
        EXPECT_EQ(PutBackNameOfStartedRun("Old", "New"), c.PutBack);
        EXPECT_EQ(FileNames(), c.After);
    }

    StopLauncher();
    WriteTasks({{"Old", 1, true, "", {}}});
    TVPreferences::SetTaskRunning("Old");
    LoadTaskList();
    form->itmRefreshNowClick();
    boxes.Shown.clear();
    RenameRow("Old", "New");
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
    EXPECT_EQ(FileNames(), std::vector<std::string>{"New"});
    TVPreferences::ClearRunningMarks();
}

// A task file that cannot be written: each change is told with the file's name and the
// system's reason, and the list keeps showing what the file holds, also after a refresh. A
// lock that the other program holds makes the same changes give up without a word, but for a
// rename: the name the user typed is not kept, and that is told.
TEST_F(AdminTest, ChangesThatCannotBeSavedAreToldAndTheListKeepsTheFile) {
    WriteTasks({{"Backup", 1, true, "", {}}, {"Mail", 2, true, "", {}}});
    StartAdmin();
    const std::string before = ReadText(taskFile);
    const struct {
        const char* Name;
        std::function<void()> Change;
    } changes[] = {
        {"enable/disable",
         [&] {
             form->lstProcesses->SetSelected(RowOf("Mail"));
             form->itmStatToggleClick();
         }},
        {"delete after Yes",
         [&] {
             form->lstProcesses->SetSelected(RowOf("Mail"));
             boxes.Answers.push_back(idYes);
             form->comDeleteClick();
         }},
        {"copy",
         [&] {
             form->lstProcesses->SetSelected(RowOf("Mail"));
             form->mnuCloneClick();
         }},
        {"rename in place", [&] { RenameRow("Mail", "Post"); }},
    };
    // Read-only: the save is refused; the lock held elsewhere: the change is given up; the file
    // held unshared by another program: it cannot be read, and the box says why.
    enum { ReadOnly, LockedElsewhere, HeldUnshared };
    for (int way : {ReadOnly, LockedElsewhere, HeldUnshared}) {
        const bool lockedElsewhere = way == LockedElsewhere;
        if (way == LockedElsewhere) {
            SetFileAttributesA(taskFile.c_str(), FILE_ATTRIBUTE_NORMAL);
            ASSERT_TRUE(WriteRawDword(std::string(ProductKeyPath) + "\\IPC", "FileLocked", 1));
        } else if (way == ReadOnly) {
            ASSERT_TRUE(SetFileAttributesA(taskFile.c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            TVPreferences::ClearFileLock();
        }
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.Name) + (way == LockedElsewhere ? ", lock held elsewhere"
                                                : way == ReadOnly      ? ", read-only file"
                                                                       : ", held unshared"));
            boxes.Shown.clear();
            HANDLE held = INVALID_HANDLE_VALUE;
            if (way == HeldUnshared) {
                held = CreateFileA(taskFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                ASSERT_NE(held, INVALID_HANDLE_VALUE);
            }
            c.Change();
            if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
            std::vector<Box> told;
            for (const Box& b : boxes.Shown)
                if (b.Caption != "Delete Task?") told.push_back(b);
            if (lockedElsewhere && std::string(c.Name) == "rename in place") {
                // The name typed is not kept: the user is told so.
                ASSERT_EQ(told.size(), 1u);
                EXPECT_EQ(told[0].Caption, "Rename Task");
                EXPECT_NE(told[0].Text.find("in use"), std::string::npos) << told[0].Text;
            } else if (lockedElsewhere) {
                EXPECT_TRUE(told.empty()) << told[0].Text;
            } else {
                ASSERT_EQ(told.size(), 1u);
                EXPECT_EQ(told[0].Caption, "Task File Error");
                EXPECT_NE(told[0].Text.find(taskFile), std::string::npos) << told[0].Text;
                EXPECT_NE(told[0].Text.find(way == ReadOnly ? AnsiString("read-only")
                                                            : fileio::SystemErrorText(ERROR_SHARING_VIOLATION)),
                          std::string::npos)
                    << told[0].Text;
            }
            EXPECT_EQ(ReadText(taskFile), before);
            for (bool refreshed : {false, true}) {
                if (refreshed) form->itmRefreshNowClick();
                EXPECT_EQ(Rows(), (std::vector<std::string>{"Mail", "Backup"})) << refreshed;
                EXPECT_EQ(form->lstProcesses->SubItem(RowOf("Mail"), 4), "Active") << refreshed;
            }
        }
    }
    TVPreferences::ClearFileLock();
}

// The launcher's running marks, task starts and status texts: Run turns into Stop with its hint
// for a running row and back; only the rows concerned change; a burst of texts arrives whole in
// the recent messages while the status bar shows the last.
TEST_F(AdminTest, RunningMarksAndStatusTextsReachTheirRowsAndTheButton) {
    WriteTasks({{"Quick", 0, true, "", {}}, {"Slow", 0, true, "", {}}});
    StartAdmin();
    HWND admin = FindAdministratorWindow();
    TListView* list = form->lstProcesses;
    auto button = [&] { return std::string(form->comLaunch->Caption()) + " / " + form->comLaunch->Hint; };
    list->SetSelected(RowOf("Slow"));
    EXPECT_EQ(button(), "Run / Run Selected Task");

    TVPreferences::SetTaskRunning("slow");  // marks are names without regard to case
    ASSERT_TRUE(PostTextMessage(admin, TVM_TASKSTARTED, "Slow"));
    Pump(60000, [&] { return list->SubItem(RowOf("Slow"), 4) == "Running"; });
    EXPECT_EQ(list->SubItem(RowOf("Slow"), 4), "Running");
    EXPECT_EQ(list->SubItem(RowOf("Quick"), 4), "Active");
    EXPECT_EQ(button(), "Stop / Stop Selected Task");
    EXPECT_EQ(form->stbStatusBar->PanelText(1), "Task started: Slow");

    for (int i = 0; i < 200; ++i) ASSERT_TRUE(PostTextMessage(admin, TVM_STATUSTEXT, "Step " + std::to_string(i)));
    Pump(60000, [&] { return form->stbStatusBar->PanelText(1) == "Step 199"; });
    EXPECT_EQ(form->stbStatusBar->PanelText(1), "Step 199");
    const std::vector<AnsiString> recent = form->frmRecentMessages->Messages();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.back(), "Step 199");
    EXPECT_EQ(recent[recent.size() - 2], "Step 198");

    TVPreferences::ClearTaskRunning("slow");
    ASSERT_TRUE(PostPlainMessage(admin, TVM_TASKENDED));
    Pump(60000, [&] { return list->SubItem(RowOf("Slow"), 4) == "Active"; });
    EXPECT_EQ(list->SubItem(RowOf("Slow"), 4), "Active");
    EXPECT_EQ(button(), "Run / Run Selected Task");
}

// Two saves of the same size within the grain of the file system's write times (two seconds on
// FAT) leave the same size and write time behind. A reload still reads such a file, also when
// the save lands while an earlier read is under way; here every save gets one write time, a
// little ahead of the clock as on a share whose clock runs ahead.
TEST_F(AdminTest, ASaveThatLeavesTheSizeAndWriteTimeAsTheyWereIsStillRead) {
    FILETIME written;
    GetSystemTimeAsFileTime(&written);
    ULARGE_INTEGER ahead{{written.dwLowDateTime, written.dwHighDateTime}};
    ahead.QuadPart += 60ULL * 10000000ULL;
    written = {ahead.LowPart, ahead.HighPart};
    auto save = [&](const std::string& name) {
        WriteTasks({{name, 1, true, "", {}}});
        HANDLE h = CreateFileA(taskFile.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
        CloseHandle(h);
    };
    save("Alpha");
    StartAdmin();
    ASSERT_GE(RowOf("Alpha"), 0);

    // A task ended after the launcher saved.
    save("Bravo");
    ASSERT_TRUE(PostPlainMessage(form->Handle(), TVM_TASKENDED));
    Pump(60000, [&] { return RowOf("Bravo") >= 0; });
    EXPECT_GE(RowOf("Bravo"), 0);

    // A save after a read began, and its reload asked for before that read is taken.
    ReloadTaskList();
    MSG m;
    for (int i = 0; i < 6000 && !PeekMessageA(&m, form->Handle(), TaskFileReadMessage, TaskFileReadMessage, PM_NOREMOVE); ++i)
        Sleep(10);
    save("Delta");
    ReloadTaskList();
    Pump(60000, [&] { return RowOf("Delta") >= 0; });
    EXPECT_GE(RowOf("Delta"), 0);

    // Read again unchanged: the tasks held and the rows stay as they are.
    const TVTask* held = AdminTaskList->GetTask(0).get();
    ReloadTaskList();
    for (int i = 0; i < 6000 && !PeekMessageA(&m, form->Handle(), TaskFileReadMessage, TaskFileReadMessage, PM_NOREMOVE); ++i)
        Sleep(10);
    Pump(500);
    EXPECT_EQ(AdminTaskList->GetTask(0).get(), held);
    EXPECT_EQ(form->lstProcesses->ItemData<TVTask>(RowOf("Delta")).get(), held);
}

// A task starts while the user edits a caption in a list sorted by status: the rows stand
// still under the editor, the new name goes to the task whose row the edit began on, and the
// start shows (the rows sorted again) once the edit has ended.
TEST_F(AdminTest, RowsStandStillDuringACaptionEditAndFollowTheChangesAfterIt) {
    WriteTasks({{"Alpha", 0, true, "", {}}, {"Bravo", 0, true, "", {}}});
    StartAdmin();
    TListView* list = form->lstProcesses;
    form->lstProcessesColumnClick(5);  // Status, as the rows run (greatest first)
    form->lstProcessesColumnClick(5);  // and the other way round: a start goes to the end
    const std::string top = list->Caption(0), edited = list->Caption(1);
    list->EditCaption(1);
    HWND edit = list->EditControl();
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "Renamed");

    // The task in the top row starts: "Running" sorts after "Active".
    TVPreferences::SetTaskRunning(top);
    ASSERT_TRUE(PostTextMessage(form->Handle(), TVM_TASKSTARTED, top));
    Pump(60000, [&] { return form->stbStatusBar->PanelText(1) == "Task started: " + top; });
    ASSERT_EQ(form->stbStatusBar->PanelText(1), "Task started: " + top);
    EXPECT_EQ(Rows(), (std::vector<std::string>{top, edited}));
    EXPECT_EQ(list->SubItem(0, 4), "Active");
    ASSERT_TRUE(list->IsEditing());

    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    Pump(60000, [&] { return !list->IsEditing(); });
    std::vector<std::string> expected{top, "Renamed"};
    if (top > edited) std::swap(expected[0], expected[1]);
    EXPECT_EQ(FileNames(), expected);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Renamed", top}));
    EXPECT_EQ(list->SubItem(1, 4), "Running");
    EXPECT_EQ(list->Caption(list->Selected()), "Renamed");
    TVPreferences::ClearTaskRunning(top);
}

// The launcher runs a task every second and the list is refreshed after each run: the order a
// header click gave stays through every refresh, and the next click on that header turns it.
TEST_F(AdminTest, AHeaderClicksOrderStaysThroughTheRefreshesOfABusyLauncher) {
    {
        TVTaskList tasks(taskFile);
        for (const char* name : {"Alpha", "Bravo", "Tick"}) {
            const TVTaskPtr t = tasks.Add();
            t->Name = name;
            t->Active = true;
            t->Steps.Add(std::string("REM: ") + name);
            if (std::string(name) != "Tick") continue;
            t->TriggerBits = 1;
            t->Repeat = 1;
            t->Interval = 1;
            t->FrequencyUnit = fuSeconds;
            t->ScheduleOptions = 16;
            t->NextRun = Now();
        }
        ASSERT_TRUE(tasks.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    StartLauncher();
    StartAdmin();
    TListView* list = form->lstProcesses;
    const std::vector<std::string> fromZ{"Tick", "Bravo", "Alpha"}, fromA{"Alpha", "Bravo", "Tick"};
    ASSERT_EQ(Rows(), fromZ);
    for (const auto& clicked : {fromA, fromZ}) {
        form->lstProcessesColumnClick(0);
        EXPECT_EQ(Rows(), clicked);
        // Three refreshes that brought a new next run of Tick, the order looked at throughout.
        std::string shown = list->SubItem(RowOf("Tick"), 1);
        int refreshes = 0;
        bool turned = false;
        Pump(60000, [&] {
            turned = turned || Rows() != clicked;
            const std::string now = list->SubItem(RowOf("Tick"), 1);
            if (now != shown) ++refreshes;
            shown = now;
            return turned || refreshes >= 3;
        });
        EXPECT_FALSE(turned) << "the order turned round by itself";
        EXPECT_GE(refreshes, 3) << "the launcher's runs did not reach the list";
        EXPECT_EQ(Rows(), clicked);
    }
}

// A reload brings every task back as a new object, and the rows let go of the old ones, which
// are freed aside: all of them once the disposer has ended (the main window ends it when it is
// destroyed), none left to a thread that the ending program would cut off.
TEST_F(AdminTest, TheTasksARefreshLetsGoOfAreAllFreedWhenTheDisposerEnds) {
    std::vector<TaskSpec> specs;
    for (int i = 0; i < 2000; ++i)
        specs.push_back({"T" + std::to_string(i), 1, true, "", std::vector<std::string>(50, "REM: a step")});
    WriteTasks(specs);
    StartAdmin();
    std::vector<std::weak_ptr<TVTask>> old;
    for (int i = 0; i < AdminTaskList->Count(); ++i) old.push_back(AdminTaskList->GetTask(i));
    LoadTaskList();
    RefreshTaskList(form->lstProcesses, false, true);
    ASSERT_EQ(form->lstProcesses->Count(), 2000);
    EndTaskDisposer();
    size_t alive = 0;
    for (const std::weak_ptr<TVTask>& task : old) alive += task.expired() ? 0 : 1;
    EXPECT_EQ(alive, 0u);
}

// Messages sent to one window by this thread, counted while a hook is set.
HWND CountedWindow = nullptr;
size_t CountedMessages = 0;
LRESULT CALLBACK CountMessage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && reinterpret_cast<const CWPSTRUCT*>(lParam)->hwnd == CountedWindow) ++CountedMessages;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Every row made again (View > Refresh) asks the list view which rows are on screen once, not
// for each cell that changed: the messages the list view gets do not grow with the rows (two
// questions per cell made 10,000 rows cost 140,000 messages, each a trip through the window
// procedures).
TEST_F(AdminTest, EveryRowMadeAgainSendsTheListViewNoMessagePerRow) {
    WriteTasks({});
    StartAdmin();
    auto messagesOfARefresh = [&](int count) -> size_t {
        std::vector<TaskSpec> specs;
        for (int i = 0; i < count; ++i)
            specs.push_back({"Task " + std::to_string(i), i % 3 ? 1 : 9, i % 7 != 0, i % 3 ? "" : "^a", {}});
        WriteTasks(specs);
        LoadTaskList();
        CountedWindow = form->lstProcesses->Handle();
        CountedMessages = 0;
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, CountMessage, nullptr, GetCurrentThreadId());
        EXPECT_NE(hook, nullptr);
        form->itmRefreshNowClick();
        if (hook) UnhookWindowsHookEx(hook);
        EXPECT_EQ(form->lstProcesses->Count(), count);
        return CountedMessages;
    };
    const size_t few = messagesOfARefresh(300), many = messagesOfARefresh(3000);
    EXPECT_GT(few, 0u) << "the rows on screen are asked for";
    EXPECT_LE(many, few + 20) << few << " messages for 300 rows, " << many << " for 3,000";
}

// The window ends while a reload reads the task file on its thread, held up by another program
// that holds the file open sharing nothing: the reader has ended by the time the window is
// gone, not left running (and posting to a window that no longer exists) as the program ends.
TEST_F(AdminTest, AReadUnderWayHasEndedWhenTheWindowEnds) {
    WriteTasks({{"Alpha", 1, true, "", {}}});
    StartAdmin();
    WriteTasks({{"Alpha", 1, true, "", {}}, {"Bravo", 1, true, "", {}}});
    const DWORD gui = GetCurrentThreadId();
    const HANDLE refused = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(refused, nullptr);
    std::atomic<DWORD> reader{0};
    RefusalHookScope hook([&](auto&&...) {
        if (GetCurrentThreadId() == gui || reader) return;
        reader = GetCurrentThreadId();
        SetEvent(refused);
    });
    HeldFile holder(taskFile, "-");
    ASSERT_TRUE(holder.Held());
    ReloadTaskList();
    ASSERT_EQ(WaitForSingleObject(refused, 60000), WAIT_OBJECT_0) << "no read met the holder";
    CloseHandle(refused);
    form->FormDestroy();
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, reader);
    // A thread that is gone cannot be opened at all.
    if (thread) {
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "the reader still runs";
        CloseHandle(thread);
    }
}

// The task names a step dialog offers: sorted without regard to case, each once in the
// spelling of its first row, at a cost that grows with the rows times their logarithm: names
// compared, counted (a search of the names kept for each row made 8 times the rows cost 64
// times the comparisons).
TEST_F(AdminTest, TheTaskNamesAreEachOnceInOrderAtACostInProportionToTheRows) {
    WriteTasks({});
    StartAdmin();
    TListView* list = form->lstProcesses;
    auto names = [&] {
        TStringList strings;
        FillTaskNames(strings);
        std::vector<std::string> out;
        for (int i = 0; i < strings.Count(); ++i) out.push_back(strings[i]);
        return out;
    };
    list->Clear();
    for (const char* name : {"beta", "Alpha", "BETA", "gamma", "alpha"}) list->AddItem(name);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    auto comparisons = [&](int count) {
        list->Clear();
        list->BeginUpdate();
        char name[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "Task %08d", (i * 7919) % count);
            list->AddItem(name);
        }
        list->EndUpdate();
        TStringList strings;
        size_t made = 0;
        FillTaskNames(strings, &made);
        EXPECT_EQ(strings.Count(), count);
        return made;
    };
    const size_t small = comparisons(1000), large = comparisons(8000);
    EXPECT_GE(small, 1000u - 1) << "each name is compared";
    EXPECT_LT(large, 16 * small) << small << " comparisons for 1,000 rows, " << large << " for 8,000";
    list->Clear();
}

// A rename the file refuses reads the file back into the list, and the rows may move then (the
// file read again under the lock holds other next runs): the old name goes back on the edited
// row, wherever it went, not on the row now in its place.
TEST_F(AdminTest, ARefusedRenameRestoresTheNameOfTheRowItBeganOnAfterTheRowsMoved) {
    auto save = [&](double alphaDay, double bravoDay) {
        TVTaskList tasks(taskFile);
        for (const auto& t : {std::make_pair("Alpha", alphaDay), std::make_pair("Bravo", bravoDay)}) {
            const TVTaskPtr task = tasks.Add();
            task->Name = t.first;
            task->TriggerBits = 1;
            task->Repeat = 1;
            task->Interval = 1;
            task->FrequencyUnit = fuDays;
            task->NextRun = EncodeDate(2030, 1, 1) + t.second;
            task->Steps.Add("REM: nothing");
        }
        ASSERT_TRUE(tasks.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    };
    save(0, 1);
    StartAdmin();
    form->lstProcessesColumnClick(2);  // Next Time
    const std::vector<std::string> before = Rows();
    save(1, 0);  // not read yet: no change flag
    ASSERT_TRUE(SetFileAttributesA(taskFile.c_str(), FILE_ATTRIBUTE_READONLY));
    RenameRow(before[0], "Renamed");
    SetFileAttributesA(taskFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Task File Error");
    EXPECT_EQ(Rows(), (std::vector<std::string>{before[1], before[0]}));
    for (const std::string& name : before) {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        const TVTaskPtr task = form->lstProcesses->ItemData<TVTask>(row);
        ASSERT_NE(task, nullptr) << name;
        EXPECT_EQ(task->Name, name);
    }
}

// ---- changes that meet a save waiting for the task file

// Sends DDE macros to the administrator's own topic from a thread of its own, as another
// program would.
class MacroThread : public TThread {
public:
    explicit MacroThread(std::vector<std::string> macros) : Macros(std::move(macros)) { Start(); }
    ~MacroThread() override { StopAndWait(); }
    std::atomic<int> Sent{0};

private:
    void Execute() override {
        TDdeClientConv conv;
        if (!conv.Connect(ProgramDdeService(), "System")) return;
        for (const std::string& m : Macros)
            if (conv.ExecuteMacro(m)) ++Sent;
    }
    std::vector<std::string> Macros;
};

// While a change waits for the task file (another program reads it for 3 s, sharing no
// delete), the user goes on: toggles of T6 ... T3 a tenth of a second apart after the one of
// T7, each selecting its row and choosing Enable/Disable from the list's menu; and the launcher
// tells of a status text. Every toggle reaches the file, after the one that waits and in the
// order made; each row shows what the file holds of its own task. The status bar says what the
// save waits for as long as it waits, and shows the launcher's text once it is over.
TEST_F(AdminTest, TogglesMadeWhileASaveWaitsForTheFileAreAllSavedAndShownOnTheirOwnRows) {
    const std::vector<std::string> names = {"T1", "T2", "T3", "T4", "T5", "T6", "T7"};
    std::vector<TaskSpec> specs;
    for (const std::string& n : names) specs.push_back({n, 0, true, "", {}});
    WriteTasks(specs);
    StartAdmin();
    const HWND window = form->Handle();
    const UINT toggle = static_cast<UINT>(form->MenuItem("itmToggle")->Command());
    const auto toggleRow = [&](const std::string& name) {
        form->lstProcesses->SetSelected(RowOf(name));
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(toggle, 0), 0);
    };

    HeldFile holder(taskFile);
    ASSERT_TRUE(holder.Held());
    const std::string waitText = "Waiting: another program holds the task file open...";
    // From the first refused move on, a tenth of a second apart: the next toggle, the
    // launcher's text once, and the holder lets go once it has held for 3 s and every toggle
    // was made.
    std::deque<std::string> toToggle = {"T6", "T5", "T4", "T3"};
    DWORD firstRefusal = 0;
    bool told = false;
    std::set<std::string> statusWhileWaiting;
    TTimer user;
    user.SetEnabled(false);
    user.SetInterval(100);
    user.SetOnTimer([&] {
        if (!told) {
            form->ShowLauncherStatus("Task ended: Elsewhere", true);
            told = true;
        }
        if (!toToggle.empty()) {
            toggleRow(toToggle.front());
            toToggle.pop_front();
        } else if (GetTickCount() - firstRefusal >= 3000) {
            user.SetEnabled(false);
            holder.Release();
        }
    });
    RefusalHookScope hook([&](const char* what, auto&&...) {
        if (std::string(what) != "move") return;
        if (!firstRefusal) {
            firstRefusal = GetTickCount();
            user.SetEnabled(true);
        }
        if (told && form->ServedWait()) statusWhileWaiting.insert(form->stbStatusBar->PanelText(1));
    });

    toggleRow("T7");
    const std::vector<bool> expected = {true, true, false, false, false, false, false};
    const auto fileActive = [&] {
        std::vector<bool> active;
        for (const std::string& n : names) {
            const TVTaskPtr t = FileTask(n);
            active.push_back(t && t->Active);
        }
        return active;
    };
    Pump(60000, [&] {
        return firstRefusal && toToggle.empty() && !user.Enabled() && !TaskFileChangeUnderWay() &&
               !form->ServedWait() && fileActive() == expected;
    });
    ASSERT_NE(firstRefusal, 0u) << "the save was never refused: the hold did not test it";
    EXPECT_EQ(fileActive(), expected);
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const TVTaskPtr inFile = FileTask(n);
        const int row = RowOf(n);
        ASSERT_TRUE(inFile);
        ASSERT_GE(row, 0);
        EXPECT_EQ(form->lstProcesses->SubItem(row, 4), inFile->Active ? "Active" : "Inactive");
        const TVTaskPtr shown = form->lstProcesses->ItemData<TVTask>(row);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->Active, inFile->Active);
    }
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front().Caption << ": " << boxes.Shown.front().Text;
    EXPECT_EQ(statusWhileWaiting, std::set<std::string>{waitText});
    EXPECT_EQ(form->stbStatusBar->PanelText(1), "Task ended: Elsewhere");
    EXPECT_TRUE(IsWindowEnabled(window));
}

// A rename in place waits for the task file (another program reads it for 3 s, sharing no
// delete) while a task ends, or another program sends UPDATE: the list is asked to reload in
// the middle of the save. Once saved, the row shows the new name and stays selected, also
// after a Refresh; and the task can be renamed again.
TEST_F(AdminTest, ARenameWhoseSaveWaitsThroughAReloadShowsTheNewNameSelected) {
    std::unique_ptr<MacroThread> update;
    const struct {
        const char* Case;
        std::function<void()> Reload;
    } cases[] = {
        {"a task ends", [] { PostPlainMessage(FindAdministratorWindow(), TVM_TASKENDED); }},
        {"another program sends UPDATE", [&] { update = std::make_unique<MacroThread>(std::vector<std::string>{"UPDATE"}); }},
    };
    WriteTasks({{"Alpha", 1, true, "", {}}, {"Bravo", 1, true, "", {}}, {"Charlie", 1, true, "", {}}});
    StartAdmin();
    std::string current = "Bravo";
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const std::string renamed = "Renamed " + std::to_string(++round);
        form->lstProcesses->SetSelected(RowOf(current));
        auto holder = std::make_unique<HeldFile>(taskFile);
        ASSERT_TRUE(holder->Held());
        DWORD firstRefusal = 0;
        {
            RefusalHookScope hook([&](const char* what, auto&&...) {
                if (std::string(what) != "move") return;
                if (!firstRefusal) {
                    firstRefusal = GetTickCount();
                    c.Reload();
                } else if (GetTickCount() - firstRefusal >= 3000) {
                    holder->Release();
                }
            });
            RenameRow(current, renamed);
        }
        holder.reset();
        update.reset();
        ASSERT_NE(firstRefusal, 0u) << "the save was never refused: the hold did not test it";
        EXPECT_EQ(FileNames(), (std::vector<std::string>{"Alpha", renamed, "Charlie"}));
        const auto shownSelected = [&] {
            const int row = RowOf(renamed);
            return row >= 0 && form->lstProcesses->Selected() == row && RowOf(current) < 0 &&
                   form->lstProcesses->ItemData<TVTask>(row) &&
                   form->lstProcesses->ItemData<TVTask>(row)->Name == renamed;
        };
        // The reloads asked for meanwhile are made once the save is done.
        Pump(60000, [&] { return !TaskFileChangeUnderWay() && shownSelected() && Rows().size() == 3; });
        EXPECT_TRUE(shownSelected()) << ::testing::PrintToString(Rows());
        EXPECT_EQ(Rows().size(), 3u) << ::testing::PrintToString(Rows());
        form->itmRefreshNowClick();
        EXPECT_GE(RowOf(renamed), 0) << ::testing::PrintToString(Rows());
        EXPECT_LT(RowOf(current), 0) << ::testing::PrintToString(Rows());
        EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front().Caption << ": " << boxes.Shown.front().Text;
        current = renamed;
    }
    RenameRow(current, "Again");
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"Alpha", "Again", "Charlie"}));
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front().Caption << ": " << boxes.Shown.front().Text;
}

// Copy and Delete of a row whose task is no longer in the file change nothing and rebuild the
// list, which then shows the file.
TEST_F(AdminTest, CopyAndDeleteOfATaskGoneFromTheFileRebuildTheList) {
    WriteTasks({{"Alpha", 1, true, "", {}}, {"Bravo", 1, true, "", {}}, {"Charlie", 1, true, "", {}}});
    StartAdmin();
    WriteTasks({{"Bravo", 1, true, "", {}}, {"Charlie", 1, true, "", {}}});
    form->lstProcesses->SetSelected(RowOf("Alpha"));
    form->mnuCloneClick();
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"Bravo", "Charlie"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Charlie", "Bravo"}));

    WriteTasks({{"Charlie", 1, true, "", {}}});
    form->lstProcesses->SetSelected(RowOf("Bravo"));
    boxes.Answers.push_back(idYes);
    form->comDeleteClick();
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"Charlie"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Charlie"}));
}

// Another program deletes a task and renames one through the lock: the reload that follows
// leaves exactly the file's tasks in the list, each row on its own task.
TEST_F(AdminTest, AReloadLeavesExactlyTheFilesTasksAfterAnotherProgramDeletesAndRenames) {
    WriteTasks({{"T0", 1, true, "", {}}, {"T1", 1, true, "", {}}, {"T2", 1, true, "", {}},
                {"T3", 1, true, "", {}}, {"T4", 1, true, "", {}}, {"T5", 1, true, "", {}}});
    StartAdmin();
    ASSERT_EQ(Rows().size(), 6u);
    ChildProcess peer(WinPath(TV_LOCK_PEER), "\"" + taskFile + "\" --delete T2 --rename T5 Zed --hold-ms 0");
    ASSERT_TRUE(peer.Started());
    int exit = -1;
    Pump(60000, [&] { return (exit = peer.Wait(0)) >= 0; });
    ASSERT_EQ(exit, 0);
    const std::vector<std::string> file{"T0", "T1", "T3", "T4", "Zed"};
    ASSERT_EQ(FileNames(), file);
    TVPreferences::SetFlag(ChangeFlag::TaskvaneChange, true);
    auto sortedRows = [&] {
        std::vector<std::string> rows = Rows();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    Pump(60000, [&] { return RowOf("Zed") >= 0 && sortedRows() == file; });
    EXPECT_EQ(sortedRows(), file);
    for (int r = 0; r < form->lstProcesses->Count(); ++r) {
        const TVTaskPtr task = form->lstProcesses->ItemData<TVTask>(r);
        ASSERT_NE(task, nullptr) << form->lstProcesses->Caption(r);
        EXPECT_EQ(task->Name, form->lstProcesses->Caption(r));
    }
}

TEST_F(AdminTest, RunAndStopByMessageAndByDdeWithTheLauncherStartedOnDemand) {
    // A stop ends a run between its steps.
    WriteTasks({{"Quick", 0, true, "", {"REM: nothing"}}, {"Slow", 0, true, "", std::vector<std::string>(20, "PAUSE: 1 seconds")}});
    StartLauncher();
    StartAdmin();
    TStatusBar* status = form->stbStatusBar;
    // The launcher's texts begin with the time.
    auto statusReads = [&](const std::string& text, DWORD ms = 60000) {
        auto ends = [&] {
            const std::string shown = status->PanelText(1);
            return shown.size() >= text.size() && shown.compare(shown.size() - text.size(), text.size(), text) == 0;
        };
        Pump(ms, ends);
        return ends();
    };

    // Run by message.
    form->lstProcesses->SetSelected(RowOf("Quick"));
    ASSERT_EQ(form->comLaunch->Caption(), "Run");
    form->comLaunchClick();
    EXPECT_TRUE(statusReads("Task ended: Quick")) << status->PanelText(1);
    const std::vector<AnsiString> recent = form->frmRecentMessages->Messages();
    EXPECT_FALSE(recent.empty());

    // A running task turns Run into Stop; Stop ends it.
    form->lstProcesses->SetSelected(RowOf("Slow"));
    form->comLaunchClick();
    Pump(60000, [&] { return form->lstProcesses->SubItem(RowOf("Slow"), 4) == "Running"; });
    form->lstProcesses->SetSelected(RowOf("Slow"));
    form->lstProcessesClick();
    EXPECT_EQ(form->comLaunch->Caption(), "Stop");
    form->mnuFileClick();
    EXPECT_TRUE(form->MenuItem("mnuEndTask")->Enabled());
    EXPECT_FALSE(form->MenuItem("mnuLaunch")->Enabled());
    form->comLaunchClick();
    Pump(60000, [] { return !TVPreferences::IsTaskRunning("Slow"); });
    EXPECT_FALSE(TVPreferences::IsTaskRunning("Slow"));

    // The processing switch: the tick at once, the button when the launcher answers.
    form->comToggleClick();
    EXPECT_FALSE(form->MenuItem("mnuProcessing")->Checked());
    Pump(60000, [&] { return form->comToggle->Caption() == "Resume"; });
    EXPECT_EQ(form->comToggle->Caption(), "Resume");
    form->comToggleClick();
    Pump(60000, [&] { return form->comToggle->Caption() == "Pause"; });
    EXPECT_EQ(form->comToggle->Caption(), "Pause");
    EXPECT_TRUE(form->MenuItem("mnuProcessing")->Checked());

    // Run by DDE with no launcher: it is started from the program folder, then runs the task.
    StopLauncher();
    ASSERT_EQ(FindLauncherWindow(), nullptr);
    const std::string onDemand = GetProgramDir() + "taskvane.exe";
    ASSERT_TRUE(CopyFileA(WinPath(TV_LAUNCHER).c_str(), onDemand.c_str(), FALSE));
    status->SetPanelText(1, "");
    form->lstProcesses->SetSelected(RowOf("Quick"));
    form->mnuLaunchClick();
    EXPECT_NE(FindLauncherWindow(), nullptr);
    EXPECT_TRUE(statusReads("Task ended: Quick")) << status->PanelText(1);
    StopLauncher();
    DeleteFileA(onDemand.c_str());
}

// A file written by hand or by an older administrator may hold two tasks whose names differ
// only in case. A name posted in a third case cannot say which one is meant: it is refused with
// one line in the log, however often it comes, and its atom is given back - kept, every later
// post of either name would arrive in its case (an atom keeps the case it was made with), and
// the Run button would run neither.
TEST_F(AdminTest, ANamePostedInTheCaseOfNeitherOfTwoTasksIsRefusedOnceAndRunsOfBothGoOn) {
    WriteTasks({{"Backup", 0, true, "", {"REM: one"}}, {"backup", 0, true, "", {"REM: two"}}});
    StartLauncher();
    StartAdmin();
    const std::string log = folder + "TASKVANE.LOG";
    auto count = [&](const std::string& text) {
        const std::string t = ReadText(log);
        size_t n = 0;
        for (size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1)) ++n;
        return n;
    };
    const std::string refused =
        "Ignored a posted launch command that names several tasks, each in another case, so none was run: \"BACKUP\"";
    ASSERT_TRUE(PostTextMessage(FindLauncherWindow(), TVM_LAUNCHTASK, "BACKUP"));
    Pump(60000, [&] { return count(refused) == 1; });
    ASSERT_EQ(count(refused), 1u) << ReadText(log);
    for (size_t round = 1; round <= 2; ++round) {
        for (const std::string name : {"Backup", "backup"}) {
            SCOPED_TRACE(name);
            form->lstProcesses->SetSelected(RowOf(name));
            ASSERT_EQ(form->comLaunch->Caption(), "Run");
            form->comLaunchClick();
            const std::string ended = name + "::Task \"" + name + "\" Ended.";
            Pump(60000, [&] { return count(ended) == round; });
            EXPECT_EQ(count(ended), round) << ReadText(log);
        }
        // Given back before the next round's runs are posted: while it lives, the Run button's
        // "Backup" is that same atom and arrives as "BACKUP" (an atom keeps the case it was
        // made with), which names neither task.
        ASSERT_TRUE(PostTextMessage(FindLauncherWindow(), TVM_LAUNCHTASK, "BACKUP"));
        Pump(60000, [] { return GlobalFindAtomA("BACKUP") == 0; });
        ASSERT_EQ(GlobalFindAtomA("BACKUP"), 0) << "the atom given back";
    }
    EXPECT_EQ(count(refused), 1u) << ReadText(log);
}

// ---- messages and the administrator's own DDE topic

// Another program posts our message numbers with atoms that are not texts for us: its own (with
// a length of its own), an integer atom, the window's class atom (under Wine class names share
// the table). Neither program may take them; a plain-atom launch of a task and a status text
// still work; the administrator logs each kind of ignored message once, the launcher each
// ignored name.
TEST_F(AdminTest, AnotherProgramsAtomsPostedToEitherWindowAreLeftToIt) {
    WriteTasks({{"Quick", 0, true, "", {"REM: nothing"}}});
    StartLauncher();
    StartAdmin();
    const struct {
        const char* to;
        const char* valid;
    } peers[] = {{"admin", "Status from a peer"}, {"launcher", "Quick"}};
    for (const auto& p : peers) {
        SCOPED_TRACE(p.to);
        ChildProcess peer(ChildProcess::Beside("msg_peer.exe"), std::string("foreign ") + p.to + " " + HexEncode(p.valid));
        ASSERT_TRUE(peer.Started());
        Pump(120000, [&] { return peer.Wait(0) >= 0; });
        // 4: the valid one was not taken; 5: another atom was; 6: the window's class is gone.
        EXPECT_EQ(peer.Wait(0), 0);
    }
    EXPECT_TRUE(FindLauncherWindow() && FindAdministratorWindow());
    const std::vector<AnsiString> shown = form->frmRecentMessages->Messages();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const AnsiString& m) { return m.find("Status from a peer") != AnsiString::npos; }));
    std::string log;
    auto ran = [&] {
        fileio::ReadAll(folder + "TASKVANE.LOG", log, nullptr, fileio::ReadWait());
        return log.find("Quick::Task \"Quick\" Ended.") != std::string::npos;
    };
    Pump(60000, ran);
    EXPECT_TRUE(ran()) << log;
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    std::vector<std::string> lines;
    for (const char* command : {"launch", "stop"}) {
        const std::string ignored = std::string("Ignored a posted ") + command + " command that ";
        // Each name the launcher was given once, whichever round posted it.
        for (const char* name : {"A peer's own atom", "Another atom of the peer", "#4660"})
            lines.push_back(ignored + "names no task of the list: \"" + name + "\"");
        lines.push_back(ignored + "carries no text");
    }
    for (const char* line : {"Settings: ignored a posted status text that names a window class",
                             "Settings: ignored a posted status text that gives a wrong length",
                             "Settings: ignored a posted status text that carries no text",
                             "Settings: ignored a posted task start that carries no text"})
        lines.push_back(line);
    for (const std::string& line : lines) EXPECT_EQ(count(line), 1u) << line << "\n" << log;
}

TEST_F(AdminTest, LauncherMessagesAndTheOwnDdeTopicReachTheWindow) {
    WriteTasks({{"Backup", 1, true, "", {}}});
    StartAdmin();
    HWND admin = FindAdministratorWindow();
    PostTextMessage(admin, TVM_TASKSTARTED, "Backup");
    Pump(60000, [&] { return form->stbStatusBar->PanelText(1) == "Task started: Backup"; });
    EXPECT_EQ(form->stbStatusBar->PanelText(1), "Task started: Backup");
    // The launcher's word on processing moves the switch and its tick.
    PostPlainMessage(admin, TVM_DISABLED);
    Pump(60000, [&] { return form->comToggle->Caption() == "Resume"; });
    EXPECT_FALSE(form->MenuItem("mnuProcessing")->Checked());
    PostPlainMessage(admin, TVM_ENABLED);
    Pump(60000, [&] { return form->comToggle->Caption() == "Pause"; });
    EXPECT_TRUE(form->MenuItem("mnuProcessing")->Checked());

    MacroThread client({"TASKSTART: Mail", "MESSAGE: Disk is full", "SHUTDOWN"});
    Pump(60000, [&] { return app->Terminated(); });
    EXPECT_EQ(client.Sent.load(), 3);
    EXPECT_EQ(form->stbStatusBar->PanelText(1), "Disk is full");
    EXPECT_EQ(form->frmRecentMessages->Messages().back(), "Disk is full");
    EXPECT_TRUE(app->Terminated());
}

TEST_F(AdminTest, RecentMessagesKeepTheLast51AndTheAboutBoxEndsOnEscapeOrAClick) {
    WriteTasks({});
    StartAdmin();
    for (int i = 1; i <= 52; ++i) form->frmRecentMessages->AddMessage("text " + std::to_string(i));
    const std::vector<AnsiString> kept = form->frmRecentMessages->Messages();
    ASSERT_EQ(kept.size(), 51u);
    EXPECT_EQ(kept.front(), "text 2");
    EXPECT_EQ(kept.back(), "text 52");
    form->itmRecentMessagesClick();
    EXPECT_TRUE(form->frmRecentMessages->Visible());
    EXPECT_TRUE(SaveScreenshot(form->frmRecentMessages->Handle(), "recent_messages"));
    // At the size it first opens, a status text of a task with a long name shows whole.
    EXPECT_TRUE(textfit::LineFits(form->frmRecentMessages->Control<TMemo>("memMessages")->Handle(),
                                  "Task stopped programatically: Backup the reports to the server"));
    form->frmRecentMessages->Close();
    EXPECT_FALSE(form->frmRecentMessages->Visible());
    EXPECT_FALSE(form->MenuItem("itmRecentMessages")->Checked());

    for (const char* how : {"Escape", "click"}) {
        SCOPED_TRACE(how);
        bool shown = false;
        if (!frmAbout) frmAbout = new TfrmAbout(form);
        modals.WhenModal(*frmAbout, [&] {
            shown = true;
            EXPECT_EQ(frmAbout->Control<TLabel>("lblVersion")->Text(), "Version 4.06c (Build 0)");
            // Centred on the screen at the size of its picture.
            RECT box, work;
            GetWindowRect(frmAbout->Handle(), &box);
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
            EXPECT_LE(std::abs((box.left + box.right) - (work.left + work.right)), 2);
            EXPECT_LE(std::abs((box.top + box.bottom) - (work.top + work.bottom)), 2);
            if (std::string(how) == "Escape") {
                EXPECT_TRUE(SaveScreenshot(frmAbout->Handle(), "about"));
                PostMessageA(frmAbout->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
            } else {
                frmAbout->Control<TImage>("Image1")->SetVisible(true);
                frmAbout->Image1Click();
            }
        });
        form->AboutTaskvane1Click();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(frmAbout->Visible());
    }
    frmAbout->Label3Click();
    EXPECT_EQ(shell.Files.back(), TfrmAbout::WebAddress);
}

TEST_F(AdminTest, LeavingSavesOnlyTheWindowsOwnPreferences) {
    WriteTasks({});
    StartAdmin();
    // Saved by another program while the window was open.
    WriteRawDword(ProductKeyPath, "ScanTime", 7);
    form->itmStatusbarClick();
    SetWindowPos(form->Handle(), nullptr, 10, 20, 600, 400, SWP_NOZORDER);
    form->FormDestroy();
    EXPECT_EQ(ReadRaw(ProductKeyPath, "ScanTime").Dword(), 7u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "SettingsWidth").Dword(), 600u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "ShowStatusbar").Dword(), 0u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "ShowToolbar").Dword(), 1u);
}

// ---- the real program

TEST_F(AdminTest, SettingsExeKeepsToOneInstanceAndEndsOnItsShutdownMacro) {
    WriteTasks({{"Backup", 1, true, "", {}}});
    ChildProcess first(WinPath(TV_SETTINGS), "");
    ASSERT_TRUE(first.Started());
    Pump(60000, [] { return FindAdministratorWindow() != nullptr; });
    HWND window = FindAdministratorWindow();
    ASSERT_NE(window, nullptr);
    Pump(60000, [&] { return IsWindowVisible(window) != FALSE; });
    EXPECT_TRUE(SaveScreenshot(window, "settings_exe"));
    // The product's icon on the title bar and the task bar: the program carries the icon its
    // window classes take, or the platform shows its default picture.
    HMODULE program = LoadLibraryExA(WinPath(TV_SETTINGS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(FindResourceA(program, "MAINICON", reinterpret_cast<LPCSTR>(RT_GROUP_ICON)), nullptr);
    FreeLibrary(program);
    ChildProcess second(WinPath(TV_SETTINGS), "");
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Wait(15000), 0);
    EXPECT_EQ(first.Wait(0), -1);  // still running
    EXPECT_EQ(FindAdministratorWindow(), window);
    TDdeClientConv conv;
    ASSERT_TRUE(conv.Connect("Settings", "System"));
    conv.ExecuteMacro("SHUTDOWN");
    conv.Disconnect();
    EXPECT_EQ(first.Wait(15000), 0);
    EXPECT_EQ(FindAdministratorWindow(), nullptr);
}

}  // namespace
