/*
 * Runs the Task Properties dialog, in which one task's settings, triggers, frequency, late-task
 * handling and details are edited. ShowProperties fills the controls from a task, then snapshots
 * them with ReadDialog into FLoaded. OK, Next and Previous call ValidateProperties, then
 * SaveProperties. SaveProperties rereads the task file under a lock through EditAdminTaskList and
 * writes only the fields whose values differ from that snapshot, so changes another program saved
 * meanwhile to fields the user left alone are kept. Step lists edited with the step builder live
 * in FSteps and FDisabledSteps until a save. Previous and Next walk the settings form's task rows
 * and reload the dialog in place.
 */
#include "administrator/Properties.h"

#include "administrator/AdminRules.h"
#include "administrator/AdminTaskList.h"
#include "administrator/SettingsForm.h"
#include "classlib/DateTime.h"
#include "classlib/Menus.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "taskmodel/HotkeyText.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskFileLock.h"

#include <algorithm>
#include <vector>

TfrmProperties* frmProperties = nullptr;

// Index is the rdgDivision item, value the FrequencyUnit code stored in the task;
// DivisionItemOfUnit inverts it, so unit 3 gives item 6 and an unknown code gives -1.
const int DivisionUnitCodes[11] = {10, 0, 1, 2, 4, 5, 3, 6, 7, 8, 9};

int DivisionItemOfUnit(int code) {
    for (int i = 0; i < 11; ++i)
        if (DivisionUnitCodes[i] == code) return i;
    return -1;
}

namespace {

// Adapter for HotkeyTextToShortCut: VkKeyScanA returns the virtual key in the low byte and the
// shift state in the high byte.
short KeyScan(char c) { return VkKeyScanA(c); }

// Row i of lstEvents stands for EventBits bit 1 << i, so "Display Change" is bit 8; ShowProperties
// and ReadDialog both rely on this order.
const char* const EventNames[6] = {"Time Change",   "Low Memory",     "Device Change",
                                   "Display Change", "Palette Change", "Spooler Change"};

// Page rows sit inside the page control (7, 7, 286 x 196); the buttons below it.
TFormDef PropertiesDef() {
    TFormDef f;
    f.ClassName = "TfrmProperties";
    f.Caption = "Task Properties - ";
    f.Width = 300;
    f.Height = 232;
    f.Style = fsDialog | DS_CENTER;
    f.Controls = {
        PageControl("pgcProperties", 7, 7, 286, 196),
        TabSheet("tbsSettings", "Settings"),
        Label("lblTaskName", "", 16, 28, 268, 14, SS_NOPREFIX),
        Label("", "These options will adjust when and how the task is executed.", 16, 46, 268, 8),
        Label("", "&Task Name", 16, 62, 100, 8),
        Edit("edtTaskName", "", 16, 72, 268, 14),
        Label("", "Task Steps", 16, 92, 100, 8),
        RichEdit("edtMacroView", 16, 102, 268, 66, ES_READONLY),
        CheckBox("chkStatus", "&Disable task", 16, 180, 100, 10),
        Button("comEditTask", "&Edit", 180, 178, 50, 14),
        Button("comPrintProperties", "P&rint", 234, 178, 50, 14),
        TabSheet("tbsTriggers", "Triggers"),
        Label("", "Please specify which triggers you would like to use to launch this task.", 16, 28, 268, 8),
        CheckBox("chkScheduled", "&Scheduled", 16, 44, 100, 10),
        Label("", "Taskvane will launch the task at the times and dates you specify, and with an established "
                  "frequency.",
              28, 56, 256, 16),
        CheckBox("chkHotkey1", "&Hotkey:", 16, 80, 80, 10),
        HotKey("htkHotkeyS", 100, 78, 110, 14),
        CheckBox("chkWindowAppears", "\"Window W&atcher\"", 16, 98, 80, 10),
        ComboBox("cboWindows", "", 100, 96, 184, 100, CBS_DROPDOWN | CBS_AUTOHSCROLL),
        CheckBox("chkWinEvents", "&Windows Events:", 16, 116, 80, 10),
        ListView("lstEvents", 100, 116, 184, 78, LVS_NOSORTHEADER | LVS_SINGLESEL | WS_BORDER),
        TabSheet("tbsFrequency", "Frequency"),
        Label("", "Please specify how often you would like this task to be launched.", 16, 28, 268, 8),
        RadioButton("radOnce", "&Once, do not reschedule the task after completion", 16, 42, 268, 10, true),
        RadioButton("radEvery", "&Every:  ", 16, 58, 40, 10, false),
        Edit("edtScalar", "1", 58, 56, 36, 14),
        RadioGroup("rdgDivision", "",
                   "Seconds\nMinutes\nHours\nDays\nWeekdays\nWeekend days\nWeeks\nBi-weeks\nMonths\nQuarters\nYears",
                   16, 70, 268, 48, 4),
        Label("", "Please specify the first date and time that you would like this task to be launched.  If the "
                  "task is configured to run more than once on a regular frequency then this time will "
                  "automatically be advanced by the amount specified in the frequency.  ",
              16, 124, 268, 34),
        Label("", "Next Launch &Date:", 16, 166, 70, 8),
        DatePicker("dtpLaunchDate", 90, 164, 130, 14),
        Label("", "Next Launch &Time:", 16, 182, 70, 8),
        TimePicker("dtpLaunchTime", 90, 180, 80, 14),
        TabSheet("tbsLateTasks", "Late Tasks"),
        Label("", "A task can be late for processing because the computer was off or in a sleep state when the "
                  "task should have been run. If that occurs, there are several options to deal with this "
                  "condition.  Which option to use will depend on the nature of the task.",
              16, 28, 268, 34),
        RadioGroup("rdgWhenToRun", "When the task is &late:  ",
                   "Immediately run the task\nDon't run the task at all\nPrompt for what to do", 16, 68, 268, 52),
        RadioGroup("rdgRescheduling", "&Reschedule the task:  ",
                   "Relative to the originally set time\nRelative to the time the task was launched\nDisable the task",
                   16, 128, 268, 52),
        TabSheet("tbsDetails", "Details"),
        Label("", "Enter any information that pertains to this task here.", 16, 28, 268, 8),
        // Multi-line without ES_WANTRETURN: Enter presses OK rather than starting a line.
        Edit("edtDetails", "", 16, 40, 268, 134, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL),
        Button("comClear", "C&lear All", 234, 178, 50, 14),
        DefaultButton("OKBtn", "&OK", 7, 210, 50, 14),
        CancelButton("CancelBtn", "&Cancel", 61, 210, 50, 14),
        Button("comPrev", "<- &Previous", 189, 210, 50, 14),
        Button("comNext", "&Next ->", 243, 210, 50, 14),
    };
    return f;
}

// The text without blanks around it.
AnsiString Trimmed(const AnsiString& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return AnsiString();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Lines as an edit shows them: no line break after the last one, which would leave the caret
// on an empty line of its own.
AnsiString EditText(const TStringList& lines) {
    AnsiString text = lines.Text();
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    return text;
}

// An edit's text as the lines of a task field.
AnsiString FieldText(const AnsiString& text) {
    TStringList l;
    l.SetText(text);
    return l.Text();
}

}  // namespace

TfrmProperties::TfrmProperties(TComponent* owner) : TForm(owner, PropertiesDef()) {
    pgcProperties = Control<TPageControl>("pgcProperties");
    tbsSettings = Control<TTabSheet>("tbsSettings");
    tbsTriggers = Control<TTabSheet>("tbsTriggers");
    tbsFrequency = Control<TTabSheet>("tbsFrequency");
    tbsLateTasks = Control<TTabSheet>("tbsLateTasks");
    tbsDetails = Control<TTabSheet>("tbsDetails");
    lblTaskName = Control<TLabel>("lblTaskName");
    edtTaskName = Control<TEdit>("edtTaskName");
    edtMacroView = Control<TRichEdit>("edtMacroView");
    chkStatus = Control<TCheckBox>("chkStatus");
    comEditTask = Control<TButton>("comEditTask");
    comPrintProperties = Control<TButton>("comPrintProperties");
    chkScheduled = Control<TCheckBox>("chkScheduled");
    chkHotkey1 = Control<TCheckBox>("chkHotkey1");
    htkHotkeyS = Control<THotKey>("htkHotkeyS");
    chkWindowAppears = Control<TCheckBox>("chkWindowAppears");
    cboWindows = Control<TComboBox>("cboWindows");
    chkWinEvents = Control<TCheckBox>("chkWinEvents");
    lstEvents = Control<TListView>("lstEvents");
    radOnce = Control<TRadioButton>("radOnce");
    radEvery = Control<TRadioButton>("radEvery");
    edtScalar = Control<TEdit>("edtScalar");
    rdgDivision = Control<TRadioGroup>("rdgDivision");
    dtpLaunchDate = Control<TDateTimePicker>("dtpLaunchDate");
    dtpLaunchTime = Control<TDateTimePicker>("dtpLaunchTime");
    rdgWhenToRun = Control<TRadioGroup>("rdgWhenToRun");
    rdgRescheduling = Control<TRadioGroup>("rdgRescheduling");
    edtDetails = Control<TEdit>("edtDetails");
    comClear = Control<TButton>("comClear");
    OKBtn = Control<TButton>("OKBtn");
    CancelBtn = Control<TButton>("CancelBtn");
    comPrev = Control<TButton>("comPrev");
    comNext = Control<TButton>("comNext");

    OKBtn->OnClick = [this] { OKBtnClick(); };
    CancelBtn->OnClick = [this] { CancelBtnClick(); };
    comNext->OnClick = [this] { comNextClick(); };
    comPrev->OnClick = [this] { comPrevClick(); };
    comEditTask->OnClick = [this] { comEditTaskClick(); };
    comPrintProperties->OnClick = [this] { comPrintPropertiesClick(); };
    comClear->OnClick = [this] { comClearClick(); };
    tbsSettings->OnShow = [this] { tbsSettingsShow(); };
    tbsTriggers->OnShow = [this] { tbsTriggersShow(); };
    tbsDetails->OnShow = [this] { tbsDetailsShow(); };
    chkScheduled->OnClick = [this] { chkScheduledClick(); };
    chkHotkey1->OnClick = [this] { chkHotkey1Click(); };
    chkWindowAppears->OnClick = [this] { chkWindowAppearsClick(); };
    chkWinEvents->OnClick = [this] { chkWinEventsClick(); };
    radOnce->OnClick = [this] { radOnceClick(); };
    radEvery->OnClick = [this] { radEveryClick(); };
    edtScalar->OnKeyPress = [](char& key) { return TEdit::DigitsOnly(key) || key == '\0'; };
    // Closing only hides the form, so the same instance and its window are used again;
    // ShowProperties relies on Visible to tell a reload from a first show.
    CloseAction = TCloseAction::Hide;
}

// Runs each time the window handle is made, so controls whose setup needs a handle are set here
// rather than in the constructor.
void TfrmProperties::FormCreateHandle() {
    // The heading: the dialog's font, larger and bold.
    LOGFONTA lf{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0)), sizeof lf, &lf);
    // With a height of -11 this gives -33 / 2 = -16: a negative height keeps its sign.
    lf.lfHeight = lf.lfHeight * 3 / 2;
    lf.lfWeight = FW_BOLD;
    // A handle made again would otherwise leak the earlier heading font.
    if (FHeadingFont) DeleteObject(FHeadingFont);
    FHeadingFont = CreateFontIndirectA(&lf);
    SendMessageA(lblTaskName->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FHeadingFont), FALSE);
    // A key without a modifier is not a hotkey: the control adds Alt; Alt+A to begin with.
    SendMessageA(htkHotkeyS->Handle(), HKM_SETRULES, HKCOMB_NONE | HKCOMB_S, MAKELPARAM(HOTKEYF_ALT, 0));
    htkHotkeyS->SetHotKey(ShortCut('A', ssAlt));
    htkHotkeyS->SetEnabled(false);
    cboWindows->SetEnabled(false);
    lstEvents->SetCheckBoxes(true);
    RECT r;
    GetClientRect(lstEvents->Handle(), &r);
    // The scroll bar's width is left free, so the column never needs a horizontal scroll bar when
    // the vertical one appears.
    lstEvents->AddColumn("Event", r.right - GetSystemMetrics(SM_CXVSCROLL));
    for (const char* e : EventNames) lstEvents->AddItem(e);
    lstEvents->SetEnabled(false);
    radOnce->SetChecked(true);
    // Called directly so the count and unit controls start disabled to match the checked button.
    radOnceClick();
    rdgWhenToRun->SetItemIndex(0);
    rdgRescheduling->SetItemIndex(0);
}

LRESULT TfrmProperties::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A non-zero lParam marks a notification from a control rather than a menu or an accelerator.
    if (msg == WM_COMMAND && lParam) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        // The combo box is refilled with window titles every time it gains the focus.
        if (id == cboWindows->Id() && code == CBN_SETFOCUS) cboWindowsEnter();
        if (code == EN_KILLFOCUS) {
            // Leaving a field for Cancel or for another program asks nothing.
            HWND to = GetFocus();
            // During EN_KILLFOCUS, GetFocus already returns the window taking the focus, so moving
            // to Cancel or out of the dialog skips the checks.
            const bool inDialog = to && IsChild(Handle(), to) && to != CancelBtn->Handle();
            if (id == edtScalar->Id() && inDialog) edtScalarExit();
            if (id == edtTaskName->Id() && inDialog) edtTaskNameExit();
        }
    }
    // The font is freed after the base class has handled the message, and reset to null so the
    // next handle makes a new one without deleting a freed one.
    if (msg == WM_DESTROY && FHeadingFont) {
        const LRESULT r = TForm::WndProc(msg, wParam, lParam);
        DeleteObject(FHeadingFont);
        FHeadingFont = nullptr;
        return r;
    }
    return TForm::WndProc(msg, wParam, lParam);
}

// ---- loading

void TfrmProperties::ShowProperties(const TVTaskPtr& task) {
    if (!task) return;
    EventsLoaded = false;
    // The scan timer stays off while the dialog is shown and is turned on again after
    // ShowProperties returns.
    if (frmSettings) frmSettings->tmrScan->SetEnabled(false);
    EditedTask = task;
    const TVTask& t = *task;
    SetCaption("Task Properties - " + t.Name);
    lblTaskName->SetText(t.Name);
    edtTaskName->SetText(t.Name);
    chkStatus->SetChecked(!t.Active);

    // With Once, the count box and the unit group keep whatever they held before; SaveProperties
    // ignores both while Once is chosen.
    if (t.Repeat == 0) {
        radEvery->SetChecked(false);
        radOnce->SetChecked(true);
        radOnceClick();
    } else {
        radOnce->SetChecked(false);
        radEvery->SetChecked(true);
        edtScalar->SetText(IntToStr(t.Interval));
        const int item = DivisionItemOfUnit(t.FrequencyUnit);
        if (item >= 0) rdgDivision->SetItemIndex(item);
        radEveryClick();
    }
    dtpLaunchDate->SetDateTime(t.NextRun);
    dtpLaunchTime->SetDateTime(t.NextRun);

    // Bits 0 to 2 select the late-task item and bits 3 to 5 the rescheduling item; 20 = 4 + 16
    // selects item 2 and item 1. With several bits set the highest wins, and with none the
    // previous selection stays.
    for (int i = 0; i < 3; ++i)
        if (t.ScheduleOptions & (1 << i)) rdgWhenToRun->SetItemIndex(i);
    for (int i = 0; i < 3; ++i)
        if (t.ScheduleOptions & (8 << i)) rdgRescheduling->SetItemIndex(i);

    // The step lists are edited on these copies and reach the task only when it is saved.
    FSteps.Assign(t.Steps);
    FDisabledSteps.Assign(t.DisabledSteps);
    edtMacroView->SetText(EditText(t.Steps));
    edtDetails->SetText(EditText(t.Details));
    cboWindows->SetText(t.WindowTitle);

    // Trigger bits: 1 scheduled, 2 Windows events, 4 window watcher, 8 hotkey, the same sums
    // ReadDialog builds.
    chkScheduled->SetChecked((t.TriggerBits & 1) != 0);
    chkScheduledClick();
    chkWinEvents->SetChecked((t.TriggerBits & 2) != 0);
    lstEvents->SetEnabled((t.TriggerBits & 2) != 0);
    chkWindowAppears->SetChecked((t.TriggerBits & 4) != 0);
    cboWindows->SetEnabled((t.TriggerBits & 4) != 0);
    // The marks are set with the task, so that a save never takes an earlier task's marks.
    for (int i = 0; i < 6; ++i) lstEvents->SetChecked(i, (t.TriggerBits & 2) && (t.EventBits & (1 << i)));
    EventsLoaded = true;

    if (t.TriggerBits & 8) {
        chkHotkey1->SetChecked(true);
        htkHotkeyS->SetEnabled(true);
        const TShortCut sc = HotkeyTextToShortCut(t.Hotkey, &KeyScan);
        // Text that gives no shortcut leaves the control's previous hotkey in place.
        if (sc != scNone) htkHotkeyS->SetHotKey(sc);
    } else {
        chkHotkey1->SetChecked(false);
        htkHotkeyS->SetEnabled(false);
    }

    // What the user changes is measured from here.
    FLoaded = ReadDialog();
    pgcProperties->SetActivePage(tbsSettings);
    edtTaskName->SetFocus();
    // Blocks until the dialog closes; a dialog already open for Next or Previous is refilled in
    // place with no second modal loop.
    if (!Visible()) ShowModal();
    if (frmSettings) frmSettings->tmrScan->SetEnabled(true);
}

// Produces the values in the same form in which SaveProperties compares them; an unselected unit
// is -1, and the count is read even when its text is invalid.
TfrmProperties::TValues TfrmProperties::ReadDialog() const {
    TValues v;
    v.Name = edtTaskName->Text();
    v.Active = !chkStatus->Checked();
    v.Repeat = radEvery->Checked() ? 1 : 0;
    v.Interval = ReadIntervalCount(edtScalar->Text()).Value;
    const int item = rdgDivision->ItemIndex();
    v.FrequencyUnit = item >= 0 ? DivisionUnitCodes[item] : -1;
    const int late = rdgWhenToRun->ItemIndex(), re = rdgRescheduling->ItemIndex();
    v.ScheduleOptions = (late >= 0 ? 1 << late : 0) + (re >= 0 ? 8 << re : 0);
    // The date comes from one picker and the time from the other.
    v.NextRun = ComposeDateTime(DateOf(dtpLaunchDate->DateTime()), TimeOf(dtpLaunchTime->DateTime()));
    v.Steps = FSteps.Text();
    v.DisabledSteps = FDisabledSteps.Text();
    v.Details = FieldText(edtDetails->Text());
    v.TriggerBits = (chkScheduled->Checked() ? 1 : 0) + (chkWinEvents->Checked() ? 2 : 0) +
                    (chkWindowAppears->Checked() ? 4 : 0) + (chkHotkey1->Checked() ? 8 : 0);
    v.Hotkey = HotkeyToText(htkHotkeyS->HotKey());
    v.WindowTitle = cboWindows->Text();
    for (int i = 0; i < 6; ++i)
        if (lstEvents->Checked(i)) v.EventBits |= 1 << i;
    return v;
}

// ---- checks

void TfrmProperties::Refuse(const char* text, const char* caption, unsigned icon, TControl* focus) {
    MessageBoxes().Show(text, caption, mbOK | icon);
    if (focus) {
        if (focus == edtScalar) pgcProperties->SetActivePage(tbsFrequency);
        if (focus == edtTaskName) pgcProperties->SetActivePage(tbsSettings);
        if (focus == htkHotkeyS || focus == cboWindows) pgcProperties->SetActivePage(tbsTriggers);
        focus->SetFocus();
    }
}

void TfrmProperties::RefuseTakenName() {
    Refuse("A task by this name already exists.  Please choose another name.", "Invalid Task Name", mbIconInformation,
           edtTaskName);
}

// With tell false the check is silent; a name of blanks counts as empty.
bool TfrmProperties::NameIsValid(bool tell) {
    if (!Trimmed(edtTaskName->Text()).empty()) return true;
    if (tell) Refuse("You must give this task a name.", "Need a name", mbIconWarning, edtTaskName);
    return false;
}

bool TfrmProperties::CountIsValid(bool tell) {
    const AnsiString problem = ReadIntervalCount(edtScalar->Text()).Problem;
    if (problem.empty()) return true;
    if (tell) Refuse(problem.c_str(), "Invalid Entry", mbIconWarning, edtScalar);
    return false;
}

// The checks run in this order, and the first failure shows its message, moves the focus and
// returns false; the count is checked only when Every is chosen.
bool TfrmProperties::ValidateProperties() {
    if (!NameIsValid(true)) return false;
    const AnsiString name = edtTaskName->Text();
    // Names that differ only in case share their running marks (registry value names), so
    // another task's name in any case is taken.
    if (AdminTaskList && EditedTask)
        for (int i = 0; i < AdminTaskList->Count(); ++i) {
            const AnsiString other = AdminTaskList->GetTask(i)->Name;
            // The edited task's own name is skipped, so renaming "Backup" to "BACKUP" passes while
            // another task named "backup" blocks it.
            if (other != EditedTask->Name && SameText(other, name)) {
                RefuseTakenName();
                return false;
            }
        }
    // The rest of the rule every place that names a task keeps.
    const AnsiString problem = TaskNameProblem(name, {});
    if (!problem.empty()) {
        Refuse(problem.c_str(), InvalidNameCaption, mbIconWarning, edtTaskName);
        return false;
    }
    if (chkWindowAppears->Checked() && cboWindows->Text().empty()) {
        Refuse("You must select a window title to wait for.", "No window selected", mbIconWarning, cboWindows);
        return false;
    }
    if (chkHotkey1->Checked()) {
        const AnsiString problem = HotkeyProblem(htkHotkeyS->HotKey());
        if (!problem.empty()) {
            Refuse(problem.c_str(), NoHotkeyCaption, mbIconWarning, htkHotkeyS);
            return false;
        }
    }
    if (radEvery->Checked() && !CountIsValid(true)) return false;
    return true;
}

// ---- saving

bool TfrmProperties::SaveProperties() {
    if (!EditedTask || !AdminTaskList) return false;
    // A change saved a moment ago still waits for the file; this one waits for the user.
    if (TaskFileChangeUnderWay()) {
        MessageBoxes().Show(ChangeUnderWayText, "Not saved", mbOK | mbIconInformation);
        return false;
    }
    const TValues now = ReadDialog();
    const TValues& was = FLoaded;
    // The name the task had when loaded or last saved is the key for finding it in the file.
    const AnsiString fileName = EditedTask->Name;
    bool missing = false, duplicate = false;
    AnsiString refusal;
    TVTaskPtr saved;
    AnsiString err;
    // The user waits for the save: a hold of the launcher's or of another program is waited
    // out for a moment with the window answering; past that the user is told and tries again.
    const EditResult result = EditAdminTaskList(
        [&](TVTaskList& list) {
            const int i = list.IndexOfName(fileName);
            if (i < 0) {
                missing = true;
                return false;
            }
            // A running or due task keeps its name: looked at under the lock, just before the
            // save.
            if (now.Name != fileName) {
                refusal = RenameRefusal(*list.GetTask(i));
                if (!refusal.IsEmpty()) return false;
            }
            // The file read again under the lock may hold a task of the new name that the
            // list did not show when the name was checked (another program saved it since).
            if (now.Name != was.Name)
                for (int j = 0; j < list.Count(); ++j)
                    if (j != i && SameText(list.GetTask(j)->Name, now.Name)) {
                        duplicate = true;
                        return false;
                    }
            saved = list.GetTask(i);
            TVTask& t = *saved;
            bool changed = false;
            // Only a field that differs from the snapshot is written, so if the user changed only
            // the details and another program changed NextRun meanwhile, the file's NextRun stays.
            auto put = [&](auto& field, const auto& value, bool differs) {
                if (differs) {
                    field = value;
                    changed = true;
                }
            };
            put(t.Name, now.Name, now.Name != was.Name);
            put(t.Active, now.Active, now.Active != was.Active);
            put(t.Repeat, now.Repeat, now.Repeat != was.Repeat);
            // Once keeps the count and the unit; a unit not chosen keeps the task's.
            if (now.Repeat) {
                // Switching from Once to Every writes the count and unit even when their controls
                // were not touched.
                put(t.Interval, now.Interval, now.Interval != was.Interval || now.Repeat != was.Repeat);
                if (now.FrequencyUnit >= 0)
                    put(t.FrequencyUnit, now.FrequencyUnit,
                        now.FrequencyUnit != was.FrequencyUnit || now.Repeat != was.Repeat);
            }
            put(t.ScheduleOptions, now.ScheduleOptions, now.ScheduleOptions != was.ScheduleOptions);
            put(t.NextRun, now.NextRun, now.NextRun != was.NextRun);
            if (now.Steps != was.Steps) {
                t.Steps.SetText(now.Steps);
                // StepCount is kept equal to the number of lines in Steps.
                t.StepCount = t.Steps.Count();
                changed = true;
            }
            if (now.DisabledSteps != was.DisabledSteps) {
                t.DisabledSteps.SetText(now.DisabledSteps);
                changed = true;
            }
            if (now.Details != was.Details) {
                t.Details.SetText(now.Details);
                changed = true;
            }
            put(t.TriggerBits, now.TriggerBits, now.TriggerBits != was.TriggerBits);
            // An unticked hotkey keeps its text; unticked events keep their bits.
            if (now.TriggerBits & 8) put(t.Hotkey, now.Hotkey, now.Hotkey != was.Hotkey || !(was.TriggerBits & 8));
            put(t.WindowTitle, now.WindowTitle, now.WindowTitle != was.WindowTitle);
            if (now.TriggerBits & 2)
                put(t.EventBits, now.EventBits, now.EventBits != was.EventBits || !(was.TriggerBits & 2));
            return changed;
        },
        &err);

    // These are checked in order: a taken name, a refused rename, a missing task, then read or
    // save errors.
    if (duplicate) {
        // Nothing saved; the dialog stays on the task with the name to change.
        RefuseTakenName();
        return false;
    }
    if (!refusal.IsEmpty()) {
        // Nothing saved; everything typed stays for when the run has ended.
        Refuse(refusal.c_str(), "Rename Task", mbIconInformation, edtTaskName);
        return false;
    }
    if (missing) {
        MessageBoxes().Show("New properties could not be saved because the task can no longer be referenced.",
                            "Task Missing!", mbOK | mbIconWarning);
        // Returning true closes the dialog after the task list has been refreshed without the
        // missing task.
        if (frmSettings) RefreshTaskList(frmSettings->lstProcesses, true, true);
        return true;
    }
    if (result == EditResult::Held || result == EditResult::NotRead || result == EditResult::NotSaved) {
        // A file that could not be read or replaced is said with its reason, not taken for one
        // in use.
        const AnsiString text = result == EditResult::Held && (err.IsEmpty() || err == FileLockTakenText)
                                    ? AnsiString("The task could not be saved because the task file is in use.  Please try again.")
                                    : NotSavedText("The task could not be saved", err);
        MessageBoxes().Show(text, "Not saved", mbOK | mbIconWarning);
        return false;
    }
    TValues kept = now;
    if (result == EditResult::Saved && now.Name != fileName && PutBackNameOfStartedRun(fileName, now.Name)) {
        // The task started between the look and the save: saved with everything else, under
        // its old name.
        kept.Name = fileName;
        if (AdminTaskList) {
            const int i = AdminTaskList->IndexOfName(fileName);
            // The task is looked up again under its old name; when it is not found, EditedTask
            // keeps its previous value.
            saved = i < 0 ? nullptr : AdminTaskList->GetTask(i);
        }
        edtTaskName->SetText(fileName);
        Refuse(RunningRenameRefusal(fileName).c_str(), "Rename Task", mbIconInformation, edtTaskName);
    }
    if (saved) EditedTask = saved;
    // Later saves from this dialog measure the user's changes from what was just saved.
    FLoaded = kept;
    if (frmSettings && result == EditResult::Saved) {
        TListView* list = frmSettings->lstProcesses;
        RefreshTaskList(list, true, true);
        // The row is found again by name, because refreshing the list rebuilds its rows.
        for (int r = 0; r < list->Count(); ++r)
            if (list->Caption(r) == EditedTask->Name) list->SetSelected(r);
        frmSettings->lstProcessesClick();
    }
    return true;
}

// ---- previous and next

namespace {

// The next row with a task from row, in the direction; -1 when there is none.
int RowWithTask(int row, bool forward) {
    TListView* list = frmSettings->lstProcesses;
    for (int r = forward ? row + 1 : row - 1; r >= 0 && r < list->Count(); r += forward ? 1 : -1)
        if (frmSettings->RowTask(r)) return r;
    return -1;
}

}  // namespace

void TfrmProperties::EnableAdjacentButtons() {
    if (!frmSettings) {
        comPrev->SetEnabled(false);
        comNext->SetEnabled(false);
        return;
    }
    const int row = frmSettings->SelectedRow();
    // With no row selected (-1), both buttons are disabled.
    comPrev->SetEnabled(row >= 0 && RowWithTask(row, false) >= 0);
    comNext->SetEnabled(row >= 0 && RowWithTask(row, true) >= 0);
}

void TfrmProperties::ShowAdjacentProperties(bool forward) {
    if (!frmSettings) return;
    const int row = RowWithTask(frmSettings->SelectedRow(), forward);
    if (row >= 0) {
        frmSettings->lstProcesses->SetSelected(row);
        // Lets the settings form update itself for the new selection before the dialog is
        // refilled.
        frmSettings->lstProcessesClick();
    }
    EnableAdjacentButtons();
    if (row >= 0) ShowProperties(frmSettings->RowTask(row));
}

void TfrmProperties::FormActivate() { EnableAdjacentButtons(); }

// ---- handlers

void TfrmProperties::OKBtnClick() {
    // The button has set the result already: keep the dialog open unless all went well.
    SetModalResult(mrNone);
    if (!ValidateProperties() || !SaveProperties()) return;
    SetModalResult(mrOk);
}

void TfrmProperties::CancelBtnClick() { SetModalResult(mrCancel); }

void TfrmProperties::comNextClick() {
    // Moves on only after a successful check and save; a task that has gone from the file also
    // counts as saved here.
    if (ValidateProperties() && SaveProperties()) ShowAdjacentProperties(true);
}

void TfrmProperties::comPrevClick() {
    if (ValidateProperties() && SaveProperties()) ShowAdjacentProperties(false);
}

// The copy carries FSteps rather than the task's steps, so a second edit builds on the first
// unsaved one; a cancelled builder leaves FSteps untouched.
void TfrmProperties::comEditTaskClick() {
    if (!EditedTask || !OnEditSteps) return;
    // The builder works on a copy; its result is kept here until OK.
    TVTask copy;
    TVTaskList::CopyTaskData(*EditedTask, copy);
    copy.Steps.Assign(FSteps);
    copy.StepCount = FSteps.Count();
    copy.DisabledSteps.Assign(FDisabledSteps);
    if (!OnEditSteps(copy)) return;
    FSteps.Assign(copy.Steps);
    FDisabledSteps.Assign(copy.DisabledSteps);
    edtMacroView->SetText(EditText(FSteps));
}

void TfrmProperties::comPrintPropertiesClick() {
    // Printing goes through the settings form's menu item; with no task or no item, the user is
    // told instead.
    TMenuItem* print = frmSettings ? frmSettings->FindMenuItem("itmPrintProperties") : nullptr;
    if (!EditedTask || !print) {
        MessageBoxes().Show("Could not open print properties!", "Could not print.", mbOK | mbIconWarning);
        return;
    }
    print->Click();
}

void TfrmProperties::comClearClick() { edtDetails->SetText(""); }

void TfrmProperties::tbsSettingsShow() { edtTaskName->SetFocus(); }

void TfrmProperties::tbsDetailsShow() { edtDetails->SetFocus(); }

void TfrmProperties::tbsTriggersShow() { lstEvents->SetEnabled(chkWinEvents->Checked()); }

void TfrmProperties::chkScheduledClick() {
    const bool on = chkScheduled->Checked();
    // The Frequency and Late Tasks pages are shown only for a scheduled task; ShowProperties calls
    // this handler directly after setting the box.
    tbsFrequency->SetTabVisible(on);
    tbsLateTasks->SetTabVisible(on);
}

void TfrmProperties::chkHotkey1Click() {
    // Does nothing while hidden; ShowProperties sets the hotkey control's enabled state itself.
    if (!Visible()) return;
    htkHotkeyS->SetEnabled(chkHotkey1->Checked());
    if (chkHotkey1->Checked() && pgcProperties->ActivePage() == tbsTriggers) htkHotkeyS->SetFocus();
}

void TfrmProperties::chkWindowAppearsClick() { cboWindows->SetEnabled(chkWindowAppears->Checked()); }

void TfrmProperties::chkWinEventsClick() { lstEvents->SetEnabled(chkWinEvents->Checked()); }

void TfrmProperties::cboWindowsEnter() { FillWindowTitles(cboWindows); }

void TfrmProperties::radOnceClick() {
    rdgDivision->SetEnabled(false);
    edtScalar->SetEnabled(false);
}

void TfrmProperties::radEveryClick() {
    rdgDivision->SetEnabled(true);
    edtScalar->SetEnabled(true);
}

void TfrmProperties::edtScalarExit() {
    // With Once chosen the count is not used, so leaving the box is not checked.
    if (radEvery->Checked()) CountIsValid(true);
}

void TfrmProperties::edtTaskNameExit() {
    // An empty name is refused as the field is left, and the focus goes back to it; the
    // heading and the caption keep the last name.
    if (!NameIsValid(true)) return;
    lblTaskName->SetText(edtTaskName->Text());
    SetCaption("Task Properties - " + edtTaskName->Text());
}
