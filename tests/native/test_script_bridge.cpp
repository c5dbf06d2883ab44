// The script bridge's pure parts: the task record text both ways, the script path, the merge
// of a script's changes onto the task in the file, the CurrentTask object and LEGACY.BAS.
#include "basic/BasicEngineProxy.h"
#include "basic/ScriptObjects.h"
#include "classlib/SysUtils.h"
#include "interpreter/ScriptRecord.h"
#include "taskmodel/TaskList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Sets every field the record text carries to a distinct value, so a field written out of order or
// lost on reading shows as a mismatch. The counts are set by hand to their lists' sizes, and the
// empty second detail checks that an empty line inside a list survives.
void Fill(TVTask& t) {
    t.Name = "Backup";
    t.NextRun = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    t.Repeat = 1;
    t.Interval = 15;
    t.FrequencyUnit = fuMinutes;
    t.Active = true;
    t.Reserved = 3;
    t.ScheduleOptions = 9;
    t.Holding = false;
    t.Steps.Add("START: \"c:\\a.exe\",\"\",1,\"\"");
    t.Steps.Add("SCRIPT: \"c:\\s.bas\"");
    t.StepCount = 2;
    t.DisabledSteps.Add("0");
    t.DisabledCount = 1;
    t.TriggerBits = 1;
    t.Details.Add("first");
    t.Details.Add("");
    t.DetailCount = 2;
    t.EventBits = 4;
    t.Hotkey = "%^f5";
    t.WindowTitle = "Untitled - Notepad";
}

// Expects one value per line, each ended by CR LF: the name, the next run with unpadded hour,
// minute and second and an AM/PM mark, numbers and flags as digits, and each list as its count
// followed by its lines.
TEST(ScriptRecord, TextHasOneValueALineInFileOrder) {
    TVTask t;
    Fill(t);
    EXPECT_EQ(TaskRecordText(t),
              "Backup\r\n3/5/2024 2:7:9 PM\r\n1\r\n15\r\n0\r\n1\r\n3\r\n9\r\n0\r\n0\r\n"
              "2\r\nSTART: \"c:\\a.exe\",\"\",1,\"\"\r\nSCRIPT: \"c:\\s.bas\"\r\n1\r\n0\r\n1\r\n"
              "2\r\nfirst\r\n\r\n4\r\n%^f5\r\nUntitled - Notepad\r\n");
}

TEST(ScriptRecord, ReadsBackWhatItWrote) {
    TVTask t;
    Fill(t);
    TVTask back;
    // Executing is set on the target only, since reading must keep it; t gets the same value
    // before the texts are compared, so the comparison covers every other field.
    back.Executing = true;
    // Line ends as a script may leave them: LF only, no last line end.
    AnsiString text = TaskRecordText(t);
    std::string lf;
    for (char c : text)
        if (c != '\r') lf += c;
    lf.pop_back();
    ReadTaskRecordText(lf, back);
    t.Executing = true;
    EXPECT_EQ(TaskRecordText(back), TaskRecordText(t));
    EXPECT_TRUE(back.Executing);  // the run's own, whatever the text says
    EXPECT_EQ(back.StepCount, 2);
    EXPECT_EQ(back.Details.Count(), 2);
}

// The target is filled with good values first and must still write the good text after each failed
// read, so nothing may be assigned before the whole text has been read; each message must contain
// the expected words.
TEST(ScriptRecord, BadTextsRaiseAndLeaveTheTaskAlone) {
    TVTask t;
    Fill(t);
    const AnsiString good = TaskRecordText(t);
    struct Case {
        AnsiString Text;
        const char* Says;
    } cases[] = {
        {"Backup\r\n", "ends before the record does"},
        {"Backup\r\nnot a date\r\n", "line 2"},
        {AnsiString(good).replace(good.find("\r\n15\r\n"), 6, "\r\nx5\r\n"), "line 4"},
        {AnsiString(good).replace(good.find("\r\n2\r\nSTART"), 5, "\r\n99\r\n"), "ends before"},
        {AnsiString(good).replace(good.find("\r\n2\r\nSTART"), 5, "\r\n-1\r\n"), "line 12"},
        {good.substr(0, good.size() - 20), "ends before"},
        {good + good, "holds 2 records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TVTask into;
        Fill(into);
        try {
            ReadTaskRecordText(c.Text, into);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_NE(e.Message.find(c.Says), std::string::npos) << e.Message;
        }
        EXPECT_EQ(TaskRecordText(into), good);
    }
}

// Only a quote that is first together with one that is last is removed: doubled quotes keep their
// inner pair, and a text of a single quote, first and last at once, stays as it is.
TEST(ScriptRecord, ScriptPathLosesOnePairOfQuotes) {
    EXPECT_EQ(ScriptPathFromParams("\"c:\\my scripts\\a.bas\""), "c:\\my scripts\\a.bas");
    EXPECT_EQ(ScriptPathFromParams("c:\\a.bas"), "c:\\a.bas");
    EXPECT_EQ(ScriptPathFromParams("\"\"c:\\a.bas\"\""), "\"c:\\a.bas\"");
    EXPECT_EQ(ScriptPathFromParams("\""), "\"");
    EXPECT_EQ(ScriptPathFromParams(""), "");
    const AnsiString longPath = "\"c:\\" + std::string(2000, 'd') + "\\a.bas\"";
    EXPECT_EQ(ScriptPathFromParams(longPath).size(), longPath.size() - 2);  // no fixed room
}

// MergeScriptChanges copies onto file only the fields where after differs from before, so changes
// made to the file during the run survive; NextRun and Holding are never copied. It returns
// whether it changed anything.
TEST(ScriptRecord, MergeTakesOnlyWhatTheScriptChanged) {
    TVTask before;
    Fill(before);
    // The file meanwhile: the user disabled the task and edited its hotkey, the launcher
    // moved its next run.
    TVTask file;
    Fill(file);
    file.Active = false;
    file.Hotkey = "%f6";
    file.NextRun = before.NextRun + 1;
    // The script changed the schedule and a step, and left Active as it found it.
    TVTask after;
    Fill(after);
    after.Interval = 30;
    after.FrequencyUnit = fuHours;
    after.Steps.Put(0, "START: \"c:\\b.exe\",\"\",1,\"\"");
    after.NextRun = before.NextRun + 100;  // never taken
    after.Holding = true;                  // never taken

    EXPECT_TRUE(MergeScriptChanges(before, after, file));
    EXPECT_EQ(file.Interval, 30);
    EXPECT_EQ(file.FrequencyUnit, fuHours);
    EXPECT_EQ(file.Steps.Get(0), "START: \"c:\\b.exe\",\"\",1,\"\"");
    EXPECT_EQ(file.StepCount, 2);
    EXPECT_FALSE(file.Active) << "a task the user disabled stays disabled";
    EXPECT_EQ(file.Hotkey, "%f6");
    EXPECT_EQ(static_cast<double>(file.NextRun), static_cast<double>(before.NextRun) + 1);
    EXPECT_FALSE(file.Holding);

    // A script that changes nothing changes nothing; one that deactivates, deactivates.
    TVTask again;
    Fill(again);
    // With before given twice no field differs: the result is false and again keeps every value.
    EXPECT_FALSE(MergeScriptChanges(before, before, again));
    after.Active = false;
    TVTask active;
    Fill(active);
    // Active now differs between before and after, so it is copied; Repeat is 1 in every copy
    // here, so the run-once rule does not apply.
    EXPECT_TRUE(MergeScriptChanges(before, after, active));
    EXPECT_FALSE(active.Active);
}

// A task that runs once keeps the file's Active whatever its script set: the launcher's end of
// the run decides it. A script that makes the task repeat gives it its Active too.
TEST(ScriptRecord, ATaskThatRunsOnceKeepsTheFilesActive) {
    const struct {
        const char* what;
        int repeatAfter;
        bool activeBefore, activeAfter, activeInFile, expected;
    } cases[] = {
        {"switched on by its script", 0, false, true, false, false},
        {"switched off by its script", 0, true, false, true, true},
        {"made to repeat and switched on", 1, false, true, false, true},
    };
    // before and file run once, and after takes its Repeat from the row. In the first two rows the
    // script's change to Active is dropped; in the third Repeat differs as well, both are copied,
    // and file ends active.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVTask before, after, file;
        Fill(before);
        before.Repeat = 0;
        before.Active = c.activeBefore;
        Fill(after);
        after.Repeat = c.repeatAfter;
        after.Active = c.activeAfter;
        Fill(file);
        file.Repeat = 0;
        file.Active = c.activeInFile;
        MergeScriptChanges(before, after, file);
        EXPECT_EQ(file.Active, c.expected);
    }
}

// ---- the script objects and LEGACY.BAS, through the engine

struct Bridge {
    // The test keeps this pointer and the engine gets the same object, so the script's changes can
    // be read here after RunThis.
    std::shared_ptr<ITask> Task = std::make_shared<ITask>();
    TBasicEngineProxy Engine;
    int Errors = 0, Ends = 0;

    Bridge() {
        Engine.AddExtension("CurrentTask.", Task);
        Engine.AddExtension("Taskvane.", std::make_shared<ITVSystem>());
        Engine.AddExtension("Action.", std::make_shared<ITVAction>());
        Engine.OnErrorAlert = [this] { ++Errors; };
        Engine.OnEnd = [this] { ++Ends; };
#ifdef TV_LEGACY_BAS
        // When the build defines TV_LEGACY_BAS as a path, that file's text, read in binary so its
        // line ends stay unchanged, becomes HiddenCode, whose routines the LEGACY.BAS test calls
        // from the code it runs.
        std::ifstream in(TV_LEGACY_BAS, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Engine.HiddenCode = text.str();
#endif
    }
};

TEST(ScriptObjects, CurrentTaskCarriesTheRecordAndTheGoOnFlag) {
    Bridge b;
    b.Task->TaskData = "old";
    // Continue starts at 1, which the If needs for "+new" to be appended; assigning False stores
    // 0. The TypeName line only has to run without error.
    b.Engine.RunThis("If CurrentTask.Continue = 1 Then CurrentTask.TaskData = CurrentTask.TaskData & \"+new\"\n"
                     "CurrentTask.Continue = False\nx = TypeName(Taskvane) & TypeName(Action)");
    EXPECT_EQ(b.Engine.ErrorNumber(), 0) << b.Engine.ErrorText();
    EXPECT_EQ(b.Task->TaskData, "old+new");
    EXPECT_EQ(b.Task->Continue, 0);
    EXPECT_EQ(b.Ends, 1);
    EXPECT_EQ(b.Errors, 0);

    // A string where Continue wants a number stops the run with error 13 on the script's second
    // line and alerts once; an unknown property on the ITVSystem object gives 438.
    b.Engine.RunThis("x = 1\nCurrentTask.Continue = \"no\"");
    EXPECT_EQ(b.Engine.ErrorNumber(), 13);
    EXPECT_EQ(b.Engine.ErrorLine(), 2);
    EXPECT_EQ(b.Errors, 1);
    b.Engine.RunThis("Taskvane.Anything = 1");
    EXPECT_EQ(b.Engine.ErrorNumber(), 438);
}

#ifdef TV_LEGACY_BAS
// The script reads the record only through the LEGACY.BAS routines and raises 1000 or 1001 when a
// read goes wrong, so the error number shows which check failed. TaskSteps holds the two steps at
// indexes 0 and 1, so UBound is 1 and s(1) is the SCRIPT step.
TEST(ScriptObjects, LegacyRoutinesReadAndChangeTheRecord) {
    TVTask t;
    Fill(t);
    Bridge b;
    b.Task->TaskData = TaskRecordText(t);
    b.Engine.RunThis(
        "If TaskLine(tvName) <> \"Backup\" Then Err.Raise 1000\n"
        "s = TaskSteps()\nIf UBound(s) <> 1 Or Left(s(1), 7) <> \"SCRIPT:\" Then Err.Raise 1001\n"
        "SetSchedule 2, tvHours\nSetTaskLine tvActive, 0\nStopTask");
    ASSERT_EQ(b.Engine.ErrorNumber(), 0) << b.Engine.ErrorText() << " line " << b.Engine.ErrorLine();
    TVTask back;
    // Reading the result back checks that the routines left a record the reader accepts, with the
    // schedule and Active changed, the steps untouched and Continue cleared by StopTask.
    ReadTaskRecordText(b.Task->TaskData, back);
    EXPECT_EQ(back.Interval, 2);
    EXPECT_EQ(back.FrequencyUnit, fuHours);
    EXPECT_FALSE(back.Active);
    EXPECT_EQ(back.Steps, t.Steps);
    EXPECT_EQ(b.Task->Continue, 0);

    // An index past the record gives error 9.
    b.Engine.RunThis("x = TaskLine(500)");
    EXPECT_EQ(b.Engine.ErrorNumber(), 9);
}
#endif

}  // namespace
