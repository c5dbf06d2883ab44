#include "launcher/EventLog.h"

#include "classlib/Controls.h"
#include "taskmodel/Preferences.h"

#include <algorithm>

namespace {

// The smallest window that still shows the button beside a useful memo.
const int kMinWidth = 297;
const int kMinHeight = 261;

TFormDef EventLogDef() {
    TFormDef f;
    f.ClassName = "TfrmEventLog";
    f.Caption = "Event Log";
    // 289 x 234 pixels of client area in dialog units; the memo and button follow the size.
    f.Width = 193;
    f.Height = 144;
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    f.ExStyle = 0;
    f.Controls = {
        Memo("memLog", 5, 5, 182, 114, ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL),
        // Default and cancel at once: Enter and Escape both close the window.
        DefaultButton("comClose", "&Close", 132, 124, 50, 15, IDCANCEL),
    };
    return f;
}

RECT WindowRectOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

}  // namespace

TfrmEventLog::TfrmEventLog(TVPreferences* prefs)
    : TForm(nullptr, EventLogDef()), memLog(Control<TMemo>("memLog")), FPreferences(prefs) {
    // Closing keeps the window and its lines for the next showing.
    CloseAction = TCloseAction::Hide;
    Control<TButton>("comClose")->OnClick = [this] { comCloseClick(); };
    if (FPreferences && FPreferences->ErrorLogOpen) Show();
}

TfrmEventLog::~TfrmEventLog() { DestroyHandle(); }

void TfrmEventLog::FormCreateHandle() {
    // A log never fits the edit box's default limit.
    SendMessageA(memLog->Handle(), EM_SETLIMITTEXT, 0, 0);
    if (FPreferences)
        SetWindowPos(Handle(), nullptr, FPreferences->ErrorLogLeft, FPreferences->ErrorLogTop,
                     FPreferences->ErrorLogWidth, FPreferences->ErrorLogHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    FormResize();
}

int TfrmEventLog::Top() const { return HandleAllocated() ? WindowRectOf(const_cast<TfrmEventLog*>(this)->Handle()).top : 0; }
int TfrmEventLog::Left() const { return HandleAllocated() ? WindowRectOf(const_cast<TfrmEventLog*>(this)->Handle()).left : 0; }
int TfrmEventLog::Width() const {
    if (!HandleAllocated()) return 0;
    const RECT r = WindowRectOf(const_cast<TfrmEventLog*>(this)->Handle());
    return r.right - r.left;
}
int TfrmEventLog::Height() const {
    if (!HandleAllocated()) return 0;
    const RECT r = WindowRectOf(const_cast<TfrmEventLog*>(this)->Handle());
    return r.bottom - r.top;
}

void TfrmEventLog::FormResize() {
    HWND hwnd = Handle();
    if (IsIconic(hwnd)) return;
    const int width = Width(), height = Height();
    if (width < kMinWidth || height < kMinHeight) {
        // Set back; the resize that follows lays the controls out.
        SetWindowPos(hwnd, nullptr, 0, 0, std::max(width, kMinWidth), std::max(height, kMinHeight),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    Control<TButton>("comClose")->SetBounds(width - 99, height - 60, 75, 25);
    memLog->SetBounds(8, 8, width - 24, height - 76);
}

void TfrmEventLog::comCloseClick() { Close(); }

void TfrmEventLog::FormClose() {
    if (!FPreferences) return;
    // Other values may have been changed by the administrator meanwhile: only the window's
    // own are written over them.
    FPreferences->Load();
    FPreferences->ErrorLogTop = Top();
    FPreferences->ErrorLogLeft = Left();
    FPreferences->ErrorLogWidth = Width();
    FPreferences->ErrorLogHeight = Height();
    FPreferences->ErrorLogOpen = false;
    FPreferences->Save();
}

void TfrmEventLog::AddLogLines(const std::vector<AnsiString>& lines) {
    if (lines.empty()) return;
    AnsiString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    // One change of the box for all of a tick's lines.
    memLog->AddLine(text, MaxLines);
}
