#include "administrator/LogfileViewer.h"

#include "administrator/RecentMessages.h"
#include "administrator/SettingsForm.h"
#include "classlib/Controls.h"
#include "classlib/Menus.h"
#include "classlib/Registry.h"
#include "classlib/Services.h"
#include "taskmodel/Messages.h"
#include "taskmodel/ProductKey.h"

#include <cstdio>

TfrmLogFileContents* frmLogFileContents = nullptr;

namespace {

TFormDef LogViewerDef() {
    TFormDef f;
    f.ClassName = "TfrmLogFileContents";
    f.Caption = "Taskvane Logfile";
    f.Width = 320;
    f.Height = 200;
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    f.ExStyle = 0;
    f.Controls = {Memo("memMessages", 0, 0, 10, 10, ES_READONLY, TAlign::Client)};
    return f;
}

const char* const PlacementNames[4] = {"VLTop", "VLLeft", "VLWidth", "VLHeight"};

AnsiString LogFileName() { return frmSettings && frmSettings->Preferences ? frmSettings->Preferences->LogFile : AnsiString(); }

}  // namespace

TfrmLogFileContents::TfrmLogFileContents(TComponent* owner) : TForm(owner, LogViewerDef()) {
    frmLogFileContents = this;
    CloseAction = TCloseAction::Hide;
    SetMainMenu({SubMenu("mnuFile", "&File",
                         {MenuEntry("itmClear", "Clea&r"), MenuEntry("itmRefresh", "Refresh"), MenuSeparator(),
                          MenuEntry("itmSaveAs", "&Save As..."), MenuEntry("itmPrint", "&Print"), MenuSeparator(),
                          MenuEntry("itmClose", "&Close")})});
    MenuItem("itmClear")->OnClick = [this] { itmClearClick(); };
    MenuItem("itmRefresh")->OnClick = [this] { itmRefreshClick(); };
    MenuItem("itmSaveAs")->OnClick = [this] { itmSaveAsClick(); };
    MenuItem("itmPrint")->OnClick = [this] { itmPrintClick(); };
    MenuItem("itmClose")->OnClick = [this] { itmCloseClick(); };
}

TfrmLogFileContents::~TfrmLogFileContents() {
    if (frmLogFileContents == this) frmLogFileContents = nullptr;
}

void TfrmLogFileContents::FormCreateHandle() {
    // A log outgrows the edit control's default limit of some 32 000 characters.
    SendMessageA(Control<TMemo>("memMessages")->Handle(), EM_SETLIMITTEXT, 0, 0);
}

bool TfrmLogFileContents::GetLogContents(TStringList& lines, bool incremental) {
    const AnsiString path = LogFileName();
    // A whole read starts at the beginning; so does a refresh after a read that failed.
    bool ok = (incremental && FTail.IsOpen()) || FTail.Open(path);
    if (ok) ok = FTail.ReadNewLines(path, [&lines](const AnsiString& line) { lines.Add(line); });
    if (!ok) MessageBoxes().Show("Could not open log file.", "File Error", mbOK | mbIconInformation);
    return ok;
}

void TfrmLogFileContents::AddLines(const TStringList& lines) {
    if (lines.Count() == 0) return;
    // One append for the lot: the memo is rewritten at every append.
    AnsiString text = lines.Text();
    if (text.size() >= 2) text.resize(text.size() - 2);
    TMemo* memo = Control<TMemo>("memMessages");
    memo->AddLine(text);
    // The newest line in view from its start: a long line last would scroll the short ones
    // out of sight to the left.
    HWND h = memo->Handle();
    const LRESULT last = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(SendMessageA(h, EM_GETLINECOUNT, 0, 0) - 1), 0);
    SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(last), last);
    SendMessageA(h, EM_SCROLLCARET, 0, 0);
}

std::vector<AnsiString> TfrmLogFileContents::Lines() const { return Control<TMemo>("memMessages")->Lines(); }

void TfrmLogFileContents::FormShow() {
    int values[4] = {DefaultTop, DefaultLeft, DefaultWidth, DefaultHeight};
    TRegistry reg;
    if (OpenProductKey(reg, AnsiString(), false))
        for (int i = 0; i < 4; ++i) try {
                if (reg.ValueExists(PlacementNames[i])) values[i] = reg.ReadInteger(PlacementNames[i]);
            } catch (const ERegistryException&) {
                // A value of another type keeps the default.
            }
    SetWindowPos(Handle(), nullptr, values[1], values[0], values[2], values[3], SWP_NOZORDER | SWP_NOACTIVATE);
    Control<TMemo>("memMessages")->Clear();
    TStringList lines;
    GetLogContents(lines, false);
    AddLines(lines);
}

void TfrmLogFileContents::itmRefreshClick() {
    TStringList lines;
    if (GetLogContents(lines, true)) AddLines(lines);
}

void TfrmLogFileContents::itmClearClick() {
    if (MessageBoxes().Show("Clear log file?", "Clear Log File?", mbYesNo | mbIconQuestion | mbDefButton2) != idYes)
        return;
    if (FindLauncherWindow()) {
        // The launcher holds the log file open: it empties it itself.
        SendLauncherMacro("CLEARLOG");
    } else if (std::FILE* f = std::fopen(LogFileName().c_str(), "w")) {
        std::fclose(f);
    } else {
        MessageBoxes().Show("Couldn't clear log file.", "File Error.", mbOK | mbIconWarning);
    }
    Control<TMemo>("memMessages")->Clear();
    // Read from the start again: a log written past its old length before the next refresh
    // would otherwise be shown from the middle.
    FTail.Restart();
}

void TfrmLogFileContents::itmSaveAsClick() { SaveStatusLinesAs(Lines()); }

void TfrmLogFileContents::itmPrintClick() { PrintStatusLines(Lines()); }

void TfrmLogFileContents::itmCloseClick() { Close(); }

void TfrmLogFileContents::FormClose() {
    if (!HandleAllocated()) return;
    RECT r;
    GetWindowRect(Handle(), &r);
    const int values[4] = {r.top, r.left, r.right - r.left, r.bottom - r.top};
    TRegistry reg;
    // Only into a product key that is there: the viewer makes none of its own.
    if (!OpenProductKey(reg, AnsiString(), false)) return;
    try {
        for (int i = 0; i < 4; ++i) reg.WriteInteger(PlacementNames[i], values[i]);
    } catch (const ERegistryException&) {
        // The placement is a convenience; a refused write loses nothing else.
    }
}

void TfrmLogFileContents::FormHide() {
    if (frmSettings && frmSettings->Visible()) frmSettings->comViewLog->SetEnabled(true);
}
