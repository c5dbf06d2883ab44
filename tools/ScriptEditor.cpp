/*
 * The script editor window: a memo that fills the form and a one-panel status bar, with File and
 * Script menus wired to Save, Save As, Exit and Run. The memo's own modify flag is the only record
 * of unsaved changes: SetScriptText and a successful SaveTo clear it, and Modified reads it for
 * CloseQuery and RunScript. A run goes check, then save when the script has no file, was changed
 * or its file is gone, then hand the saved path to the launcher as a macro.
 */
#include "tools/ScriptEditor.h"

#include "basic/BasicEngineProxy.h"
#include "classlib/Controls.h"
#include "classlib/FileIO.h"
#include "classlib/Menus.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "taskmodel/Messages.h"
#include "taskmodel/TaskFileLock.h"

namespace {

const char* const EditorTitle = "Taskvane Script Editor";
const char* const ScriptFilter = "Taskvane Script (*.bas, *.mac)|*.mac;*.bas|All files (*.*)|*.*";

TFormDef ScriptEditorDef() {
    TFormDef f;
    f.ClassName = "TfrmScriptEditor";
    f.Caption = EditorTitle;
    f.Width = 360;
    f.Height = 220;
    f.Style = fsSizeable;
    f.ExStyle = 0;
    f.Controls = {Memo("memScript", 0, 0, 10, 10, 0, TAlign::Client), StatusBar("stbStatus")};
    // back() is the status bar, the last of the two controls in the list.
    f.Controls.back().Align = TAlign::Bottom;
    return f;
}

void ShowError(const AnsiString& text) { MessageBoxes().Show(text, EditorTitle, mbOK | mbIconError); }

}  // namespace

TfrmScriptEditor::TfrmScriptEditor(TComponent* owner) : TForm(owner, ScriptEditorDef()) {
    memScript = Control<TMemo>("memScript");
    stbStatus = Control<TStatusBar>("stbStatus");
    // A default only; a caller may set another program after construction.
    LauncherProgram = GetProgramDir() + "Taskvane.exe";
    SetMainMenu({SubMenu("mnuFile", "&File",
                         {MenuEntry("mnuSave", "&Save", scCtrl | 'S'), MenuEntry("mnuSaveAs", "Save &As..."),
                          MenuSeparator(), MenuEntry("mnuExit", "E&xit")}),
                 SubMenu("mnuScript", "&Script", {MenuEntry("mnuRun", "&Run", VK_F5)})});
    MenuItem("mnuSave")->OnClick = [this] { mnuSaveClick(); };
    MenuItem("mnuSaveAs")->OnClick = [this] { mnuSaveAsClick(); };
    MenuItem("mnuExit")->OnClick = [this] { mnuExitClick(); };
    MenuItem("mnuRun")->OnClick = [this] { mnuRunClick(); };
}

void TfrmScriptEditor::FormCreateHandle() {
    // A script is read in columns: a fixed-pitch font. The edit box's own limit (about 30,000
    // characters) would cut a longer script short without a word.
    FFont = CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
    // The font is used only when it was made; the destructor likewise deletes it only when it is
    // not null.
    if (FFont) SendMessageA(memScript->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    memScript->SetMaxLength(0);
    // One panel, the panel 0 that SetStatus writes to.
    stbStatus->SetPanels({-1});
    ShowFileName();
}

TfrmScriptEditor::~TfrmScriptEditor() {
    // The window goes first, so the font is no longer selected into a live box when it is deleted.
    DestroyHandle();
    if (FFont) DeleteObject(FFont);
}

void TfrmScriptEditor::FormClose() {
    if (OnClosed) OnClosed();
}

AnsiString TfrmScriptEditor::ScriptText() const { return memScript->Text(); }

void TfrmScriptEditor::SetScriptText(const AnsiString& text) {
    memScript->SetText(text);
    // Text put in by code counts as unchanged, so only the user's edits make CloseQuery ask or
    // RunScript save.
    SendMessageA(memScript->Handle(), EM_SETMODIFY, FALSE, 0);
}

bool TfrmScriptEditor::Modified() const {
    return SendMessageA(memScript->Handle(), EM_GETMODIFY, 0, 0) != 0;
}

bool TfrmScriptEditor::OpenFile(const AnsiString& path) {
    FFileName = path;
    // The name is kept for a missing file, so the first Save creates it there.
    SetScriptText(AnsiString());
    bool opened = false;
    std::string text;
    AnsiString why;
    if (!fileio::Exists(path)) {
        ShowError("The script \"" + path + "\" does not exist. It will be made when you save.");
    } else if (!fileio::ReadAll(path, text, &why, FileReadPolicy(LockWait::Served))) {
        ShowError("The script \"" + path + "\" cannot be read: " + why);
        // Without a name, Save goes to Save As instead of writing the empty box over the
        // unreadable file.
        FFileName.clear();
    } else {
        SetScriptText(text);
        opened = true;
    }
    ShowFileName();
    return opened;
}

bool TfrmScriptEditor::SaveTo(const AnsiString& path) {
    AnsiString why;
    // The editor's window waits for a reader of the script with its messages served.
    if (!fileio::WriteAllAtomic(path, ScriptText(), &why, FileMovePolicy(LockWait::Served))) {
        ShowError("The script could not be saved as \"" + path + "\": " + why);
        return false;
    }
    // The name and the modify flag change only after the write succeeded; a failed save keeps both
    // as they were.
    FFileName = path;
    SendMessageA(memScript->Handle(), EM_SETMODIFY, FALSE, 0);
    ShowFileName();
    SetStatus("Saved " + path);
    return true;
}

bool TfrmScriptEditor::Save() {
    if (FFileName.empty()) return SaveAs();
    return SaveTo(FFileName);
}

bool TfrmScriptEditor::SaveAs() {
    TFileDialogOptions o;
    o.Filter = ScriptFilter;
    o.DefaultExt = "bas";
    o.FileName = FFileName;
    o.InitialDir = FFileName.empty() ? GetProgramDir() : fileio::ExtractFilePath(FFileName);
    o.PathMustExist = true;
    o.OverwritePrompt = true;
    if (!FileDialogs().Execute(true, o)) return false;
    return SaveTo(o.FileName);
}

bool TfrmScriptEditor::CheckScript() {
    basic::Engine engine;
    engine.HiddenCode = LegacyScriptText(GetProgramDir(), FileReadPolicy(LockWait::Served));
    if (engine.CheckText(ScriptText())) return true;
    // The same words as the launcher's log line of a script error, where there is a line.
    const int line = engine.ErrorLine();
    AnsiString text = engine.LastError().Text;
    if (line > 0)
        text = "Line #" + IntToStr(line) + (FFileName.empty() ? AnsiString() : " of " + FFileName) + ": " + text;
    SetStatus(text);
    ShowError("The script cannot run. " + text);
    if (line > 0) SelectLine(line);
    return false;
}

void TfrmScriptEditor::SelectLine(int line) {
    // Offsets into the text itself, not the box's shown lines, which wrap.
    const std::string text = ScriptText();
    size_t start = 0;
    for (int i = 1; i < line && start != std::string::npos; ++i) {
        start = text.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    // A line past the end of the text gives an empty selection at its end.
    if (start == std::string::npos) start = text.size();
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Leaves the carriage return of a CRLF ending out of the selection.
    if (end > start && text[end - 1] == '\r') --end;
    if (!HandleAllocated()) return;
    // The focus first: the dialog manager selects the whole text of a box it gives the focus.
    memScript->SetFocus();
    HWND box = memScript->Handle();
    SendMessageA(box, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    SendMessageA(box, EM_SCROLLCARET, 0, 0);
}

bool TfrmScriptEditor::RunScript() {
    if (!CheckScript()) return false;
    // Save may open the Save As dialog; cancelling it returns false and hands nothing to the
    // launcher.
    if ((FFileName.empty() || Modified() || !fileio::Exists(FFileName)) && !Save()) return false;
    SetStatus("Handing the script to the launcher...");
    AnsiString why;
    if (!SendLauncherMacro("PLAYSTEPS: SCRIPT: \"" + FFileName + "\"\r\n", LauncherProgram, &why)) {
        // Removes the "Handing..." text, which would otherwise stay after the failure.
        SetStatus(AnsiString());
        ShowError("The launcher could not be reached to run the script: " + why);
        return false;
    }
    SetStatus("The launcher runs " + FFileName);
    return true;
}

bool TfrmScriptEditor::CloseQuery() {
    if (!Modified()) return true;
    const AnsiString name = FFileName.empty() ? AnsiString("the new script") : FFileName;
    // Cancel, and a Yes whose save fails or is cancelled, both keep the window open.
    switch (MessageBoxes().Show("Save the changes to " + name + "?", EditorTitle, mbYesNoCancel | mbIconQuestion)) {
    case idYes: return Save();
    case idNo: return true;
    default: return false;
    }
}

void TfrmScriptEditor::ShowFileName() {
    SetCaption(FFileName.empty() ? AnsiString(EditorTitle)
                                 : fileio::ExtractFileName(FFileName) + " - " + EditorTitle);
}

void TfrmScriptEditor::SetStatus(const AnsiString& text) {
    // OpenFile may run before the window exists; a status set then is dropped, and the caption is
    // set again in FormCreateHandle.
    if (HandleAllocated()) stbStatus->SetPanelText(0, text);
}
