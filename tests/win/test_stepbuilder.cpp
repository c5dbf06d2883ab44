// The step builder on its real window, with the real step parameter dialog, the properties
// dialog, the task file of the test and the real launcher: rows added from the command tree,
// moved, checked, copied, cut and pasted, applied; the loop check before every save; Cancel
// in the properties dialog undoing the builder's changes; mail-body files deleted only when no
// step names them; Test reaching a running launcher; a new task made in the wizard and the
// builder, run on time and one of its steps edited; the RECORD page's recording; the window's
// placement; and pictures of the window.
#include "AdminFixture.h"
#include "Screenshot.h"

#include "administrator/AddTaskWizard.h"
#include "administrator/Properties.h"
#include "administrator/RecordMovements.h"
#include "administrator/StepBuilder.h"
#include "administrator/StepCommands.h"
#include "classlib/Clipboard.h"
#include "classlib/DateTime.h"
#include "classlib/ProgramDir.h"
#include "classlib/Registry.h"
#include "taskmodel/Preferences.h"

#include <algorithm>
#include <initializer_list>

void PrintTo(const AnsiString& s, std::ostream* os) { *os << '"' << static_cast<const std::string&>(s) << '"'; }

namespace {

using Lines = std::vector<std::string>;

Lines ListLines(const TStringList& list) { return Lines(list.begin(), list.end()); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class StepBuilderTest : public AdminFixture {
protected:
    StepBuilderTest() : AdminFixture("tvbuild") {}

    void SetUp() override {
        AdminFixture::SetUp();
        frmParameters = new TfrmParameters(nullptr);
        frmStepBuilder = new TfrmStepBuilder(nullptr);
    }

    void TearDown() override {
        delete frmProperties;
        frmProperties = nullptr;
        delete frmStepBuilder;
        frmStepBuilder = nullptr;
        delete frmParameters;
        frmParameters = nullptr;
        AdminFixture::TearDown();
    }

    TfrmStepBuilder& B() { return *frmStepBuilder; }

    Lines Rows() {
        Lines rows;
        for (int i = 0; i < B().lstSteps->Count(); ++i) rows.push_back(B().lstSteps->Caption(i));
        return rows;
    }
    std::vector<bool> Checks() {
        std::vector<bool> checks;
        for (int i = 0; i < B().lstSteps->Count(); ++i) checks.push_back(B().lstSteps->Checked(i));
        return checks;
    }
    // Selects exactly these rows, as a user's clicks with Ctrl would.
    void SelectRows(std::initializer_list<int> rows) {
        HWND h = B().lstSteps->Handle();
        ListView_SetItemState(h, -1, 0, LVIS_SELECTED);
        for (int r : rows) ListView_SetItemState(h, r, LVIS_SELECTED, LVIS_SELECTED);
    }
    // Chooses a tree node and presses Add; fill (when given) fills the parameter dialog that
    // opens, and OK is pressed there.
    void AddFromTree(const char* caption, std::function<void(TfrmParameters&)> fill = {}) {
        HTREEITEM node = B().trvCommands->FindNode(caption);
        ASSERT_NE(node, nullptr) << caption;
        B().trvCommands->SetSelected(node);
        if (fill)
            modals.WhenModal(*frmParameters, [fill] {
                fill(*frmParameters);
                frmParameters->Control<TButton>("comOK")->Click();
            });
        B().comToRight->Click();
    }
    // Runs body while the builder shows the task's steps; whatever body leaves open is
    // closed with Cancel, answering No to the save question. Returns what EditSteps said.
    bool WithBuilder(TVTask& task, std::function<void()> body) {
        bool ran = false;
        modals.WhenModal(B(), [&, body] {
            ran = true;
            body();
            if (B().Modal()) {
                boxes.Answers.push_back(idNo);
                B().comCancel->Click();
            }
        });
        const bool handed = B().EditSteps(&task);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(B().Visible());
        return handed;
    }

    static std::unique_ptr<TVTask> TaskOf(const Lines& steps, const Lines& disabled = {}) {
        auto t = std::make_unique<TVTask>();
        t->Name = "Backup";
        for (const std::string& s : steps) t->Steps.Add(s);
        t->StepCount = t->Steps.Count();
        for (const std::string& d : disabled) t->DisabledSteps.Add(d);
        return t;
    }

    void WriteTasks(const std::vector<std::pair<std::string, Lines>>& tasks) {
        TVTaskList list(taskFile);
        for (const auto& spec : tasks) {
            const TVTaskPtr t = list.Add();
            t->Name = spec.first;
            t->Active = true;
            for (const std::string& s : spec.second) t->Steps.Add(s);
            t->StepCount = t->Steps.Count();
        }
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }

    // The main window, the properties dialog and the builder behind its Edit button, as
    // Settings.exe wires them.
    void StartAdminWithDialogs() {
        StartAdmin();
        ASSERT_TRUE(form->StartedUp());
        frmProperties = new TfrmProperties(form);
        frmProperties->OnEditSteps = [](TVTask& copy) { return frmStepBuilder->EditSteps(&copy); };
    }

    // The properties dialog of a row, with body run while it shows; Cancel afterwards.
    void WithProperties(const std::string& row, std::function<void(TfrmProperties&)> body) {
        ASSERT_GE(RowOf(row), 0) << row;
        form->lstProcesses->SetSelected(RowOf(row));
        bool ran = false;
        modals.WhenModal(*frmProperties, [&, body] {
            ran = true;
            body(*frmProperties);
            if (frmProperties->Modal()) frmProperties->CancelBtn->Click();
        });
        form->lstProcessesDblClick();
        EXPECT_TRUE(ran);
    }
    // The properties dialog's Edit button, with body run while the builder shows; the builder
    // is closed with OK afterwards unless body closed it.
    void EditInBuilder(TfrmProperties& d, std::function<void()> body) {
        modals.WhenModal(B(), [this, body] {
            body();
            if (B().Modal()) B().comOK->Click();
        });
        d.comEditTask->Click();
    }
};

// ---- the rows

TEST_F(StepBuilderTest, RowsAreAddedMovedCheckedCopiedCutPastedAndApplied) {
    const std::string one = "REM: \"one\"", two = "REM: \"two\"", three = "REM: \"three\"",
                      added = "REM: \"added\"", reboot = "OS: Reboot Computer";
    auto taskPtr = TaskOf({one, two, three}, {"1"});
    TVTask& task = *taskPtr;
    const bool handed = WithBuilder(task, [&] {
        EXPECT_EQ(Rows(), (Lines{one, two, three}));
        EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true}));
        EXPECT_FALSE(B().comApply->Enabled());
        EXPECT_EQ(B().comTest->Text(), "&Test Task");

        // From the parameter dialog, before the first selected row.
        SelectRows({1});
        AddFromTree("Comment", [](TfrmParameters& p) { p.Control<TEdit>("edtComment")->SetText("added"); });
        EXPECT_EQ(Rows(), (Lines{one, added, two, three}));
        EXPECT_EQ(Checks(), (std::vector<bool>{true, true, false, true}));
        EXPECT_EQ(B().lstSteps->ImageIndex(1), 62);
        EXPECT_TRUE(B().comApply->Enabled());
        // A fixed line, without the dialog, at the end when no row is selected; a group or a
        // cancelled dialog adds nothing.
        SelectRows({});
        AddFromTree("Reboot");
        AddFromTree("Window");
        modals.WhenModal(*frmParameters, [] { frmParameters->Control<TButton>("comCancel")->Click(); });
        AddFromTree("Message");
        EXPECT_EQ(Rows(), (Lines{one, added, two, three, reboot}));
        EXPECT_EQ(B().lstSteps->ImageIndex(4), 79);

        // A block of rows moves up as a whole, check marks with it; nothing moves past an edge.
        SelectRows({1, 2});
        EXPECT_EQ(B().comTest->Text(), "&Test Steps");
        B().comUpClick();
        EXPECT_EQ(Rows(), (Lines{added, two, one, three, reboot}));
        EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true, true, true}));
        B().comUpClick();
        EXPECT_EQ(Rows(), (Lines{added, two, one, three, reboot}));
        SelectRows({3, 4});
        B().comDownClick();
        EXPECT_EQ(Rows(), (Lines{added, two, one, three, reboot}));
        SelectRows({3});
        EXPECT_EQ(B().comTest->Text(), "&Test Step");
        B().comDownClick();
        EXPECT_EQ(Rows(), (Lines{added, two, one, reboot, three}));

        // The user's check marks.
        B().lstSteps->SetChecked(0, false);
        B().lstSteps->SetChecked(1, true);

        // Copy and paste before the selected row; cut and paste at the end.
        SelectRows({2});
        B().CopySteps();
        AnsiString clip;
        ASSERT_TRUE(GetClipboardText(B().Handle(), clip));
        EXPECT_EQ(clip, one + "\r\n");
        SelectRows({0});
        B().PasteSteps();
        EXPECT_EQ(Rows(), (Lines{one, added, two, one, reboot, three}));
        SelectRows({4});
        B().mnuCutClick();
        EXPECT_EQ(Rows(), (Lines{one, added, two, one, three}));
        SelectRows({});
        B().PasteSteps();
        EXPECT_EQ(Rows(), (Lines{one, added, two, one, three, reboot}));
        EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true, true, true, true}));

        // Apply hands the lines and the unchecked rows back and is disabled again.
        B().comApply->Click();
        EXPECT_FALSE(B().comApply->Enabled());
        EXPECT_EQ(ListLines(task.Steps), (Lines{one, added, two, one, three, reboot}));
        EXPECT_EQ(task.StepCount, 6);
        EXPECT_EQ(ListLines(task.DisabledSteps), (Lines{"1"}));

        // Only a check mark changed since: Cancel closes without a question and loses it.
        B().lstSteps->SetChecked(0, false);
        B().comCancel->Click();
    });
    EXPECT_TRUE(handed);
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(ListLines(task.DisabledSteps), (Lines{"1"}));
}

TEST_F(StepBuilderTest, LoopWrapsTheListAndRemoveAllAsksFirst) {
    auto taskPtr = TaskOf({"REM: \"a\"", "REM: \"b\""});
    TVTask& task = *taskPtr;
    WithBuilder(task, [&] {
        SelectRows({1});
        AddFromTree("Loop", [](TfrmParameters& p) { p.Control<TEdit>("edtLoop")->SetText("3"); });
        EXPECT_EQ(Rows(), (Lines{"BEGINLOOP: \"\"", "REM: \"a\"", "REM: \"b\"", "ENDLOOP: 3"}));
        EXPECT_EQ(B().lstSteps->ImageIndex(0), 50);
        EXPECT_EQ(B().lstSteps->ImageIndex(3), 50);
        // A second loop nests: OK refuses and the window stays open.
        AddFromTree("Loop", [](TfrmParameters& p) { p.Control<TEdit>("edtLoop")->SetText("2"); });
        EXPECT_EQ(Rows().size(), 6u);
        B().comOK->Click();
        EXPECT_TRUE(B().Modal());
        ASSERT_FALSE(boxes.Shown.empty());
        EXPECT_EQ(boxes.Shown[0].Caption, "Nested Loop Detected");
        boxes.Shown.clear();

        SelectRows({1});
        B().comDeleteStepClick();
        EXPECT_EQ(Rows().size(), 5u);
        boxes.Answers = {idNo};
        B().comEraseAllClick();
        EXPECT_EQ(Rows().size(), 5u);
        B().comEraseAllClick();  // Yes
        EXPECT_TRUE(Rows().empty());
        ASSERT_EQ(boxes.Shown.size(), 2u);
        EXPECT_EQ(boxes.Shown[0].Text, "Are you sure you want to destroy all the steps?");
        boxes.Shown.clear();
    });
    // Closed with No: the task is as it was.
    EXPECT_EQ(ListLines(task.Steps), (Lines{"REM: \"a\"", "REM: \"b\""}));
}

// ---- saving

TEST_F(StepBuilderTest, EverySaveChecksTheLoopsAndARefusalKeepsTheWindowOpen) {
    const Lines unbalanced = {"ENDLOOP: 2", "REM: \"x\""};
    const char* const refusal = "There are more EndLoops than BeginLoops.  Please check your task again.";
    struct Case {
        const char* What;
        std::function<void()> Save;
    };
    const std::vector<Case> cases = {
        {"OK", [&] { B().comOK->Click(); }},
        {"Apply", [&] { B().comApply->Click(); }},
        {"Yes on Cancel",
         [&] {
             boxes.Answers = {idYes};
             B().comCancel->Click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        boxes.Shown.clear();
        auto taskPtr = TaskOf(unbalanced);
        TVTask& task = *taskPtr;
        bool open = false;
        const bool handed = WithBuilder(task, [&] {
            SelectRows({1});
            B().comUpClick();  // a change, so that Apply and the question are there
            c.Save();
            open = B().Modal() && B().ModalResult() == mrNone;
        });
        EXPECT_TRUE(open);
        EXPECT_FALSE(handed);
        EXPECT_EQ(ListLines(task.Steps), unbalanced);
        bool told = false;
        for (const Box& b : boxes.Shown) told = told || b.Text == refusal;
        EXPECT_TRUE(told);
    }

    // Cancel at the question keeps the window; No closes and keeps nothing; Yes saves.
    auto taskPtr = TaskOf({"REM: \"a\"", "REM: \"b\""});
    TVTask& task = *taskPtr;
    bool openAfterCancel = false;
    WithBuilder(task, [&] {
        SelectRows({1});
        B().comUpClick();
        boxes.Answers = {idCancel};
        B().comCancel->Click();
        openAfterCancel = B().Modal() && B().ModalResult() == mrNone;
        boxes.Answers = {idYes};
        B().comCancel->Click();
    });
    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(ListLines(task.Steps), (Lines{"REM: \"b\"", "REM: \"a\""}));
    EXPECT_EQ(boxes.Shown.back().Text, "Save changes made to Backup ?");
}

TEST_F(StepBuilderTest, CancelInThePropertiesDialogLeavesTheTaskAsItWas) {
    WriteTasks({{"alpha", {"REM: \"one\"", "REM: \"two\""}}});
    StartAdminWithDialogs();
    WithProperties("alpha", [&](TfrmProperties& d) {
        EditInBuilder(d, [&] {
            SelectRows({0});
            B().comDeleteStepClick();
            B().lstSteps->SetChecked(0, false);
            AddFromTree("Reboot");
        });
        EXPECT_EQ(d.edtMacroView->Text(), "REM: \"two\"\r\nOS: Reboot Computer");
        d.CancelBtn->Click();
    });
    TVTaskPtr t = FileTask("alpha");
    EXPECT_EQ(ListLines(t->Steps), (Lines{"REM: \"one\"", "REM: \"two\""}));
    EXPECT_EQ(t->DisabledSteps.Count(), 0);
    EXPECT_EQ(ListLines(AdminTaskList->GetTask(0)->Steps), (Lines{"REM: \"one\"", "REM: \"two\""}));

    // The builder shows the task as the file has it, and OK of both dialogs saves.
    WithProperties("alpha", [&](TfrmProperties& d) {
        EditInBuilder(d, [&] {
            EXPECT_EQ(Rows(), (Lines{"REM: \"one\"", "REM: \"two\""}));
            B().lstSteps->SetChecked(1, false);
        });
        d.OKBtn->Click();
    });
    t = FileTask("alpha");
    EXPECT_EQ(ListLines(t->Steps), (Lines{"REM: \"one\"", "REM: \"two\""}));
    EXPECT_EQ(ListLines(t->DisabledSteps), (Lines{"1"}));
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(StepBuilderTest, MailBodyFilesGoOnlyOnSaveAndOnlyWhenNoStepNamesThem) {
    // Bodies in the program folder named as the parameter dialog names them, and one that is
    // not ours.
    const std::string dir = GetProgramDir();
    const std::string stem = "20261212" + std::to_string(GetCurrentProcessId());
    const std::string onlyAlpha = dir + stem + "01", shared = dir + stem + "02", copyOnly = dir + stem + "03",
                      cut = dir + stem + "04", notOurs = dir + "notours" + stem + ".txt";
    for (const std::string& f : {onlyAlpha, shared, copyOnly, cut, notOurs}) ASSERT_TRUE(fileio::WriteAllDurable(f, "body"));
    auto smtp = [](const std::string& file) {
        return "SMTP: \"127.0.0.1\",\"me@example.com\",\"you@example.com\",\"\",\"Hi\",\"" + file + "\"";
    };
    WriteTasks({{"alpha", {smtp(onlyAlpha), smtp(shared), smtp(notOurs)}}, {"beta", {smtp(shared)}}});
    StartAdminWithDialogs();

    // Removed, then the properties dialog cancelled: every file stays.
    WithProperties("alpha", [&](TfrmProperties& d) {
        EditInBuilder(d, [&] {
            SelectRows({0, 1, 2});
            B().comDeleteStepClick();
        });
        d.CancelBtn->Click();
    });
    for (const std::string& f : {onlyAlpha, shared, notOurs}) EXPECT_TRUE(Exists(f)) << f;

    // Removed and saved: the file only alpha named goes at the builder's next save; the one
    // beta names and the one that is not ours stay.
    WithProperties("alpha", [&](TfrmProperties& d) {
        EditInBuilder(d, [&] {
            SelectRows({0, 1, 2});
            B().comDeleteStepClick();
        });
        d.OKBtn->Click();
    });
    EXPECT_TRUE(FileTask("alpha")->Steps.Count() == 0);
    WithProperties("beta", [&](TfrmProperties& d) { EditInBuilder(d, [] {}); });
    EXPECT_FALSE(Exists(onlyAlpha));
    EXPECT_TRUE(Exists(shared));
    EXPECT_TRUE(Exists(notOurs));

    // A task not in the file yet (the wizard's): Cancel keeps the body, OK deletes it, and
    // a cut step keeps its body for the paste.
    auto freshPtr = TaskOf({smtp(copyOnly), smtp(cut)});
    TVTask& fresh = *freshPtr;
    WithBuilder(fresh, [&] {
        SelectRows({0});
        B().comDeleteStepClick();
        B().comCancel->Click();
    });
    EXPECT_TRUE(Exists(copyOnly));
    WithBuilder(fresh, [&] {
        SelectRows({1});
        B().mnuCutClick();
        SelectRows({0});
        B().comDeleteStepClick();
        B().comOK->Click();
    });
    EXPECT_TRUE(fresh.Steps.Count() == 0);
    EXPECT_FALSE(Exists(copyOnly));
    EXPECT_TRUE(Exists(cut));
    for (const std::string& f : {shared, cut, notOurs}) DeleteFileA(f.c_str());
}

// ---- with the launcher

TEST_F(StepBuilderTest, TestSendsTheCheckedOrTheSelectedStepsToTheRunningLauncher) {
    WriteTasks({{"idle", {"REM: \"idle\""}}});
    StartLauncher();
    const std::string checkedDir = folder + "made_checked", uncheckedDir = folder + "made_unchecked";
    auto taskPtr = TaskOf({"MAKEDIR: \"" + checkedDir + "\"", "MAKEDIR: \"" + uncheckedDir + "\""}, {"1"});
    TVTask& task = *taskPtr;
    const std::string log = folder + "TASKVANE.LOG";
    WithBuilder(task, [&] {
        // Nothing selected: the checked rows. The run is over before the unchecked row is
        // looked for, however slowly it went.
        B().comTest->Click();
        Pump(60000, [&] { return ReadText(log).find("Task \"Task Interpreter\" Ended.") != std::string::npos; });
        EXPECT_TRUE(Exists(checkedDir)) << ReadText(log);
        EXPECT_FALSE(Exists(uncheckedDir));
        // A selected row runs whether checked or not.
        SelectRows({1});
        EXPECT_EQ(B().comTest->Text(), "&Test Step");
        B().comTest->Click();
        Pump(60000, [&] { return Exists(uncheckedDir); });
        EXPECT_TRUE(Exists(uncheckedDir));
    });
    // Testing changed nothing of the task.
    EXPECT_EQ(task.Steps.Count(), 2);
}

TEST_F(StepBuilderTest, ANewTaskMadeInTheWizardAndTheBuilderRunsOnTimeAndAnEditedStepRoundTrips) {
    WriteTasks({{"alpha", {"REM: \"idle\""}}});
    const std::string log = folder + "TASKVANE.LOG";
    const std::string first = folder + "e2e_first", second = folder + "e2e_second", edited = folder + "e2e_edited";
    StartLauncher();
    StartAdminWithDialogs();
    auto makeDir = [](const std::string& path) {
        return [path](TfrmParameters& p) { p.Control<TEdit>("edtSourceFile")->SetText(path); };
    };
    // A new task through the wizard (shown from the menu), its steps made in the builder.
    new TfrmAddTaskWizard(form);
    TfrmAddTaskWizard& w = *frmAddTaskWizard;
    w.OnEditSteps = [](TVTask& copy) { return frmStepBuilder->EditSteps(&copy); };
    form->MenuItem("mnuNewTask")->Click();
    ASSERT_TRUE(w.Visible());
    w.edtTaskName->SetText("Fresh");
    w.comNext->Click();
    w.chkScheduled->SetChecked(true);
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 2);
    w.radOnce->SetChecked(false);
    w.radEvery->SetChecked(true);
    w.radEveryClick();
    w.edtScalar->SetText("1");
    w.rdgDivision->SetItemIndex(3);  // Days
    w.comNext->Click();
    const TDateTime due = DropMilliseconds(Now() + 10 * OneSecond);
    w.dtpFirstDate->SetDateTime(due);
    w.dtpFirstTime->SetDateTime(due);
    w.comNext->Click();
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 5);
    modals.WhenModal(B(), [&] {
        AddFromTree("Create a directory", makeDir(first));
        AddFromTree("Comment", [](TfrmParameters& p) { p.Control<TEdit>("edtComment")->SetText("then the second"); });
        AddFromTree("Create a directory", makeDir(second));
        B().comOK->Click();
    });
    w.comCreateMacro->Click();
    w.comNext->Click();
    ASSERT_EQ(w.WizardPage, 6);
    w.comNext->Click();  // Finish
    EXPECT_FALSE(w.Visible());
    ASSERT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
    const Lines steps = {"MAKEDIR: \"" + first + "\"", "REM: \"then the second\"", "MAKEDIR: \"" + second + "\""};
    EXPECT_EQ(ListLines(FileTask("Fresh")->Steps), steps);

    Pump(60000, [&] { return Exists(second); });
    const TDateTime ranAt = Now();
    ASSERT_TRUE(Exists(first) && Exists(second)) << "the launcher did not run the task\n" << ReadText(log);
    EXPECT_GE((ranAt - due) / OneSecond, -1.0) << "ran before its time";
    EXPECT_LT((ranAt - due) / OneSecond, 20.0);

    // Editing a step: its page opens filled in, and the changed line is saved in its place.
    WithProperties("Fresh", [&](TfrmProperties& d) {
        EditInBuilder(d, [&] {
            SelectRows({2});
            modals.WhenModal(*frmParameters, [&] {
                auto* box = frmParameters->Control<TEdit>("edtSourceFile");
                EXPECT_EQ(box->Text(), second);
                EXPECT_EQ(frmParameters->Caption(), "Create a directory");
                box->SetText(edited);
                frmParameters->Control<TButton>("comOK")->Click();
            });
            B().lstStepsDblClick();
            EXPECT_EQ(Rows()[2], "MAKEDIR: \"" + edited + "\"");
        });
        d.OKBtn->Click();
    });
    EXPECT_EQ(ListLines(FileTask("Fresh")->Steps),
              (Lines{steps[0], steps[1], "MAKEDIR: \"" + edited + "\""}));
    WithProperties("Fresh", [&](TfrmProperties& d) {
        EditInBuilder(d, [&] { EXPECT_EQ(Rows()[2], "MAKEDIR: \"" + edited + "\""); });
    });
}

// ---- the fixture

// Under Wine a later run gets the same folder: it starts empty, or a folder that a step of an
// earlier run made would pass for one that this run's step made.
TEST_F(StepBuilderTest, AFolderAnEarlierRunLeftStartsEmpty) {
    const std::string deep = folder + "made\\deep\\";
    ASSERT_TRUE(CreateDirectoryA((folder + "made").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    ASSERT_TRUE(fileio::WriteAllDurable(deep + "file", "x"));
    ASSERT_TRUE(SetFileAttributesA((deep + "file").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(fileio::WriteAllDurable(folder + "TASKVANE.LOG", "x"));
    PrepareFolder(folder);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    Lines left;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = fd.cFileName;
            if (name != "." && name != "..") left.push_back(name);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    EXPECT_EQ(left, Lines{});
}

// ---- the recording page

TEST_F(StepBuilderTest, TheRecordPageRecordsUntilControlAltF12AndPlaysTheFileBack) {
    const std::string rec = folder + "rec.dat";
    TfrmParameters& p = *frmParameters;
    auto enabled = [&p] {
        return std::vector<bool>{p.Control<TButton>("comStart")->Enabled(), p.Control<TButton>("comStop")->Enabled(),
                                 p.Control<TButton>("comPlayback")->Enabled()};
    };
    p.SetCommand(scRecord);
    p.Show();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
    // Playback without a file does nothing.
    p.Control<TButton>("comPlayback")->SetEnabled(true);
    p.comPlaybackClick();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));
    p.Control<TEdit>("edtRFilename")->SetText(rec);
    // The program's own message hook works again once the recording is over.
    int seen = 0;
    app->SetOnMessage([&seen](MSG& m) {
        if (m.message == WM_APP + 7) ++seen;
        return false;
    });

    bool sawWindow = false;
    std::vector<bool> whileRecording;
    TTimer press;
    press.SetInterval(50);
    press.SetOnTimer([&] {
        if (!frmRecordMouse || !frmRecordMouse->Modal()) return;
        press.SetEnabled(false);
        sawWindow = frmRecordMouse->Visible();
        whileRecording = enabled();
        EXPECT_TRUE(SaveScreenshot(frmRecordMouse->Handle(), "recording_window"));
        // Control-Alt-F12 as the user presses it.
        INPUT in[6] = {};
        const WORD keys[3] = {VK_CONTROL, VK_MENU, VK_F12};
        for (int i = 0; i < 3; ++i) {
            in[i].type = in[5 - i].type = INPUT_KEYBOARD;
            in[i].ki.wVk = in[5 - i].ki.wVk = keys[i];
            in[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
        }
        SendInput(6, in, sizeof(INPUT));
    });
    p.comStartClick();
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(whileRecording, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(frmRecordMouse, nullptr);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(Exists(rec));
    EXPECT_TRUE(boxes.Shown.empty());
    // The hotkey is free again, and the earlier hook back.
    EXPECT_TRUE(RegisterHotKey(app->Handle(), TfrmRecordMouse::HotkeyId, MOD_CONTROL | MOD_ALT, VK_F12));
    UnregisterHotKey(app->Handle(), TfrmRecordMouse::HotkeyId);
    PostMessageA(app->Handle(), WM_APP + 7, 0, 0);
    Pump(60000, [&] { return seen > 0; });
    EXPECT_EQ(seen, 1);

    // The recording plays back, and the buttons come back after it.
    p.comPlaybackClick();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));

    // The hotkey held by another window: told, nothing records, the page as it was.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(RegisterHotKey(other, 1, MOD_CONTROL | MOD_ALT, VK_F12));
    p.comStartClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Couldn't Register Hotkey");
    EXPECT_EQ(frmRecordMouse, nullptr);
    EXPECT_FALSE(p.jrnlRecorder->Recording());
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));
    UnregisterHotKey(other, 1);
    DestroyWindow(other);
    p.Hide();
}

// ---- typing

// The builder opens with the focus in the command tree every time, also after a showing that a
// button closed: on a button a plain letter presses it ("&Test Task", "&Remove", "A&dd").
TEST_F(StepBuilderTest, TheBuilderOpensWithTheFocusInTheCommandTreeEveryTime) {
    auto task = TaskOf({"REM: \"one\"", "REM: \"two\""});
    int tests = 0;
    B().comTest->OnClick = [&tests] { ++tests; };  // no launcher here to take them
    auto node = [this] {
        HTREEITEM n = B().trvCommands->Selected();
        return n ? std::string(B().trvCommands->NodeText(n)) : std::string();
    };
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        HWND focus = nullptr;
        std::string after;
        Lines rows;
        modals.WhenModal(B(), [&] {
            focus = GetFocus();
            SelectRows({0});
            // In the tree a letter finds the next command that starts with it.
            B().trvCommands->SetSelected(B().trvCommands->FindNode("General"));
            TypeKeys("r");
            Pump(60000, [&] { return node() != "General" || Rows().size() != 2 || tests > 0; });
            after = node();
            rows = Rows();
            // Closed with a button, which takes the focus as it is clicked.
            HWND button = (showing == 2 ? B().comCancel : B().comOK)->Handle();
            SetFocus(button);
            SendMessageA(button, BM_CLICK, 0, 0);
        });
        B().EditSteps(task.get());
        EXPECT_EQ(focus, B().trvCommands->Handle());
        EXPECT_EQ(after, "Reminder");
        EXPECT_EQ(rows.size(), 2u);
        EXPECT_EQ(tests, 0);
    }
}

// A page of the parameter dialog that kept the last step's value takes the keys typed for the
// next step in place of that value, not after it.
TEST_F(StepBuilderTest, KeysTypedOnAPageReplaceTheValueItKept) {
    // Owned by the main window, as Settings.exe makes them.
    WriteTasks({{"Backup", {}}});
    StartAdmin();
    ASSERT_TRUE(form->StartedUp());
    delete frmStepBuilder;
    delete frmParameters;
    frmParameters = new TfrmParameters(form);
    frmStepBuilder = new TfrmStepBuilder(form);
    auto task = TaskOf({});
    Lines rows;
    WithBuilder(*task, [&] {
        for (const char* path : {"one", "two"})
            AddFromTree("Run a BASIC script", [this, path](TfrmParameters& p) {
                TypeKeys(path);
                Pump(60000, [&] { return p.Control<TEdit>("edtBASIC")->Text().Pos(path) > 0; });
                // Keys that went elsewhere leave the box empty, which OK would refuse.
                if (p.Control<TEdit>("edtBASIC")->Text().Pos(path) == 0) p.Control<TButton>("comCancel")->Click();
            });
        rows = Rows();
    });
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Lines{"SCRIPT: \"one\"", "SCRIPT: \"two\""}));
}

// ---- the window

TEST_F(StepBuilderTest, PlacementAndSplitterAreKeptAndTheWindowHasAMinimumSize) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Kelmor\\Taskvane", true));
    reg.WriteInteger("SBTop", 40);
    reg.WriteInteger("SBLeft", 30);
    reg.WriteInteger("SBWidth", 600);
    reg.WriteInteger("SBHeight", 400);
    reg.WriteInteger("SBSplitter", 280);
    auto taskPtr = TaskOf({"REM: \"a\""});
    TVTask& task = *taskPtr;
    WithBuilder(task, [&] {
        RECT r;
        GetWindowRect(B().Handle(), &r);
        EXPECT_EQ(r.left, 30);
        EXPECT_EQ(r.top, 40);
        EXPECT_EQ(r.right - r.left, 600);
        EXPECT_EQ(r.bottom - r.top, 400);
        EXPECT_EQ(B().splSteps->Position(), 280);
        // Dragged 40 pixels to the left: the tree narrows, the list widens.
        const RECT tree = B().trvCommands->BoundsRect(), list = B().lstSteps->BoundsRect();
        HWND bar = B().splSteps->Handle();
        SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));
        SendMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-38), 10));
        SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-38), 10));
        EXPECT_EQ(B().splSteps->Position(), 240);
        EXPECT_EQ(B().trvCommands->BoundsRect().right, tree.right - 40);
        EXPECT_EQ(B().lstSteps->BoundsRect().left, list.left - 40);
        // Never smaller than the window's minimum.
        SetWindowPos(B().Handle(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
        GetWindowRect(B().Handle(), &r);
        EXPECT_GE(r.right - r.left, 423);
        EXPECT_GE(r.bottom - r.top, 344);
        SetWindowPos(B().Handle(), nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
    });
    TRegistry after;
    ASSERT_TRUE(after.OpenKey("\\Software\\Kelmor\\Taskvane", false));
    EXPECT_EQ(after.ReadInteger("SBSplitter"), 240);
    EXPECT_EQ(after.ReadInteger("SBWidth"), 600);
    EXPECT_EQ(after.ReadInteger("SBLeft"), 30);
    for (const char* v : {"SBTop", "SBLeft", "SBWidth", "SBHeight", "SBSplitter"}) after.DeleteValue(v);
}

// The step list keeps two fifths of the window at any width, however far right the splitter
// was left: a narrow window narrows both panes instead of leaving a sliver of step list.
TEST_F(StepBuilderTest, TheStepListKeepsItsShareAtEveryWidth) {
    struct Case {
        int Width, Splitter;
    };
    const Case cases[] = {{423, 250}, {423, 320}, {500, 320}, {600, 500}, {720, 320}, {1000, 320}};
    auto taskPtr = TaskOf({"REM: \"a\""});
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.Width << " wide, splitter at " << k.Splitter);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Kelmor\\Taskvane", true));
        reg.WriteInteger("SBTop", 20);
        reg.WriteInteger("SBLeft", 20);
        reg.WriteInteger("SBWidth", k.Width);
        reg.WriteInteger("SBHeight", 400);
        reg.WriteInteger("SBSplitter", k.Splitter);
        WithBuilder(*taskPtr, [&] {
            RECT client;
            GetClientRect(B().Handle(), &client);
            const RECT list = B().lstSteps->BoundsRect();
            // Two fifths of the window, less its margin, the splitter and the list's frame.
            EXPECT_GE(list.right - list.left, client.right * 2 / 5 - 16);
            EXPECT_GE(B().splSteps->Position(), 160);
        });
    }
}

TEST_F(StepBuilderTest, TheWindowAsTheUserSeesIt) {
    // As a fresh installation has it: the placement that the preferences' first save writes,
    // which this window has not yet made its own.
    TRegistry reg;
    if (reg.OpenKey("\\Software\\Kelmor\\Taskvane", false))
        for (const char* v : {"SBTop", "SBLeft", "SBWidth", "SBHeight", "SBSplitter"}) reg.DeleteValue(v);
    ASSERT_TRUE(TVPreferences(true).Save());
    auto taskPtr = TaskOf({"START: \"C:\\Tools\\app.exe\",\"-a\",0,\"C:\\Work\"", "PAUSE: 15 seconds",
                          "SEND: 0,\"250\",Hello{ENTER}", "REM: \"Nightly backup\"",
                          "SMTP: \"mail.example.com\",\"me@example.com\",\"a@example.com\",\"\",\"Report, weekly\",\"C:\\Taskvane\\19986109573\"",
                          "OS: Reboot Computer"},
                         {"3"});
    TVTask& task = *taskPtr;
    WithBuilder(task, [&] {
        EXPECT_EQ(B().Caption(), "Step Builder");
        EXPECT_EQ(B().trvCommands->Children(nullptr).size(), 8u);
        SelectRows({1});
        // Wide enough for the tree's captions and for a step line with a path in it.
        const RECT list = B().lstSteps->BoundsRect(), tree = B().trvCommands->BoundsRect();
        EXPECT_GE(list.right - list.left, 360);
        EXPECT_GE(tree.right - tree.left, 200);
        EXPECT_TRUE(SaveScreenshot(B().Handle(), "stepbuilder"));
        // The edit script item only for one selected script row.
        B().popStepsPopup();
        EXPECT_FALSE(B().MenuItem("mnuEditScript")->Enabled());
        EXPECT_TRUE(B().MenuItem("mnuCut")->Enabled());
    });
}

}  // namespace
