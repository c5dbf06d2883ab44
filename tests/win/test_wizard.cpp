// The new-task wizard over the administrator's main window in this process, with the test's
// task file, the real task-file lock and the real launcher: the pages each trigger choice
// leads through, the refusals, what Finish writes and that the running launcher then runs it
// on time, a file that could not be read or a lock held elsewhere, the step builder's result
// taken only whole, and a picture of every page.
#include "AdminFixture.h"
#include "Screenshot.h"
#include "TextFit.h"

#include "administrator/AddTaskWizard.h"
#include "administrator/AdminRules.h"
#include "administrator/StepBuilder.h"
#include "administrator/StepCommands.h"
#include "classlib/DateTime.h"
#include "classlib/SysUtils.h"
#include "classlib/Timer.h"

#include <vector>

namespace {

// The registry key whose FileLocked value the lock case sets to 1, so the task-file lock looks
// held by another program. Every case expects the value to be back at 0 when it ends.
const char IpcKeyPath[] = "Software\\Kelmor\\Taskvane\\IPC";

// The fixture uses form, boxes, modals, folder and taskFile, all taken from AdminFixture.
// boxes.Shown records each message box that was shown, and boxes.Answers supplies the replies to
// give them.
class WizardTest : public AdminFixture {
protected:
    WizardTest() : AdminFixture("tvwizard") {}

    // The main window with its wizard, the wizard shown from the menu (not modally), so that
    // the test presses its buttons itself.
    TfrmAddTaskWizard& Open() {
        // The main window and its wizard are built only on the first call. Later calls just click
        // the menu item again, so a second run within one test reuses the same wizard, which is
        // reached through frmAddTaskWizard.
        if (!form) {
            StartAdmin();
            new TfrmAddTaskWizard(form);
        }
        form->MenuItem("mnuNewTask")->Click();
        EXPECT_TRUE(frmAddTaskWizard->Visible());
        return *frmAddTaskWizard;
    }

    // Sets the box and then runs the handler it is given. The handler brings the box's dependent
    // controls up to date. The empty lambdas are used for chkScheduled, whose state the cases read
    // only when Next is pressed.
    static void Check(TCheckBox* box, bool on, const std::function<void()>& click) {
        box->SetChecked(on);
        click();
    }

    // The pages shown: the current one, and no other.
    static void ExpectOnlyPage(TfrmAddTaskWizard& w, int page) {
        EXPECT_EQ(w.WizardPage, page);
        // A page counts as shown only while it is the current WizardPage. Every page of the flow
        // is checked each time.
        for (int p : {1, 10, 2, 3, 4, 20, 5, 6}) EXPECT_EQ(w.PageShown(p), p == page) << "page " << p;
    }
};

// ---- page flow

TEST_F(WizardTest, PagesFollowTheTriggersForwardAndBack) {
    // Forward lists the page reached after each Next press, and Back the page reached after each
    // Back press. For example, Scheduled adds pages 2, 3 and 4, Events adds page 20, and each Back
    // list retraces its Forward list from page 5 down to page 1.
    WriteTasks({"alpha"});
    const struct {
        const char* What;
        bool Scheduled, Events;
        std::vector<int> Forward, Back;
    } cases[] = {
        {"no trigger", false, false, {10, 5, 6}, {5, 10, 1}},
        {"scheduled", true, false, {10, 2, 3, 4, 5, 6}, {5, 4, 3, 2, 10, 1}},
        {"events", false, true, {10, 20, 5, 6}, {5, 20, 10, 1}},
        {"scheduled and events", true, true, {10, 2, 3, 4, 20, 5, 6}, {5, 20, 4, 3, 2, 10, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TfrmAddTaskWizard& w = Open();
        ExpectOnlyPage(w, 1);
        EXPECT_FALSE(w.comBack->Enabled());
        w.edtTaskName->SetText("flow");
        for (int page : c.Forward) {
            // The triggers are chosen only while page 10 is current, that is, just before the Next
            // that leaves it.
            if (w.WizardPage == 10) {
                Check(w.chkScheduled, c.Scheduled, [] {});
                Check(w.chkWinEvents, c.Events, [&] { w.chkWinEventsClick(); });
            }
            w.comNext->Click();
            ExpectOnlyPage(w, page);
            EXPECT_TRUE(w.comBack->Enabled());
            // Only the summary page, 6, turns Next into Finish.
            EXPECT_EQ(w.comNext->Text(), page == 6 ? "&Finish" : "&Next ->");
        }
        for (int page : c.Back) {
            w.comBack->Click();
            ExpectOnlyPage(w, page);
        }
        EXPECT_FALSE(w.comBack->Enabled());
        EXPECT_EQ(w.comNext->Text(), "&Next ->");
        // Back on the first page does nothing; Cancel closes and resets.
        w.comBack->Click();
        ExpectOnlyPage(w, 1);
        w.comCancel->Click();
        EXPECT_FALSE(w.Visible());
        EXPECT_EQ(w.edtTaskName->Text(), "");
        EXPECT_FALSE(w.chkScheduled->Checked());
    }
    // Neither a message box nor the "flow" task may appear, because each run ends with Cancel.
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(FileTask("flow"), nullptr);
}

// ---- refusals

TEST_F(WizardTest, RefusalsTellWhyAndKeepThePage) {
    WriteTasks({"alpha"});
    // One character over MaxTaskName. The expected text gives 255 as the limit.
    const std::string longName(MaxTaskName + 1, 'n');
    const struct {
        const char* What;
        int Page;  // the page the change is made on
        std::function<void(TfrmAddTaskWizard&)> Change;
        const char* Text;
        const char* Caption;
        // Only the watcher case that leaves by Back sets this. It shows that the missing title is
        // also refused when going back.
        bool Back = false;  // leave by Back instead of Next
    } cases[] = {
        {"empty name", 1, [](TfrmAddTaskWizard& w) { w.edtTaskName->SetText(""); },
         "You must enter a name for the task before continuing.", "Missing Taskname"},
        {"blank name", 1, [](TfrmAddTaskWizard& w) { w.edtTaskName->SetText("   "); },
         "You must enter a name for the task before continuing.", "Missing Taskname"},
        {"a quote in the name", 1, [](TfrmAddTaskWizard& w) { w.edtTaskName->SetText("say \"hi\""); },
         "A task name cannot hold a double quote (\") or a comma (,).", "Invalid Name"},
        {"a comma in the name", 1, [](TfrmAddTaskWizard& w) { w.edtTaskName->SetText("one, two"); },
         "A task name cannot hold a double quote (\") or a comma (,).", "Invalid Name"},
        {"a name too long", 1, [&](TfrmAddTaskWizard& w) { w.edtTaskName->SetText(longName); },
         "A task name can be at most 255 characters long.", "Invalid Name"},
        {"watcher without a title", 10,
         [](TfrmAddTaskWizard& w) {
             Check(w.chkWindowAppears, true, [&] { w.chkWindowAppearsClick(); });
             w.cboWindows->SetText("");
         },
         "You must select a window title to wait for.", "No window selected"},
        {"watcher without a title, going back", 10,
         [](TfrmAddTaskWizard& w) {
             Check(w.chkWindowAppears, true, [&] { w.chkWindowAppearsClick(); });
             w.cboWindows->SetText("");
         },
         "You must select a window title to wait for.", "No window selected", true},
        {"hotkey without a key", 10,
         [](TfrmAddTaskWizard& w) {
             Check(w.chkHotkey1, true, [&] { w.chkHotkey1Click(); });
             w.htkHotkey->SetHotKey(scNone);
         },
         "You must choose a key for the hotkey.", "No hotkey"},
        // Keys the hotkey control offers but the task file has no name for.
        {"hotkey on the number pad", 10,
         [](TfrmAddTaskWizard& w) {
             Check(w.chkHotkey1, true, [&] { w.chkHotkey1Click(); });
             w.htkHotkey->SetHotKey(ShortCut(VK_NUMPAD1, ssCtrl | ssAlt));
         },
         "This key cannot be used for a hotkey.  Please choose another key.", "No hotkey"},
        {"hotkey on Pause", 10,
         [](TfrmAddTaskWizard& w) {
             Check(w.chkHotkey1, true, [&] { w.chkHotkey1Click(); });
             w.htkHotkey->SetHotKey(ShortCut(VK_PAUSE, ssCtrl | ssAlt));
         },
         "This key cannot be used for a hotkey.  Please choose another key.", "No hotkey"},
        {"count pasted as no number", 2,
         [](TfrmAddTaskWizard& w) {
             Check(w.radEvery, true, [&] { w.radEveryClick(); });
             // The two radio buttons are set separately, so the test clears radOnce itself and the
             // page reads as "every".
             w.radOnce->SetChecked(false);
             w.edtScalar->SetText("1a");
         },
         "'1a' is not a valid integer value.", "Invalid Entry"},
        {"count 0", 2,
         [](TfrmAddTaskWizard& w) {
             Check(w.radEvery, true, [&] { w.radEveryClick(); });
             w.radOnce->SetChecked(false);
             w.edtScalar->SetText("0");
         },
         "This value must be greater than zero.", "Invalid Entry"},
        {"count too large", 2,
         [](TfrmAddTaskWizard& w) {
             Check(w.radEvery, true, [&] { w.radEveryClick(); });
             w.radOnce->SetChecked(false);
             // One above the 100000 limit that the message names.
             w.edtScalar->SetText("100001");
         },
         "This value must not be greater than 100000.", "Invalid Entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        boxes.Shown.clear();
        TfrmAddTaskWizard& w = Open();
        w.edtTaskName->SetText("refused");
        // Page 10 is one Next from page 1. Page 2 also needs Scheduled checked on page 10;
        // otherwise Next goes from page 10 to page 5, as in the flow cases.
        if (c.Page != 1) w.comNext->Click();
        if (c.Page == 2) {
            Check(w.chkScheduled, true, [] {});
            w.comNext->Click();
        }
        ASSERT_EQ(w.WizardPage, c.Page);
        c.Change(w);
        (c.Back ? w.comBack : w.comNext)->Click();
        // Exactly one box, and the page stays where the change was made.
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Text, c.Text);
        EXPECT_EQ(boxes.Shown[0].Caption, c.Caption);
        ExpectOnlyPage(w, c.Page);
        w.comCancel->Click();
    }
    // Only "alpha" remains: no refused task reached the list.
    EXPECT_EQ(AdminTaskList->Count(), 1);
}

// ---- Finish, and the launcher

TEST_F(WizardTest, FinishAddsTheTaskAndTheRunningLauncherRunsItOnTime) {
    WriteTasks({"alpha"});
    const std::string log = folder + "TASKVANE.LOG";
    StartLauncher();
    TfrmAddTaskWizard& w = Open();
    // The step builder hands back a copy on its OK only: a second showing that is cancelled
    // after changing the copy (Apply, then Cancel) leaves the first result whole.
    int builderCalls = 0;
    // Stands in for the step builder. It receives a copy of the wizard's task, and returning true
    // hands that copy back.
    w.OnEditSteps = [&](TVTask& copy) {
        ++builderCalls;
        EXPECT_EQ(copy.Name, "Tick");
        // The first call adds two steps and marks step 1 disabled, then accepts.
        if (builderCalls == 1) {
            copy.Steps.Add("REM: made by the wizard");
            copy.Steps.Add("REM: second step");
            copy.DisabledSteps.Add("1");
            return true;
        }
        // The second call sees the first result, alters the copy and then returns false. The label
        // that follows still reports two steps with one disabled, so the altered copy was dropped.
        EXPECT_EQ(copy.Steps.Count(), 2);
        copy.Steps.Clear();
        copy.DisabledSteps.Clear();
        copy.DisabledSteps.Add("0");
        return false;
    };

    w.edtTaskName->SetText("Tick");
    w.memDetails->SetText("first line\r\nsecond line");
    w.comNext->Click();
    Check(w.chkScheduled, true, [] {});
    Check(w.chkWinEvents, true, [&] { w.chkWinEventsClick(); });
    Check(w.chkHotkey1, true, [&] { w.chkHotkey1Click(); });
    w.htkHotkey->SetHotKey(ShortCut(VK_F11, ssCtrl | ssAlt));
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 2);
    w.radOnce->SetChecked(false);
    Check(w.radEvery, true, [&] { w.radEveryClick(); });
    // The blanks around the count are trimmed, and Interval comes out as 1.
    w.edtScalar->SetText(" 1 ");  // pasted with blanks round it
    w.rdgDivision->SetItemIndex(3);  // Days
    w.comNext->Click();
    // Eight seconds ahead leaves time to finish the wizard before the launcher's due time.
    // Milliseconds are dropped so that the text comparisons at whole seconds match.
    const TDateTime due = DropMilliseconds(Now() + 8 * OneSecond);
    w.dtpFirstDate->SetDateTime(due);
    w.dtpFirstTime->SetDateTime(due);
    w.comNext->Click();
    w.rdgRescheduling->SetItemIndex(1);  // from the launch time
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 20);
    // Row 1 becomes event bit 2. Rows map to bits as 1 shifted by the row, so rows 0, 2, 3, 4 and
    // 5 later give 1, 4, 8, 16 and 32.
    w.lstEvents->SetChecked(1, true);  // Low Memory
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 5);
    ASSERT_TRUE(w.comCreateMacro->Enabled());
    w.comCreateMacro->Click();
    EXPECT_EQ(w.lblStepCount->Text(), "The task has 2 steps, 1 of them disabled.");
    w.comCreateMacro->Click();
    EXPECT_EQ(builderCalls, 2);
    EXPECT_EQ(w.lblStepCount->Text(), "The task has 2 steps, 1 of them disabled.");
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 6);
    EXPECT_EQ(w.lblTaskName->Text(), "Tick");
    EXPECT_EQ(w.lblTriggers->Text(), "Scheduled, Windows Events, Hotkey");
    EXPECT_EQ(w.lblFrequency->Text(), "Every day");
    EXPECT_EQ(w.lblFirstDate->Text(), DateToStr(due));
    EXPECT_EQ(w.lblFirstTime->Text(), TimeToStr(due));
    EXPECT_EQ(w.lblEvent[0]->Text(), "Low memory");

    w.comNext->Click();  // Finish
    ASSERT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
    EXPECT_FALSE(w.Visible());
    EXPECT_GE(RowOf("Tick"), 0);
    const TVTaskPtr t = FileTask("Tick");
    ASSERT_NE(t, nullptr);
    EXPECT_NE(FileTask("alpha"), nullptr);
    EXPECT_TRUE(t->Active);
    // Scheduled is 1, Windows Events 2 and Hotkey 8; the later test gives 4 to Window Appears.
    EXPECT_EQ(t->TriggerBits, 1 | 2 | 8);
    EXPECT_EQ(t->EventBits, 2);
    // Ctrl+Alt+F11 is written "%^f11". Ctrl+Home later gives "%home", so "%" stands for Ctrl and
    // "^" for Alt.
    EXPECT_EQ(t->Hotkey, "%^f11");
    EXPECT_EQ(t->Repeat, 1);
    EXPECT_EQ(t->Interval, 1);
    EXPECT_EQ(t->FrequencyUnit, fuDays);
    EXPECT_EQ(t->ScheduleOptions, 1 | 16);
    EXPECT_EQ(t->Steps.Text(), "REM: made by the wizard\r\nREM: second step\r\n");
    EXPECT_EQ(t->DisabledSteps.Text(), "1\r\n");
    EXPECT_EQ(t->Details.Text(), "first line\r\nsecond line\r\n");
    EXPECT_EQ(DateTimeToStr(t->NextRun), DateTimeToStr(due));

    // The running launcher follows the change and runs the task at its time, not before.
    const std::optional<int> late = ExpectStartedOnTime(log, "Tick", due);
    // late is the number of seconds after due at which the task was seen to start. It is empty if
    // the task was not started on time.
    ASSERT_TRUE(late.has_value());
    ASSERT_TRUE(NextRunMovedPast("Tick", due));
    // Rescheduled from the launch (option 16): a day after the second the task started.
    const double next = FileTask("Tick")->NextRun.Val;
    EXPECT_GE(next, due.Val + 1 + (*late - 1) * OneSecond) << DateTimeToStr(FileTask("Tick")->NextRun);
    EXPECT_LE(next, due.Val + 1 + (*late + 1) * OneSecond) << DateTimeToStr(FileTask("Tick")->NextRun);

    // A second task of the same name, in other letters, is refused and sends the user back to
    // the name with everything else kept.
    Open();
    // Differs from "Tick" only in letter case, and is refused as a duplicate.
    w.edtTaskName->SetText("TICK");
    w.comNext->Click();
    Check(w.chkScheduled, true, [] {});
    // From page 10 with Scheduled checked, pages 2, 3, 4, 5 and 6 are at most five Next presses
    // away.
    for (int i = 0; i < 5 && w.WizardPage != 6; ++i) w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 6);
    w.comNext->Click();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "A task with this name already exists.");
    EXPECT_EQ(boxes.Shown[0].Caption, "Duplicate Taskname");
    ExpectOnlyPage(w, 1);
    EXPECT_FALSE(w.comBack->Enabled());
    EXPECT_EQ(w.comNext->Text(), "&Next ->");
    EXPECT_TRUE(w.chkScheduled->Checked());
    EXPECT_EQ(w.edtTaskName->Text(), "TICK");
    w.comCancel->Click();
    // A fresh read of the file finds only "alpha" and "Tick".
    TVTaskList list(taskFile);
    list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(WizardTest, FinishNeverSavesOverAFileItCouldNotReadNorPastALockHeldElsewhere) {
    const struct {
        const char* What;
        bool Damaged;
    } cases[] = {{"a task file that did not load", true}, {"the lock held by another program", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        WriteTasks({"alpha", "beta"});
        if (c.Damaged) {
            // The first record's date cannot be read: the whole file is refused.
            std::string text = ReadText(taskFile);
            // Replaces the whole of the line that follows the one holding "alpha", the line the
            // comment above calls the first record's date, with an impossible date.
            const size_t at = text.find("\r\n", text.find("alpha")) + 2;
            text.replace(at, text.find("\r\n", at) - at, "13/45/2020 99:00:00 PM");
            ASSERT_TRUE(fileio::WriteAllDurable(taskFile, text));
        }
        // Snapshot of the file; it must be unchanged after the refused Finish.
        const std::string before = ReadText(taskFile);
        boxes.Shown.clear();
        TfrmAddTaskWizard& w = Open();
        if (c.Damaged) {
            // Opening the wizard over the damaged file shows a single Task File Error box and
            // leaves the admin list empty.
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown[0].Caption, "Task File Error");
            EXPECT_EQ(AdminTaskList->Count(), 0);
            boxes.Shown.clear();
        } else {
            ASSERT_TRUE(WriteRawDword(IpcKeyPath, "FileLocked", 1));
        }
        w.edtTaskName->SetText("gamma");
        while (w.WizardPage != 6) w.comNext->Click();
        w.comNext->Click();
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Caption, "Task not added");
        EXPECT_NE(boxes.Shown[0].Text.find("The task file was left as it is."), std::string::npos)
            << boxes.Shown[0].Text;
        EXPECT_EQ(ReadText(taskFile), before);
        // Nothing the user entered is lost: Finish can be pressed again.
        EXPECT_TRUE(w.Visible());
        EXPECT_EQ(w.WizardPage, 6);
        EXPECT_EQ(w.edtTaskName->Text(), "gamma");
        if (!c.Damaged) {
            // Once the lock is released, the same Finish succeeds with the entries kept, and
            // "alpha" survives alongside "gamma".
            TVPreferences::ClearFileLock();
            w.comNext->Click();
            EXPECT_FALSE(w.Visible());
            EXPECT_NE(FileTask("gamma"), nullptr);
            EXPECT_NE(FileTask("alpha"), nullptr);
        } else {
            w.comCancel->Click();
            EXPECT_EQ(ReadText(taskFile), before);
        }
        EXPECT_EQ(ReadRaw(IpcKeyPath, "FileLocked").Dword(), 0u);
        // The next case starts a window of its own.
        form->FormDestroy();
        delete form;
        form = nullptr;
        AdminTaskList.reset();
    }
}

// ---- the summary and what carries over

TEST_F(WizardTest, TheSummaryShowsWhatWasChosenAndASecondRunStartsAfresh) {
    WriteTasks({"alpha"});
    TfrmAddTaskWizard& w = Open();
    w.edtTaskName->SetText("first");
    w.comNext->Click();
    Check(w.chkHotkey1, true, [&] { w.chkHotkey1Click(); });
    w.htkHotkey->SetHotKey(ShortCut(VK_HOME, ssCtrl));
    Check(w.chkWindowAppears, true, [&] { w.chkWindowAppearsClick(); });
    w.cboWindows->SetText("Untitled - Notepad");
    Check(w.chkWinEvents, true, [&] { w.chkWinEventsClick(); });
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 20);
    // Row 1, Low memory, is left out, so EventBits comes to 1|4|8|16|32.
    for (int row : {0, 2, 3, 4, 5}) w.lstEvents->SetChecked(row, true);
    w.comNext->Click();
    // The first press leaves the events page for page 5, and the second reaches the summary.
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 6);
    EXPECT_EQ(w.lblTriggers->Text(), "Windows Events, Window Appears, Hotkey");
    // No schedule was chosen, so there is no frequency to show.
    EXPECT_EQ(w.lblFrequency->Text(), "N/A");
    // Every checked event is named, in order, spread over the four lines.
    EXPECT_EQ(w.lblEvent[0]->Text(), "Time change, Device change");
    EXPECT_EQ(w.lblEvent[1]->Text(), "Display change");
    EXPECT_EQ(w.lblEvent[2]->Text(), "Palette change");
    EXPECT_EQ(w.lblEvent[3]->Text(), "Spooler change");
    w.comNext->Click();
    ASSERT_TRUE(boxes.Shown.empty());
    const TVTaskPtr first = FileTask("first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->TriggerBits, 2 | 4 | 8);
    EXPECT_EQ(first->EventBits, 1 | 4 | 8 | 16 | 32);
    EXPECT_EQ(first->WindowTitle, "Untitled - Notepad");
    EXPECT_EQ(first->Hotkey, "%home");
    // A task with no schedule repeats 0 times.
    EXPECT_EQ(first->Repeat, 0);

    // A second run with no trigger: the summary says so, and the task names no trigger.
    Open();
    // After a successful Finish, reopening shows every field reset, and the controls that depend
    // on the triggers are disabled again.
    EXPECT_EQ(w.edtTaskName->Text(), "");
    EXPECT_FALSE(w.chkHotkey1->Checked());
    EXPECT_FALSE(w.htkHotkey->Enabled());
    EXPECT_FALSE(w.cboWindows->Enabled());
    w.edtTaskName->SetText("second");
    // With no trigger checked, two presses go from page 1 through page 10 to page 5.
    w.comNext->Click();
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 5);
    EXPECT_EQ(w.lblStepCount->Text(), "The task has no steps yet.");
    w.comNext->Click();
    EXPECT_EQ(w.lblTriggers->Text(), "NONE");
    for (TLabel* l : {w.lblFrequency, w.lblFirstDate, w.lblFirstTime, w.lblEvent[0]}) EXPECT_EQ(l->Text(), "N/A");
    // Only the first event line shows "N/A"; the other three stay empty.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(w.lblEvent[i]->Text(), "");
    w.comNext->Click();
    const TVTaskPtr second = FileTask("second");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->Active);
    EXPECT_EQ(second->TriggerBits, 0);
    EXPECT_EQ(second->EventBits, 0);
    EXPECT_EQ(second->Steps.Count(), 0);
}

// ---- with the real step builder

TEST_F(WizardTest, TheStepBuilderHandsBackWholeStepsAfterApplyThenCancelAndNothingAfterNo) {
    WriteTasks({"alpha"});
    TfrmAddTaskWizard& w = Open();
    // The real parameter and step builder dialogs are created here. Free's destructor deletes both
    // and clears the globals when the test ends, including after an ASSERT returns early.
    frmParameters = new TfrmParameters(nullptr);
    frmStepBuilder = new TfrmStepBuilder(nullptr);
    struct Free {
        ~Free() {
            delete frmStepBuilder;
            frmStepBuilder = nullptr;
            delete frmParameters;
            frmParameters = nullptr;
        }
    } free;
    // As Settings.exe wires it.
    w.OnEditSteps = [](TVTask& copy) { return frmStepBuilder->EditSteps(&copy); };
    w.edtTaskName->SetText("built");
    w.comNext->Click();
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 5);
    auto addLogout = [] {
        TfrmStepBuilder& b = *frmStepBuilder;
        // Adds the "FTP Logout" command as a step; its text holds FTPLOGOUT.
        b.trvCommands->SetSelected(b.trvCommands->FindNode("FTP Logout"));
        b.comToRight->Click();
    };
    // Added, applied, then Cancel (nothing left to ask about): the applied steps are the task's.
    modals.WhenModal(*frmStepBuilder, [&] {
        addLogout();
        addLogout();
        // Unchecking the second step yields the DisabledSteps entry "1".
        frmStepBuilder->lstSteps->SetChecked(1, false);
        frmStepBuilder->comApply->Click();
        frmStepBuilder->comCancel->Click();
    });
    w.comCreateMacro->Click();
    EXPECT_EQ(w.WizardTask->Steps.Count(), 2);
    EXPECT_NE(w.WizardTask->Steps.Text().find("FTPLOGOUT"), std::string::npos) << w.WizardTask->Steps.Text();
    EXPECT_EQ(w.WizardTask->DisabledSteps.Text(), "1\r\n");
    EXPECT_EQ(w.lblStepCount->Text(), "The task has 2 steps, 1 of them disabled.");
    // Another line, then Cancel and No to the save question: the task keeps the two.
    modals.WhenModal(*frmStepBuilder, [&] {
        addLogout();
        // The answer is queued before Cancel asks whether to save, and "No" discards the third
        // step.
        boxes.Answers.push_back(idNo);
        frmStepBuilder->comCancel->Click();
    });
    w.comCreateMacro->Click();
    EXPECT_EQ(w.WizardTask->Steps.Count(), 2);
    EXPECT_EQ(w.lblStepCount->Text(), "The task has 2 steps, 1 of them disabled.");
    // The first press goes to the summary, and the second is Finish.
    w.comNext->Click();
    w.comNext->Click();
    ASSERT_FALSE(w.Visible());
    const TVTaskPtr t = FileTask("built");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Steps.Count(), 2);
    EXPECT_EQ(t->DisabledSteps.Text(), "1\r\n");
}

// ---- how it is shown

TEST_F(WizardTest, TheNewButtonShowsItModallyAndTheMenuItemDoesNot) {
    WriteTasks({"alpha"});
    StartAdmin();
    // Built directly rather than through Open, so the first showing comes from the New button.
    TfrmAddTaskWizard* w = new TfrmAddTaskWizard(form);
    bool modal = false;
    // comNew->Click returns only when the modal wizard closes, so a timer firing inside the modal
    // loop inspects the wizard and closes it.
    TTimer timer;
    timer.SetInterval(50);
    timer.SetOnTimer([&] {
        // The timer does nothing until the wizard shows, then disables itself so that its body
        // runs only once.
        if (!w->Visible()) return;
        timer.SetEnabled(false);
        modal = w->Modal();
        // Insert in the list while it shows opens nothing more.
        form->lstProcessesKeyUp(VK_INSERT);
        w->comCancel->Click();
    });
    form->comNew->Click();
    EXPECT_TRUE(modal);
    EXPECT_FALSE(w->Visible());
    form->MenuItem("mnuNewTask")->Click();
    EXPECT_TRUE(w->Visible());
    EXPECT_FALSE(w->Modal());
    // The close box closes and resets it, as Cancel does.
    w->edtTaskName->SetText("typed");
    SendMessageA(w->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(w->Visible());
    EXPECT_EQ(w->edtTaskName->Text(), "");
}

TEST_F(WizardTest, EveryPageAsTheUserSeesIt) {
    WriteTasks({"alpha"});
    TfrmAddTaskWizard& w = Open();
    w.OnEditSteps = [](TVTask& copy) {
        copy.Steps.Add("START: \"notepad.exe\",\"\",1");
        return true;
    };
    // The longest values the summary can show: a long name, every trigger and every event.
    const std::string name = "Copy the quarterly finance reports to the backup disk.";
    // The name's length is fixed at 54, so the ellipsis check on the summary has a name known to
    // be too long for its line.
    ASSERT_EQ(name.size(), 54u);
    w.edtTaskName->SetText(name);
    w.memDetails->SetText("Copies the week's reports to the server.");
    const struct {
        int Page;
        const char* File;
    } pages[] = {{1, "wizard_1_name"},   {10, "wizard_10_triggers"}, {2, "wizard_2_frequency"},
                 {3, "wizard_3_when"},   {4, "wizard_4_late"},       {20, "wizard_20_events"},
                 {5, "wizard_5_steps"},  {6, "wizard_6_summary"}};
    for (const auto& p : pages) {
        ASSERT_EQ(w.WizardPage, p.Page);
        if (p.Page == 10) {
            Check(w.chkScheduled, true, [] {});
            Check(w.chkWinEvents, true, [&] { w.chkWinEventsClick(); });
            Check(w.chkHotkey1, true, [&] { w.chkHotkey1Click(); });
            Check(w.chkWindowAppears, true, [&] { w.chkWindowAppearsClick(); });
            w.cboWindows->SetText("Quarterly Reports - Finance Department Share");
        }
        if (p.Page == 2) {
            w.radOnce->SetChecked(false);
            Check(w.radEvery, true, [&] { w.radEveryClick(); });
            // The count takes digits only.
            w.edtScalar->SetText("");
            // Typed as WM_CHAR messages, the way the user would type. The "x" and the blank are
            // refused, which leaves "12".
            for (char ch : std::string("1x2 "))
                SendMessageA(w.edtScalar->Handle(), WM_CHAR, static_cast<unsigned char>(ch), 1);
            EXPECT_EQ(w.edtScalar->Text(), "12");
        }
        if (p.Page == 20) {
            for (int row = 0; row < 6; ++row) w.lstEvents->SetChecked(row, true);
            w.lstEvents->SetSelected(1);
            // Selecting row 1 shows that row's description below the list.
            EXPECT_EQ(w.lblDescription->Text(), WizardEventDescriptions[1]);
        }
        if (p.Page == 6) {
            // Each value shows whole, or ends in an ellipsis with the whole of it in its tool
            // tip (the check below): the name is too long for its line.
            EXPECT_EQ(w.lblTaskName->Text(), name);
            EXPECT_EQ(textfit::TipOf(w.lblTaskName->Handle()), name);
            EXPECT_EQ(w.lblTriggers->Text(), "Scheduled, Windows Events, Window Appears, Hotkey");
            std::string events;
            // The four event lines are joined with "|" so that the split of the six events across
            // the lines is checked too.
            for (TLabel* l : w.lblEvent) events += std::string(l->Text()) + "|";
            EXPECT_EQ(events, "Time change, Low memory|Device change, Display change|Palette change|Spooler change|");
        }
        // On page 5 the stub adds one step, so the screenshot shows a step count.
        if (p.Page == 5) w.comCreateMacro->Click();
        EXPECT_TRUE(SaveScreenshot(w.Handle(), p.File)) << p.File;
        // An empty description means the text check found no problems on the page.
        EXPECT_EQ(textfit::Describe(textfit::Check(w.Handle())), "") << p.File;
        // Next is not pressed on the summary, so Finish never runs; Cancel closes the wizard
        // afterwards.
        if (p.Page != 6) w.comNext->Click();
    }
    w.comCancel->Click();
}

}  // namespace
