// The step parameter dialog's script and record pages: pnlBASIC (SCRIPT), pnlRecord with its
// recording buttons, pnlWait (PAUSE), pnlComment (REM) and pnlLoop (ENDLOOP).
#include "administrator/RecordMovements.h"
#include "administrator/SettingsForm.h"
#include "administrator/win/StepPages.h"
#include "classlib/Application.h"
#include "classlib/Services.h"

namespace steppages {

namespace {

// The units a pause step offers.
const char kPauseUnits[] = "milliseconds\nseconds\nminutes";

// The pause units as the page offers them: a unit of a line typed by hand, shown while that
// line was edited, is not offered to the steps after it.
void OfferPauseUnits(TfrmParameters& d) {
    // The box counts as filled when it holds as many entries as kPauseUnits has lines, three. With
    // any other count it is cleared and refilled from kPauseUnits, so only the standard units
    // remain.
    auto* units = d.Control<TComboBox>("cboDivision");
    TStringList offered;
    offered.SetText(kPauseUnits);
    if (units->Count() == offered.Count()) return;
    units->Clear();
    for (const AnsiString& unit : offered) units->Add(unit);
}

}  // namespace

// Serves five pages: pnlBASIC, pnlRecord, pnlWait, pnlComment and pnlLoop. Every hook below
// switches on the step code, and Owns must name the same panels that AddPages creates, so a page
// added to one must be added to the other.
class ScriptFamily : public StepPageFamily {
public:
    // Each Page call opens a page by its panel, title label, title and description. The Row and
    // Add calls after it put their controls on that page, and Row pairs a caption label with the
    // control it names.
    void AddPages(PageTable& t) const override {
        t.Page("pnlBASIC", "lblTitle_BASIC", "Run an Taskvane Basic Script",
               "Runs a Taskvane BASIC script. Choose an existing script or create a new one.");
        t.Row("lblBASIC", "&Script to run:", Edit("edtBASIC", "", kBoxX, 40, kBoxW, kH));
        t.Add(Button("comScriptBrowse", "&Browse", kBrowseX, 40, kBrowseW, 13));
        t.Add(Button("comCreate", "Create a &New Script", kBoxX, 62, 90, 14));
        // The edit button starts 96 units right of the create button, which is 90 wide, so there
        // is a 6-unit gap between them.
        t.Add(Button("comEditScript", "&Edit Script", kBoxX + 96, 62, 70, 14));

        t.Page("pnlWait", "lblTitle_Wait", "Pause", "Waits for a while before the next step runs.");
        t.Row("lblScalar", "&Wait for:", Edit("edtScalar", "1", kBoxX, 40, kCountW, kH));
        // Filled from kPauseUnits, the same text OfferPauseUnits counts against, so on a freshly
        // built page that check finds the box already filled.
        t.Add(ComboBox("cboDivision", kPauseUnits, kUnitX, 40, 70, 60));

        t.Page("pnlRecord", "lblTitle_Record", "Record Events",
               "Records mouse and keyboard input into a file that the step plays back. Control-Alt-F12 stops a recording.");
        t.Add(Button("comStart", "&Start Recording", 8, 40, 70, 14));
        t.Add(Button("comStop", "Sto&p Recording", 84, 40, 70, 14));
        t.Add(Button("comPlayback", "Play&back", 160, 40, 60, 14));
        t.Add(Label("lblRFilename", "Enter the &filename to save the recording as:", 8, 64, 268, 9));
        t.Add(Edit("edtRFilename", "", 8, 76, 230, kH));
        t.Add(Button("comRBrowse", "&Browse", kBrowseX, 76, kBrowseW, 13));

        t.Page("pnlComment", "lblTitle_Comment", "Add a Comment", "A comment is not run: it tells readers of the task what the steps do.");
        // The width 276 - kBoxX makes the box end at 276 whatever kBoxX is.
        t.Row("lblComment", "&Comment to add:", Edit("edtComment", "", kBoxX, 40, 276 - kBoxX, kH));

        t.Page("pnlLoop", "lblTitle_Loop", "Loop Steps",
               "Runs the steps between Begin Loop and End Loop this many times. After OK, move the two around the steps to repeat.");
        t.Row("lblLoop", "&Number of times to loop:", Edit("edtLoop", "1", kBoxX + 10, 44, 40, kH));
    }

    bool Owns(const std::string& page) const override {
        return page == "pnlBASIC" || page == "pnlRecord" || page == "pnlWait" || page == "pnlComment" ||
               page == "pnlLoop";
    }

    void Wire(TfrmParameters& d) const override {
        // Each key typed into the count boxes passes through TEdit::DigitsOnly, so only digits are
        // typed there.
        for (const char* box : {"edtScalar", "edtLoop"})
            d.Control<TEdit>(box)->OnKeyPress = [](char& key) { return TEdit::DigitsOnly(key); };

        // The handlers capture the dialog's address, so each click acts on this dialog's own
        // controls and recorder.
        TfrmParameters* p = &d;
        d.Control<TButton>("comScriptBrowse")->OnClick = [p] { BrowseScript(*p); };
        d.Control<TButton>("comRBrowse")->OnClick = [p] {
            p->Browse("edtRFilename", "Enter Taskvane Recording Filename",
                      "Taskvane Recording (*.dat)|*.dat|All files (*.*)|*.*", "*.dat", true, false);
        };

        // The script editor.
        d.Control<TButton>("comCreate")->OnClick = [p] { p->StartScriptEditor(AnsiString()); };
        // An empty box first opens the script browser. The box is read again afterwards, so a
        // cancelled browse starts no editor. The path goes to the editor inside double quotes,
        // while Create passes an empty text.
        d.Control<TButton>("comEditScript")->OnClick = [p] {
            auto* box = p->Control<TEdit>("edtBASIC");
            if (box->Text().empty()) BrowseScript(*p);
            if (!box->Text().empty()) p->StartScriptEditor("\"" + box->Text() + "\"");
        };

        // Recording.
        d.jrnlRecorder = std::make_unique<TJournalProxy>(p);
        d.Control<TButton>("comStart")->OnClick = [p] { p->comStartClick(); };
        d.Control<TButton>("comStop")->OnClick = [p] { p->comStopClick(); };
        d.Control<TButton>("comPlayback")->OnClick = [p] { p->comPlaybackClick(); };
    }

    // Stop and Playback start disabled, which leaves Start as the one recording button that is on.
    void Defaults(TfrmParameters& d) const override {
        d.Control<TComboBox>("cboDivision")->SetItemIndex(0);
        d.Control<TButton>("comStop")->SetEnabled(false);
        d.Control<TButton>("comPlayback")->SetEnabled(false);
    }

    // Only PAUSE, REM and ENDLOOP reset their boxes for a new step; the script and recording boxes
    // keep what they last held.
    void NewStep(TfrmParameters& d, const CodeInfo& info) const override {
        switch (info.Code) {
        case scPause:
            // The units are offered again before the first one, milliseconds, is selected.
            OfferPauseUnits(d);
            d.Control<TComboBox>("cboDivision")->SetItemIndex(0);
            break;
        case scRem: d.Control<TEdit>("edtComment")->SetText(""); break;
        case scEndLoop: d.Control<TEdit>("edtLoop")->SetText("1"); break;
        default: break;
        }
    }

    void EditCaption(TfrmParameters& d, const CodeInfo& info) const override {
        // An edited step is named as the step builder's list names it.
        switch (info.Code) {
        case scScript: d.SetCaption("BASIC Scripting"); break;
        case scPause: d.SetCaption("Pause"); break;
        case scRecord: d.SetCaption("Record Events"); break;
        // REM, ENDLOOP and any other code take the caption the base family gives.
        default: StepPageFamily::EditCaption(d, info); break;
        }
    }

    void Edited(TfrmParameters& d, const StepEditFields& e) const override {
        // Opening a RECORD step for editing turns on Playback, which Defaults left off.
        if (e.Code == scRecord) d.Control<TButton>("comPlayback")->SetEnabled(true);
    }

    // Copies the page's boxes into the step's fields for the given code. The pause unit is stored
    // as the selected text, not its index, and Write finds it again by that text.
    void Read(const TfrmParameters& d, int code, StepFields& f) const override {
        switch (code) {
        case scScript: f.ScriptFile = Text(d, "edtBASIC"); break;
        case scPause:
            f.PauseAmount = Text(d, "edtScalar");
            f.PauseUnit = SelectedText(d.Control<TComboBox>("cboDivision"));
            break;
        case scRecord: f.RecordingFile = Text(d, "edtRFilename"); break;
        case scRem: f.CommentText = Text(d, "edtComment"); break;
        case scEndLoop: f.LoopCount = Text(d, "edtLoop"); break;
        default: break;
        }
    }

    void Write(TfrmParameters& d, int code, const StepFields& f) const override {
        switch (code) {
        case scScript: Text(d, "edtBASIC", f.ScriptFile); break;
        case scPause:
            // The standard units are put back first so that SelectItem can find the stored unit
            // among them.
            OfferPauseUnits(d);
            Text(d, "edtScalar", f.PauseAmount);
            SelectItem(d.Control<TComboBox>("cboDivision"), f.PauseUnit);
            break;
        case scRecord: Text(d, "edtRFilename", f.RecordingFile); break;
        case scRem: Text(d, "edtComment", f.CommentText); break;
        case scEndLoop: Text(d, "edtLoop", f.LoopCount); break;
        default: break;
        }
    }

    // Focus goes to the first thing a user fills in on each page: the Start button on the record
    // page and the main box on the others.
    void Show(TfrmParameters& d, int code) const override {
        switch (code) {
        case scScript: Focus(d, "edtBASIC"); break;
        case scPause: Focus(d, "edtScalar"); break;
        case scRecord: Focus(d, "comStart"); break;
        case scRem: Focus(d, "edtComment"); break;
        case scEndLoop: Focus(d, "edtLoop"); break;
        default: break;
        }
    }

    // Maps a StepFields member name to the control that shows it. The step code is not needed,
    // because each of these fields has exactly one box on these pages.
    const char* BoxOf(int, const AnsiString& field) const override {
        static const FieldBox boxes[] = {
            {"ScriptFile", "edtBASIC"}, {"PauseUnit", "cboDivision"}, {"PauseAmount", "edtScalar"},
            {"RecordingFile", "edtRFilename"}, {"CommentText", "edtComment"}, {"LoopCount", "edtLoop"},
        };
        return Lookup(boxes, field);
    }

private:
    // Shared by the Browse button and by Edit Script when its box is empty; the chosen file goes
    // into edtBASIC.
    static void BrowseScript(TfrmParameters& d) {
        d.Browse("edtBASIC", "Select Taskvane Script", "Taskvane Script (*.bas, *.mac)|*.mac;*.bas|All files (*.*)|*.*",
                 "*.bas;*.mac", true, true);
    }
};

const StepPageFamily& ScriptPages() {
    // One family object, made on the first call and shared by every later one.
    static const ScriptFamily family;
    return family;
}

}  // namespace steppages

// ---- recording

namespace {

// The administrator out of the way while the user's input is recorded, and back afterwards.
// Its dialogs are owned by the main window and go and come with it.
void MinimizeApplication(bool minimize) {
    // Does nothing while the settings window does not exist or has no window handle yet.
    if (frmSettings && frmSettings->HandleAllocated())
        ShowWindow(frmSettings->Handle(), minimize ? SW_MINIMIZE : SW_RESTORE);
}

}  // namespace

void TfrmParameters::SetRecordButtons(bool start, bool stop, bool playback) {
    Control<TButton>("comStart")->SetEnabled(start);
    Control<TButton>("comStop")->SetEnabled(stop);
    Control<TButton>("comPlayback")->SetEnabled(playback);
}

void TfrmParameters::comStartClick() {
    auto* file = Control<TEdit>("edtRFilename");
    // An empty file name first opens the file browser. If the name is still empty afterwards, the
    // recording does not start.
    if (file->Text().empty()) Control<TButton>("comRBrowse")->Click();
    if (file->Text().empty()) return;
    // The hotkey first: without it nothing could stop the recording, and a refusal then
    // leaves the administrator exactly as it was.
    if (!Application ||
        !RegisterHotKey(Application->Handle(), TfrmRecordMouse::HotkeyId, MOD_CONTROL | MOD_ALT, VK_F12)) {
        MessageBoxes().Show("Taskvane couldn't start recording because another task or application is using the "
                            "Control-Alt-F12 hotkey.",
                            "Couldn't Register Hotkey", mbOK | mbIconWarning);
        return;
    }
    // While recording, only Stop is enabled.
    SetRecordButtons(false, true, false);
    MinimizeApplication(true);
    // The recording window is given EndRecording as the action it calls back. frmRecordMouse
    // points at the window only while it lives, and both ways out of this method after this point
    // set it back to null.
    std::unique_ptr<TfrmRecordMouse> window(new TfrmRecordMouse([this] { EndRecording(); }));
    frmRecordMouse = window.get();
    jrnlRecorder->RecordFileName = file->Text();
    if (!jrnlRecorder->StartRecord()) {
        // Nothing records: the administrator comes back with the page as it was, rather than
        // staying minimized with a Stop button that stops nothing.
        UnregisterHotKey(Application->Handle(), TfrmRecordMouse::HotkeyId);
        frmRecordMouse = nullptr;
        window.reset();
        // The file box cannot be empty here, so Playback comes back enabled.
        SetRecordButtons(true, false, !file->Text().empty());
        MinimizeApplication(false);
        MessageBoxes().Show("Taskvane couldn't start recording.  " + jrnlRecorder->LastError(),
                            "Couldn't Start Recording", mbOK | mbIconWarning);
        return;
    }
    // ShowModal returns when the recording window closes, and the unique_ptr then destroys it as
    // the method returns.
    window->ShowModal();
    frmRecordMouse = nullptr;
}

// The callback given to the recording window: it stops the recorder, enables Start and Playback,
// and restores the administrator window.
void TfrmParameters::EndRecording() {
    jrnlRecorder->StopRecord();
    SetRecordButtons(true, false, true);
    MinimizeApplication(false);
}

// Stops the recorder and enables Start and Playback, leaving the window state as it is.
void TfrmParameters::comStopClick() {
    jrnlRecorder->StopRecord();
    SetRecordButtons(true, false, true);
}

void TfrmParameters::comPlaybackClick() {
    const AnsiString file = Control<TEdit>("edtRFilename")->Text();
    if (file.empty()) return;
    // All three buttons stay off for as long as the PlayBack call lasts.
    SetRecordButtons(false, false, false);
    jrnlRecorder->PlayBackFileName = file;
    jrnlRecorder->PlayBack();
    SetRecordButtons(true, false, true);
}
