// TfrmScriptEditor: TASKIDE.EXE's window, a plain editor for one BASIC script file. It opens
// the file it is given, saves it whole or not at all (written beside and moved over, so a
// failed save never leaves half a script), and runs it: the launcher plays a one-step task
// "SCRIPT: "path"" (its PLAYSTEPS macro), starting from the program folder when it is not
// running. A script that cannot start (a syntax error) is shown here at its line and not handed
// over; a changed script is saved before it runs, since the launcher reads the file.
// GUI thread only.
#pragma once

#include "classlib/Forms.h"

#include <functional>

class TMemo;
class TStatusBar;

class TfrmScriptEditor : public TForm {
public:
    explicit TfrmScriptEditor(TComponent* owner = nullptr);
    ~TfrmScriptEditor() override;

    // Loads a script. A missing file is told and left to be made by the first save; a file
    // that cannot be read is told and forgotten, so that a save cannot replace what was
    // never shown. False in both cases (the editor is then empty).
    bool OpenFile(const AnsiString& path);
    const AnsiString& FileName() const { return FFileName; }

    AnsiString ScriptText() const;
    void SetScriptText(const AnsiString& text);
    bool Modified() const;

    // Saves to FileName (Save As when there is none). False when nothing was saved.
    bool Save();
    bool SaveAs();
    // Reads the script as the launcher will, LEGACY.BAS of the program folder first, and runs
    // nothing. On what would stop it before its first statement: the error is shown, the line
    // selected and scrolled into view, and false returned.
    bool CheckScript();
    // Checks, saves when needed, then asks the launcher to run the file. False when the script
    // was not handed over (the reason has been shown).
    bool RunScript();

    // Asks whether to save a changed script; false keeps the window open.
    bool CloseQuery() override;

    void mnuSaveClick() { Save(); }
    void mnuSaveAsClick() { SaveAs(); }
    void mnuRunClick() { RunScript(); }
    void mnuExitClick() { Close(); }

    // The launcher started when none answers; the program folder's Taskvane.exe unless set.
    AnsiString LauncherProgram;
    // The window was closed (the program ends).
    std::function<void()> OnClosed;

protected:
    void FormClose() override;
    void FormCreateHandle() override;

private:
    bool SaveTo(const AnsiString& path);
    // Selects line (1-based) of the script, brings it into view and gives the box the focus.
    void SelectLine(int line);
    void ShowFileName();
    void SetStatus(const AnsiString& text);

    TMemo* memScript;
    TStatusBar* stbStatus;
    AnsiString FFileName;
    HFONT FFont = nullptr;
};
