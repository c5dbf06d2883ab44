// The step parameter dialog's window pages: pnlFocus (FOCUS and the window commands MAXIMIZE to
// UNHIDE), pnlFindText, pnlCondition (WAIT for a window), pnlKeystrokes (SEND), pnlMessage and
// pnlReminder.
#include "administrator/AdminTaskList.h"
#include "administrator/SettingsForm.h"
#include "administrator/win/StepPages.h"

#include <algorithm>

namespace steppages {

namespace {

// The seven window commands that share pnlFocus; Read, Write and Show fall back on this test in
// their default branches.
bool IsWindowCode(int code) {
    return code == scFocus || code == scMaximize || code == scMinimize || code == scRestore ||
           code == scCloseWind || code == scHide || code == scUnhide;
}

// The description of the window commands, by code.
const char* FocusText(int code) {
    // FOCUS, and any code not listed, gets the default text.
    switch (code) {
    case scMaximize: return "Maximizes the windows whose title matches.";
    case scMinimize: return "Minimizes the windows whose title matches.";
    case scRestore: return "Restores the windows whose title matches to their normal size.";
    case scCloseWind: return "Closes the windows whose title matches.";
    case scHide: return "Hides the windows whose title matches.";
    case scUnhide: return "Shows again the hidden windows whose title matches.";
    default: return "Brings the window whose title matches to the front.";
    }
}

// Where the WAIT page's task list starts, inside its radio group.
constexpr short kTaskListX = 100;

// What Keystroke Reference says when the help file is missing: the keys' own description is
// laid out beside the programs.
const char KeysDescribedElsewhere[] = "The keys that SEND steps type are described in keys.md, in the program folder.";

}  // namespace

// Serves six pages. pnlFocus stands for seven step codes, and its caption, title and text are set
// in Show for the code being edited.
class WindowFamily : public StepPageFamily {
public:
    void AddPages(PageTable& t) const override {
        // The page has no description: lblFocusText is created empty, and Show writes the chosen
        // command's text into it.
        t.Page("pnlFocus", "lblFocusTitle", "Focus a Window", nullptr);
        t.Add(Label("lblFocusText", "", 8, 17, kTextW, 18));
        // CBS_DROPDOWN lets a title be typed as well as picked from the list of windows.
        t.Row("lblWindows", "&Window Title:", ComboBox("cboWindows", "", kBoxX, 40, 276 - kBoxX, 100, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL));
        t.Add(CheckBox("chkFShowOnlyOpen", "Don't display hidden windows in the Window Title list.", 8, 60, 268, 10));
        t.Add(CheckBox("chkFocusExact", "Window title must match exactly", 8, 74, 268, 10));

        t.Page("pnlKeystrokes", "lblTitle_Keystrokes", "Send Keystrokes",
               "Types keys into the window that has the focus.");
        t.Row("lblKeystrokes", "&Keystrokes:", Edit("edtKeystrokes", "", kBoxX, 40, 276 - kBoxX, kH));
        t.Add(Button("comReference", "Keystroke &Reference", kBoxX, 58, 90, 14));
        // The pause box sits on the checkbox's line and is enabled only while the box is checked.
        t.Add(CheckBox("chkInsertPause", "Add a pause before send:", 8, 82, 110, 10));
        t.Add(Edit("edtPause", "50", 120, 81, 40, kH));
        t.Add(Label("lblPauseUnit", "milliseconds.", 164, 83, 60, 9));

        t.Page("pnlCondition", "lblTitle_Condition", "Wait for a Window",
               "Waits until a window appears, and says what to do when it does not.");
        t.Row("lblHowLong", "&Wait for:", Edit("edtHowLong", "1", kBoxX, 36, kCountW, kH));
        // Index 0 is seconds and index 1 is minutes; Read and Write keep only whether minutes is
        // chosen.
        t.Add(ComboBox("cboUnits", "seconds\nminutes", kUnitX, 36, 60, 40));
        t.Row("lblWaitWindow", "&for this window to appear:", ComboBox("cboWaitWindow", "", kBoxX, 52, 276 - kBoxX, 100, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL));
        t.Row("lblCheckInterval", "C&hecking every:", Edit("edtCheckInterval", "3", kBoxX, 68, kCountW, kH));
        t.Add(Label("lblCheckUnit", "seconds.", kUnitX, 70, 40, 9));
        // The task to start stands inside the group, on the line of "Start this task:".
        t.Add(RadioGroup("rdgAction", "If the window doesn't appear:  ",
                         "Start this task:\nStop the current task\nContinue the current task", 8, 86, 268, 50));
        // Starts at kTaskListX, 100, and is 170 wide, so it ends at 270 inside the group, which
        // spans 8 to 276. CBS_DROPDOWNLIST allows only names from the list.
        t.Add(ComboBox("cboTaskToStart", "", kTaskListX, 96, 270 - kTaskListX, 100, CBS_DROPDOWNLIST | WS_VSCROLL));

        t.Page("pnlMessage", "lblTitle_Message", "Show A Message", "Shows a message box with a text of yours.");
        t.Row("lblMessage", "&Message to display:", Edit("edtMessage", "", kBoxX, 40, 276 - kBoxX, kH));
        t.Add(CheckBox("chkWaitForAck", "&Bring message to front of all other windows", 8, 60, 268, 10));

        t.Page("pnlReminder", "lblTitle_Reminder", "Show a Reminder",
               "Shows a reminder that comes back until the user dismisses it.");
        t.Row("lblReminder", "Reminder &message:", Edit("edtReminder", "", kBoxX, 40, 276 - kBoxX, kH));
        t.Add(Label("lblRewait", "Default re-show reminder in:", 8, 60, 110, 9));
        t.Add(Edit("edtRewaitFor", "2", 120, 58, 30, kH));
        t.Add(Label("lblRewaitUnit", "minutes.", 154, 60, 40, 9));

        t.Page("pnlFindText", "lblTitle_FindText", "Focus Window Containing",
               "Brings to the front the windows, chosen by title, one of whose child windows shows a text.");
        t.Row("lblFindTextWindow", "&Window Title:", ComboBox("cboFindTextWindow", "", kBoxX, 40, 276 - kBoxX, 100, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL));
        t.Add(CheckBox("chkFindTextAll", "Don't display hidden windows in the Window Title list.", 8, 58, 268, 10));
        t.Add(CheckBox("chkFindTextExact", "Window title must match exactly", 8, 70, 268, 10));
        t.Row("lblTextToFind", "&Text to Find:", Edit("edtTextToFind", "", kBoxX, 86, 276 - kBoxX, kH));
        // Its checked state is stored as TextPartial.
        t.Add(CheckBox("chkTextMatchExact", "Partial Match", 8, 104, 120, 10));
    }

    // Must name exactly the panels AddPages creates.
    bool Owns(const std::string& page) const override {
        return page == "pnlFocus" || page == "pnlFindText" || page == "pnlCondition" || page == "pnlKeystrokes" ||
               page == "pnlMessage" || page == "pnlReminder";
    }

    // Hooks up the digit filters and the handlers that keep dependent controls in step with their
    // checkboxes and radio group.
    void Wire(TfrmParameters& d) const override {
        // Digits only in the count boxes.
        for (const char* box : {"edtRewaitFor", "edtPause", "edtHowLong", "edtCheckInterval"})
            d.Control<TEdit>(box)->OnKeyPress = [](char& key) { return TEdit::DigitsOnly(key); };

        TfrmParameters* p = &d;
        // Window-title lists.
        d.Control<TCheckBox>("chkFShowOnlyOpen")->OnClick = [p] {
            // Refilling the list with the checkbox's new state shows or drops hidden windows at
            // once.
            p->FillWindowTitles("cboWindows", p->Control<TCheckBox>("chkFShowOnlyOpen")->Checked());
        };
        d.Control<TCheckBox>("chkFindTextAll")->OnClick = [p] {
            p->FillWindowTitles("cboFindTextWindow", p->Control<TCheckBox>("chkFindTextAll")->Checked());
        };
        // The task list is usable only while the first choice, Start this task, is selected.
        d.Control<TRadioGroup>("rdgAction")->OnClick = [p] {
            p->Control<TComboBox>("cboTaskToStart")->SetEnabled(p->Control<TRadioGroup>("rdgAction")->ItemIndex() == 0);
        };
        d.Control<TCheckBox>("chkInsertPause")->OnClick = [p] {
            p->Control<TEdit>("edtPause")->SetEnabled(p->Control<TCheckBox>("chkInsertPause")->Checked());
        };
        // CommandCode is set to -1 for the help call and put back afterwards, so the step being
        // edited keeps its code.
        d.Control<TButton>("comReference")->OnClick = [p] {
            const int code = p->CommandCode;
            p->CommandCode = -1;
            p->OpenHelp("Special_Keys_and_Their_Equivalents", KeysDescribedElsewhere);
            p->CommandCode = code;
        };
    }

    // New pages default to seconds, to hiding hidden windows in both title lists, to a pause
    // before keys are sent, and to Continue the current task (index 2), with the task list off to
    // match.
    void Defaults(TfrmParameters& d) const override {
        d.Control<TComboBox>("cboUnits")->SetItemIndex(0);
        d.Control<TCheckBox>("chkFShowOnlyOpen")->SetChecked(true);
        d.Control<TCheckBox>("chkFindTextAll")->SetChecked(true);
        d.Control<TCheckBox>("chkInsertPause")->SetChecked(true);
        auto* action = d.Control<TRadioGroup>("rdgAction");
        action->SetItemIndex(2);
        auto* task = d.Control<TComboBox>("cboTaskToStart");
        task->SetEnabled(false);
        // The group's buttons span the group; the first ends where the task list begins, so
        // neither covers the other.
        HWND start = action->ButtonHandle(0);
        // The first radio button is cut to end 4 before the task list. Its rectangle is mapped
        // from the screen into the dialog, and its width becomes list.left - 4 - button.left: with
        // the button's left edge at 16 and the list's at 100, the width is 80. SWP_NOMOVE keeps
        // its place, and the height stays.
        RECT button{};
        GetWindowRect(start, &button);
        MapWindowPoints(nullptr, d.Handle(), reinterpret_cast<POINT*>(&button), 2);
        const RECT list = task->BoundsRect();
        SetWindowPos(start, nullptr, 0, 0, list.left - 4 - button.left, button.bottom - button.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // A new WAIT step starts in seconds with a fresh task list. A new FINDTEXT step clears its
    // title, text and match box. The window commands clear only the title.
    void NewStep(TfrmParameters& d, const CodeInfo& info) const override {
        if (info.Code == scWait) {
            d.Control<TComboBox>("cboUnits")->SetItemIndex(0);
            FillTasks(d);
        } else if (info.Code == scFindText) {
            d.Control<TComboBox>("cboFindTextWindow")->SetText("");
            d.Control<TEdit>("edtTextToFind")->SetText("");
            d.Control<TCheckBox>("chkTextMatchExact")->SetChecked(false);
        } else if (IsWindowCode(info.Code)) {
            d.Control<TComboBox>("cboWindows")->SetText("");
        }
    }

    // The task list is refilled also when an existing WAIT step is edited, before the base family
    // sets the caption.
    void EditCaption(TfrmParameters& d, const CodeInfo& info) const override {
        if (info.Code == scWait) FillTasks(d);
        StepPageFamily::EditCaption(d, info);
    }

    void Read(const TfrmParameters& d, int code, StepFields& f) const override {
        switch (code) {
        case scFindText:
            f.TargetTitle = Text(d, "cboFindTextWindow");
            f.TitleExact = Checked(d, "chkFindTextExact");
            f.SearchText = Text(d, "edtTextToFind");
            f.TextPartial = Checked(d, "chkTextMatchExact");
            break;
        case scSend:
            f.DelayFirst = Checked(d, "chkInsertPause");
            f.DelayMs = Text(d, "edtPause");
            f.KeyText = Text(d, "edtKeystrokes");
            break;
        case scWait:
            f.WaitTitle = Text(d, "cboWaitWindow");
            f.WaitAmount = Text(d, "edtHowLong");
            f.WaitUnitMinutes = d.Control<TComboBox>("cboUnits")->ItemIndex() == 1;
            f.WaitInterval = Text(d, "edtCheckInterval");
            // The choice's index: 0 starts a task, 1 stops the current task and 2 continues it.
            f.TimeoutAction = Index(d, "rdgAction");
            // The selected task's name is read whatever the choice.
            f.TimeoutTask = SelectedText(d.Control<TComboBox>("cboTaskToStart"));
            break;
        case scMessage:
            f.MessageText = Text(d, "edtMessage");
            f.MessageToFront = Checked(d, "chkWaitForAck");
            break;
        case scReminder:
            f.ReminderText = Text(d, "edtReminder");
            f.ReminderMinutes = Text(d, "edtRewaitFor");
            break;
        default:
            // The seven window commands share pnlFocus, so one branch reads them all.
            if (IsWindowCode(code)) {
                f.TargetTitle = Text(d, "cboWindows");
                f.TitleExact = Checked(d, "chkFocusExact");
            }
            break;
        }
    }

    // The reverse of Read: each field goes back into the box Read takes it from.
    void Write(TfrmParameters& d, int code, const StepFields& f) const override {
        switch (code) {
        case scFindText:
            Text(d, "cboFindTextWindow", f.TargetTitle);
            Check(d, "chkFindTextExact", f.TitleExact);
            Text(d, "edtTextToFind", f.SearchText);
            Check(d, "chkTextMatchExact", f.TextPartial);
            break;
        case scSend:
            Check(d, "chkInsertPause", f.DelayFirst);
            Text(d, "edtPause", f.DelayMs);
            // The pause box's enabled state is set to match DelayFirst along with the check.
            d.Control<TEdit>("edtPause")->SetEnabled(f.DelayFirst);
            Text(d, "edtKeystrokes", f.KeyText);
            break;
        case scWait:
            Text(d, "cboWaitWindow", f.WaitTitle);
            Text(d, "edtHowLong", f.WaitAmount);
            d.Control<TComboBox>("cboUnits")->SetItemIndex(f.WaitUnitMinutes ? 1 : 0);
            Text(d, "edtCheckInterval", f.WaitInterval);
            Index(d, "rdgAction", f.TimeoutAction);
            // A task is selected only when the stored action is to start one, and the list is
            // enabled under the same test.
            if (f.TimeoutAction == 0) SelectItem(d.Control<TComboBox>("cboTaskToStart"), f.TimeoutTask);
            d.Control<TComboBox>("cboTaskToStart")->SetEnabled(f.TimeoutAction == 0);
            break;
        case scMessage:
            Text(d, "edtMessage", f.MessageText);
            Check(d, "chkWaitForAck", f.MessageToFront);
            break;
        case scReminder:
            Text(d, "edtReminder", f.ReminderText);
            Text(d, "edtRewaitFor", f.ReminderMinutes);
            break;
        default:
            if (IsWindowCode(code)) {
                Text(d, "cboWindows", f.TargetTitle);
                Check(d, "chkFocusExact", f.TitleExact);
            }
            break;
        }
    }

    // Fills the title lists as the page appears and focuses the page's first box.
    void Show(TfrmParameters& d, int code) const override {
        switch (code) {
        case scFindText:
            d.SetCaption("Focus Window Containing");
            // The FINDTEXT title list honours its hide-hidden box. The WAIT list below passes
            // false, so it always lists hidden windows too.
            d.FillWindowTitles("cboFindTextWindow", d.Control<TCheckBox>("chkFindTextAll")->Checked());
            Focus(d, "cboFindTextWindow");
            break;
        case scWait:
            d.FillWindowTitles("cboWaitWindow", false);
            Focus(d, "edtHowLong");
            break;
        case scSend: Focus(d, "edtKeystrokes"); break;
        case scMessage: Focus(d, "edtMessage"); break;
        case scReminder: Focus(d, "edtReminder"); break;
        default:
            if (IsWindowCode(code)) {
                // The caption and title come from InfoOf for the code and the text from FocusText.
                // The list is refilled on every showing, so it lists the windows open at that
                // moment.
                const CodeInfo* info = InfoOf(code);
                d.SetCaption(info->Caption);
                d.SetTitle("lblFocusTitle", info->Caption);
                d.SetTitle("lblFocusText", FocusText(code));
                d.FillWindowTitles("cboWindows", d.Control<TCheckBox>("chkFShowOnlyOpen")->Checked());
                Focus(d, "cboWindows");
            }
            break;
        }
    }

    // TargetTitle is a field of both FINDTEXT and the window commands, so its box depends on the
    // code. Every other field has one box, found in the table.
    const char* BoxOf(int code, const AnsiString& field) const override {
        static const FieldBox boxes[] = {
            {"KeyText", "edtKeystrokes"}, {"DelayMs", "edtPause"}, {"WaitTitle", "cboWaitWindow"},
            {"WaitAmount", "edtHowLong"}, {"WaitInterval", "edtCheckInterval"}, {"TimeoutTask", "cboTaskToStart"},
            {"MessageText", "edtMessage"}, {"ReminderText", "edtReminder"}, {"ReminderMinutes", "edtRewaitFor"},
            {"SearchText", "edtTextToFind"},
        };
        if (field == "TargetTitle") return code == scFindText ? "cboFindTextWindow" : "cboWindows";
        return Lookup(boxes, field);
    }

private:
    // The task names come from the main window's list.
    static void FillTasks(TfrmParameters& d) {
        // With no settings window the list is left empty; otherwise it holds the names
        // FillTaskNames gives, replacing what it held before.
        TStringList names;
        if (frmSettings) FillTaskNames(names);
        auto* tasks = d.Control<TComboBox>("cboTaskToStart");
        tasks->Clear();
        for (const AnsiString& n : names) tasks->Add(n);
    }
};

const StepPageFamily& WindowPages() {
    // One family object, made on the first call.
    static const WindowFamily family;
    return family;
}

}  // namespace steppages

// Shows the wait cursor while EnumWindows passes each top-level window to the chosen callback
// along with the list's address. The titles are then sorted and duplicates dropped, so B, A, B
// becomes A, B.
void TfrmParameters::FillWindowTitles(const char* combo, bool visibleOnly) {
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    TStringList titles;
    EnumWindows(visibleOnly ? CollectVisibleWindowTitles : CollectAllWindowTitles, reinterpret_cast<LPARAM>(&titles));
    std::vector<AnsiString> sorted(titles.begin(), titles.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    auto* box = Control<TComboBox>(combo);
    // The box's text is saved before Clear and set again after the refill, so a typed or chosen
    // title survives it.
    const AnsiString text = box->Text();
    box->Clear();
    for (const AnsiString& t : sorted) box->Add(t);
    box->SetText(text);
    // The cursor that was showing before is put back.
    SetCursor(old);
}
