// SCRIPT on the real run: the script sees and changes its task, asks the run to stop, reports
// its errors, and what it changed reaches the task file at the end of the run - only that.
#include "InterpreterHost.h"

#include "classlib/Controls.h"
#include "classlib/DateTime.h"
#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "taskmodel/TaskList.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Appends name directly to the temp folder that GetTempPathA returns with its trailing backslash;
// if that call fails, dir stays zeroed and the name comes back alone, as a relative path.
std::string TempPath(const std::string& name) {
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + name;
}

// ASSERT_TRUE in a void helper returns only from this helper, so a failed write marks the test
// failed but the caller carries on.
void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(fileio::WriteAllDurable(path, text));
}

// A host whose task list has a file: the task "Host Task" on a 5-minute schedule, saved.
struct ScriptFixture : testing::Test {
    // The trailing backslash lets TaskFile and each script name be appended without a separator.
    std::string Folder = TempPath("tv script step\\");  // a blank in the path on purpose
    std::string TaskFile = Folder + "TASKS.TVD";
    InterpreterHost Host;
    TVTaskPtr Task;

    // CreateDirectoryA's result is ignored, so a folder left by an earlier run is simply reused;
    // pointing the host's list at TaskFile makes its saves land there.
    void SetUp() override {
        CreateDirectoryA(Folder.c_str(), nullptr);
        Host.Tasks.FileName = TaskFile;
    }
    void TearDown() override {
        // The read-only attribute is cleared first because DeleteFileA refuses a read-only file,
        // and a case may leave the task file read-only.
        SetFileAttributesA(TaskFile.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(TaskFile.c_str());
        DeleteFileA((TaskFile + ".new").c_str());
        DeleteFileA((Folder + "~TASKS.TVD").c_str());
        DeleteFileA(Folder.c_str());
    }

    std::string Script(const std::string& name, const std::string& text) {
        const std::string path = Folder + name;
        WriteText(path, text);
        return path;
    }

    // Each call replaces Task and saves the whole list, so the file matches the live task before
    // the run starts; the 5-minute schedule is what the tests later look for to tell whether the
    // file changed.
    void AddTask(const std::vector<std::string>& steps) {
        Task = Host.AddTask("Host Task", steps);
        Task->Repeat = 1;
        Task->Interval = 5;
        Task->FrequencyUnit = fuMinutes;
        Task->Active = true;
        Task->TriggerBits = 1;
        // A fixed NextRun lets the first test compare the file's value with the live task's one as
        // text.
        Task->NextRun = EncodeDate(2030, 1, 2) + EncodeTime(3, 4, 5, 0);
        ASSERT_TRUE(Host.Tasks.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }

    // The wait allows 20 seconds; on a timeout the EXPECT records a failure, but whatever the run
    // has left is still collected by task name.
    HostResult Run() {
        Host.Start(Task);
        EXPECT_TRUE(Host.WaitUntilReaped(20000));
        return Host.Collect("Host Task");
    }

    // Loads a separate list from disk, so it shows what the run wrote rather than the host's
    // in-memory copy; returns null after a failed EXPECT when the task is missing.
    TVTaskPtr FileTask() {
        TVTaskList list(TaskFile);
        list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        const int i = list.IndexOfName("Host Task");
        EXPECT_GE(i, 0);
        return i >= 0 ? list.GetTask(i) : nullptr;
    }
};

TEST_F(ScriptFixture, ScriptChangesTheScheduleAndStopsTheRun) {
    // The script splits TaskData on CRLF, raises if its first field is not the task's name, then
    // sets fields 3 and 4 to "2" and "1", which the test expects back as Interval 2 and fuHours.
    const std::string script = Script("change.bas",
                                      "lines = Split(CurrentTask.TaskData, vbCrLf)\n"
                                      "If lines(0) <> \"Host Task\" Then Err.Raise 1000\n"
                                      "lines(3) = \"2\"\nlines(4) = \"1\"\n"
                                      "CurrentTask.TaskData = Join(lines, vbCrLf)\n"
                                      "CurrentTask.Continue = False\n");
    AddTask({"SCRIPT: \"" + script + "\"", "TESTOK: never reached"});
    // Meanwhile the user disables the task in the file: the script did not touch Active.
    {
        // This edit goes through its own list straight to the file after AddTask saved, so the
        // file differs from the run's copy only in Active.
        TVTaskList list(TaskFile);
        list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        list.GetTask(0)->Active = false;
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    const HostResult r = Run();
    EXPECT_EQ(r.FinalStatus(), "Task stopped programatically: Host Task");
    EXPECT_TRUE(r.Logged("Step request task to stop."));
    EXPECT_FALSE(r.Logged("TESTOK: never reached"));
    TVTaskPtr t = FileTask();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Interval, 2);
    EXPECT_EQ(t->FrequencyUnit, fuHours);
    EXPECT_FALSE(t->Active) << "the write-back re-enabled a task the user had disabled";
    // NextRun must still be the value AddTask gave, unmoved by the run or the write-back.
    EXPECT_EQ(DateTimeToStr(t->NextRun), DateTimeToStr(Task->NextRun));
    EXPECT_FALSE(t->Executing);
    // The run went on with its own steps; the live task is the launcher's.
    EXPECT_EQ(Task->Interval, 5);
}

// Changes that cannot be saved are not dropped without a word: the log and the run's status say
// why, the file is left as it is, and the run goes on.
TEST_F(ScriptFixture, ScriptChangesThatCannotBeSavedAreToldWithTheReason) {
    const std::string script = Script("change.bas",
                                      "lines = Split(CurrentTask.TaskData, vbCrLf)\n"
                                      "lines(3) = \"2\"\n"
                                      "CurrentTask.TaskData = Join(lines, vbCrLf)\n");
    // The name of the copy beside the task file that the second case leaves as the only one.
    const std::string beside = TaskFile + ".new";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* reason;  // in the line that tells it
        std::string kept;    // the file that keeps the tasks
    } cases[] = {
        {"a read-only task file",
         [&] { ASSERT_TRUE(SetFileAttributesA(TaskFile.c_str(), FILE_ATTRIBUTE_READONLY)); }, "read-only", TaskFile},
        {"the only whole copy beside a missing file",
         [&] { ASSERT_TRUE(MoveFileA(TaskFile.c_str(), beside.c_str())); }, ".new", beside},
    };
    // Each case adds its own task and removes it at the end, after making the file writable again
    // and deleting beside, so the next case starts from a plain saved file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddTask({"SCRIPT: " + script, "TESTOK: after"});
        std::string before;
        // The snapshot is taken before arrange, because the second case moves the task file away.
        ASSERT_TRUE(fileio::ReadAll(TaskFile, before, nullptr, fileio::ReadWait()));
        c.arrange();
        const HostResult r = Run();
        const auto told = [&](const std::string& text) {
            // The line must begin with the fixed prefix; the reason may sit anywhere after it.
            return text.find("Couldn't write Script changes to task file: ") == 0 && text.find(c.reason) != std::string::npos;
        };
        EXPECT_TRUE(std::any_of(r.Log.begin(), r.Log.end(), told)) << "the log does not say why";
        EXPECT_TRUE(std::any_of(r.StatusTexts.begin(), r.StatusTexts.end(), told)) << "the status does not say why";
        EXPECT_TRUE(r.Logged("TESTOK: after"));
        std::string after;
        ASSERT_TRUE(fileio::ReadAll(c.kept, after, nullptr, fileio::ReadWait()));
        EXPECT_EQ(after, before);
        SetFileAttributesA(TaskFile.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(beside.c_str());
        Host.Tasks.Remove(Task);
    }
}

// Two scripts of one task fail at the same line: each line names its own file.
TEST_F(ScriptFixture, AScriptErrorIsReportedWithItsLineAndFileAndTheRunGoesOn) {
    const std::string first = Script("error one.bas", "x = 1\ny = x / 0\n");
    const std::string second = Script("error two.bas", "x = 1\ny = Mid(\"a\", 0)\n");
    AddTask({"SCRIPT: \"" + first + "\"", "SCRIPT: " + second, "TESTOK: after"});
    const HostResult r = Run();
    for (const std::string& text :
         {"Host Task: Script error (Line #2 of " + first + ", Error #11, Text: Division by zero",
          "Host Task: Script error (Line #2 of " + second + ", Error #5, Text: Invalid procedure call"}) {
        SCOPED_TRACE(text);
        // Matches by prefix only, since the reported line goes on past the error text.
        const auto told = [&](const std::string& line) { return line.compare(0, text.size(), text) == 0; };
        EXPECT_TRUE(std::any_of(r.StatusTexts.begin(), r.StatusTexts.end(), told));
        EXPECT_TRUE(std::any_of(r.Log.begin(), r.Log.end(), told));
    }
    EXPECT_TRUE(r.Logged("TESTOK: after"));
    EXPECT_EQ(r.FinalStatus(), "Task ended: Host Task");
    // Failed scripts leave the file's schedule as AddTask saved it.
    EXPECT_EQ(FileTask()->Interval, 5);
}

TEST_F(ScriptFixture, NothingIsWrittenWithoutAScriptThatChangedSomething) {
    const std::string script = Script("reads.bas", "x = CurrentTask.TaskData\n");
    // One task fails before its script is reached; the other's script only reads TaskData. Neither
    // may write back.
    for (const std::vector<std::string>& steps :
         {std::vector<std::string>{"TESTFAIL: before the script", "SCRIPT: " + script},
          std::vector<std::string>{"SCRIPT: " + script}}) {
        AddTask(steps);
        // Edited meanwhile; a write-back of the run's copy would undo it.
        TVTaskList list(TaskFile);
        list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        // Interval 9 exists only in the file, so finding it still there after the run shows no
        // write-back happened.
        list.GetTask(0)->Interval = 9;
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
        Run();
        EXPECT_EQ(FileTask()->Interval, 9);
        Host.Tasks.Remove(Task);
    }
}

TEST_F(ScriptFixture, AMissingScriptFailsTheStepNamingTheFile) {
    const std::string missing = Folder + "gone.bas";
    AddTask({"SCRIPT: \"" + missing + "\"", "TESTOK: never reached"});
    const HostResult r = Run();
    // The path is quoted in the step but not in the message; the status carries the same text
    // prefixed with the task's name.
    const std::string line = "Taskvane Script file: '" + missing + "' not found.";
    EXPECT_TRUE(r.Logged(line));
    EXPECT_TRUE(std::find(r.StatusTexts.begin(), r.StatusTexts.end(), "Host Task: " + line) != r.StatusTexts.end());
    EXPECT_FALSE(r.Logged("TESTOK: never reached"));
    EXPECT_EQ(r.FinalStatus(), "Task FAILED: Host Task");
}

TEST_F(ScriptFixture, ABadRecordTextFailsTheStep) {
    // A TaskData holding only a name is taken as a bad record: the step fails and the file keeps
    // Interval 5.
    const std::string script = Script("bad.bas", "CurrentTask.TaskData = \"just a name\"\n");
    AddTask({"SCRIPT: " + script});
    const HostResult r = Run();
    EXPECT_EQ(r.FinalStatus(), "Task FAILED: Host Task");
    EXPECT_EQ(FileTask()->Interval, 5);
}

TEST_F(ScriptFixture, AStopRequestEndsARunningScript) {
    // The loop never ends by itself, so only the stop request can end the run.
    const std::string script = Script("loop.bas", "Do\nx = x + 1\nLoop\n");
    AddTask({"SCRIPT: " + script, "TESTOK: after"});
    TVTaskInterpreter* run = Host.Start(Task);
    // One second of pumping lets the run get into the loop; exactly one task thread must then be
    // alive.
    Host.Pump(1000);
    ASSERT_EQ(TaskThreads().Count(), 1);
    run->Terminate();
    EXPECT_TRUE(Host.WaitUntilReaped(60000));
    const HostResult r = Host.Collect("Host Task");
    EXPECT_FALSE(r.Logged("TESTOK: after"));
}

class RecordingBoxes : public IMessageBoxService {
public:
    std::vector<std::string> Shown;
    // Keeps caption, text and flags as one string for a single comparison, and answers idNo every
    // time, so the script takes its vbNo branch.
    int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        Shown.push_back(caption + "|" + text + "|" + std::to_string(flags));
        return idNo;
    }
};

TEST_F(ScriptFixture, MessageBoxesAndPrintGoThroughTheSystemsOwnWays) {
    RecordingBoxes boxes;
    // Installed before the run and removed right after it, so later tests do not see this
    // recorder.
    SetMessageBoxService(&boxes);
    const std::string script =
        Script("boxes.bas", "If MsgBox(\"Go on?\", vbYesNo) = vbNo Then Print \"said no\"\n");
    AddTask({"SCRIPT: " + script});
    const HostResult r = Run();
    SetMessageBoxService(nullptr);
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{"Taskvane Basic|Go on?|4"});
    EXPECT_TRUE(r.Logged("Script: said no"));
}

// Answers the input box of a script from outside, as a user would: waits for the box, notes
// its caption and prompt, types text into its edit box (unless typed is null) and presses the
// button. Ends without pressing anything when stopFirst is set; the box then stays up.
class InputBoxUser {
public:
    // A null typed leaves Type false, so the box's default text is kept; the thread starts at once
    // and the destructor joins it, so leaving the object's scope waits for Answer to finish.
    InputBoxUser(const char* typed, int button) : Typed(typed ? typed : ""), Type(typed != nullptr), Button(button) {
        Thread = std::thread([this] { Answer(); });
    }
    ~InputBoxUser() { Thread.join(); }
    std::atomic<bool> Seen{false};
    std::string Caption, Prompt;

private:
    void Answer() {
        HWND box = nullptr;
        // Up to 1200 tries 50 ms apart, about 60 seconds; a found window that is not yet visible
        // counts as not found.
        for (int i = 0; i < 1200 && !box; ++i) {
            box = FindWindowA("TfrmInputBox", nullptr);
            if (!box || !IsWindowVisible(box)) box = nullptr, Sleep(50);
        }
        if (!box) return;
        // Captions and prompts longer than 255 characters come back cut short.
        char text[256] = {};
        GetWindowTextA(box, text, sizeof text);
        Caption = text;
        GetWindowTextA(FindControlWindow(box, "lblPrompt"), text, sizeof text);
        Prompt = text;
        if (Type) SendMessageA(FindControlWindow(box, "edtValue"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Typed.c_str()));
        // Seen is set before any press, so a caller with Button 0 can still wait on it.
        Seen = true;
        // PostMessageA returns without waiting for the box to handle the click, so this thread
        // ends while the script goes on.
        if (Button) PostMessageA(box, WM_COMMAND, MAKEWPARAM(Button, BN_CLICKED), 0);
    }
    std::string Typed;
    bool Type;
    int Button;
    std::thread Thread;
};

TEST_F(ScriptFixture, InputBoxAsksTheUserAndCancelGivesEmptyText) {
    const std::string script = Script("ask.bas", "a = InputBox(\"Your name?\", \"Ask\", \"guest\")\nPrint \"[\" & a & \"]\"\n");
    AddTask({"SCRIPT: " + script});
    struct Case {
        const char* Typed;  // null: the default left as it is
        int Button;
        const char* Printed;
    };
    // Typed text with OK prints it; OK alone prints the default "guest"; Cancel prints empty
    // brackets even though "Ada" was typed.
    for (const Case& c : {Case{"Ada", IDOK, "Script: [Ada]"}, Case{nullptr, IDOK, "Script: [guest]"},
                          Case{"Ada", IDCANCEL, "Script: []"}}) {
        SCOPED_TRACE(c.Printed);
        HostResult r;
        {
            // The block closes before the log is checked, so the answering thread has been joined
            // and its fields are final.
            InputBoxUser user(c.Typed, c.Button);
            r = Run();
            EXPECT_TRUE(user.Seen);
            EXPECT_EQ(user.Caption, "Ask");
            EXPECT_EQ(user.Prompt, "Your name?");
        }
        EXPECT_TRUE(r.Logged(c.Printed));
        EXPECT_EQ(r.FinalStatus(), "Task ended: Host Task");
    }
}

TEST_F(ScriptFixture, AStopRequestClosesAnUnansweredInputBox) {
    const std::string script = Script("ask.bas", "a = InputBox(\"Anyone?\")\nPrint \"answered\"\n");
    AddTask({"SCRIPT: " + script, "TESTOK: after"});
    // Button 0 means nothing is pressed: the box stays up until the stop request closes it.
    InputBoxUser user(nullptr, 0);
    TVTaskInterpreter* run = Host.Start(Task);
    // Terminate is sent only once the box is seen, so the stop reaches a script waiting at the box
    // and not one still starting.
    ASSERT_TRUE(Host.Pump(60000, [&] { return user.Seen.load(); }));
    run->Terminate();
    EXPECT_TRUE(Host.WaitUntilReaped(10000));
    EXPECT_EQ(FindWindowA("TfrmInputBox", nullptr), nullptr);
    const HostResult r = Host.Collect("Host Task");
    EXPECT_FALSE(r.Logged("Script: answered"));  // the script ends at the box
    EXPECT_FALSE(r.Logged("TESTOK: after"));
}

}  // namespace
