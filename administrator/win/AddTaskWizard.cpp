/*
 * Runs the add-task wizard: one dialog holds the controls of eight pages, and only the current
 * page's controls are visible. Back and Next follow a route that skips the schedule pages for an
 * unscheduled task and the events page when no system events are chosen. The page table from
 * Pages() builds the dialog definition, and in the same order it groups the created controls into
 * FPages, so the two must stay in step. The fields are gathered into WizardTask when the summary
 * is shown. Finish adds that task to the administrator's task list under the file lock, and every
 * close resets the wizard for its next use.
 */
#include "administrator/AddTaskWizard.h"

#include "administrator/AdminRules.h"
#include "administrator/AdminTaskList.h"
#include "administrator/Pictures.h"
#include "administrator/Properties.h"
#include "administrator/SettingsForm.h"
#include "classlib/DateTime.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "taskmodel/HotkeyText.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include <vector>

TfrmAddTaskWizard* frmAddTaskWizard = nullptr;

// Indexed by event row, in the order of EventRows; lstEventsClick shows the text of the selected
// row.
const char* const WizardEventDescriptions[6] = {
    "This event fires when a change occurs to the system clock.",
    "This event fires when the system detects an excessive amount of swap file activity, indicating that the "
    "system is low on resources.",
    "This event fires when the a device on the system changes.",
    "This event fires when the display settings are changed.",
    "This event fires when changes to the Windows color scheme are made.",
    "This event fires when a document is sent to a printer queue, or when a print job is finished or removed "
    "from the printer queue.",
};

namespace {

// Row i of the events list stands for bit 1 << i of the task's EventBits in CollectTask.
const char* const EventRows[6] = {"Time Change",   "Low Memory",     "Device Change",
                                  "Display Change", "Palette Change", "Spooler Change"};
// How the summary names a checked event.
const char* const EventSummaryNames[6] = {"Time change",    "Low memory",     "Device change",
                                          "Display change", "Palette change", "Spooler change"};

const char* const NextCaption = "&Next ->";
const char* const FinishCaption = "&Finish";

// The pages stand right of the picture, between its edge and the dialog's; the buttons below
// an etched line. Dialog units.
constexpr short PageX = 104, PageW = 218, FormW = 330, FormH = 196, PictureW = 94, LineY = 166;

// One page of the table: its number and its rows (the first row is its heading).
struct PageRows {
    // The page's number, as WizardPage, ShowPage and the page flow use it.
    int Number;
    std::vector<TControlDef> Rows;
};

// Each page's first row is its heading, and FormCreateHandle later gives every heading a larger
// bold font.
TControlDef Heading(const char* name, const char* text) { return Label(name, text, PageX, 8, PageW, 12, SS_NOPREFIX); }

TControlDef Text(const char* text, short y, short h) { return Label("", text, PageX, y, PageW, h); }

// A value of the summary: one line, ending in an ellipsis when the value is longer (the whole
// value then shows in the label's tool tip, TLabel::SetTextWithHint).
TControlDef Value(const char* name, short y) {
    return Label(name, "", PageX + 68, y, PageW - 68, 8, SS_NOPREFIX | SS_ENDELLIPSIS);
}

// Built anew on each call. WizardDef and the constructor both walk it, and the constructor counts
// on the same order and row counts to find each page's controls.
std::vector<PageRows> Pages() {
    return {
        {TfrmAddTaskWizard::pgName,
         {Heading("lblHead1", "Add Task Wizard"),
          Text("Taskvane can carry out almost any task on this computer by itself.  A new task teaches it what "
               "to do and when to do it; this wizard takes you through it step by step.",
               26, 26),
          Text("What would you like to &name this task?", 58, 8),
          Edit("edtTaskName", "", PageX, 68, PageW, 14),
          Text("Enter any &detailed information pertaining to this task:", 90, 8),
          // Multi-line without ES_WANTRETURN: Enter presses Next rather than starting a line.
          Edit("memDetails", "", PageX, 100, PageW, 58, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL)}},
        {TfrmAddTaskWizard::pgTriggers,
         {Heading("lblHead10", "Triggers"),
          Text("Please specifiy which triggers you would like to use to launch this task.", 26, 18),
          CheckBox("chkScheduled", "&Scheduled", PageX + 8, 50, 90, 10),
          CheckBox("chkHotkey1", "&Hotkey:", PageX + 8, 70, 76, 10),
          HotKey("htkHotkey", PageX + 88, 68, 100, 14),
          CheckBox("chkWindowAppears", "\"Window W&atcher\"", PageX + 8, 90, 78, 10),
          ComboBox("cboWindows", "", PageX + 88, 88, PageW - 88, 100, CBS_DROPDOWN | CBS_AUTOHSCROLL),
          CheckBox("chkWinEvents", "&Windows Events", PageX + 8, 110, 90, 10)}},
        {TfrmAddTaskWizard::pgFrequency,
         {Heading("lblHead2", "Schedule Frequency"),
          Text("Please specify how often you would like this task to be launched.", 26, 18),
          RadioButton("radOnce", "&Once, do not reschedule the task after completion", PageX + 8, 50, PageW - 8, 10,
                      true),
          RadioButton("radEvery", "&Every", PageX + 8, 68, 34, 10, false),
          Edit("edtScalar", "1", PageX + 44, 66, 36, 14),
          RadioGroup("rdgDivision", "",
                     "Seconds\nMinutes\nHours\nDays\nWeekdays\nWeekends\nWeeks\nBi-weeks\nMonths\nQuarters\nYears",
                     PageX + 8, 84, PageW - 8, 64, 3)}},
        {TfrmAddTaskWizard::pgWhen,
         {Heading("lblHead3", "When?"),
          Text("Please specify the first date and time that you would like this task to be launched.  If the "
               "task is configured to run more than once on a regular frequency then this time will "
               "automatically be advanced by the amount specified in the frequency.  ",
               26, 50),
          Label("", "First Launch &Date:", PageX + 8, 86, 66, 8),
          DatePicker("dtpFirstDate", PageX + 78, 84, 130, 14),
          Label("", "First Launch &Time:", PageX + 8, 106, 66, 8),
          TimePicker("dtpFirstTime", PageX + 78, 104, 80, 14)}},
        {TfrmAddTaskWizard::pgLate,
         {Heading("lblHead4", "Late Tasks"),
          Text("A task will not be processed if the computer is powered off, or the launcher is not running when "
               "the task becomes due.  When that occurs the following options are available to deal with this "
               "condition.",
               26, 34),
          RadioGroup("rdgWhenToRun", "When the task is &late:  ",
                     "Immediately run the task\nDon't run the task at all\nPrompt for what to do", PageX, 60, PageW,
                     50),
          RadioGroup("rdgRescheduling", "&Reschedule the task:  ",
                     "Relative to the originally set time\nRelative to the time the task was launched\nDisable the "
                     "task",
                     PageX, 112, PageW, 50)}},
        {TfrmAddTaskWizard::pgEvents,
         {Heading("lblHead20", "Windows System Events"),
          Text("Please choose which Windows system events you would like to trigger this task.", 26, 18),
          ListView("lstEvents", PageX, 50, 100, 106, LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER),
          Label("lblDescription", "Select an event to read what it does.", PageX + 108, 50, PageW - 108, 106,
                SS_NOPREFIX)}},
        {TfrmAddTaskWizard::pgSteps,
         {Heading("lblHead5", "CreateTask Steps/Actions"),
          Text("You can now build the commands that Taskvane will carry out when this task starts: anything "
               "from a few simple keystrokes to a whole BASIC script.",
               26, 34),
          Label("", "Click here, to begin  building your task...", PageX, 72, 150, 8),
          Button("comCreateMacro", "Create &Steps", PageX + 158, 69, 60, 14),
          Label("lblStepCount", "", PageX, 96, PageW, 8, SS_NOPREFIX)}},
        {TfrmAddTaskWizard::pgSummary,
         {Heading("lblHead6", "Finished!"),
          Text("Please verify that the following settings are correct.  To modify these settings, select the "
               "button labeled 'Back', otherwise select 'Finish'.",
               26, 26),
          Label("", "Task Name:", PageX, 58, 64, 8), Value("lblTaskName", 58),
          Label("", "Triggers:", PageX, 70, 64, 8), Value("lblTriggers", 70),
          Label("", "Frequency:", PageX, 82, 64, 8), Value("lblFrequency", 82),
          Label("", "First Date:", PageX, 94, 64, 8), Value("lblFirstDate", 94),
          Label("", "First Time:", PageX, 106, 64, 8), Value("lblFirstTime", 106),
          Label("", "Windows Events:", PageX, 118, 64, 8), Value("lblEvent1", 118), Value("lblEvent2", 128),
          Value("lblEvent3", 138), Value("lblEvent4", 148)}},
    };
}

// The controls are created in this order: the picture first, then every page's rows in table
// order, then the etched line and the three buttons.
TFormDef WizardDef() {
    TFormDef f;
    f.ClassName = "TfrmAddTaskWizard";
    f.Caption = "Add Task Wizard";
    f.Width = FormW;
    f.Height = FormH;
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    f.Controls.push_back(Image("imgPicture", 0, 0, PictureW, LineY, SS_BITMAP));
    for (const PageRows& p : Pages()) f.Controls.insert(f.Controls.end(), p.Rows.begin(), p.Rows.end());
    f.Controls.push_back(Label("", "", 0, LineY, FormW, 2, SS_ETCHEDHORZ));
    f.Controls.push_back(Button("comBack", "<- &Back", FormW - 176, FormH - 22, 50, 14));
    // Next is the default button, so Enter presses it; the constructor then takes away its modal
    // result.
    f.Controls.push_back(DefaultButton("comNext", NextCaption, FormW - 122, FormH - 22, 50, 14));
    f.Controls.push_back(CancelButton("comCancel", "&Cancel", FormW - 60, FormH - 22, 50, 14));
    return f;
}

// The lines of an edit's text as task lines.
void SetLines(TStringList& lines, const AnsiString& text) {
    // The list is cleared first so the edit's lines replace whatever it held.
    lines.Clear();
    lines.SetText(text);
}

}  // namespace

TfrmAddTaskWizard::TfrmAddTaskWizard(TComponent* owner) : TForm(owner, WizardDef()) {
    // The global pointer lets the rest of the administrator reach the wizard, and the destructor
    // clears it only while it still points here.
    frmAddTaskWizard = this;
    // The pages' controls, by their rows in the table (the picture is row 0).
    int row = 1;
    for (const PageRows& p : Pages()) {
        TPage page{p.Number, {}, nullptr};
        // Controls(row) indexes the created controls in WizardDef's order, so a control added
        // ahead of the pages there would shift every page's controls by one.
        for (size_t i = 0; i < p.Rows.size(); ++i) page.Controls.push_back(Controls(row++));
        // The first row is a heading label, so the cast succeeds. A page starting with another
        // kind of control would get a null heading and keep the dialog font.
        page.Heading = dynamic_cast<TLabel*>(page.Controls.front());
        FPages.push_back(page);
    }
    imgPicture = Control<TImage>("imgPicture");
    edtTaskName = Control<TEdit>("edtTaskName");
    memDetails = Control<TEdit>("memDetails");
    chkScheduled = Control<TCheckBox>("chkScheduled");
    chkHotkey1 = Control<TCheckBox>("chkHotkey1");
    htkHotkey = Control<THotKey>("htkHotkey");
    chkWindowAppears = Control<TCheckBox>("chkWindowAppears");
    cboWindows = Control<TComboBox>("cboWindows");
    chkWinEvents = Control<TCheckBox>("chkWinEvents");
    radOnce = Control<TRadioButton>("radOnce");
    radEvery = Control<TRadioButton>("radEvery");
    edtScalar = Control<TEdit>("edtScalar");
    rdgDivision = Control<TRadioGroup>("rdgDivision");
    dtpFirstDate = Control<TDateTimePicker>("dtpFirstDate");
    dtpFirstTime = Control<TDateTimePicker>("dtpFirstTime");
    rdgWhenToRun = Control<TRadioGroup>("rdgWhenToRun");
    rdgRescheduling = Control<TRadioGroup>("rdgRescheduling");
    lstEvents = Control<TListView>("lstEvents");
    lblDescription = Control<TLabel>("lblDescription");
    comCreateMacro = Control<TButton>("comCreateMacro");
    lblStepCount = Control<TLabel>("lblStepCount");
    lblTaskName = Control<TLabel>("lblTaskName");
    lblTriggers = Control<TLabel>("lblTriggers");
    lblFrequency = Control<TLabel>("lblFrequency");
    lblFirstDate = Control<TLabel>("lblFirstDate");
    lblFirstTime = Control<TLabel>("lblFirstTime");
    for (int i = 0; i < 4; ++i) lblEvent[i] = Control<TLabel>("lblEvent" + IntToStr(i + 1));
    comBack = Control<TButton>("comBack");
    comNext = Control<TButton>("comNext");
    comCancel = Control<TButton>("comCancel");
    // Enter presses Next, which moves between pages: it must not end a modal showing.
    comNext->ModalResult = mrNone;

    comNext->OnClick = [this] { comNextClick(); };
    comBack->OnClick = [this] { comBackClick(); };
    comCancel->OnClick = [this] { comCancelClick(); };
    comCreateMacro->OnClick = [this] { comCreateMacroClick(); };
    chkHotkey1->OnClick = [this] { chkHotkey1Click(); };
    chkWindowAppears->OnClick = [this] { chkWindowAppearsClick(); };
    chkWinEvents->OnClick = [this] { chkWinEventsClick(); };
    radOnce->OnClick = [this] { radOnceClick(); };
    radEvery->OnClick = [this] { radEveryClick(); };
    edtScalar->OnKeyPress = [](char& key) { return TEdit::DigitsOnly(key) || key == '\0'; };
    // Choosing a row by keyboard shows its description as a click does; deselecting the old row is
    // ignored.
    lstEvents->OnSelectItem = [this](int, bool selected) {
        if (selected) lstEventsClick();
    };
    lstEvents->OnClick = [this] { lstEventsClick(); };
    // Closing hides the wizard instead of destroying it, so Execute can show the same form again
    // and see that it is still visible.
    CloseAction = TCloseAction::Hide;

    // The task the pages fill; it lives as long as the form, and Finish copies it into the task
    // list.
    WizardTask = std::make_unique<TVTask>();
    WizardTask->Reserved = 0;
    WizardTask->NextRun = Now();
}

TfrmAddTaskWizard::~TfrmAddTaskWizard() {
    DestroyHandle();
    if (FPicture) DeleteObject(FPicture);
    if (frmAddTaskWizard == this) frmAddTaskWizard = nullptr;
}

void TfrmAddTaskWizard::FormCreateHandle() {
    // The picture fills its place, whatever the dialog font makes of the units.
    RECT r{0, 0, PictureW, LineY};
    MapDialogRect(Handle(), &r);
    // The bitmap of an earlier handle is freed before a new one is made.
    if (FPicture) DeleteObject(FPicture);
    FPicture = MakeWizardPicture(r.right, r.bottom);
    imgPicture->SetBitmap(FPicture);
    imgPicture->SetBounds(0, 0, r.right, r.bottom);

    LOGFONTA lf{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0)), sizeof lf, &lf);
    // Half as tall again as the dialog font: for example, a height of -11 becomes -33 / 2 = -16
    // after integer division.
    lf.lfHeight = lf.lfHeight * 3 / 2;
    lf.lfWeight = FW_BOLD;
    if (FHeadingFont) DeleteObject(FHeadingFont);
    FHeadingFont = CreateFontIndirectA(&lf);
    for (const TPage& p : FPages)
        if (p.Heading) SendMessageA(p.Heading->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FHeadingFont), FALSE);

    // A key without a modifier is not a hotkey: the control adds Alt; Alt+A to begin with.
    SendMessageA(htkHotkey->Handle(), HKM_SETRULES, HKCOMB_NONE | HKCOMB_S, MAKELPARAM(HOTKEYF_ALT, 0));
    htkHotkey->SetHotKey(ShortCut('A', ssAlt));
    htkHotkey->SetEnabled(false);
    cboWindows->SetEnabled(false);
    // Check boxes in the list let each event be chosen on its own, and their states feed
    // EventBits.
    lstEvents->SetCheckBoxes(true);
    RECT lr;
    GetClientRect(lstEvents->Handle(), &lr);
    // The single column is as wide as the list less a vertical scroll bar, so the names never need
    // a horizontal one.
    lstEvents->AddColumn("Events", lr.right - GetSystemMetrics(SM_CXVSCROLL));
    for (const char* e : EventRows) lstEvents->AddItem(e);
    lstEvents->SetEnabled(false);
    rdgDivision->SetItemIndex(2);  // Hours
    radOnce->SetChecked(true);
    // Disables the count and the unit group to match the Once choice.
    radOnceClick();
    rdgWhenToRun->SetItemIndex(0);
    rdgRescheduling->SetItemIndex(0);
    dtpFirstDate->SetDateTime(Now());
    dtpFirstTime->SetDateTime(Now());
    // Back is off on the first page. comNextClick turns it on when leaving that page, and the Back
    // and duplicate-name paths turn it off on return.
    comBack->SetEnabled(false);
    ShowPage(pgName);
}

LRESULT TfrmAddTaskWizard::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A nonzero lParam marks a notification from a control; menu and accelerator commands carry
    // none.
    if (msg == WM_COMMAND && lParam) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        // The window-title list is refilled each time the combo box gets the focus.
        if (id == cboWindows->Id() && code == CBN_SETFOCUS) cboWindowsEnter();
        if (id == edtScalar->Id() && code == EN_KILLFOCUS) {
            // Leaving the count for Back, Cancel or another program asks nothing; Next checks
            // the page itself.
            HWND to = GetFocus();
            if (to && IsChild(Handle(), to) && to != comCancel->Handle() && to != comBack->Handle() &&
                to != comNext->Handle())
                edtScalarExit();
        }
    }
    if (msg == WM_DESTROY && FHeadingFont) {
        // The font is deleted after the base handler has run, and the member is cleared so
        // FormCreateHandle, if a new handle is made, finds nothing left to delete.
        const LRESULT r = TForm::WndProc(msg, wParam, lParam);
        DeleteObject(FHeadingFont);
        FHeadingFont = nullptr;
        return r;
    }
    return TForm::WndProc(msg, wParam, lParam);
}

// ---- showing

void TfrmAddTaskWizard::Execute(bool modal) {
    if (Visible()) {
        // Already open (shown from the menu): brought forward rather than started again.
        SetForegroundWindow(Handle());
        return;
    }
    // A modal showing returns after the wizard closes; a modeless one returns at once.
    if (modal)
        ShowModal();
    else
        Show();
}

void TfrmAddTaskWizard::FormShow() {
    // The step count is shown on each showing, before the steps page asks for it.
    ShowStepCount();
    edtTaskName->SetFocus();
}

void TfrmAddTaskWizard::FormClose() { ResetWizard(); }

// A page counts as shown when its heading, the first of its controls, is visible. An unknown page
// number or an empty page gives false.
bool TfrmAddTaskWizard::PageShown(int page) const {
    for (const TPage& p : FPages)
        if (p.Number == page) return !p.Controls.empty() && p.Controls.front()->Visible();
    return false;
}

void TfrmAddTaskWizard::ShowPage(int page) {
    // WizardPage is set first, because CheckPage, comNextClick and comBackClick all go by it.
    WizardPage = page;
    // The others first, so that no control of two pages is ever shown at once.
    for (const TPage& p : FPages)
        if (p.Number != page)
            for (TControl* c : p.Controls) c->SetVisible(false);
    for (const TPage& p : FPages)
        if (p.Number == page)
            for (TControl* c : p.Controls) c->SetVisible(true);
    // On the summary the button reads Finish, and comNextClick then calls Finish instead of moving
    // on.
    comNext->SetText(page == pgSummary ? FinishCaption : NextCaption);
    switch (page) {
    case pgName: edtTaskName->SetFocus(); break;
    // The focus goes to whichever frequency button is checked.
    case pgFrequency: (radEvery->Checked() ? radEvery : radOnce)->SetFocus(); break;
    case pgSteps:
        // Without a step builder in this program the button could do nothing.
        comCreateMacro->SetEnabled(OnEditSteps || (frmProperties && frmProperties->OnEditSteps));
        ShowStepCount();
        if (comCreateMacro->Enabled()) comCreateMacro->SetFocus();
        break;
    default: break;
    }
}

void TfrmAddTaskWizard::ShowStepCount() {
    // For example, 3 steps with 1 disabled read "The task has 3 steps, 1 of them disabled.", and 1
    // step with none disabled reads "The task has 1 step."
    const int steps = WizardTask->Steps.Count(), disabled = WizardTask->DisabledSteps.Count();
    AnsiString text = steps == 0 ? AnsiString("The task has no steps yet.")
                                 : "The task has " + IntToStr(steps) + (steps == 1 ? " step" : " steps");
    if (steps > 0) text += disabled > 0 ? ", " + IntToStr(disabled) + " of them disabled." : AnsiString(".");
    lblStepCount->SetText(text);
}

// ---- checks and page flow

bool TfrmAddTaskWizard::CountIsValid() {
    // An empty problem text means the count was read; any other text is shown as the reason.
    const AnsiString problem = ReadIntervalCount(edtScalar->Text()).Problem;
    if (problem.empty()) return true;
    MessageBoxes().Show(problem, "Invalid Entry", mbOK | mbIconWarning);
    edtScalar->SetFocus();
    return false;
}

bool TfrmAddTaskWizard::CheckPage() {
    // Checks the page named by WizardPage; pages without a case always pass.
    switch (WizardPage) {
    case pgName: {
        const AnsiString name = edtTaskName->Text();
        // An empty name, or one made only of spaces and tabs, is refused.
        if (name.find_first_not_of(" \t") == std::string::npos) {
            MessageBoxes().Show("You must enter a name for the task before continuing.", "Missing Taskname",
                                mbOK | mbIconWarning);
            edtTaskName->SetFocus();
            return false;
        }
        // A name goes into step lines between quotes, registry value names and atoms.
        const AnsiString problem = TaskNameProblem(name, {});
        if (!problem.empty()) {
            MessageBoxes().Show(problem, InvalidNameCaption, mbOK | mbIconWarning);
            edtTaskName->SetFocus();
            return false;
        }
        return true;
    }
    case pgTriggers: {
        // TriggerBits are 1 for scheduled, 2 for system events, 4 for a window watcher with a
        // title and 8 for a hotkey, so scheduled with a hotkey gives 9. They are stored before the
        // checks below, so a refused page still records them.
        int bits = 0;
        if (chkScheduled->Checked()) bits |= 1;
        if (chkWinEvents->Checked()) bits |= 2;
        if (chkWindowAppears->Checked() && !cboWindows->Text().empty()) bits |= 4;
        if (chkHotkey1->Checked()) bits |= 8;
        WizardTask->TriggerBits = bits;
        // A checked watcher without a title never set bit 4 above, and the page stops here.
        if (chkWindowAppears->Checked() && cboWindows->Text().empty()) {
            MessageBoxes().Show("You must select a window title to wait for.", "No window selected",
                                mbOK | mbIconWarning);
            cboWindows->SetFocus();
            return false;
        }
        // The hotkey is judged only when its box is checked.
        const AnsiString hotkey = chkHotkey1->Checked() ? HotkeyProblem(htkHotkey->HotKey()) : AnsiString();
        if (!hotkey.empty()) {
            MessageBoxes().Show(hotkey, NoHotkeyCaption, mbOK | mbIconWarning);
            htkHotkey->SetFocus();
            return false;
        }
        return true;
    }
    case pgFrequency:
        // Enter on the count leaves no field: the count is checked here too.
        return !radEvery->Checked() || CountIsValid();
    default: return true;
    }
}

void TfrmAddTaskWizard::comNextClick() {
    // Finish does not run CheckPage: the summary has no fields, and everything was collected when
    // it was shown.
    if (WizardPage == pgSummary) {
        Finish();
        return;
    }
    if (!CheckPage()) return;
    // Read before the switch, because these two choose the route through the optional pages.
    const bool scheduled = chkScheduled->Checked(), events = chkWinEvents->Checked();
    switch (WizardPage) {
    case pgName:
        comBack->SetEnabled(true);
        ShowPage(pgTriggers);
        break;
    // For example, events without a schedule go from Triggers straight to Events, skipping
    // Frequency, When and Late.
    case pgTriggers: ShowPage(scheduled ? pgFrequency : events ? pgEvents : pgSteps); break;
    case pgFrequency: ShowPage(pgWhen); break;
    case pgWhen: ShowPage(pgLate); break;
    case pgLate: ShowPage(events ? pgEvents : pgSteps); break;
    case pgEvents: ShowPage(pgSteps); break;
    case pgSteps: ShowSummary(); break;
    default: break;
    }
}

void TfrmAddTaskWizard::comBackClick() {
    const bool scheduled = chkScheduled->Checked(), events = chkWinEvents->Checked();
    switch (WizardPage) {
    case pgTriggers:
        // Going back from Triggers still runs its check, so a missing window title or a bad hotkey
        // holds the user on the page.
        if (!CheckPage()) return;
        comBack->SetEnabled(false);
        ShowPage(pgName);
        break;
    case pgFrequency: ShowPage(pgTriggers); break;
    case pgWhen: ShowPage(pgFrequency); break;
    case pgLate: ShowPage(pgWhen); break;
    // Each Back case mirrors a Next route. From Steps, Back goes to Events if events were chosen,
    // otherwise to Late if scheduled, otherwise to Triggers.
    case pgEvents: ShowPage(scheduled ? pgLate : pgTriggers); break;
    case pgSteps: ShowPage(events ? pgEvents : scheduled ? pgLate : pgTriggers); break;
    case pgSummary: ShowPage(pgSteps); break;
    default: break;  // page 1: nothing
    }
}

// ---- the task

void TfrmAddTaskWizard::CollectTask() {
    // Writes the pages' fields into WizardTask. ShowSummary calls it, and Finish adds the task as
    // it stood then, so the summary shows what is saved.
    TVTask& t = *WizardTask;
    t.Active = true;
    if (radEvery->Checked()) {
        // The page's check has passed this count.
        const int count = ReadIntervalCount(edtScalar->Text()).Value;
        const int item = rdgDivision->ItemIndex();
        // Repeat 1 with Interval and FrequencyUnit set: a count of 2 with Hours (item 2) repeats
        // every two hours.
        t.Repeat = 1;
        t.Interval = count;
        // With no unit chosen, the task keeps the unit it already had.
        if (item >= 0) t.FrequencyUnit = DivisionUnitCodes[item];
    } else {
        t.Repeat = 0;
    }
    // The day comes from the date picker and the time of day from the time picker.
    t.NextRun = ComposeDateTime(DateOf(dtpFirstDate->DateTime()), TimeOf(dtpFirstTime->DateTime()));
    const int late = rdgWhenToRun->ItemIndex(), re = rdgRescheduling->ItemIndex();
    // Late option i sets bit 1 << i and rescheduling option j sets bit 8 << j, so the two groups
    // never overlap. Prompt (2) with relative to launch (1) gives 4 + 16 = 20, and a group with no
    // choice adds nothing.
    t.ScheduleOptions = (late >= 0 ? 1 << late : 0) + (re >= 0 ? 8 << re : 0);
    // Cleared each time, so an unchecked events trigger leaves no bits. Row i sets bit 1 << i, so
    // Device Change and Spooler Change give 4 + 32 = 36.
    t.EventBits = 0;
    if (chkWinEvents->Checked())
        for (int i = 0; i < 6; ++i)
            if (lstEvents->Checked(i)) t.EventBits |= 1 << i;
    if (chkHotkey1->Checked()) t.Hotkey = HotkeyToText(htkHotkey->HotKey());
    if (chkWindowAppears->Checked()) t.WindowTitle = cboWindows->Text();
    SetLines(t.Details, memDetails->Text());
}

void TfrmAddTaskWizard::AddEventLabel(const AnsiString& text) {
    // The first label reads "N/A" until an event is written; the next ones are empty.
    for (int i = 0; i < 4; ++i) {
        const AnsiString now = lblEvent[i]->Text();
        // A label is free while it still holds what ShowSummary put there: "N/A" for the first
        // label, empty for the others.
        if ((i == 0 && now == "N/A") || (i > 0 && now.empty())) {
            lblEvent[i]->SetTextWithHint(text);
            return;
        }
    }
    // More than the labels can take: the last one carries the rest.
    lblEvent[3]->SetTextWithHint(lblEvent[3]->Text() + ", " + text);
}

void TfrmAddTaskWizard::ShowSummary() {
    // The labels are reset each time the summary is built, so nothing from an earlier pass through
    // the pages remains.
    for (TLabel* l : {lblFrequency, lblFirstDate, lblFirstTime, lblEvent[0]}) l->SetTextWithHint("N/A");
    for (int i = 1; i < 4; ++i) lblEvent[i]->SetTextWithHint("");
    CollectTask();
    lblTaskName->SetTextWithHint(edtTaskName->Text());
    if (chkScheduled->Checked()) {
        lblFrequency->SetTextWithHint(WizardTask->GetFrequencyText());
        lblFirstDate->SetTextWithHint(DateToStr(dtpFirstDate->DateTime()));
        lblFirstTime->SetTextWithHint(TimeToStr(dtpFirstTime->DateTime()));
    }
    if (chkWinEvents->Checked()) {
        std::vector<AnsiString> names;
        for (int i = 0; i < 6; ++i)
            if (lstEvents->Checked(i)) names.push_back(EventSummaryNames[i]);
        // Spread in order over the four lines, the first lines taking one more when there are
        // more events than lines: six names make two short lines of two and two of one, each
        // shown whole, where one line of three would not fit.
        const size_t lines = 4, n = names.size();
        size_t next = 0;
        for (size_t line = 0; line < lines && next < n; ++line) {
            const size_t take = n / lines + (line < n % lines ? 1 : 0);
            AnsiString text = names[next++];
            for (size_t k = 1; k < take; ++k) text += ", " + names[next++];
            AddEventLabel(text);
        }
    }
    // Each trigger adds its name and a separator, and the last two characters are cut off. So
    // "Scheduled, Hotkey, " shows as "Scheduled, Hotkey", and no trigger at all shows NONE.
    AnsiString triggers;
    if (chkScheduled->Checked()) triggers += "Scheduled, ";
    if (chkWinEvents->Checked()) triggers += "Windows Events, ";
    if (chkWindowAppears->Checked()) triggers += "Window Appears, ";
    if (chkHotkey1->Checked()) triggers += "Hotkey, ";
    lblTriggers->SetTextWithHint(triggers.empty() ? AnsiString("NONE")
                                                  : AnsiString(triggers.substr(0, triggers.size() - 2)));
    ShowPage(pgSummary);
}

bool TfrmAddTaskWizard::Finish() {
    // Only the name is written here; the rest of WizardTask was collected when the summary was
    // shown.
    const AnsiString name = edtTaskName->Text();
    WizardTask->Name = name;
    // A duplicate sends the user back to the name page to change the name.
    auto refuseDuplicate = [this] {
        MessageBoxes().Show("A task with this name already exists.", "Duplicate Taskname", mbOK | mbIconError);
        comBack->SetEnabled(false);
        ShowPage(pgName);
        return false;
    };
    // Names that differ only in case would share their running marks (registry value names).
    auto taken = [&](const TVTaskList& list) {
        for (int i = 0; i < list.Count(); ++i)
            if (SameText(list.GetTask(i)->Name, name)) return true;
        return false;
    };
    // Without a loaded task list, nothing can be checked or added.
    if (!AdminTaskList) {
        MessageBoxes().Show("The task could not be added: there is no task file.", "Task not added",
                            mbOK | mbIconWarning);
        return false;
    }
    // A first check against the list in memory, before anything waits for the file.
    if (taken(*AdminTaskList)) return refuseDuplicate();
    // A change saved a moment ago still waits for the file; this one waits for the user.
    if (TaskFileChangeUnderWay()) {
        MessageBoxes().Show(ChangeUnderWayText, "Task not added", mbOK | mbIconInformation);
        return false;
    }

    // The lock reads the file again first; a file that cannot be read stops the change there,
    // so a list that never loaded is never saved over the file. A hold is waited out for a
    // moment with the window answering; past that the user tries again.
    bool duplicate = false;
    AnsiString err;
    const EditResult result = EditAdminTaskList(
        [&](TVTaskList& list) {
            // The list as just read from the file is checked again, because another change may
            // have added the name since. Returning false leaves the file unsaved.
            if (taken(list)) {
                duplicate = true;
                return false;
            }
            // The task is copied into a new entry of the list, so WizardTask stays the wizard's
            // own.
            TVTaskList::CopyTaskData(*WizardTask, *list.Add());
            return true;
        },
        &err);
    if (duplicate) return refuseDuplicate();
    if (result != EditResult::Saved) {
        // What the user entered stays; Finish can be pressed again.
        MessageBoxes().Show(NotSavedText("The task could not be added", err), "Task not added", mbOK | mbIconWarning);
        return false;
    }
    // The settings window's task list is refreshed to show the new task, when that window exists.
    if (frmSettings) RefreshTaskList(frmSettings->lstProcesses, false, true);
    // Close runs FormClose, which resets the wizard for its next use.
    Close();
    return true;
}

// Puts every page back to its starting state; it runs on Cancel and on every close.
void TfrmAddTaskWizard::ResetWizard() {
    comBack->SetEnabled(false);
    ShowPage(pgName);
    dtpFirstDate->SetDateTime(Now());
    dtpFirstTime->SetDateTime(Now());
    edtTaskName->SetText("");
    memDetails->SetText("");
    // The steps, their disabled marks and the step count are all emptied, so the next task starts
    // without steps.
    WizardTask->Steps.Clear();
    radEvery->SetChecked(false);
    radOnce->SetChecked(true);
    radOnceClick();
    rdgWhenToRun->SetItemIndex(0);
    rdgRescheduling->SetItemIndex(0);
    if (Visible() && chkWinEvents->Checked()) lstEvents->SetChecked(0, false);
    // The dependent controls are disabled below to match the cleared trigger boxes.
    for (TCheckBox* c : {chkScheduled, chkWinEvents, chkWindowAppears, chkHotkey1}) c->SetChecked(false);
    cboWindows->SetEnabled(false);
    htkHotkey->SetEnabled(false);
    lstEvents->SetEnabled(false);
    WizardTask->DisabledSteps.Clear();
    WizardTask->StepCount = 0;
}

// ---- handlers

void TfrmAddTaskWizard::comCancelClick() {
    ResetWizard();
    Close();
}

void TfrmAddTaskWizard::comCreateMacroClick() {
    // The name is passed along so the step builder works on a task that carries it.
    WizardTask->Name = edtTaskName->Text();
    // The wizard's own step editor is used when it is set, otherwise the properties window's. With
    // neither, nothing happens.
    const std::function<bool(TVTask&)>& edit =
        OnEditSteps ? OnEditSteps : frmProperties ? frmProperties->OnEditSteps : OnEditSteps;
    if (!edit) return;
    // The builder works on a copy: what it hands back is taken whole (the lines with their
    // disabled-step indexes), and only when it says so.
    TVTask copy;
    TVTaskList::CopyTaskData(*WizardTask, copy);
    if (edit(copy)) {
        WizardTask->Steps.Assign(copy.Steps);
        // StepCount follows the number of lines handed back.
        WizardTask->StepCount = copy.Steps.Count();
        WizardTask->DisabledSteps.Assign(copy.DisabledSteps);
    }
    ShowStepCount();
    // The focus moves to Next so that Enter goes on to the summary.
    comNext->SetFocus();
}

void TfrmAddTaskWizard::chkHotkey1Click() {
    htkHotkey->SetEnabled(chkHotkey1->Checked());
    // The focus moves only while the dialog is visible, since a hidden control cannot take it.
    if (chkHotkey1->Checked() && Visible()) htkHotkey->SetFocus();
}

void TfrmAddTaskWizard::chkWindowAppearsClick() {
    cboWindows->SetEnabled(chkWindowAppears->Checked());
    // Checking the box fills the title list at once.
    if (chkWindowAppears->Checked()) cboWindowsEnter();
}

void TfrmAddTaskWizard::cboWindowsEnter() { FillWindowTitles(cboWindows); }

void TfrmAddTaskWizard::chkWinEventsClick() { lstEvents->SetEnabled(chkWinEvents->Checked()); }

void TfrmAddTaskWizard::radEveryClick() {
    rdgDivision->SetEnabled(true);
    edtScalar->SetEnabled(true);
}

void TfrmAddTaskWizard::radOnceClick() {
    rdgDivision->SetEnabled(false);
    edtScalar->SetEnabled(false);
}

void TfrmAddTaskWizard::edtScalarExit() {
    // Only the Every choice has a count to check.
    if (radEvery->Checked()) CountIsValid();
}

void TfrmAddTaskWizard::lstEventsClick() {
    const int row = lstEvents->Selected();
    // No selection gives -1, and rows outside the six described events leave the text as it is.
    if (row >= 0 && row < 6) lblDescription->SetText(WizardEventDescriptions[row]);
}
