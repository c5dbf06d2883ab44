#include "interpreter/win/ReminderForm.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Wait.h"

#include <string>
#include <vector>

std::atomic<TfrmReminder*> frmReminder{nullptr};

namespace {

const char* const ReminderCaption = "Taskvane Reminder";
const char* const OriginalProcProp = "TvReminderEditProc";
// How often the window looks for a stop request of its thread.
constexpr UINT_PTR StopCheckTimer = 1;
constexpr UINT StopCheckMs = 200;

// Predefined dialog control classes by their atoms.
enum : WORD { ClsButton = 0x80, ClsEdit = 0x81, ClsStatic = 0x82 };

struct ControlDef {
    int Id;  // -1: a label nobody reads
    WORD Class;
    DWORD Style;
    short X, Y, W, H;  // dialog units
    const char* Text;
};

// The window's controls, top to bottom.
const ControlDef Controls[] = {
    {TfrmReminder::idLblReminderTitle, ClsStatic, SS_LEFT, 10, 8, 150, 10, "Reminder"},
    {-1, ClsStatic, SS_LEFT, 10, 22, 150, 10, "You have a reminder scheduled:"},
    {TfrmReminder::idLblTimeLabel, ClsStatic, SS_LEFT, 10, 38, 45, 10, "For Time:"},
    {TfrmReminder::idLblTime, ClsStatic, SS_LEFT, 58, 38, 120, 10, ""},
    {TfrmReminder::idLblDateLabel, ClsStatic, SS_LEFT, 10, 50, 45, 10, "For Date:"},
    {TfrmReminder::idLblDate, ClsStatic, SS_LEFT, 58, 50, 120, 10, ""},
    {TfrmReminder::idLblRemindText, ClsStatic, SS_CENTER, 10, 66, 200, 30, ""},
    {-1, ClsStatic, SS_LEFT, 10, 104, 68, 10, "Remind me again in:"},
    {TfrmReminder::idEdtHours, ClsEdit, ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 80, 102, 20, 12, "0"},
    {-1, ClsStatic, SS_LEFT, 104, 104, 34, 10, "hours and"},
    {TfrmReminder::idEdtMinutes, ClsEdit, ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 140, 102, 20, 12, "2"},
    {-1, ClsStatic, SS_LEFT, 164, 104, 40, 10, "minutes."},
    {TfrmReminder::idComAgain, ClsButton, BS_PUSHBUTTON | WS_TABSTOP, 40, 124, 60, 14, "&Snooze"},
    {TfrmReminder::idComOFF, ClsButton, BS_DEFPUSHBUTTON | WS_TABSTOP, 120, 124, 60, 14, "&Off"},
    {TfrmReminder::idPicture, ClsStatic, SS_ICON, 186, 8, 20, 20, ""},
};

void AddWord(std::vector<WORD>& t, WORD w) { t.push_back(w); }
void AddDword(std::vector<WORD>& t, DWORD d) {
    t.push_back(LOWORD(d));
    t.push_back(HIWORD(d));
}
void AddText(std::vector<WORD>& t, const char* s) {
    for (; *s; ++s) t.push_back(static_cast<unsigned char>(*s));
    t.push_back(0);
}
void AlignDword(std::vector<WORD>& t) {
    if (t.size() % 2) t.push_back(0);
}

// The dialog template of the control table (DLGTEMPLATE and DLGITEMTEMPLATE records).
std::vector<WORD> BuildTemplate() {
    std::vector<WORD> t;
    // Single border with a caption, system menu and maximize box.
    AddDword(t, DS_MODALFRAME | DS_SETFONT | DS_CENTER | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION | WS_SYSMENU |
                    WS_MAXIMIZEBOX);
    AddDword(t, WS_EX_TOPMOST);
    AddWord(t, static_cast<WORD>(sizeof Controls / sizeof Controls[0]));
    AddWord(t, 0);
    AddWord(t, 0);
    AddWord(t, 220);
    AddWord(t, 146);
    AddWord(t, 0);  // no menu
    AddWord(t, 0);  // the standard dialog class
    AddText(t, ReminderCaption);
    AddWord(t, 8);
    AddText(t, "MS Shell Dlg");
    for (const ControlDef& c : Controls) {
        AlignDword(t);
        AddDword(t, c.Style | WS_CHILD | WS_VISIBLE);
        AddDword(t, 0);
        AddWord(t, static_cast<WORD>(c.X));
        AddWord(t, static_cast<WORD>(c.Y));
        AddWord(t, static_cast<WORD>(c.W));
        AddWord(t, static_cast<WORD>(c.H));
        AddWord(t, static_cast<WORD>(c.Id < 0 ? 0xFFFF : c.Id));
        AddWord(t, 0xFFFF);
        AddWord(t, c.Class);
        AddText(t, c.Text);
        AddWord(t, 0);  // no creation data
    }
    return t;
}

AnsiString ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    const int n = item ? GetWindowTextLengthA(item) : 0;
    if (n <= 0) return AnsiString();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(item, &text[0], n + 1)));
    return AnsiString(text);
}

}  // namespace

TfrmReminder::TfrmReminder() { frmReminder.store(this); }

TfrmReminder::~TfrmReminder() {
    if (FHandle) DestroyWindow(FHandle);
    if (FBold) DeleteObject(FBold);
    TfrmReminder* self = this;
    frmReminder.compare_exchange_strong(self, nullptr);
}

int TfrmReminder::ShowModal(HWND owner) {
    const std::vector<WORD> tmpl = BuildTemplate();
    const INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                              reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()), owner, DialogProc,
                                              reinterpret_cast<LPARAM>(this));
    FHandle = nullptr;
    return r == mrSnooze || r == mrOff ? static_cast<int>(r) : (r == -1 ? -1 : static_cast<int>(mrOff));
}

void TfrmReminder::InitDialog(HWND hwnd) {
    FHandle = hwnd;
    SetDlgItemTextA(hwnd, idLblTime, TimeText.c_str());
    SetDlgItemTextA(hwnd, idLblDate, DateText.c_str());
    SetDlgItemTextA(hwnd, idLblRemindText, RemindText.c_str());
    SetDlgItemTextA(hwnd, idEdtHours, HoursText.c_str());
    SetDlgItemTextA(hwnd, idEdtMinutes, MinutesText.c_str());

    LOGFONTA lf{};
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0))) GetObjectA(font, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    FBold = CreateFontIndirectA(&lf);
    if (FBold) {
        SendDlgItemMessageA(hwnd, idLblTime, WM_SETFONT, reinterpret_cast<WPARAM>(FBold), FALSE);
        SendDlgItemMessageA(hwnd, idLblDate, WM_SETFONT, reinterpret_cast<WPARAM>(FBold), FALSE);
    }
    SendDlgItemMessageA(hwnd, idPicture, STM_SETICON,
                        reinterpret_cast<WPARAM>(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_INFORMATION))), 0);

    for (int id : {static_cast<int>(idEdtHours), static_cast<int>(idEdtMinutes)}) {
        HWND edit = GetDlgItem(hwnd, id);
        const LONG_PTR old = SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DigitsOnlyProc));
        SetPropA(edit, OriginalProcProp, reinterpret_cast<HANDLE>(old));
    }
    SendMessageA(hwnd, DM_SETDEFID, idComOFF, 0);
    if (CurrentThreadStopEvent()) SetTimer(hwnd, StopCheckTimer, StopCheckMs, nullptr);
    SetForegroundWindow(hwnd);
}

void TfrmReminder::End(int result) {
    if (FHandle) EndDialog(FHandle, result);
}

void TfrmReminder::comAgainClick() {
    // The boxes are read here, for a snooze only: Off must end even when a box was emptied.
    HoursText = ItemText(FHandle, idEdtHours);
    MinutesText = ItemText(FHandle, idEdtMinutes);
    End(mrSnooze);
}

void TfrmReminder::comOFFClick() { End(mrOff); }

bool TfrmReminder::edtHoursKeyPress(char key) { return key >= '0' && key <= '9'; }

INT_PTR CALLBACK TfrmReminder::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        if (msg == WM_INITDIALOG) {
            SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
            reinterpret_cast<TfrmReminder*>(lParam)->InitDialog(hwnd);
            return TRUE;  // the first box takes the focus
        }
        auto* self = reinterpret_cast<TfrmReminder*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (!self) return FALSE;
        if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case idComAgain:
                self->comAgainClick();
                return TRUE;
            case idComOFF:  // also Escape, Enter on the default button and the close box
                self->comOFFClick();
                return TRUE;
            default:
                break;
            }
        }
        // A task that is asked to stop must not wait for a user who is not there: the stop
        // answers the window as Off would.
        if (msg == WM_TIMER && wParam == StopCheckTimer) {
            HANDLE stop = CurrentThreadStopEvent();
            if (stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) self->comOFFClick();
            return TRUE;
        }
        if (msg == WM_DESTROY) {
            KillTimer(hwnd, StopCheckTimer);
            for (int id : {static_cast<int>(idEdtHours), static_cast<int>(idEdtMinutes)}) {
                HWND edit = GetDlgItem(hwnd, id);
                if (HANDLE old = RemovePropA(edit, OriginalProcProp))
                    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            }
        }
    } catch (...) {
        HandleCurrentException("reminder window");
    }
    return FALSE;
}

LRESULT CALLBACK TfrmReminder::DigitsOnlyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, OriginalProcProp));
    try {
        if (msg == WM_CHAR && !edtHoursKeyPress(static_cast<char>(wParam))) return 0;
    } catch (...) {
        HandleCurrentException("reminder box");
    }
    return old ? CallWindowProcA(old, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}
