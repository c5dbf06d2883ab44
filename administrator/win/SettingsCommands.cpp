// The main window's end of the exchanges with the launcher: run and stop by posted message
// or by DDE, the processing switch, starting the launcher, the launcher's messages and the
// administrator's own DDE topic.
#include "administrator/AdminTaskList.h"
#include "administrator/SettingsForm.h"
#include "classlib/Application.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "taskmodel/Logger.h"
#include "taskmodel/Messages.h"

namespace {

const char* const LauncherProgram = "taskvane.exe";

// The text after a keyword of a macro line.
AnsiString After(const AnsiString& line, const char* keyword) {
    const size_t at = line.find(keyword);
    return at == std::string::npos ? AnsiString() : AnsiString(line.substr(at + std::string(keyword).size()));
}

}  // namespace

void TfrmSettings::comLaunchClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    const UINT msg = comLaunch->Caption() == "Run" ? TVM_LAUNCHTASK : TVM_KILLTASK;
    PostTextMessage(FindLauncherWindow(), msg, lstProcesses->Caption(row));
}

void TfrmSettings::mnuLaunchClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    SendLauncherMacro("LAUNCH: " + lstProcesses->Caption(row), GetProgramDir() + LauncherProgram);
}

void TfrmSettings::mnuEndTaskClick() {
    const int row = SelectedRow();
    if (row < 0 || !FindLauncherWindow()) return;
    SendLauncherMacro("KILL: " + lstProcesses->Caption(row), AnsiString());
}

void TfrmSettings::comToggleClick() {
    HWND launcher = FindLauncherWindow();
    TMenuItem* item = MenuItem("mnuProcessing");
    const bool on = !item->Checked();
    item->SetChecked(on);
    if (launcher) {
        // The button changes when the launcher answers.
        PostPlainMessage(launcher, on ? TVM_ENABLE : TVM_DISABLE);
    } else {
        ShowProcessing(on);
        TVPreferences::SetFlag(ChangeFlag::Processing, on);
    }
}

void TfrmSettings::StartLauncher() {
    Shell().Execute("", GetProgramDir() + LauncherProgram, "", "", swShowNormal);
}

void TfrmSettings::mnuStartLauncherClick() { StartLauncher(); }

bool TfrmSettings::AppMessage(const MSG& msg) {
    switch (msg.message) {
    case TVM_TASKSTARTED:
    case TVM_STATUSTEXT: {
        // Freed only when it is a text as our programs send them: a string atom whose length
        // the message gives, and no window class's name (under Wine class names live in the
        // same table). Anything else may be another program's atom and is left to it. Freed
        // also before the window was shown, or the atom would stay.
        const TMessageText text = PeekMessageText(msg.wParam, msg.lParam);
        if (!text.StringAtom) {
            IgnoreMessage(msg.message, "carries no text", msg.wParam);
            return true;
        }
        if (!text.LengthMatches || text.NamesWindowClass) {
            IgnoreMessage(msg.message, text.NamesWindowClass ? "names a window class" : "gives a wrong length",
                          msg.wParam);
            return true;
        }
        ReleaseMessageText(text);
        if (!AcceptMessages) return true;
        // The list's running marks are read again with the status text shown.
        if (msg.message == TVM_TASKSTARTED)
            ShowLauncherStatus("Task started: " + text.Text, false);
        else
            ShowLauncherStatus(text.Text, true);
        return true;
    }
    case TVM_TASKENDED:
        if (AcceptMessages) ReloadTaskList();
        return true;
    case TVM_LAUNCHERCLOSING:
        if (AcceptMessages && Application) Application->Terminate();
        return true;
    case TVM_ENABLED:
    case TVM_DISABLED:
        if (!AcceptMessages) return true;
        // The switch shows what the launcher did, whoever asked it.
        MenuItem("mnuProcessing")->SetChecked(msg.message == TVM_ENABLED);
        ShowProcessing(msg.message == TVM_ENABLED);
        return true;
    default: return false;
    }
}

void TfrmSettings::LogEvent(const AnsiString& text, int level) {
    if (!Preferences || !Preferences->LogEvents) return;
    // The launcher's log, where a user looks for what went wrong between the programs.
    TTVLogger log;
    log.SetLogFile(Preferences->LogFile);
    log.SetThreshold(Preferences->LogThreshold);
    log.ToggleActivate(true);
    log.LogEvent(text, level);
}

void TfrmSettings::IgnoreMessage(UINT msg, const AnsiString& why, WPARAM wParam) {
    if (!FIgnoredMessages.insert(std::make_pair(msg, why)).second || !Preferences || !Preferences->LogEvents) return;
    LogEvent(AnsiString("Settings: ignored a posted ") + (msg == TVM_TASKSTARTED ? "task start" : "status text") +
                     " that " + why + " (atom " + IntToStr(int(wParam)) +
                     "); the atom was left to its owner. Further such messages are ignored without a word.",
                 30);
}

void TfrmSettings::SystemExecuteMacro(const TStringList& lines) {
    if (lines.Count() == 0) return;
    const AnsiString line = lines[0];
    if (line.Pos("TASKSTART: ") > 0) {
        RefreshRunningMarks(lstProcesses);
        ShowStatus("Task started: " + After(line, "TASKSTART: "), false);
    }
    if (line.Pos("MESSAGE: ") > 0) ShowStatus(After(line, "MESSAGE: "), true);
    if (line.Pos("UPDATE") > 0) ReloadTaskList();
    if (line.Pos("SHUTDOWN") > 0 && Application) Application->Terminate();
}
