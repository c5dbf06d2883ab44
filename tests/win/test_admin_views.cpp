// The preferences dialog and the log viewer over the administrator's main window in this
// process, on the real registry and with the real launcher beside it: what OK writes and the
// running launcher follows (log threshold, scan period), what Cancel leaves, the task files it
// refuses, edits that survive an activation coming back, and the log viewer's reads, Clear
// (by itself and through the launcher), its placement and a Ctrl-Z in the log. Message boxes
// and file dialogs answer through recorders. Screenshots go to the build folder.
#include "AdminFixture.h"
#include "RawRegistry.h"
#include "RefusalHook.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "WindowThreadWaits.h"

#include "administrator/LogfileViewer.h"
#include "administrator/Preferences.h"
#include "administrator/RecentMessages.h"
#include "administrator/ReportPrinter.h"
#include "classlib/ComCtrls.h"
#include "classlib/DateTime.h"
#include "classlib/SysUtils.h"
#include "classlib/ProgramDir.h"

#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char ProductKeyPath[] = "Software\\Kelmor\\Taskvane";

void WriteFile(const std::string& path, const std::string& data) {
    ASSERT_TRUE(fileio::WriteAllDurable(path, data)) << path;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// file_peer, a second program, holding a file open to read with the sharing given ("rwd" as
// our readers share it, "rw" as most other programs do) until Release.
class FileHolder {
public:
    FileHolder(const std::string& path, const std::string& share) {
        static int serial = 0;
        const std::string event = "tvholder." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++serial);
        FRelease = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
        FHeld = CreateEventA(nullptr, TRUE, FALSE, (event + ".held").c_str());
        FPeer = std::make_unique<ChildProcess>(ChildProcess::Beside("file_peer.exe"),
                                               "hold \"" + path + "\" " + share + " " + event);
    }
    ~FileHolder() {
        Release();
        if (FPeer->Wait(60000) < 0) FPeer->Kill();
        CloseHandle(FRelease);
        CloseHandle(FHeld);
    }
    // Whether the peer has the file open.
    bool Holding() {
        HANDLE waits[2] = {FHeld, FPeer->Handle()};
        return FPeer->Started() && WaitForMultipleObjects(2, waits, FALSE, 60000) == WAIT_OBJECT_0;
    }
    void Release() { SetEvent(FRelease); }

private:
    HANDLE FRelease, FHeld;
    std::unique_ptr<ChildProcess> FPeer;
};

// The lines of a log as the viewer shows them, for logs whose lines are shorter than a piece
// and hold no NUL: each line without its LF and without the CR that begins every line after
// the first.
std::vector<AnsiString> LogLines(const std::string& text) {
    std::vector<AnsiString> lines;
    for (size_t at = 0, lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) {
        const size_t from = text.compare(at, 1, "\r") == 0 ? at + 1 : at;
        lines.push_back(text.substr(from, lf - from));
    }
    return lines;
}

// Log lines numbered from first, count of them, each saying what wrote it.
std::string LogText(const std::string& writer, int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "(" + std::to_string(i) + ") - " + writer + " line " + std::to_string(i) + "\n\r";
    return text;
}

// The times, in seconds, of the log lines that hold what: read from each line's own stamp,
// "(m/d/yyyy h:mm:ss AM) - text", as the launcher wrote it.
std::vector<double> LogSeconds(const std::string& text, const std::string& what) {
    std::vector<double> out;
    size_t begin = 0;
    for (size_t end; begin < text.size(); begin = end + 1) {
        end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        // The log ends its lines with LF CR: a line's CR is the next one's first character.
        const size_t from = text.find_first_not_of('\r', begin);
        const std::string line = from < end ? text.substr(from, end - from) : std::string();
        if (line.find(what) == std::string::npos) continue;
        int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
        char half[3] = {};
        if (std::sscanf(line.c_str(), "(%d/%d/%d %d:%d:%d %2[AP]", &month, &day, &year, &hour, &minute, &second, half) != 7)
            continue;
        hour = hour % 12 + (half[0] == 'P' ? 12 : 0);
        out.push_back(DateTimeToMSecs(EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0)) / 1000.0);
    }
    return out;
}

class AdminViewsTest : public AdminFixture {
protected:
    AdminViewsTest() : AdminFixture("tvviews") {}

    void SetUp() override {
        AdminFixture::SetUp();
        SetFileDialogService(&files);
        logFile = folder + "TASKVANE.LOG";
        TVPreferences p(true);
        p.LogEvents = true;
        p.LogThreshold = 1;
        p.ScanTime = 6;
        p.WarnOnShutdown = false;
        ASSERT_TRUE(p.Save());
        for (const char* v : {"VLTop", "VLLeft", "VLWidth", "VLHeight"}) DeleteRawValue(ProductKeyPath, v);
        WriteTasks({});
    }

    void TearDown() override {
        AdminFixture::TearDown();
        SetFileDialogService(nullptr);
    }

    // Tasks for the launcher: Fails fails its step, Every1 is due every second (scheduled,
    // so it runs at each scan of the schedule).
    void WriteTasks(const std::vector<std::string>& names) {
        TVTaskList list(taskFile);
        for (const std::string& name : names) {
            const TVTaskPtr t = list.Add();
            t->Name = name;
            t->Active = true;
            t->Repeat = 1;
            t->Interval = 1;
            t->FrequencyUnit = fuSeconds;
            t->ScheduleOptions = 8;
            t->TriggerBits = name == "Every1" ? 1 : 0;
            t->NextRun = Now() + 2.0 / 86400;
            t->Steps.Add(name == "Fails" ? "NOSUCHSTEP: 1" : "REM: " + name);
        }
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }

    // Opens the preferences through the main window's menu handler, runs body while the
    // dialog shows modally, and returns the dialog's result once it has closed (what body
    // left open is cancelled).
    int WithPrefs(const std::function<void(TfrmPrefs&)>& body) {
        if (!frmPrefs) frmPrefs = new TfrmPrefs(form);
        bool ran = false;
        modals.WhenModal(*frmPrefs, [&] {
            ran = true;
            // Activation reaches the dialog from the system: let it arrive first.
            Pump(100);
            body(*frmPrefs);
            if (frmPrefs->ModalResult() == mrNone) frmPrefs->comCancel->Click();
        });
        form->GeneralPreferences1Click();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(frmPrefs->Visible());
        return frmPrefs->ModalResult();
    }

    void Launch(const std::string& name) {
        TDdeClientConv conv;
        ASSERT_TRUE(conv.Connect("Taskvane", "System"));
        EXPECT_TRUE(conv.ExecuteMacro("LAUNCH: " + name));
    }
    // Waits (pumping) until the log holds text, or the time is up.
    bool WaitForLog(const std::string& text, DWORD ms) {
        Pump(ms, [&] { return ReadText(logFile).find(text) != std::string::npos; });
        return ReadText(logFile).find(text) != std::string::npos;
    }

    ScriptedFileDialogs files;
    std::string logFile;
};

// ---- the preferences dialog

TEST_F(AdminViewsTest, TheRunningLauncherFollowsTheDialogsScanPeriodAndLogThreshold) {
    WriteTasks({"Every1", "Fails"});
    StartLauncher();
    StartAdmin();
    ASSERT_TRUE(WaitForLog("Every1::Task Started", 60000));

    // A scan every second instead of every six: a task due every second runs about as often.
    EXPECT_EQ(WithPrefs([](TfrmPrefs& d) {
                  d.edtScanTime->SetText("1");
                  d.comOK->Click();
              }),
              mrOk);
    Pump(60000, [] { return !TVPreferences::GetFlag(ChangeFlag::PrefsChanged); });
    ASSERT_FALSE(TVPreferences::GetFlag(ChangeFlag::PrefsChanged)) << "the launcher did not take the change";
    EXPECT_EQ(form->stbStatusBar->PanelText(0), "Scan: Every 1 seconds");
    // Ten runs after the change, their period read from the log's own times: the middle of
    // their nine gaps is a second or two, where the old period made it six.
    const size_t before = Count(ReadText(logFile), "Every1::Task Started");
    Pump(180000, [&] { return Count(ReadText(logFile), "Every1::Task Started") >= before + 11; });
    const std::vector<double> starts = LogSeconds(ReadText(logFile), "Every1::Task Started");
    ASSERT_GE(starts.size(), before + 11) << "the runs went on";
    // The first run after the change may still be the old period's.
    std::vector<double> gaps;
    for (size_t i = before + 2; i < before + 11; ++i) gaps.push_back(starts[i] - starts[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LE(gaps[gaps.size() / 2], 2.0) << "the new scan period is not used: gaps of " << ::testing::PrintToString(gaps);

    // Critical only: the runs go on, but only the failure is written.
    EXPECT_EQ(WithPrefs([](TfrmPrefs& d) {
                  d.rdgSeverity->SetItemIndex(4);
                  d.comOK->Click();
              }),
              mrOk);
    Pump(60000, [] { return !TVPreferences::GetFlag(ChangeFlag::PrefsChanged); });
    ASSERT_FALSE(TVPreferences::GetFlag(ChangeFlag::PrefsChanged));
    EXPECT_EQ(ReadRaw(ProductKeyPath, "LogThreshold").Dword(), 90u);
    // Every1 runs each second and the launcher saves its next run each time: two runs after
    // the change, a line of a run begun before it has landed; two more, a run begun under the
    // new threshold would have written its own.
    const auto nextRun = [&] {
        const TVTaskPtr t = FileTask("Every1");
        return t ? static_cast<double>(t->NextRun) : 0.0;
    };
    const auto twoMoreRuns = [&] {
        double from = 0;
        Pump(60000, [&] { return (from = nextRun()) > 0; });
        Pump(60000, [&] { return nextRun() > from + 1.5 / 86400; });
        return nextRun() > from + 1.5 / 86400;
    };
    ASSERT_TRUE(twoMoreRuns()) << "the runs went on";
    const size_t started = Count(ReadText(logFile), "Task Started");
    Launch("Fails");
    EXPECT_TRUE(WaitForLog("Fails::(!) NOSUCHSTEP command failed!", 60000));
    ASSERT_TRUE(twoMoreRuns()) << "the runs went on";
    EXPECT_EQ(Count(ReadText(logFile), "Task Started"), started) << "below the threshold, still written";

    // The log viewer's Clear goes through the launcher, which holds the log file.
    form->mnuViewLogClick();
    ASSERT_TRUE(frmLogFileContents->Visible());
    EXPECT_FALSE(frmLogFileContents->Lines().empty());
    boxes.Answers = {idYes};
    frmLogFileContents->itmClearClick();
    EXPECT_TRUE(frmLogFileContents->Lines().empty());
    EXPECT_EQ(ReadText(logFile).find("Fails::"), std::string::npos) << "the launcher did not empty the log";
    Launch("Fails");
    ASSERT_TRUE(WaitForLog("Fails::(!) NOSUCHSTEP command failed!", 60000));
    frmLogFileContents->itmRefreshClick();
    const std::vector<AnsiString> shown = frmLogFileContents->Lines();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("Fails::(!) NOSUCHSTEP command failed!"), std::string::npos);
}

TEST_F(AdminViewsTest, OkWritesWhatTheDialogEditsAndCancelWritesNothing) {
    WriteRawDword(ProductKeyPath, "ShowTips", 1);
    WriteRawText(ProductKeyPath, "SoundToPlay", "chimes.wav");
    StartAdmin();

    // Cancel after changes: nothing written, no flag.
    EXPECT_EQ(WithPrefs([](TfrmPrefs& d) {
                  d.edtScanTime->SetText("44");
                  d.chkWarnOnDelete->SetChecked(false);
                  d.comCancel->Click();
              }),
              mrCancel);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "ScanTime").Dword(), 6u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "WarnOnDelete").Dword(), 1u);
    EXPECT_FALSE(TVPreferences::GetFlag(ChangeFlag::PrefsChanged));

    boxes.Shown.clear();
    EXPECT_EQ(WithPrefs([&](TfrmPrefs& d) {
                  // Filled from the record, not from what was cancelled.
                  EXPECT_EQ(d.edtScanTime->Text(), "6");
                  EXPECT_EQ(d.tbrScanTime->Position(), 6);
                  EXPECT_TRUE(d.chkWarnOnDelete->Checked());
                  EXPECT_EQ(d.edtTaskfile->Text(), taskFile);
                  EXPECT_EQ(d.rdgSeverity->ItemIndex(), 0);
                  EXPECT_TRUE(d.rdgSeverity->Enabled());
                  EXPECT_TRUE(SaveScreenshot(d.Handle(), "preferences_general"));
                  EXPECT_EQ(textfit::Describe(textfit::Check(d.Handle())), "");

                  // A number above the range shows and stores the end of it; 0 is refused
                  // and the track bar keeps its place.
                  d.edtScanTime->SetText("500");
                  EXPECT_EQ(d.edtScanTime->Text(), "120");
                  EXPECT_EQ(d.tbrScanTime->Position(), 120);
                  d.edtScanTime->SetText("0");
                  EXPECT_TRUE(boxes.Saw("This value must be greater than zero."));
                  EXPECT_EQ(d.tbrScanTime->Position(), 120);
                  d.tbrScanTime->SetPosition(30);
                  EXPECT_EQ(d.edtScanTime->Text(), "30");

                  d.chkWarnOnDelete->SetChecked(false);
                  d.chkWarnNoTaskvane->SetChecked(true);
                  d.rdgSeverity->SetItemIndex(5);
                  // Logging off disables its file and level; on again with no file named.
                  d.chkLogEvents->SetChecked(false);
                  d.chkLogEventsClick();
                  EXPECT_FALSE(d.edtLogFilename->Enabled());
                  EXPECT_FALSE(d.rdgSeverity->Enabled());
                  d.chkLogEvents->SetChecked(true);
                  d.chkLogEventsClick();
                  d.edtLogFilename->SetText("");
                  d.comOK->Click();
              }),
              mrOk);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "ScanTime").Dword(), 30u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "WarnOnDelete").Dword(), 0u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "WarnNoTaskvane").Dword(), 1u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "LogThreshold").Dword(), 0u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "LogFile").Text(), GetProgramDir() + "Taskvane.log");
    EXPECT_TRUE(boxes.Saw("No log file has been entered.  Taskvane will default to the previously used log file."));
    EXPECT_TRUE(boxes.Saw("Logging changes will take effect next time Taskvane is started."));
    EXPECT_EQ(ReadRaw(ProductKeyPath, "ShowTips").Dword(), 0u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "SoundToPlay").Text(), "0");
    EXPECT_EQ(ReadRaw(ProductKeyPath, "TaskFile").Text(), taskFile);
    EXPECT_TRUE(TVPreferences::GetFlag(ChangeFlag::PrefsChanged));
    EXPECT_EQ(form->stbStatusBar->PanelText(0), "Scan: Every 30 seconds");
}

// A log file name of blanks only names no file: with logging on it is replaced by the default
// file, as an empty one is.
TEST_F(AdminViewsTest, ALogFileNameOfBlanksIsTakenAsNone) {
    StartAdmin();
    for (const char* typed : {"   ", " \t ", ""}) {
        SCOPED_TRACE(std::string("'") + typed + "'");
        boxes.Shown.clear();
        EXPECT_EQ(WithPrefs([&](TfrmPrefs& d) {
                      d.chkLogEvents->SetChecked(true);
                      d.chkLogEventsClick();
                      d.edtLogFilename->SetText(typed);
                      d.comOK->Click();
                  }),
                  mrOk);
        EXPECT_EQ(ReadRaw(ProductKeyPath, "LogFile").Text(), GetProgramDir() + "Taskvane.log");
        EXPECT_TRUE(boxes.Saw("No log file has been entered.  Taskvane will default to the previously used log file."));
    }
}

TEST_F(AdminViewsTest, ATypedTaskFileThatCannotBeUsedIsRefusedAndTheDialogStaysOpen) {
    StartAdmin();
    const std::string other = folder + "OTHER.TVD";
    {
        TVTaskList list(other);
        list.Add()->Name = "Elsewhere";
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    const std::string notes = folder + "notes.txt";
    WriteFile(notes, "just some text\r\n");
    const std::string sub = folder + "sub";
    CreateDirectoryA(sub.c_str(), nullptr);

    const struct {
        std::string Typed;
        std::string Refusal;  // empty: accepted
        std::string Stored;
    } cases[] = {
        {folder + "MISSING.TVD", "The task file \"" + folder + "MISSING.TVD\" does not exist.", taskFile},
        {notes, "\"" + notes + "\" is not a Taskvane task file.", taskFile},
        {sub, "\"" + sub + "\" is not a Taskvane task file.", taskFile},
        {"", "", taskFile},  // empty: the stored file stays
        {other, "", other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        boxes.Shown.clear();
        bool stayedOpen = false;
        const int result = WithPrefs([&](TfrmPrefs& d) {
            d.edtTaskfile->SetText(c.Typed);
            d.comOK->Click();
            stayedOpen = d.ModalResult() == mrNone;
            if (stayedOpen) {
                EXPECT_TRUE(d.edtTaskfile->Focused());
            }
        });
        if (c.Refusal.empty()) {
            EXPECT_EQ(result, mrOk);
            EXPECT_TRUE(boxes.Shown.empty());
        } else {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(result, mrCancel);
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown[0].Text, c.Refusal);
            EXPECT_FALSE(TVPreferences::GetFlag(ChangeFlag::PrefsChanged)) << "a refused OK saves nothing";
        }
        EXPECT_EQ(ReadRaw(ProductKeyPath, "TaskFile").Text(), c.Stored);
    }

    // Browse: a chosen file goes into the box; a cancelled choice leaves the box.
    WithPrefs([&](TfrmPrefs& d) {
        files.Answers = {taskFile, ""};
        d.comBrowse->Click();
        EXPECT_EQ(d.edtTaskfile->Text(), taskFile);
        d.comBrowse->Click();
        EXPECT_EQ(d.edtTaskfile->Text(), taskFile);
        files.Answers = {folder + "new.log"};
        d.comLEBrowse->Click();
        EXPECT_EQ(d.edtLogFilename->Text(), folder + "new.log");
    });
    ASSERT_EQ(files.Asked.size(), 3u);
    EXPECT_EQ(files.Asked[0].Filter, "Taskvane Taskfile (*.tvd)|*.tvd|All files (*.*)|*.*");
    EXPECT_TRUE(files.Asked[0].FileMustExist);
    EXPECT_EQ(files.Asked[2].Filter, "Log File (*.log)|*.log|All files (*.*)|*.*");
}

TEST_F(AdminViewsTest, EditsSurviveActivationComingBackAndAReopenShowsTheRecord) {
    StartAdmin();
    WithPrefs([&](TfrmPrefs& d) {
        d.edtScanTime->SetText("33");
        d.chkWarnOnDelete->SetChecked(false);
        // Another window takes the activation and gives it back, as a message box or a file
        // chooser does: the dialog stays the active form, and the edits stay.
        HWND other = CreateWindowExA(0, "STATIC", "elsewhere", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
        SetActiveWindow(other);
        Pump(100);
        SetActiveWindow(d.Handle());
        Pump(100);
        EXPECT_EQ(GetActiveWindow(), d.Handle());
        EXPECT_EQ(d.edtScanTime->Text(), "33");
        EXPECT_FALSE(d.chkWarnOnDelete->Checked());
        DestroyWindow(other);
    });
    WithPrefs([&](TfrmPrefs& d) {
        EXPECT_EQ(d.edtScanTime->Text(), "6");
        EXPECT_TRUE(d.chkWarnOnDelete->Checked());
    });
}

// ---- the log viewer

TEST_F(AdminViewsTest, LogViewerReadsWholeThenNewLinesClearsAndKeepsItsPlace) {
    WriteFile(logFile, "(1) - one\n\r(2) - a\x1A" "b\n\r" + std::string(2500, 'x') + "\n\r");
    StartAdmin();
    form->mnuViewLogClick();
    ASSERT_TRUE(frmLogFileContents->Visible());
    EXPECT_EQ(frmLogFileContents->Caption(), "Taskvane Logfile");
    RECT r;
    GetWindowRect(frmLogFileContents->Handle(), &r);
    EXPECT_EQ(r.left, 203);
    EXPECT_EQ(r.top, 142);
    EXPECT_EQ(r.right - r.left, 482);
    EXPECT_EQ(r.bottom - r.top, 345);
    // Every byte of a line, a Ctrl-Z too; a long line in pieces.
    std::vector<AnsiString> lines = frmLogFileContents->Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "(1) - one");
    EXPECT_EQ(lines[1], "(2) - a\x1A" "b");
    EXPECT_EQ(lines[2].size(), 1023u);
    EXPECT_EQ(lines[4].size(), 2500u - 2046u);
    EXPECT_TRUE(SaveScreenshot(frmLogFileContents->Handle(), "log_viewer"));

    frmLogFileContents->itmRefreshClick();
    EXPECT_EQ(frmLogFileContents->Lines().size(), 5u);
    fileio::WriteAllDurable(logFile, ReadText(logFile) + "(3) - three\n\r");
    frmLogFileContents->itmRefreshClick();
    EXPECT_EQ(frmLogFileContents->Lines().back(), "(3) - three");
    EXPECT_EQ(frmLogFileContents->Lines().size(), 6u);

    // No: nothing happens.
    boxes.Answers = {idNo};
    frmLogFileContents->itmClearClick();
    EXPECT_EQ(frmLogFileContents->Lines().size(), 6u);
    EXPECT_FALSE(ReadText(logFile).empty());

    // Yes without a launcher: the viewer empties the file itself. A log then written past its
    // old length before the next refresh is read from its first line.
    boxes.Answers = {idYes};
    frmLogFileContents->itmClearClick();
    EXPECT_TRUE(frmLogFileContents->Lines().empty());
    EXPECT_EQ(ReadText(logFile), "");
    WriteFile(logFile, "(4) - first after the clear\n\r" + std::string(3000, 'y') + "\n\r");
    frmLogFileContents->itmRefreshClick();
    lines = frmLogFileContents->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "(4) - first after the clear");

    // Closed where the user moved it: opened there again.
    SetWindowPos(frmLogFileContents->Handle(), nullptr, 50, 60, 400, 300, SWP_NOZORDER);
    frmLogFileContents->itmCloseClick();
    EXPECT_FALSE(frmLogFileContents->Visible());
    EXPECT_EQ(ReadRaw(ProductKeyPath, "VLLeft").Dword(), 50u);
    EXPECT_EQ(ReadRaw(ProductKeyPath, "VLHeight").Dword(), 300u);
    form->mnuViewLogClick();
    GetWindowRect(frmLogFileContents->Handle(), &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right - r.left, 400);

    // A log that cannot be read is said, and what is shown stays.
    const size_t shown = frmLogFileContents->Lines().size();
    DeleteFileA(logFile.c_str());
    boxes.Shown.clear();
    frmLogFileContents->itmRefreshClick();
    EXPECT_TRUE(boxes.Saw("Could not open log file."));
    EXPECT_EQ(frmLogFileContents->Lines().size(), shown);

    // Saved: the file itself, and a file that is gone is said.
    boxes.Shown.clear();
    files.Answers = {folder + "saved.log"};
    frmLogFileContents->itmSaveAsClick();
    EXPECT_TRUE(boxes.Saw("Could not open log file."));
    EXPECT_FALSE(fileio::Exists(folder + "saved.log"));
    WriteFile(logFile, "(5) - saved\n\r(6) - as it is\n\r");
    files.Answers = {folder + "saved.log"};
    frmLogFileContents->itmSaveAsClick();
    EXPECT_EQ(ReadText(folder + "saved.log"), "(5) - saved\n\r(6) - as it is\n\r");
    // Saved over itself, under another spelling of its name: nothing lost.
    files.Answers = {folder + "..\\" + fileio::ExtractFileName(folder.substr(0, folder.size() - 1)) + "\\taskvane.log"};
    frmLogFileContents->itmSaveAsClick();
    EXPECT_EQ(ReadText(logFile), "(5) - saved\n\r(6) - as it is\n\r");

    // Printed from here and from the recent messages: without a printer the user is told.
    DWORD size = 0;
    GetDefaultPrinterA(nullptr, &size);
    if (size == 0)
        for (TForm* f : {static_cast<TForm*>(frmLogFileContents), static_cast<TForm*>(form->frmRecentMessages)}) {
            boxes.Shown.clear();
            f->MenuItem("itmPrint")->Click();
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown[0].Text, NoPrinterMessage);
            EXPECT_EQ(boxes.Shown[0].Caption, "Could not print.");
        }
}

TEST_F(AdminViewsTest, LogViewerShowsTheEndOfALongLogAndFollowsIt) {
    std::string text;
    for (int i = 1; i <= 20000; ++i) text += "(" + std::to_string(i) + ") - line " + std::to_string(i) + "\n\r";
    WriteFile(logFile, text);
    StartAdmin();
    form->mnuViewLogClick();
    ASSERT_TRUE(frmLogFileContents->Visible());
    // The last line in view, each line from its start.
    HWND view = frmLogFileContents->Control<TListBox>("memMessages")->Handle();
    EXPECT_GT(frmLogFileContents->LinesInView(), 5);
    EXPECT_EQ(frmLogFileContents->TopLine() + frmLogFileContents->LinesInView(), 20000);
    EXPECT_EQ(GetScrollPos(view, SB_HORZ), 0);
    EXPECT_TRUE(SaveScreenshot(frmLogFileContents->Handle(), "log_viewer_end"));

    // Scrolled back, every line is there.
    SendMessageA(view, LB_SETTOPINDEX, 0, 0);
    EXPECT_EQ(frmLogFileContents->TopLine(), 0);
    const std::vector<AnsiString> lines = frmLogFileContents->Lines();
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(lines[0], "(1) - line 1");
    EXPECT_EQ(lines[12345], "(12346) - line 12346");

    // A line added: Refresh shows it at the bottom.
    fileio::WriteAllDurable(logFile, text + "(20001) - " + std::string(600, 'w') + "\n\r");
    frmLogFileContents->itmRefreshClick();
    EXPECT_EQ(frmLogFileContents->TopLine() + frmLogFileContents->LinesInView(), 20001);
    EXPECT_EQ(frmLogFileContents->Lines().back(), "(20001) - " + std::string(600, 'w'));
    EXPECT_EQ(GetScrollPos(view, SB_HORZ), 0);
    // The long line can be scrolled to its end.
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    GetScrollInfo(view, SB_HORZ, &si);
    RECT r;
    GetClientRect(view, &r);
    EXPECT_GT(si.nMax, r.right * 2) << "the view does not scroll to the end of its widest line";
}

// While another program holds the task file without sharing it, the administrator's window
// thread waits for it with its messages served, never asleep: at its start, in an edit of a
// task, and when preferences look at a task file. Each wait ends once the holder lets go.
TEST_F(AdminViewsTest, TheWindowThreadNeverSleepsWhileAnotherProgramHoldsTheTaskFile) {
    WriteTasks({"Mail", "Every1"});
    WindowThreadWaits waits;

    waits.Hold(taskFile);
    StartAdmin();
    waits.ExpectServedOnly("the start");
    ASSERT_TRUE(form->StartedUp());
    ASSERT_GE(RowOf("Mail"), 0);

    waits.Hold(taskFile);
    form->lstProcesses->SetSelected(RowOf("Mail"));
    form->itmStatToggleClick();
    waits.ExpectServedOnly("an edit");
    const TVTaskPtr mail = FileTask("Mail");
    ASSERT_TRUE(mail);
    EXPECT_FALSE(mail->Active);

    waits.Hold(taskFile);
    EXPECT_EQ(TfrmPrefs::TaskFileProblem(taskFile), "");
    waits.ExpectServedOnly("preferences");
    for (const Box& b : boxes.Shown) EXPECT_NE(b.Caption, "Task File Error") << b.Text;
}

// Another program reads the task file while both programs save it. The file is only ever
// replaced in one move, which a holder refuses (under Wine however it shares the file): the
// administrator's save waits for it with its window answering, and a save held up past the wait
// is told, with the file as it was; the launcher does not wait at all: it keeps its moves and
// saves them on a later scan, once the holder has let go.
TEST_F(AdminViewsTest, SavesOfBothProgramsGoThroughWhileAnotherProgramReadsTheTaskFile) {
    TVPreferences p(true);
    p.ScanTime = 1;
    ASSERT_TRUE(p.Save());
    WriteTasks({"Every1", "Mail"});
    StartLauncher();
    StartAdmin();
    ASSERT_TRUE(WaitForLog("Every1::Task Started", 60000));
    const auto nextRun = [&] {
        const TVTaskPtr t = FileTask("Every1");
        return t ? t->NextRun : TDateTime(0);
    };
    const auto adminToggles = [&](bool active) {
        form->lstProcesses->SetSelected(RowOf("Mail"));
        form->itmStatToggleClick();
        const TVTaskPtr t = FileTask("Mail");
        return t && t->Active == active;
    };
    // While the administrator's save waits: whether the window showed it waits (and took no
    // input), and whether a message sent to it from another thread was answered meanwhile.
    struct Watch {
        std::atomic<bool> Shown{false}, Answered{false};
        std::thread Sender;
        ~Watch() {
            if (Sender.joinable()) Sender.join();
        }
    } watch;
    const HWND window = form->Handle();
    RefusalHookScope hook([&](const char* what, int tries, auto&&...) {
        if (std::string(what) != "move" || tries != 2 || !form->ServedWait()) return;
        watch.Shown = !IsWindowEnabled(window);
        if (watch.Sender.joinable()) return;
        watch.Sender = std::thread([&] {
            DWORD_PTR result = 0;
            const bool answered = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result) != 0;
            watch.Answered = answered && form->ServedWait();
        });
    });
    const auto boxesShown = [&] {
        std::vector<std::string> told;
        for (const Box& b : boxes.Shown) told.push_back(b.Caption + ": " + b.Text);
        return told;
    };

    for (const char* share : {"rwd", "rw"}) {
        SCOPED_TRACE(std::string("held sharing ") + share + ", let go while the administrator's save waits");
        FileHolder holder(taskFile, share);
        ASSERT_TRUE(holder.Holding());
        // Let go while the administrator's save waits: once its move, not any other try of
        // this process, has been refused.
        OnRefusal release("move", [&] { holder.Release(); });
        EXPECT_TRUE(adminToggles(share[2] != 'd'));
        EXPECT_TRUE(release.Join()) << "the save was never refused: the hold did not test it";
        EXPECT_EQ(boxesShown(), std::vector<std::string>{});
        EXPECT_FALSE(form->ServedWait());
        EXPECT_TRUE(IsWindowEnabled(window));
    }
    {
        SCOPED_TRACE("held without sharing delete: the launcher saves its moves once the holder lets go");
        const size_t said = Count(ReadText(logFile), "Could not save the next run of task \"Every1\"");
        FileHolder holder(taskFile, "rw");
        ASSERT_TRUE(holder.Holding());
        ASSERT_TRUE(WaitForLog("Could not save the next run of task \"Every1\"", 60000));
        Pump(60000, [&] { return Count(ReadText(logFile), "Could not save the next run of task \"Every1\"") > said; });
        const std::string log = ReadText(logFile);
        ASSERT_GT(Count(log, "Could not save the next run of task \"Every1\""), said) << "the launcher's save was not refused";
        // The line says why.
        const size_t at = log.rfind("Could not save the next run of task \"Every1\"");
        EXPECT_EQ(log.find("locked or cannot be read", at), std::string::npos) << log.substr(at);
        const TDateTime before = nextRun();
        holder.Release();
        Pump(60000, [&] { return nextRun() > before; });
        EXPECT_GT(nextRun(), before);
        EXPECT_EQ(boxesShown(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("held without sharing delete past the wait");
        // The launcher's saves stop, so that only the administrator's meets the holder.
        form->lstProcesses->SetSelected(RowOf("Every1"));
        form->itmStatToggleClick();
        Pump(60000, [] { return !TVPreferences::GetFlag(ChangeFlag::SettingsChange); });
        ASSERT_FALSE(TVPreferences::GetFlag(ChangeFlag::SettingsChange)) << "the launcher did not follow";
        const std::string kept = ReadText(taskFile);
        FileHolder holder(taskFile, "rw");
        ASSERT_TRUE(holder.Holding());
        boxes.Shown.clear();
        form->lstProcesses->SetSelected(RowOf("Mail"));
        form->itmStatToggleClick();
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Caption, "Task File Error");
        EXPECT_NE(boxes.Shown[0].Text.find(taskFile), std::string::npos) << boxes.Shown[0].Text;
        holder.Release();
        EXPECT_EQ(ReadText(taskFile), kept);
        EXPECT_FALSE(fileio::Exists(taskFile + ".new"));
        EXPECT_EQ(form->lstProcesses->SubItem(RowOf("Mail"), 4), "Active");
        EXPECT_TRUE(FileTask("Mail")->Active);
        if (watch.Sender.joinable()) watch.Sender.join();
        EXPECT_TRUE(watch.Shown) << "the window did not show that it waits";
        EXPECT_TRUE(watch.Answered) << "the window did not answer while its save waited";
        EXPECT_FALSE(form->ServedWait());
        EXPECT_TRUE(IsWindowEnabled(window));
    }
}

// Another program clears, replaces or rewrites the log under the open viewer, each time with a
// file as long as the one read or longer: the viewer shows the lines of the file now there,
// whether it is told by a Refresh or finds out drawing, and Save As copies that file byte for
// byte. The clear is the launcher's own, asked for by DDE as another administrator would.
TEST_F(AdminViewsTest, TheLogViewerShowsTheFileNowThereAfterAnotherProgramClearsOrReplacesIt) {
    const std::string peer = ChildProcess::Beside("file_peer.exe");
    const std::string source = folder + "source.log";
    // file_peer verb puts text into the log from a second process.
    const auto byPeer = [&](const std::string& verb, const std::string& text) {
        WriteFile(source, text);
        ChildProcess p(peer, verb + " \"" + logFile + "\" \"" + source + "\"");
        ASSERT_TRUE(p.Started());
        ASSERT_EQ(p.Wait(60000), 0) << verb;
    };
    const auto drawn = [&] {
        // The first lines, which the view last read from the file longest ago.
        HWND view = frmLogFileContents->Control<TListBox>("memMessages")->Handle();
        SendMessageA(view, LB_SETTOPINDEX, 0, 0);
        InvalidateRect(view, nullptr, TRUE);
        UpdateWindow(view);
    };
    const auto showsTheFile = [&] {
        const std::vector<AnsiString> file = LogLines(ReadText(logFile));
        Pump(60000, [&] { return frmLogFileContents->Lines() == file; });
        EXPECT_EQ(frmLogFileContents->Lines().size(), file.size());
        EXPECT_TRUE(frmLogFileContents->Lines() == file);
        files.Answers = {folder + "saved.log"};
        frmLogFileContents->itmSaveAsClick();
        EXPECT_TRUE(ReadText(folder + "saved.log") == ReadText(logFile)) << "Save As is not the file";
    };

    // Longer than the view reads at once: a line drawn is read from the file again.
    WriteFile(logFile, LogText("first", 1, 40000));
    StartAdmin();
    form->mnuViewLogClick();
    ASSERT_TRUE(frmLogFileContents->Visible());
    showsTheFile();

    {
        SCOPED_TRACE("replaced by a longer file, told by Refresh");
        byPeer("replace", LogText("replacing", 1, 40010));
        frmLogFileContents->itmRefreshClick();
        showsTheFile();
    }
    {
        SCOPED_TRACE("rewritten in place as long, found drawing");
        const std::string same = LogText("rewritten", 1, 40010);
        ASSERT_EQ(same.size(), ReadText(logFile).size());
        byPeer("rewrite", same);
        drawn();
        showsTheFile();
    }
    {
        SCOPED_TRACE("cleared by the launcher and written past its old length");
        StartLauncher();
        frmLogFileContents->itmRefreshClick();
        const size_t was = ReadText(logFile).size();
        TDdeClientConv conv;
        ASSERT_TRUE(conv.Connect("Taskvane", "System"));
        EXPECT_TRUE(conv.ExecuteMacro("CLEARLOG"));
        conv.Disconnect();
        ASSERT_LT(ReadText(logFile).size(), was) << "the launcher did not clear the log";
        byPeer("append", LogText("after the clear", 1, 41000));
        ASSERT_GT(ReadText(logFile).size(), was);
        frmLogFileContents->itmRefreshClick();
        showsTheFile();
        EXPECT_TRUE(SaveScreenshot(frmLogFileContents->Handle(), "log_viewer_after_clear"));
    }
}

// A log long enough to be read in parts, on threads beside the window's: every line shown, in
// order. The window answers during the read: closed then, the read ends and the window stays
// closed (the next View Log reads the whole log again); the program's end (WM_QUIT) ends the
// read too, and goes on to the program's loop.
TEST_F(AdminViewsTest, ALongLogIsReadInPartsAndAReadEndsWhenTheWindowCloses) {
    std::string text;
    for (int i = 0; text.size() < (40u << 20); ++i)
        text += "(12/14/2026 1:00:" + std::to_string(i % 60) + " AM) - Task " + std::to_string(i) + "::Step done\n\r";
    WriteFile(logFile, text);
    // Forty megabytes: not left in the test's folder, however the test ends.
    struct TRemove {
        const std::string& Path;
        ~TRemove() { DeleteFileA(Path.c_str()); }
    } remove{logFile};
    const std::vector<AnsiString> expected = LogLines(text);
    StartAdmin();
    const auto shownCount = [] {
        return static_cast<size_t>(
            SendMessageA(frmLogFileContents->Control<TListBox>("memMessages")->Handle(), LB_GETCOUNT, 0, 0));
    };
    form->mnuViewLogClick();
    ASSERT_TRUE(frmLogFileContents->Visible());
    EXPECT_EQ(shownCount(), expected.size());
    EXPECT_TRUE(frmLogFileContents->Lines() == expected);
    frmLogFileContents->itmCloseClick();

    enum class End { Closed, ProgramEnds };
    for (const End end : {End::Closed, End::ProgramEnds}) {
        SCOPED_TRACE(end == End::Closed ? "closed during the read" : "the program ends during the read");
        // Served at the read's first piece, long before its end.
        if (end == End::Closed)
            PostMessageA(frmLogFileContents->Handle(), WM_CLOSE, 0, 0);
        else
            PostQuitMessage(7);
        form->mnuViewLogClick();
        MSG quit;
        const bool quitLeft = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
        // Ended before the lines were shown.
        EXPECT_LT(shownCount(), expected.size());
        if (end == End::Closed) {
            EXPECT_FALSE(frmLogFileContents->Visible());
            EXPECT_FALSE(quitLeft);
        } else {
            ASSERT_TRUE(quitLeft);
            EXPECT_EQ(quit.wParam, 7u);
            frmLogFileContents->itmCloseClick();
        }
        form->mnuViewLogClick();
        ASSERT_TRUE(frmLogFileContents->Visible());
        EXPECT_EQ(shownCount(), expected.size());
        EXPECT_GE(frmLogFileContents->TopLine() + frmLogFileContents->LinesInView(), static_cast<int>(expected.size()));
        frmLogFileContents->itmCloseClick();
    }
}

// Save As onto a file that is there but cannot be written (read-only, or held open by another
// program past the wait): told, and the file that was there stays whole, with nothing left
// beside it. Held for a moment only, it is saved once the holder lets go; meanwhile the windows
// take no input (no second save can start beside it) and the status says what it waits for. A
// file of the user's own beside the target, under the name a save once wrote its new text to,
// is never touched.
TEST_F(AdminViewsTest, ASaveAsThatFailsKeepsTheTargetWhole) {
    WriteFile(logFile, LogText("line", 1, 2000));
    StartAdmin();
    form->mnuViewLogClick();
    ASSERT_NE(frmLogFileContents, nullptr);
    const std::string target = folder + "kept.log";
    const std::string own = target + ".new", ownText = "(1) - the user's own file\r\n";
    WriteFile(own, ownText);
    const std::string old = "(1) - the lines saved before\r\n";
    // The files beside the target that a save may have left.
    const auto leftBeside = [&] {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        const HANDLE h = FindFirstFileA((target + ".*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            // The pattern also finds the target itself.
            const std::string name = found.cFileName;
            if (name != "kept.log" && name != "kept.log.new") names.push_back(name);
        } while (FindNextFileA(h, &found));
        FindClose(h);
        return names;
    };
    enum class Block { ReadOnly, HeldPastTheWait, HeldForAMoment };
    for (const Block block : {Block::ReadOnly, Block::HeldPastTheWait, Block::HeldForAMoment}) {
        SCOPED_TRACE(block == Block::ReadOnly          ? "a read-only target"
                     : block == Block::HeldPastTheWait ? "a target another program holds"
                                                       : "a target another program holds for a moment");
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteFile(target, old);
        if (block == Block::ReadOnly) {
            ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        std::unique_ptr<FileHolder> holder;
        if (block != Block::ReadOnly) {
            holder = std::make_unique<FileHolder>(target, "r");
            ASSERT_TRUE(holder->Holding());
        }
        std::set<bool> viewerEnabled;
        std::set<std::string> status;
        boxes.Shown.clear();
        files.Answers = {target};
        {
            RefusalHookScope hook([&](const char* what, int tries, auto&&...) {
                if (std::string(what) != "move" || tries < 2) return;
                viewerEnabled.insert(IsWindowEnabled(frmLogFileContents->Handle()) != FALSE);
                status.insert(form->stbStatusBar->PanelText(1));
                if (block == Block::HeldForAMoment) holder->Release();
            });
            frmLogFileContents->itmSaveAsClick();
        }
        holder.reset();
        if (block == Block::HeldForAMoment) {
            EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front().Text;
            EXPECT_EQ(ReadText(target), ReadText(logFile));
        } else {
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown[0].Caption, "File Error");
            EXPECT_EQ(ReadText(target), old);
        }
        if (block != Block::ReadOnly) {
            EXPECT_EQ(viewerEnabled, std::set<bool>{false});
            EXPECT_EQ(status, std::set<std::string>{"Waiting: another program holds " + target + " open..."});
        }
        EXPECT_TRUE(IsWindowEnabled(frmLogFileContents->Handle()));
        EXPECT_EQ(leftBeside(), std::vector<std::string>{});
        EXPECT_EQ(ReadText(own), ownText);
    }
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(AdminViewsTest, AClearThatFailedIsToldAndTheLinesStay) {
    WriteFile(logFile, "(1) - one\n\r(2) - two\n\r");
    StartAdmin();
    form->mnuViewLogClick();
    ASSERT_EQ(frmLogFileContents->Lines().size(), 2u);

    // Without a launcher, a log file that another program keeps from being written.
    HANDLE holder = CreateFileA(logFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    boxes.Answers = {idYes};
    boxes.Shown.clear();
    frmLogFileContents->itmClearClick();
    CloseHandle(holder);
    EXPECT_TRUE(boxes.Saw("Couldn't clear log file."));
    EXPECT_EQ(frmLogFileContents->Lines().size(), 2u);
    EXPECT_EQ(ReadText(logFile), "(1) - one\n\r(2) - two\n\r");

    // A launcher window that does not take the command (the first clear went through).
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TfrmMain";
    RegisterClassA(&wc);
    HWND launcher = CreateWindowExA(0, "TfrmMain", "Taskvane Task Service", WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, wc.hInstance, nullptr);
    ASSERT_NE(launcher, nullptr);
    boxes.Answers = {idYes};
    boxes.Shown.clear();
    frmLogFileContents->itmClearClick();
    DestroyWindow(launcher);
    UnregisterClassA("TfrmMain", wc.hInstance);
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text.substr(0, 24), "Couldn't clear log file.") << boxes.Shown[1].Text;
    EXPECT_EQ(boxes.Shown[1].Caption, "File Error.");
    EXPECT_EQ(frmLogFileContents->Lines().size(), 2u);
}

TEST_F(AdminViewsTest, RecentMessagesKeepTheStartOfTheirLinesInView) {
    StartAdmin();
    for (int i = 0; i < 60; ++i)
        form->frmRecentMessages->AddMessage("text " + std::to_string(i) + " " + std::string(300, 'm'));
    form->itmRecentMessagesClick();
    ASSERT_TRUE(form->frmRecentMessages->Visible());
    HWND memo = form->frmRecentMessages->Control<TMemo>("memMessages")->Handle();
    EXPECT_EQ(GetScrollPos(memo, SB_HORZ), 0);
    const std::vector<AnsiString> kept = form->frmRecentMessages->Messages();
    ASSERT_EQ(kept.size(), 51u);
    EXPECT_EQ(kept.front().substr(0, 7), "text 9 ");
    EXPECT_EQ(kept.back().substr(0, 8), "text 59 ");
    // The newest line is in view.
    const LRESULT first = SendMessageA(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
    RECT r;
    GetClientRect(memo, &r);
    const LRESULT bottom = SendMessageA(memo, EM_CHARFROMPOS, 0, MAKELPARAM(2, r.bottom - 4));
    EXPECT_GT(first, 0);
    EXPECT_GE(HIWORD(bottom), 50);
    EXPECT_TRUE(SaveScreenshot(form->frmRecentMessages->Handle(), "recent_messages_long"));
    form->frmRecentMessages->Close();
}

// ---- the main window's cool bar

TEST_F(AdminViewsTest, TheCoolBarHoldsTheTaskBarTheApplicationBarAndThePicture) {
    StartAdmin();
    HWND bar = form->CoolBar1->Handle();
    ASSERT_EQ(SendMessageA(bar, RB_GETBANDCOUNT, 0, 0), 3);
    const HWND children[] = {form->ToolBar4->Handle(), form->ToolBar3->Handle(), form->pnlImage->Handle()};
    for (int i = 0; i < 3; ++i) {
        REBARBANDINFOA band{};
        band.cbSize = REBARBANDINFOA_V6_SIZE;
        band.fMask = RBBIM_CHILD | RBBIM_STYLE;
        ASSERT_TRUE(SendMessageA(bar, RB_GETBANDINFOA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&band)));
        EXPECT_EQ(band.hwndChild, children[i]) << i;
        EXPECT_EQ((band.fStyle & RBBS_FIXEDSIZE) != 0, i == 2) << i;
    }
    EXPECT_EQ(GetParent(form->imgTaskvane->Handle()), form->pnlImage->Handle());
    const std::vector<std::vector<const char*>> captions = {{"New", "Run", "Properties", "Delete"}, {"Pause", "View Log"}};
    const TToolBar* bars[] = {form->ToolBar4, form->ToolBar3};
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(bars[b]->ButtonCount(), static_cast<int>(captions[b].size()));
        for (size_t i = 0; i < captions[b].size(); ++i) EXPECT_EQ(bars[b]->Buttons(static_cast<int>(i))->Caption(), captions[b][i]);
    }
    // As high as its buttons; the list right below it.
    auto rectOf = [this](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT barRect = rectOf(bar);
    EXPECT_GE(barRect.bottom - barRect.top, 46);
    EXPECT_LE(barRect.bottom - barRect.top, 60);
    EXPECT_EQ(rectOf(form->lstProcesses->Handle()).top, barRect.bottom);
    EXPECT_TRUE(SaveScreenshot(form->Handle(), "settings_coolbar"));

    // A click on a button of a band reaches the form: View Log opens the viewer.
    RECT button;
    ASSERT_TRUE(SendMessageA(form->ToolBar3->Handle(), TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&button)));
    const LPARAM at = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    SendMessageA(form->ToolBar3->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(form->ToolBar3->Handle(), WM_LBUTTONUP, 0, at);
    Pump(60000, [] { return frmLogFileContents && frmLogFileContents->Visible(); });
    ASSERT_TRUE(frmLogFileContents && frmLogFileContents->Visible());
    frmLogFileContents->Close();

    // View > Toolbar hides and shows the whole bar.
    form->itmViewToolbarClick();
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_EQ(rectOf(form->lstProcesses->Handle()).top, 0);
    form->itmViewToolbarClick();
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(rectOf(form->lstProcesses->Handle()).top, rectOf(bar).bottom);

    // Maximised, and so narrow that the bands wrap: the list stays below the bar.
    ShowWindow(form->Handle(), SW_MAXIMIZE);
    Pump(300);
    EXPECT_EQ(rectOf(form->lstProcesses->Handle()).top, rectOf(bar).bottom);
    EXPECT_TRUE(SaveScreenshot(form->Handle(), "settings_coolbar_maximised"));
    ShowWindow(form->Handle(), SW_RESTORE);
    SetWindowPos(form->Handle(), nullptr, 0, 0, 260, 300, SWP_NOMOVE | SWP_NOZORDER);
    Pump(300);
    const RECT narrow = rectOf(bar);
    EXPECT_GT(narrow.bottom - narrow.top, barRect.bottom - barRect.top);
    EXPECT_EQ(rectOf(form->lstProcesses->Handle()).top, narrow.bottom);
    EXPECT_TRUE(SaveScreenshot(form->Handle(), "settings_coolbar_narrow"));
}

// ---- the error report

TEST_F(AdminViewsTest, ErrorReportsSayWhereTheExceptionWasRaisedAndPagesAndPanelsConversionErrorsAreDropped) {
    StartAdmin();
    const std::string reportFile = TfrmSettings::ErrorReportFile();
    DeleteFileA(reportFile.c_str());

    // Through the form layer: a page shown and a button clicked, both failing to read a number.
    TFormDef def;
    def.Caption = "Raising";
    def.Width = 200;
    def.Height = 120;
    def.Controls = {PageControl("pgcPages", 5, 5, 150, 80), TabSheet("tabOne", "One"), TabSheet("tabTwo", "Two"),
                    Button("comGo", "Go", 160, 5, 30, 14)};
    TForm raising(nullptr, def);
    raising.Control<TTabSheet>("tabTwo")->OnShow = [] { StrToInt("two"); };
    raising.Control<TButton>("comGo")->OnClick = [] { StrToInt("x"); };
    raising.Show();
    auto* pages = raising.Control<TPageControl>("pgcPages");
    pages->SetActivePage(pages->Pages(1));
    EXPECT_EQ(ReadText(reportFile), "") << "a page's conversion error was reported";
    HWND go = raising.Control<TButton>("comGo")->Handle();
    SendMessageA(raising.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(go), BN_CLICKED), reinterpret_cast<LPARAM>(go));
    const std::string text = ReadText(reportFile);
    const std::string head = "Exception EConvertError in module test_admin_views.exe at ";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    // Appended in text mode: the line feed lands as CR LF.
    EXPECT_EQ(text.substr(head.size() + 8), ".\r\n'x' is not a valid integer value.");
    // The place where it was raised: a non-zero offset inside the program's image.
    const unsigned long at = std::stoul(text.substr(head.size(), 8), nullptr, 16);
    const auto* image = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    EXPECT_GT(at, nt->OptionalHeader.BaseOfCode);
    EXPECT_LT(at, nt->OptionalHeader.BaseOfCode + nt->OptionalHeader.SizeOfCode);
    raising.Close();

    // The rule by sender and class; reports follow one another without a separator.
    struct Case {
        const char* Sender;
        const char* Class;
        bool Written;
    };
    const Case cases[] = {
        {"TTabSheet", "EConvertError", false}, {"TPanel", "EConvertError", false}, {"TPanel", "EListError", true},
        {"TTabSheet", "EStringListError", true}, {"TButton", "EConvertError", true}, {"", "EConvertError", true},
    };
    for (const Case& c : cases) {
        DeleteFileA(reportFile.c_str());
        ExceptionReport r;
        r.SenderClass = c.Sender;
        r.ClassName = c.Class;
        r.Message = "Bad";
        r.Address = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr)) + 0x1234;
        form->AppException(r);
        form->AppException(r);
        const std::string one = "Exception " + std::string(c.Class) + " in module test_admin_views.exe at 00001234.\r\nBad.";
        EXPECT_EQ(ReadText(reportFile), c.Written ? one + one : "") << c.Sender << " " << c.Class;
    }
    DeleteFileA(reportFile.c_str());
}

}  // namespace
