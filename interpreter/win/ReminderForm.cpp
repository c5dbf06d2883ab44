/*
 * Builds the reminder window from its control table and runs it modally on the calling thread. The
 * constructor records the window in frmReminder and wires the two buttons and the digit filter of
 * both boxes. FormCreateHandle sets the bold font and the icon once the window exists, and
 * FormShow copies the public text fields into the labels and boxes. ShowModal makes the window
 * first, then, if the thread has a stop event, starts a timer that WndProc uses to end the window
 * as Off. Snooze copies the boxes back into HoursText and MinutesText before ending.
 */
#include "interpreter/win/ReminderForm.h"

#include "classlib/Controls.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/Wait.h"

std::atomic<TfrmReminder*> frmReminder{nullptr};

namespace {

// How often the window looks for a stop request of its thread.
constexpr UINT_PTR StopCheckTimer = 1;
// A stop request is noticed within about this many milliseconds of being set.
constexpr UINT StopCheckMs = 200;

// Returns a copy of the definition with its Id set; the controls built without it keep the id the
// factory gave them.
TControlDef WithId(TControlDef d, int id) {
    d.Id = id;
    return d;
}

TFormDef ReminderDef() {
    TFormDef f;
    f.ClassName = "TfrmReminder";
    f.Caption = "Taskvane Reminder";
    f.Width = 220;
    f.Height = 146;
    // Single border with a caption, system menu and maximize box, in front of everything.
    f.Style = DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX;
    f.ExStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
    const DWORD box = ES_LEFT;
    f.Controls = {
        WithId(Label("lblReminderTitle", "Reminder", 10, 8, 150, 10), TfrmReminder::idLblReminderTitle),
        Label("", "You have a reminder scheduled:", 10, 22, 150, 10),
        WithId(Label("lblTimeLabel", "For Time:", 10, 38, 45, 10), TfrmReminder::idLblTimeLabel),
        WithId(Label("lblTime", "", 58, 38, 120, 10), TfrmReminder::idLblTime),
        WithId(Label("lblDateLabel", "For Date:", 10, 50, 45, 10), TfrmReminder::idLblDateLabel),
        WithId(Label("lblDate", "", 58, 50, 120, 10), TfrmReminder::idLblDate),
        WithId(Label("lblRemindText", "", 10, 66, 200, 30, SS_CENTER | SS_NOPREFIX), TfrmReminder::idLblRemindText),
        Label("", "Remind me again in:", 10, 104, 68, 10),
        WithId(Edit("edtHours", "0", 80, 102, 20, 12, box), TfrmReminder::idEdtHours),
        Label("", "hours and", 104, 104, 34, 10),
        WithId(Edit("edtMinutes", "2", 140, 102, 20, 12, box), TfrmReminder::idEdtMinutes),
        Label("", "minutes.", 164, 104, 40, 10),
        WithId(Button("comAgain", "&Snooze", 40, 124, 60, 14), TfrmReminder::idComAgain),
        DefaultButton("comOFF", "&Off", 120, 124, 60, 14, TfrmReminder::idComOFF),
        WithId(Image("Image1", 186, 8, 20, 20), TfrmReminder::idPicture),
    };
    return f;
}

}  // namespace

TfrmReminder::TfrmReminder() : TForm(nullptr, ReminderDef()) {
    frmReminder.store(this);
    Control<TButton>("comAgain")->OnClick = [this] { comAgainClick(); };
    Control<TButton>("comOFF")->OnClick = [this] { comOFFClick(); };
    for (const char* name : {"edtHours", "edtMinutes"})
        Control<TEdit>(name)->OnKeyPress = [](char& key) { return edtHoursKeyPress(key); };
}

TfrmReminder::~TfrmReminder() {
    // The window goes first, so no label still holds the bold font when it is deleted.
    DestroyHandle();
    if (FBold) DeleteObject(FBold);
    TfrmReminder* self = this;
    // Cleared only if it still points at this window, so a newer window's entry stays.
    frmReminder.compare_exchange_strong(self, nullptr);
}

void TfrmReminder::FormCreateHandle() {
    HWND hwnd = Handle();
    LOGFONTA lf{};
    // With no font returned, lf stays zeroed and the bold font is made from default values.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0))) GetObjectA(font, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    FBold = CreateFontIndirectA(&lf);
    // If the font could not be made, the labels keep the dialog font and the destructor has
    // nothing to delete.
    if (FBold)
        for (const char* name : {"lblTime", "lblDate"})
            SendMessageA(Control<TLabel>(name)->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FBold), FALSE);
    Control<TImage>("Image1")->SetIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_INFORMATION)));
    // Enter presses Off.
    SendMessageA(hwnd, DM_SETDEFID, idComOFF, 0);
}

void TfrmReminder::FormShow() {
    Control<TLabel>("lblTime")->SetText(TimeText);
    Control<TLabel>("lblDate")->SetText(DateText);
    Control<TLabel>("lblRemindText")->SetText(RemindText);
    Control<TEdit>("edtHours")->SetText(HoursText);
    Control<TEdit>("edtMinutes")->SetText(MinutesText);
    Control<TEdit>("edtHours")->SetFocus();
}

int TfrmReminder::ShowModal() {
    try {
        // Making the window here lets a failure be reported and returned as -1 before any modal
        // loop starts.
        Handle();
    } catch (...) {
        HandleCurrentException("reminder window");
        return -1;
    }
    // Only a thread with a stop event gets the timer; any other waits for the user alone.
    if (CurrentThreadStopEvent()) SetTimer(Handle(), StopCheckTimer, StopCheckMs, nullptr);
    const int r = TForm::ShowModal();
    if (HandleAllocated()) KillTimer(Handle(), StopCheckTimer);
    // Any result other than mrSnooze counts as Off: a loop that ends with 0, for example, returns
    // mrOff (2).
    return r == mrSnooze ? static_cast<int>(mrSnooze) : static_cast<int>(mrOff);
}

void TfrmReminder::comAgainClick() {
    // The boxes are read here, for a snooze only: Off must end even when a box was emptied.
    HoursText = Control<TEdit>("edtHours")->Text();
    MinutesText = Control<TEdit>("edtMinutes")->Text();
    SetModalResult(mrSnooze);
}

void TfrmReminder::comOFFClick() { SetModalResult(mrOff); }

bool TfrmReminder::edtHoursKeyPress(char key) { return key >= '0' && key <= '9'; }

LRESULT TfrmReminder::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A task that is asked to stop must not wait for a user who is not there: the stop
    // answers the window as Off would.
    if (msg == WM_TIMER && wParam == StopCheckTimer) {
        HANDLE stop = CurrentThreadStopEvent();
        // A zero timeout only polls the event; a signalled stop presses Off, which ends the modal
        // loop.
        if (stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) comOFFClick();
        return 0;
    }
    return TForm::WndProc(msg, wParam, lParam);
}
