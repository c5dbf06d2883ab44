/*
 * Shows a fixed-size about box: a generated bitmap fills the window, with a version label and a
 * clickable web link laid over it in white and light blue on black. The form definition only gives
 * starting sizes. Once the window exists, FormCreateHandle sizes the picture, the window and both
 * labels in pixels, creates their fonts and centres the window again. FormShow writes the version
 * text. A click on the picture closes the box with OK, and a click on the link opens the web
 * address through the shell.
 */
#include "administrator/AboutTaskvane.h"

#include "administrator/Pictures.h"
#include "classlib/Controls.h"
#include "classlib/Services.h"

#include <string>

TfrmAbout* frmAbout = nullptr;
const char* const TfrmAbout::WebAddress = "http://www.kelmor.com/";

namespace {

TFormDef AboutDef() {
    TFormDef f;
    f.ClassName = "TfrmAbout";
    f.Caption = "About Taskvane";
    // Sized to the picture in FormCreateHandle; these units only start it.
    f.Width = 265;
    f.Height = 154;
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    f.ExStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;
    // The labels first: they stand in front of the picture.
    f.Controls = {
        Label("lblVersion", "", 160, 74, 102, 10, SS_NOPREFIX),
        Label("Label3", "www.kelmor.com", 160, 122, 102, 10, SS_NOTIFY | SS_NOPREFIX),
        Image("Image1", 0, 0, 265, 154, SS_BITMAP | SS_NOTIFY | WS_CLIPSIBLINGS),
    };
    return f;
}

}  // namespace

// Clicks reach these handlers because AboutDef gives both static controls SS_NOTIFY.
TfrmAbout::TfrmAbout(TComponent* owner) : TForm(owner, AboutDef()) {
    Control<TImage>("Image1")->OnClick = [this] { Image1Click(); };
    Control<TLabel>("Label3")->OnClick = [this] { Label3Click(); };
}

TfrmAbout::~TfrmAbout() {
    DestroyHandle();
    // The GDI objects are deleted only after the window and its controls are gone, so no control
    // still uses them. Null ones, left when no handle was ever made, are skipped.
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(FPicture), static_cast<HGDIOBJ>(FVersionFont),
                      static_cast<HGDIOBJ>(FLinkFont)})
        if (o) DeleteObject(o);
}

void TfrmAbout::FormCreateHandle() {
    // The picture and the labels are laid out in pixels: the box is a picture, not a dialog
    // that grows with the font.
    FPicture = MakeAboutPicture();
    Control<TImage>("Image1")->SetBitmap(FPicture);
    Control<TImage>("Image1")->SetBounds(0, 0, 400, 250);
    RECT r{0, 0, 398, 251};
    // Turns the wanted client area into the outer window size, adding caption and frame for the
    // window's actual styles.
    AdjustWindowRectEx(&r, GetWindowLongA(Handle(), GWL_STYLE), FALSE, GetWindowLongA(Handle(), GWL_EXSTYLE));
    // Centred again at its own size: the dialog manager centred the size it started with.
    const int width = r.right - r.left, height = r.bottom - r.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // For example, on a work area 1920 wide starting at 0, a window 410 wide is placed at x =
    // (1920 - 410) / 2 = 755.
    SetWindowPos(Handle(), nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    FVersionFont = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                               "MS Sans Serif");
    FLinkFont = CreateFontA(-12, 0, 0, 0, FW_BOLD, FALSE, TRUE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    auto* version = Control<TLabel>("lblVersion");
    version->SetBounds(240, 121, 153, 16);
    SendMessageA(version->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FVersionFont), FALSE);
    auto* link = Control<TLabel>("Label3");
    link->SetBounds(240, 198, 153, 16);
    SendMessageA(link->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FLinkFont), FALSE);
    // Moved to the top of the sibling order so they are drawn over the picture, which covers the
    // whole client area.
    for (TLabel* label : {version, link})
        SetWindowPos(label->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TfrmAbout::FormShow() {
    Control<TLabel>("lblVersion")->SetText("Version " + std::string("4.06c") + " (Build " + std::to_string(0) + ")");
}

// Clicking the picture ends a modal showing with OK.
void TfrmAbout::Image1Click() { SetModalResult(mrOk); }

void TfrmAbout::Label3Click() { Shell().Execute("", WebAddress, "", "", swShowNormal); }

LRESULT TfrmAbout::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CTLCOLORDLG: return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Statics ask their parent for colours: the link is painted light blue and every other
        // static white, all on black.
        const bool link = reinterpret_cast<HWND>(lParam) == Control<TLabel>("Label3")->Handle();
        SetTextColor(dc, link ? RGB(120, 180, 255) : RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
    }
    case WM_SETCURSOR:
        // The link shows the hand.
        if (reinterpret_cast<HWND>(wParam) == Control<TLabel>("Label3")->Handle()) {
            SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
            // Returning TRUE stops the default handling, which would set the class cursor back.
            return TRUE;
        }
        break;
    default: break;
    }
    return TForm::WndProc(msg, wParam, lParam);
}
