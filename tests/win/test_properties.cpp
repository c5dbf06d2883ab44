// The task properties dialog on the administrator's main window in this process, with the
// task file of the test and the real task-file lock: the checks before a save, what a save
// writes (only what the user changed, also when the launcher saved the task meanwhile), a
// lock held elsewhere, Previous and Next past rows without a task, step-builder results kept
// until OK, the hotkey text, and a screenshot of every page.
#include "AdminFixture.h"
#include "Screenshot.h"
#include "TextFit.h"

#include "administrator/Properties.h"
#include "classlib/DateTime.h"

namespace {

const char IpcKeyPath[] = "Software\\Kelmor\\Taskvane\\IPC";

const TDateTime StoredNextRun = EncodeDate(2030, 1, 2) + EncodeTime(3, 4, 5, 0);

class PropertiesTest : public AdminFixture {
protected:
    PropertiesTest() : AdminFixture("tvprops") {}

    void TearDown() override {
        delete frmProperties;
        frmProperties = nullptr;
        AdminFixture::TearDown();
    }

    // Tasks named as given, scheduled every day, with a hotkey text and a step each.
    void WriteTasks(const std::vector<std::string>& names) {
        TVTaskList list(taskFile);
        for (const std::string& name : names) {
            const TVTaskPtr t = list.Add();
            t->Name = name;
            t->Active = true;
            t->TriggerBits = 1 | 8;
            t->Hotkey = "%^f5";
            t->Repeat = 1;
            t->Interval = 3;
            t->FrequencyUnit = fuDays;
            t->ScheduleOptions = 2 | 16;
            t->NextRun = StoredNextRun;
            t->WindowTitle = "Untitled - Notepad";
            t->EventBits = 4;
            t->Steps.Add("REM: " + name);
            t->Details.Add("about " + name);
        }
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }

    void StartAdmin() {
        AdminFixture::StartAdmin();
        ASSERT_TRUE(form->StartedUp());
        frmProperties = new TfrmProperties(form);
    }

    // Opens the dialog on the row's task through the main window, as a double-click does,
    // runs body while it shows modally and returns once it has closed.
    void WithDialog(const std::string& row, const std::function<void(TfrmProperties&)>& body) {
        ASSERT_GE(RowOf(row), 0) << row;
        form->lstProcesses->SetSelected(RowOf(row));
        bool ran = false;
        TTimer timer;
        timer.SetInterval(50);
        timer.SetOnTimer([&] {
            if (!frmProperties->Modal() || ran) return;
            ran = true;
            timer.SetEnabled(false);
            body(*frmProperties);
            // Whatever the body left open is cancelled.
            if (frmProperties->Modal()) frmProperties->CancelBtn->Click();
        });
        form->lstProcessesDblClick();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(frmProperties->Visible());
    }
};

// ---- the checks before a save

TEST_F(PropertiesTest, ChecksRefuseWhatCannotBeSavedAndPassTheRest) {
    WriteTasks({"alpha", "beta", "gamma"});
    StartAdmin();
    struct Case {
        const char* What;
        std::function<void(TfrmProperties&)> Change;
        const char* Message;  // "" passes
    };
    const std::vector<Case> cases = {
        {"own name", [](TfrmProperties&) {}, ""},
        {"empty name", [](TfrmProperties& d) { d.edtTaskName->SetText(""); }, "You must give this task a name."},
        {"blank name", [](TfrmProperties& d) { d.edtTaskName->SetText("   "); }, "You must give this task a name."},
        {"another task's name", [](TfrmProperties& d) { d.edtTaskName->SetText("gamma"); },
         "A task by this name already exists.  Please choose another name."},
        {"the first task's name", [](TfrmProperties& d) { d.edtTaskName->SetText("alpha"); },
         "A task by this name already exists.  Please choose another name."},
        {"a name differing in case", [](TfrmProperties& d) { d.edtTaskName->SetText("GAMMA"); },
         "A task by this name already exists.  Please choose another name."},
        {"its own name in another case", [](TfrmProperties& d) { d.edtTaskName->SetText("BETA"); }, ""},
        {"a quote and a comma in the name", [](TfrmProperties& d) { d.edtTaskName->SetText("say \"hi\", now"); },
         "A task name cannot hold a double quote (\") or a comma (,)."},
        {"a name too long", [](TfrmProperties& d) { d.edtTaskName->SetText(std::string(300, 'n')); },
         "A task name can be at most 255 characters long."},
        {"watcher without a title",
         [](TfrmProperties& d) {
             d.chkWindowAppears->SetChecked(true);
             d.cboWindows->SetText("");
         },
         "You must select a window title to wait for."},
        {"watcher unticked without a title", [](TfrmProperties& d) { d.cboWindows->SetText(""); }, ""},
        {"hotkey ticked without a key", [](TfrmProperties& d) { d.htkHotkeyS->SetHotKey(scNone); },
         "You must choose a key for the hotkey."},
        {"hotkey on a key the task file has no name for",
         [](TfrmProperties& d) { d.htkHotkeyS->SetHotKey(ShortCut(VK_OEM_1, ssCtrl | ssAlt)); },
         "This key cannot be used for a hotkey.  Please choose another key."},
        {"hotkey unticked without a key",
         [](TfrmProperties& d) {
             d.chkHotkey1->SetChecked(false);
             d.htkHotkeyS->SetHotKey(scNone);
         },
         ""},
        {"count 0", [](TfrmProperties& d) { d.edtScalar->SetText("0"); }, "This value must be greater than zero."},
        {"count empty", [](TfrmProperties& d) { d.edtScalar->SetText(""); }, "This value must be greater than zero."},
        {"count too large", [](TfrmProperties& d) { d.edtScalar->SetText("100001"); },
         "This value must not be greater than 100000."},
        {"count beyond a number", [](TfrmProperties& d) { d.edtScalar->SetText("99999999999"); },
         "This value must not be greater than 100000."},
        {"count at the bound", [](TfrmProperties& d) { d.edtScalar->SetText("100000"); }, ""},
        {"count pasted as no number", [](TfrmProperties& d) { d.edtScalar->SetText("1a"); },
         "'1a' is not a valid integer value."},
        {"count pasted with blanks", [](TfrmProperties& d) { d.edtScalar->SetText(" 12 "); }, ""},
        {"count 0 with Once",
         [](TfrmProperties& d) {
             d.edtScalar->SetText("0");
             d.radEvery->SetChecked(false);
             d.radOnce->SetChecked(true);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        boxes.Shown.clear();
        bool passed = false;
        WithDialog("beta", [&](TfrmProperties& d) {
            c.Change(d);
            passed = d.ValidateProperties();
        });
        EXPECT_EQ(passed, *c.Message == 0);
        if (*c.Message) {
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown[0].Text, c.Message);
        } else {
            EXPECT_TRUE(boxes.Shown.empty());
        }
    }
    // None of it was saved.
    EXPECT_NE(FileTask("beta"), nullptr);
    EXPECT_EQ(FileTask("beta")->Interval, 3);
}

// The name field left empty is refused as the user leaves it for another field of the dialog,
// and the focus goes back to it; leaving for Cancel asks nothing. A name that is not empty
// becomes the heading and the caption.
TEST_F(PropertiesTest, AnEmptyNameIsRefusedAsTheFieldIsLeft) {
    WriteTasks({"alpha"});
    StartAdmin();
    const struct {
        const char* Name;
        const char* LeftFor;  // the control the focus goes to, as a click or Tab gives it
        bool Told;
        const char* Heading;
    } cases[] = {
        {"", "chkStatus", true, "alpha"},
        {"  ", "chkStatus", true, "alpha"},
        {"", "edtTaskName", false, "alpha"},  // the field is not left
        {"", "CancelBtn", false, "alpha"},
        {"alpha two", "chkStatus", false, "alpha two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.Name + "' left for " + c.LeftFor);
        boxes.Shown.clear();
        HWND focus = nullptr;
        std::string heading, caption;
        WithDialog("alpha", [&](TfrmProperties& d) {
            d.edtTaskName->SetFocus();
            d.edtTaskName->SetText(c.Name);
            const std::string to = c.LeftFor;
            SetFocus((to == "chkStatus" ? static_cast<TControl*>(d.chkStatus)
                      : to == "CancelBtn" ? static_cast<TControl*>(d.CancelBtn)
                                          : static_cast<TControl*>(d.edtTaskName))->Handle());
            focus = GetFocus() == d.edtTaskName->Handle() ? d.edtTaskName->Handle() : nullptr;
            heading = d.lblTaskName->Text();
            caption = d.Caption();
        });
        if (c.Told) {
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown[0].Text, "You must give this task a name.");
            EXPECT_EQ(boxes.Shown[0].Caption, "Need a name");
            EXPECT_NE(focus, nullptr) << "the focus is not back in the name field";
        } else {
            EXPECT_TRUE(boxes.Shown.empty());
        }
        EXPECT_EQ(heading, c.Heading);
        EXPECT_EQ(caption, std::string("Task Properties - ") + c.Heading);
    }
    EXPECT_NE(FileTask("alpha"), nullptr);
}

// A rename is checked against the file as it is read again under the lock: another program
// may have given a task the new name since the dialog checked the list it showed.
TEST_F(PropertiesTest, ARenameToANameAnotherProgramGaveMeanwhileIsRefusedUnderTheLock) {
    WriteTasks({"alpha", "beta"});
    StartAdmin();
    bool stillOpen = false;
    int peerExit = -1;
    WithDialog("beta", [&](TfrmProperties& d) {
        d.edtTaskName->SetText("Delta");
        // Another program renames alpha to delta under the lock while the dialog is open.
        ChildProcess peer(WinPath(TV_LOCK_PEER), " \"" + taskFile + "\" --rename alpha delta --hold-ms 0");
        peerExit = peer.Wait(60000);
        d.OKBtn->Click();
        stillOpen = d.Modal() && d.ModalResult() == mrNone;
    });
    ASSERT_EQ(peerExit, 0);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "A task by this name already exists.  Please choose another name.");
    ASSERT_NE(FileTask("beta"), nullptr);
    ASSERT_NE(FileTask("delta"), nullptr);
    EXPECT_EQ(FileTask("delta")->Steps.Text(), "REM: alpha\r\n");
}

TEST_F(PropertiesTest, EnterOnAZeroCountKeepsTheDialogOpenAndTheFileAsItWas) {
    WriteTasks({"alpha"});
    StartAdmin();
    bool stillOpen = false;
    WithDialog("alpha", [&](TfrmProperties& d) {
        d.pgcProperties->SetActivePage(d.tbsFrequency);
        d.edtScalar->SetText("0");
        d.edtScalar->SetFocus();
        // Enter in the count: the dialog manager presses the default button.
        SendMessageA(d.Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(d.OKBtn->Handle()));
        stillOpen = d.Modal() && d.ModalResult() == mrNone;
    });
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Invalid Entry");
    EXPECT_EQ(FileTask("alpha")->Interval, 3);
}

// ---- what a save writes

TEST_F(PropertiesTest, OkWritesWhatTheUserChangedAndKeepsWhatTheLauncherSavedMeanwhile) {
    WriteTasks({"alpha", "beta"});
    StartAdmin();
    const TDateTime advanced = StoredNextRun + 3;
    WithDialog("alpha", [&](TfrmProperties& d) {
        // The launcher runs the task meanwhile and saves its next run time.
        ASSERT_TRUE(EditTask(*AdminTaskList, "alpha", 1, ChangeFlag::TaskvaneChange, LockWait::Patient,
                             [&](TVTask& t) { t.NextRun = advanced; }));
        d.edtTaskName->SetText("alpha two");
        d.chkStatus->SetChecked(true);
        d.edtDetails->SetText("new details\r\nsecond line");
        // Unticking the hotkey keeps its text; Once keeps the count and the unit.
        d.chkHotkey1->SetChecked(false);
        d.radEvery->SetChecked(false);
        d.radOnce->SetChecked(true);
        d.rdgWhenToRun->SetItemIndex(2);
        d.OKBtn->Click();
    });
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(FileTask("alpha"), nullptr);
    const TVTaskPtr t = FileTask("alpha two");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NextRun.Val, advanced.Val);
    EXPECT_FALSE(t->Active);
    EXPECT_EQ(t->Details.Text(), "new details\r\nsecond line\r\n");
    EXPECT_EQ(t->TriggerBits, 1);
    EXPECT_EQ(t->Hotkey, "%^f5");
    EXPECT_EQ(t->Repeat, 0);
    EXPECT_EQ(t->Interval, 3);
    EXPECT_EQ(t->FrequencyUnit, fuDays);
    EXPECT_EQ(t->ScheduleOptions, 4 | 16);
    EXPECT_EQ(t->WindowTitle, "Untitled - Notepad");
    EXPECT_EQ(t->Steps.Text(), "REM: alpha\r\n");
    EXPECT_TRUE(TVPreferences::GetFlag(ChangeFlag::SettingsChange));
    EXPECT_GE(RowOf("alpha two"), 0);
    EXPECT_EQ(form->lstProcesses->Caption(form->lstProcesses->Selected()), "alpha two");

    // A schedule the user sets is written, to the second; a new hotkey, unit and count too.
    const TDateTime chosen = EncodeDate(2031, 5, 6) + EncodeTime(7, 8, 9, 0);
    WithDialog("beta", [&](TfrmProperties& d) {
        d.dtpLaunchDate->SetDateTime(chosen);
        d.dtpLaunchTime->SetDateTime(chosen + 250 * OneMillisecond);
        d.htkHotkeyS->SetHotKey(ShortCut(VK_HOME, ssCtrl | ssAlt));
        d.edtScalar->SetText(" 15 ");  // pasted with blanks round it
        d.rdgDivision->SetItemIndex(1);  // Minutes
        d.chkWinEvents->SetChecked(true);
        d.lstEvents->SetChecked(0, true);
        d.OKBtn->Click();
    });
    const TVTaskPtr b = FileTask("beta");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(DateTimeToStr(b->NextRun), DateTimeToStr(chosen));
    EXPECT_EQ(b->Hotkey, "%^home");
    EXPECT_EQ(b->Interval, 15);
    EXPECT_EQ(b->FrequencyUnit, fuMinutes);
    EXPECT_EQ(b->TriggerBits, 1 | 2 | 8);
    EXPECT_EQ(b->EventBits, 1);
    // Shown again as it was stored.
    WithDialog("beta", [&](TfrmProperties& d) {
        EXPECT_EQ(d.htkHotkeyS->HotKey(), ShortCut(VK_HOME, ssCtrl | ssAlt));
        EXPECT_EQ(d.rdgDivision->ItemIndex(), 1);
        EXPECT_EQ(d.edtScalar->Text(), "15");
        EXPECT_TRUE(d.lstEvents->Checked(0));
        EXPECT_FALSE(d.lstEvents->Checked(2));
    });
}

TEST_F(PropertiesTest, ALockHeldElsewhereIsToldAndTheDialogStaysOpenUntilTheSaveCanBeMade) {
    WriteTasks({"alpha"});
    StartAdmin();
    bool openAfterRefusal = false;
    WithDialog("alpha", [&](TfrmProperties& d) {
        d.edtDetails->SetText("kept");
        ASSERT_TRUE(WriteRawDword(IpcKeyPath, "FileLocked", 1));
        d.OKBtn->Click();
        openAfterRefusal = d.Modal() && d.ModalResult() == mrNone;
        TVPreferences::ClearFileLock();
        d.OKBtn->Click();
    });
    EXPECT_TRUE(openAfterRefusal);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "The task could not be saved because the task file is in use.  Please try again.");
    EXPECT_EQ(FileTask("alpha")->Details.Text(), "kept\r\n");
}

// A save the file refused leaves its change in the list's copy only: the next reload (a task
// ended) shows the file again, not the change.
TEST_F(PropertiesTest, AfterASaveTheFileRefusedTheNextReloadShowsTheFile) {
    WriteTasks({"alpha", "beta"});
    StartAdmin();
    ASSERT_TRUE(SetFileAttributesA(taskFile.c_str(), FILE_ATTRIBUTE_READONLY));
    WithDialog("alpha", [&](TfrmProperties& d) {
        d.edtTaskName->SetText("gamma");
        d.OKBtn->Click();
    });
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Not saved");
    // Said as the wizard says it: the reason, and that the user may try again.
    EXPECT_EQ(boxes.Shown[0].Text.find("The task could not be saved: '" + taskFile + "' is read-only"), 0u)
        << boxes.Shown[0].Text;
    const std::string tail = "\n\nThe task file was left as it is.  Please try again.";
    EXPECT_TRUE(boxes.Shown[0].Text.size() > tail.size() &&
                boxes.Shown[0].Text.compare(boxes.Shown[0].Text.size() - tail.size(), tail.size(), tail) == 0)
        << boxes.Shown[0].Text;
    SetFileAttributesA(taskFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(PostPlainMessage(form->Handle(), TVM_TASKENDED));
    Pump(3000, [&] { return RowOf("gamma") >= 0; });
    EXPECT_LT(RowOf("gamma"), 0);
    EXPECT_GE(RowOf("alpha"), 0);
    EXPECT_EQ(FileTask("alpha")->Name, "alpha");
}

TEST_F(PropertiesTest, ATaskGoneFromTheFileIsToldAndNothingIsWritten) {
    WriteTasks({"alpha", "beta"});
    StartAdmin();
    WithDialog("alpha", [&](TfrmProperties& d) {
        ASSERT_TRUE(EditTask(*AdminTaskList, "alpha", 1, ChangeFlag::TaskvaneChange, LockWait::Patient,
                             [&](TVTask& t) { t.Name = "renamed"; }));
        d.edtDetails->SetText("lost");
        d.OKBtn->Click();
    });
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Task Missing!");
    EXPECT_EQ(FileTask("renamed")->Details.Text(), "about alpha\r\n");
    EXPECT_EQ(ReadRaw(IpcKeyPath, "FileLocked").Dword(), 0u);
}

// ---- steps

TEST_F(PropertiesTest, StepBuilderResultsAreWrittenOnOkOnlyAndCancelLeavesTheTask) {
    WriteTasks({"alpha"});
    StartAdmin();
    int builderCalls = 0;
    frmProperties->OnEditSteps = [&](TVTask& copy) {
        ++builderCalls;
        EXPECT_EQ(copy.Steps.Text(), "REM: alpha\r\n");
        copy.Steps.Add("PAUSE: 1");
        copy.DisabledSteps.Add("1");
        return true;
    };
    WithDialog("alpha", [&](TfrmProperties& d) {
        d.comEditTask->Click();
        EXPECT_EQ(d.edtMacroView->Text(), "REM: alpha\r\nPAUSE: 1");
        d.CancelBtn->Click();
    });
    EXPECT_EQ(FileTask("alpha")->Steps.Text(), "REM: alpha\r\n");
    EXPECT_EQ(AdminTaskList->GetTask(0)->Steps.Text(), "REM: alpha\r\n");
    EXPECT_EQ(AdminTaskList->GetTask(0)->DisabledSteps.Count(), 0);
    WithDialog("alpha", [&](TfrmProperties& d) {
        d.comEditTask->Click();
        d.OKBtn->Click();
    });
    EXPECT_EQ(builderCalls, 2);
    const TVTaskPtr t = FileTask("alpha");
    EXPECT_EQ(t->Steps.Text(), "REM: alpha\r\nPAUSE: 1\r\n");
    EXPECT_EQ(t->DisabledSteps.Text(), "1\r\n");
}

// ---- previous and next

TEST_F(PropertiesTest, PreviousAndNextFollowTheListAndPassRowsWithoutATask) {
    WriteTasks({"a", "b", "c"});
    StartAdmin();
    // Rows are sorted by name, greatest first: c, b, a; a row whose task is gone is put
    // between c and b. Nothing is changed, so no save rebuilds the rows.
    TListView* list = form->lstProcesses;
    ASSERT_EQ(list->Caption(0), "c");
    list->AddItem("ghost");
    for (int g = list->Count() - 1; g > 1; --g) list->SwapItems(g, g - 1);
    ASSERT_EQ(list->Caption(1), "ghost");
    std::vector<std::string> shown;
    WithDialog("c", [&](TfrmProperties& d) {
        // Set when the dialog became the active form.
        EXPECT_FALSE(d.comPrev->Enabled());
        EXPECT_TRUE(d.comNext->Enabled());
        d.comNext->Click();
        shown.push_back(d.edtTaskName->Text());
        EXPECT_TRUE(d.comPrev->Enabled());
        d.comNext->Click();
        shown.push_back(d.edtTaskName->Text());
        EXPECT_FALSE(d.comNext->Enabled());
        d.comPrev->Click();
        d.comPrev->Click();
        shown.push_back(d.edtTaskName->Text());
        EXPECT_FALSE(d.comPrev->Enabled());
        EXPECT_EQ(d.Caption(), "Task Properties - c");
        // Activation back from a window that is no form (a message box, another program's
        // window) is no new active form: what the dialog holds stays.
        d.comPrev->SetEnabled(true);
        HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                     nullptr, nullptr);
        SetActiveWindow(other);
        SetActiveWindow(d.Handle());
        EXPECT_TRUE(d.comPrev->Enabled());
        // Another form was active in between: the buttons are set again.
        SendMessageA(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
        SetActiveWindow(other);
        SetActiveWindow(d.Handle());
        EXPECT_FALSE(d.comPrev->Enabled());
        DestroyWindow(other);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(boxes.Shown.empty());
}

// ---- with the launcher

TEST_F(PropertiesTest, AScheduleMadeInTheDialogIsRunByTheLauncherOnTime) {
    {
        // A task with no trigger yet.
        TVTaskList list(taskFile);
        const TVTaskPtr t = list.Add();
        t->Name = "Tick";
        t->Active = true;
        t->Steps.Add("REM: tick");
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    // A folder of an earlier run may hold its log.
    const std::string log = folder + "TASKVANE.LOG";
    fileio::Remove(log);
    StartLauncher();
    StartAdmin();
    TDateTime due;
    WithDialog("Tick", [&](TfrmProperties& d) {
        due = DropMilliseconds(Now() + 6 * OneSecond);
        ScheduleDaily(d, due);
        d.OKBtn->Click();
    });
    ASSERT_TRUE(boxes.Shown.empty());
    const TVTaskPtr saved = FileTask("Tick");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->TriggerBits, 1);
    ASSERT_TRUE(ExpectStartedOnTime(log, "Tick", due).has_value());
    // The launcher moved the next run on by a day.
    ASSERT_TRUE(NextRunMovedPast("Tick", due));
    EXPECT_NEAR(FileTask("Tick")->NextRun.Val, due.Val + 1, OneSecond);
}

// ---- the pages

TEST_F(PropertiesTest, EveryPageAsTheUserSeesIt) {
    WriteTasks({"Backup the reports", "b"});
    {
        TVTaskList list(taskFile);
        list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
        const TVTaskPtr t = list.GetTask(0);
        t->TriggerBits = 1 | 2 | 4 | 8;
        t->Steps.Add("RUN: \"notepad.exe\",\"\",1");
        t->Steps.Add("PAUSE: 5");
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    StartAdmin();
    WithDialog("Backup the reports", [&](TfrmProperties& d) {
        EXPECT_EQ(d.Caption(), "Task Properties - Backup the reports");
        EXPECT_EQ(d.pgcProperties->TabCaptions(),
                  (std::vector<AnsiString>{"Settings", "Triggers", "Frequency", "Late Tasks", "Details"}));
        const struct {
            TTabSheet* Page;
            const char* File;
        } pages[] = {{d.tbsSettings, "properties_settings"},
                     {d.tbsTriggers, "properties_triggers"},
                     {d.tbsFrequency, "properties_frequency"},
                     {d.tbsLateTasks, "properties_late_tasks"},
                     {d.tbsDetails, "properties_details"}};
        for (const auto& p : pages) {
            d.pgcProperties->SetActivePage(p.Page);
            EXPECT_EQ(d.pgcProperties->ActivePage(), p.Page);
            // The page's own controls show, the others' do not.
            for (const auto& q : pages)
                for (TControl* c : q.Page->PageControls()) EXPECT_EQ(c->Visible(), q.Page == p.Page) << c->Name();
            EXPECT_TRUE(SaveScreenshot(d.Handle(), p.File)) << p.File;
            EXPECT_EQ(textfit::Describe(textfit::Check(d.Handle())), "") << p.File;
        }
        // Unticking Scheduled takes the Frequency and Late Tasks tabs away together.
        d.pgcProperties->SetActivePage(d.tbsFrequency);
        d.chkScheduled->SetChecked(false);
        d.chkScheduledClick();
        EXPECT_EQ(d.pgcProperties->TabCaptions(), (std::vector<AnsiString>{"Settings", "Triggers", "Details"}));
        EXPECT_NE(d.pgcProperties->ActivePage(), d.tbsFrequency);
        // The count takes digits only.
        d.chkScheduled->SetChecked(true);
        d.chkScheduledClick();
        d.pgcProperties->SetActivePage(d.tbsFrequency);
        d.edtScalar->SetText("");
        for (char c : std::string("1x2 3"))
            SendMessageA(d.edtScalar->Handle(), WM_CHAR, static_cast<unsigned char>(c), 1);
        EXPECT_EQ(d.edtScalar->Text(), "123");
    });
}

}  // namespace
