#include "administrator/RecordMovements.h"

#include "classlib/Controls.h"

TfrmRecordMouse* frmRecordMouse = nullptr;

namespace {

TFormDef RecordMouseDef() {
    TFormDef f;
    f.ClassName = "TfrmRecordMouse";
    f.Caption = "Recording";
    f.Width = 100;
    f.Height = 30;
    // Above every other window, and no task-bar button: the administrator is minimized.
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    f.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    f.Controls = {Label("lblStop", "Press Control-Alt-F12 to stop recording.", 2, 2, 80, 22, SS_CENTER)};
    return f;
}

}  // namespace

TfrmRecordMouse::TfrmRecordMouse(std::function<void()> onEnd)
    : TForm(nullptr, RecordMouseDef()), FOnEnd(std::move(onEnd)) {}

TfrmRecordMouse::~TfrmRecordMouse() {
    // Never leave the application with a hook into a window that is gone.
    if (FHooked && Application) Application->SetOnMessage(FPreviousHook);
    DestroyHandle();
}

void TfrmRecordMouse::FormShow() {
    // A client area of 147 by 43 pixels with the text across it, in the lower right corner of
    // the primary screen.
    RECT r{0, 0, 147, 43};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(Handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(Handle(), GWL_EXSTYLE)));
    SetWindowPos(Handle(), HWND_TOPMOST, GetSystemMetrics(SM_CXSCREEN) - 175, GetSystemMetrics(SM_CYSCREEN) - 90,
                 r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
    if (TControl* text = FindControl("lblStop")) text->SetBounds(2, 4, 143, 36);
    if (Application && !FHooked) {
        FPreviousHook = Application->OnMessage();
        Application->SetOnMessage([this](MSG& msg) { return AppMessage(msg); });
        FHooked = true;
    }
}

bool TfrmRecordMouse::AppMessage(MSG& msg) {
    if (msg.message == WM_HOTKEY && static_cast<int>(msg.wParam) == HotkeyId) {
        EndRecording();
        return true;
    }
    // Everything else goes on as before (the main window's commands among it).
    return FPreviousHook ? FPreviousHook(msg) : false;
}

void TfrmRecordMouse::FormClose() {
    if (FOnEnd) FOnEnd();
    if (FHooked && Application) {
        Application->SetOnMessage(FPreviousHook);
        FHooked = false;
    }
    if (Application) UnregisterHotKey(Application->Handle(), HotkeyId);
}

void TfrmRecordMouse::EndRecording() {
    FormClose();
    if (Modal()) SetModalResult(mrOk);
    else Hide();
}

LRESULT TfrmRecordMouse::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // White, so that it stands out from the windows being recorded.
    if (msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORSTATIC) {
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    return TForm::WndProc(msg, wParam, lParam);
}
