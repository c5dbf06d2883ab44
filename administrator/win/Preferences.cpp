/*
 * Runs the General Preferences dialog, which shows and saves the shared preference record held by
 * the settings form. Each activation reloads every control from that record, with FLoading set so
 * the scan-time box's change handler stays quiet. The scan-time edit box and trackbar keep each
 * other in step: edtScanTimeChange moves the trackbar, and tbrScanTimeChange writes the position
 * back as text. comOKClick checks a new task file and the log file name, copies the controls into
 * the record, and saves only the named fields. A failed check or save sets mrNone, so the dialog
 * stays open.
 */
#include "administrator/Preferences.h"

#include "administrator/SettingsForm.h"
#include "classlib/FileIO.h"
#include "taskmodel/TaskFileLock.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "taskmodel/TaskList.h"

#include <commctrl.h>

#include <string>

// Set by the constructor and cleared by the destructor only while it still points to that
// instance, so a newer instance's pointer survives an older one's destruction.
TfrmPrefs* frmPrefs = nullptr;

// Indexed like the rdgSeverity items: item i stores SeverityThresholds[i], and SeverityItem
// searches the table back, so SeverityItem(20) returns 2 and a threshold not in the table returns
// -1.
const int TfrmPrefs::SeverityThresholds[6] = {1, 10, 20, 30, 90, 0};

namespace {

// Trackbar range of the scan interval; edtScanTimeChange turns any entry too long to parse into
// ScanMax + 1.
const int ScanMin = 1, ScanMax = 120;

// The page sits inside the page control (7, 7, 246 x 220); the buttons below it.
TFormDef PrefsDef() {
    TFormDef f;
    f.ClassName = "TfrmPrefs";
    f.Caption = "General Preferences";
    f.Width = 260;
    f.Height = 256;
    f.Style = fsDialog | DS_CENTER;
    f.Controls = {
        PageControl("pgcPrefs", 7, 7, 246, 220),
        TabSheet("tbsGeneral", "General"),
        CheckBox("chkWarnNoTaskvane", "Warn if launcher isn't running on settings startup", 16, 28, 228, 10),
        CheckBox("chkWarnOnShutdown", "Warn on shutting down Taskvane Task Service", 16, 41, 228, 10),
        CheckBox("chkWarnOnDelete", "Warn before deleting a task", 16, 54, 228, 10),
        Label("", "&Task file to use on startup:", 16, 70, 228, 8),
        Edit("edtTaskfile", "", 16, 80, 172, 14),
        Button("comBrowse", "&Browse", 194, 80, 50, 14),
        CheckBox("chkLogEvents", "&Log Events", 16, 102, 100, 10),
        Edit("edtLogFilename", "", 16, 114, 172, 14),
        Button("comLEBrowse", "Browse", 194, 114, 50, 14),
        RadioGroup("rdgSeverity", "Logging Level", "All Events\nLow\nMedium\nHigh\nCritical\nDebug", 16, 134, 228,
                   50, 2),
        Label("", "Scan for new tasks every", 16, 193, 92, 8),
        Edit("edtScanTime", "", 110, 191, 24, 14),
        Label("", "seconds.", 138, 193, 40, 8),
        TrackBar("tbrScanTime", 12, 207, 236, 18, TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM),
        DefaultButton("comOK", "&OK", 149, 234, 50, 14),
        CancelButton("comCancel", "&Cancel", 203, 234, 50, 14),
    };
    return f;
}

}  // namespace

// A linear search, so a duplicated threshold would always map to its first item.
int TfrmPrefs::SeverityItem(int threshold) {
    for (int i = 0; i < 6; ++i)
        if (SeverityThresholds[i] == threshold) return i;
    return -1;
}

// Returns an empty string when the path is usable, otherwise the message to show.
AnsiString TfrmPrefs::TaskFileProblem(const AnsiString& path) {
    // A folder of that name is there, but is no task file.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "The task file \"" + path + "\" does not exist.";
    // A path that exists as a file or a folder reaches this test, which reads it with the
    // LockWait::Served policy; a folder fails here.
    if (!TVTaskList::IsTaskFile(path, FileReadPolicy(LockWait::Served))) return "\"" + path + "\" is not a Taskvane task file.";
    return AnsiString();
}

// The constructor only looks up the controls built from PrefsDef by name and wires the handlers;
// the values are filled in by LoadPrefs on activation.
TfrmPrefs::TfrmPrefs(TComponent* owner) : TForm(owner, PrefsDef()) {
    frmPrefs = this;
    pgcPrefs = Control<TPageControl>("pgcPrefs");
    chkWarnNoTaskvane = Control<TCheckBox>("chkWarnNoTaskvane");
    chkWarnOnShutdown = Control<TCheckBox>("chkWarnOnShutdown");
    chkWarnOnDelete = Control<TCheckBox>("chkWarnOnDelete");
    chkLogEvents = Control<TCheckBox>("chkLogEvents");
    edtTaskfile = Control<TEdit>("edtTaskfile");
    edtLogFilename = Control<TEdit>("edtLogFilename");
    edtScanTime = Control<TEdit>("edtScanTime");
    comBrowse = Control<TButton>("comBrowse");
    comLEBrowse = Control<TButton>("comLEBrowse");
    comOK = Control<TButton>("comOK");
    comCancel = Control<TButton>("comCancel");
    rdgSeverity = Control<TRadioGroup>("rdgSeverity");
    tbrScanTime = Control<TTrackBar>("tbrScanTime");

    comOK->OnClick = [this] { comOKClick(); };
    comCancel->OnClick = [this] { comCancelClick(); };
    chkLogEvents->OnClick = [this] { chkLogEventsClick(); };
    tbrScanTime->OnChange = [this] { tbrScanTimeChange(); };
    edtScanTime->OnChange = [this] { edtScanTimeChange(); };
    // Typing is limited to what TEdit::DigitsOnly accepts; a key already set to '\0' passes.
    edtScanTime->OnKeyPress = [](char& key) { return key == '\0' || TEdit::DigitsOnly(key); };
    comBrowse->OnClick = [this] { comBrowseClick(); };
    comLEBrowse->OnClick = [this] { comLEBrowseClick(); };
}

TfrmPrefs::~TfrmPrefs() {
    if (frmPrefs == this) frmPrefs = nullptr;
}

// Reloading on each activation means edits left after a Cancel never show the next time the dialog
// opens.
void TfrmPrefs::FormActivate() { LoadPrefs(); }

void TfrmPrefs::LoadPrefs() {
    // The record belongs to the settings form; with no settings form there is nothing to edit, and
    // comOKClick then does nothing either.
    Preferences = frmSettings ? frmSettings->Preferences.get() : nullptr;
    if (!Preferences) return;
    // What the boxes' change handlers would say about the stored values is no news.
    FLoading = true;
    // The range is set before the position, so a stored value such as 110 is not clamped to the
    // trackbar's default range of 0 to 100.
    tbrScanTime->SetRange(ScanMin, ScanMax);
    tbrScanTime->SetLineSize(2);
    tbrScanTime->SetPageSize(10);
    tbrScanTime->SetFrequency(10);
    // The text is set first, so the trackbar's change handler finds the same number already shown
    // and leaves the box alone.
    edtScanTime->SetText(std::to_string(Preferences->ScanTime));
    tbrScanTime->SetPosition(Preferences->ScanTime);
    edtTaskfile->SetText(Preferences->TaskFile);
    chkLogEvents->SetChecked(Preferences->LogEvents);
    edtLogFilename->SetText(Preferences->LogFile);
    chkWarnNoTaskvane->SetChecked(Preferences->WarnNoTaskvane);
    chkWarnOnShutdown->SetChecked(Preferences->WarnOnShutdown);
    chkWarnOnDelete->SetChecked(Preferences->WarnOnDelete);
    // Called directly so the log file box and severity group take their enabled state from the
    // loaded check box.
    chkLogEventsClick();
    const int item = SeverityItem(Preferences->LogThreshold);
    // A stored threshold not in the table leaves the group's selection unchanged.
    if (item >= 0) rdgSeverity->SetItemIndex(item);
    FLoading = false;
}

void TfrmPrefs::chkLogEventsClick() {
    const bool on = chkLogEvents->Checked();
    edtLogFilename->SetEnabled(on);
    rdgSeverity->SetEnabled(on);
}

void TfrmPrefs::tbrScanTimeChange() {
    const AnsiString shown = std::to_string(tbrScanTime->Position());
    // Only when it differs: writing the box moves its caret to the start, under the user's
    // typing.
    if (edtScanTime->Text() != shown) edtScanTime->SetText(shown);
}

void TfrmPrefs::edtScanTimeChange() {
    if (FLoading) return;
    const AnsiString text = edtScanTime->Text();
    // Empty or partly typed text is waited out without a message, so a half-typed number is never
    // refused.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return;
    // More digits than the range needs is a number above it, whatever its value.
    const int value = text.size() > 4 ? ScanMax + 1 : std::stoi(text);
    // Digits only, so this catches "0", "00" and the like.
    if (value <= 0) {
        MessageBoxes().Show("This value must be greater than zero.", "Invalid Entry", mbOK | mbIconWarning);
        edtScanTime->SetFocus();
        return;
    }
    tbrScanTime->SetPosition(value);
    // Already at the end of the range: no move, but the box still shows where it stands.
    if (tbrScanTime->Position() != value) tbrScanTimeChange();
}

// Falls back to Taskvane.log in the program folder only when logging is on and the name is blank;
// "   " trims to empty and counts as blank.
void TfrmPrefs::CheckLogFile() {
    // A name of blanks names no file either: the launcher could open no log by it.
    if (!chkLogEvents->Checked() || !edtLogFilename->Text().Trim().empty()) return;
    MessageBoxes().Show("No log file has been entered.  Taskvane will default to the previously used log file.",
                        "Using default log file.", mbOK | mbIconWarning);
    edtLogFilename->SetText(GetProgramDir() + "Taskvane.log");
}

void TfrmPrefs::comOKClick() {
    if (!Preferences) return;
    // A task file the user typed or chose must be one the programs can use: the launcher
    // would start on a file that is not there, and the next start of this program would not
    // find it.
    const AnsiString taskFile = edtTaskfile->Text();
    // An empty box or the stored name again skips the check; an empty box also leaves the stored
    // TaskFile as it was (see below).
    if (!taskFile.empty() && taskFile != Preferences->TaskFile) {
        const AnsiString problem = TaskFileProblem(taskFile);
        if (!problem.empty()) {
            MessageBoxes().Show(problem, "Invalid Entry", mbOK | mbIconWarning);
            // Keeps the dialog open even though the OK button has already set a result.
            SetModalResult(mrNone);
            edtTaskfile->SetFocus();
            edtTaskfile->SelectAll();
            return;
        }
    }
    CheckLogFile();
    // This comparison runs after CheckLogFile, so a filled-in default name counts as a change and
    // the user is told.
    if (chkLogEvents->Checked() != Preferences->LogEvents || edtLogFilename->Text() != Preferences->LogFile)
        MessageBoxes().Show("Logging changes will take effect next time Taskvane is started.", "Log change",
                            mbOK | mbIconInformation);

    TVPreferences& p = *Preferences;
    // These fields are set to fixed values on every OK and are part of the saved set below.
    p.ShowPrompt = p.AdvanceManual = p.PromptForReminders = p.ShowTips = p.PlaySound = false;
    p.SoundToPlay = "0";
    p.ScanTime = tbrScanTime->Position();
    p.LogEvents = chkLogEvents->Checked();
    p.LogFile = edtLogFilename->Text();
    p.WarnNoTaskvane = chkWarnNoTaskvane->Checked();
    p.WarnOnShutdown = chkWarnOnShutdown->Checked();
    p.WarnOnDelete = chkWarnOnDelete->Checked();
    const int item = rdgSeverity->ItemIndex();
    // With no item selected (-1), the stored threshold stays as it was.
    if (item >= 0 && item < 6) p.LogThreshold = SeverityThresholds[item];
    if (!taskFile.empty()) p.TaskFile = taskFile;
    // Only what this dialog edits: the launcher saves its own window's placement meanwhile.
    if (!p.SaveOnly({"ShowPrompt", "AdvanceManual", "PromptForReminders", "ShowTips", "PlaySound", "SoundToPlay",
                     "ScanTime", "LogEvents", "LogFile", "WarnNoTaskvane", "WarnOnShutdown", "WarnOnDelete",
                     "LogThreshold", "TaskFile"})) {
        // On failure the dialog stays open and the PrefsChanged flag is not set; the record in
        // memory already holds the new values.
        MessageBoxes().Show("The preferences could not be saved.", "Registry Error", mbOK | mbIconError);
        SetModalResult(mrNone);
        return;
    }
    // Set only after a successful save, so readers of the flag never see a change that failed to
    // reach storage.
    TVPreferences::SetFlag(ChangeFlag::PrefsChanged, true);
    if (frmSettings) frmSettings->stbStatusBar->SetPanelText(0, "Scan: Every " + std::to_string(p.ScanTime) + " seconds");
    SetModalResult(mrOk);
}

void TfrmPrefs::comCancelClick() { SetModalResult(mrCancel); }

namespace {

// The shared open-file dialog of both Browse buttons; true with the chosen file's full name.
bool BrowseFor(const char* filter, const char* defaultExt, AnsiString& chosen) {
    TFileDialogOptions o;
    o.Filter = filter;
    o.DefaultExt = defaultExt;
    o.FileMustExist = true;
    o.PathMustExist = true;
    o.HideReadOnly = true;
    o.OverwritePrompt = false;
    if (!FileDialogs().Execute(false, o)) return false;
    chosen = o.FileName;
    return true;
}

}  // namespace

void TfrmPrefs::comBrowseClick() {
    AnsiString chosen;
    if (BrowseFor("Taskvane Taskfile (*.tvd)|*.tvd|All files (*.*)|*.*", "*.tvd", chosen)) edtTaskfile->SetText(chosen);
}

void TfrmPrefs::comLEBrowseClick() {
    AnsiString chosen;
    if (BrowseFor("Log File (*.log)|*.log|All files (*.*)|*.*", "*.log", chosen)) edtLogFilename->SetText(chosen);
}
