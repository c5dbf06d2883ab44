#include "launcher/MainForm.h"

#include "classlib/Application.h"
#include "classlib/FileIO.h"
#include "classlib/Menus.h"
#include "classlib/ProgramDir.h"
#include "classlib/Registry.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "interpreter/TaskInterpreter.h"
#include "interpreter/TaskThreadRegistry.h"
#include "interpreter/win/ReminderForm.h"
#include "launcher/EventLog.h"
#include "launcher/TaskStart.h"
#include "launcher/TimerTrigger.h"
#include "launcher/TrayIcon.h"
#include "launcher/WinTrigger.h"
#include "launcher/WindowTrigger.h"
#include "taskmodel/LogText.h"
#include "taskmodel/Messages.h"
#include "taskmodel/ProductKey.h"
#include "taskmodel/TaskFileLock.h"

#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

TfrmMain* frmMain = nullptr;

namespace {

// Posted to the main window by a failed CLEARLOG, to tell the user after the macro's answer.
constexpr UINT WM_TELLCLEARFAILED = WM_APP + 1;

// Commands posted to the GUI thread rather than to the main window. A thread message has no
// window to go to, and a message box's or dialog's own loop drops it; the hook on the thread's
// message retrieval sees the messages of every loop, and hands each command on to the main
// window, whose procedure handles the window's own commands.
HHOOK g_threadCommandHook = nullptr;
HWND g_commandWindow = nullptr;

bool IsLauncherCommand(UINT msg) {
    return msg == TVM_LAUNCHTASK || msg == TVM_KILLTASK || msg == TVM_ENABLE || msg == TVM_DISABLE ||
           msg == TVM_SHUTDOWN;
}

LRESULT CALLBACK ThreadCommandHook(int code, WPARAM removal, LPARAM lParam) {
    try {
        MSG* m = reinterpret_cast<MSG*>(lParam);
        if (code == HC_ACTION && removal == PM_REMOVE && m->hwnd == nullptr && IsLauncherCommand(m->message) &&
            g_commandWindow) {
            // Posted again, not handled here: a command may show a box or start a run, which
            // must not happen inside whichever loop is taking its message.
            PostMessageA(g_commandWindow, m->message, m->wParam, m->lParam);
            m->message = WM_NULL;
        }
    } catch (...) {
        HandleCurrentException("thread command hook");
    }
    return CallNextHookEx(g_threadCommandHook, code, removal, lParam);
}

// Timer periods from a preference in seconds; a period of 0 would stop the timer for good.
unsigned PeriodMs(int seconds) { return static_cast<unsigned>(std::max(seconds, 1)) * 1000u; }

// The maker's pages behind the tray menu's web items.
const struct {
    const char* Name;
    const char* Caption;
    const char* Address;
} WebItems[] = {
    {"mnuWebHome", "Kelmor Home Page", "http://www.kelmor.com/"},
    {"mnuWebSupport", "Technical Support", "http://www.kelmor.com/support/"},
    {"mnuWebNewsletter", "Subscribe to our newsletter", "http://www.kelmor.com/newsletter/"},
    {"mnuWebScripts", "Sample BASIC Scripts", "http://www.kelmor.com/scripts/"},
    {"mnuWebResources", "Taskvane User &Resource Center...", "http://www.kelmor.com/taskvane/"},
};

std::vector<TMenuDef> TrayMenuItems() {
    std::vector<TMenuDef> web;
    for (const auto& w : WebItems) web.push_back(MenuEntry(w.Name, w.Caption));
    return {
        MenuEntry("mnuOpen", "Open"),
        MenuEntry("menuEnable", "&Enabled"),
        MenuEntry("ViewEventLog1", "View Event &Log..."),
        MenuEntry("mnuHelp", "Help"),
        MenuSeparator(),
        SubMenu("mnuWeb", "Kelmor On The Web...", web),
        MenuSeparator(),
        MenuEntry("mnuExit", "Exit"),
    };
}

}  // namespace

TfrmMain::TfrmMain(TComponent* owner)
    : TForm(owner, LauncherClassName, LauncherCaption),
      pumTrayMenu(AddPopupMenu("pumTrayMenu", TrayMenuItems())),
      TrayIcon(new TmdTray(this)),
      TVWTrigger(new TTVWinTrigger(this)),
      TVTTrigger(new TTVTimerTrigger(this)),
      tmrCheckReg(new TTimer(this)),
      TVWndTrigger(new TTVWindowTrigger(this)) {
    MenuItem("mnuOpen")->OnClick = [this] { mnuOpenClick(); };
    MenuItem("menuEnable")->OnClick = [this] { menuEnableClick(); };
    MenuItem("ViewEventLog1")->OnClick = [this] { ViewEventLog1Click(); };
    MenuItem("mnuHelp")->OnClick = [this] { mnuHelpClick(); };
    MenuItem("mnuExit")->OnClick = [this] { mnuExitClick(); };
    for (const auto& w : WebItems) {
        const AnsiString address = w.Address;
        MenuItem(w.Name)->OnClick = [address] { Shell().Execute("", address, "", "", swShowNormal); };
    }
    // Open is what a double-click on the icon does.
    SetMenuDefaultItem(pumTrayMenu->Handle(), static_cast<UINT>(MenuItem("mnuOpen")->Command()), FALSE);
    MenuItem("menuEnable")->SetChecked(true);
    // The timer trigger holds the lock when it follows the administrator's change flag.
    TVTTrigger->SetOnReload([this] { return ReloadTasks(true); });
    TrayIcon->IconResources.Clear();
    TrayIcon->IconResources.Add("MAINICON");
    TrayIcon->SetTip("Taskvane");
    TrayIcon->PopupMenu = pumTrayMenu;
    TrayIcon->DefaultFunction = [this] { TrayIconDblClick(); };
    // Started with the DDE server and the hook, once start-up has succeeded.
    tmrCheckReg->SetEnabled(false);
    tmrCheckReg->SetInterval(1000);
    tmrCheckReg->SetOnTimer([this] { tmrCheckRegTimer(); });
    TVLogObj.SetThreshold(1);
}

TfrmMain::~TfrmMain() {
    if (FStartedUp) SetFollowOnStarter(nullptr);
    if (Application) Application->SetOnMessage(nullptr);
    if (g_threadCommandHook) UnhookWindowsHookEx(g_threadCommandHook);
    g_threadCommandHook = nullptr;
    g_commandWindow = nullptr;
    System.reset();
}

AnsiString TfrmMain::ProgramFolder() { return GetProgramDir(); }

AnsiString TfrmMain::ErrorReportFile() { return ProgramFolder() + "tverr.tve"; }

bool TfrmMain::IsProcessing() { return TVPreferences::GetFlag(ChangeFlag::Processing); }

bool TfrmMain::TakeFirstRun() {
    try {
        TRegistry reg;
        if (!reg.OpenKey(AnsiString("\\") + ProductKeyPath, false)) return false;
        if (!reg.ValueExists("FirstRun")) return false;
        const bool first = reg.ReadBool("FirstRun");
        reg.DeleteValue("FirstRun");
        return first;
    } catch (...) {
        return false;
    }
}

void TfrmMain::StartAdministrator(const AnsiString& verb, const AnsiString& file) {
    Shell().Execute(verb, file, "", "", swShowNormal);
}

void TfrmMain::AbandonStartUp() {
    TaskList.reset();
    AppControl().Terminate();
}

namespace {

// The start runs on the window's thread, and a start that finds the task file held must not
// give up on it at once: it waits as a served wait does, its messages answered meanwhile.
const LockWait StartWait = LockWait::Served;

}  // namespace

bool TfrmMain::TakeNewBeside(const AnsiString& file) {
    AnsiString report;
    switch (TakeNewBesideLocked(file, StartWait, &report)) {
    case TVTaskList::TNewBeside::None:
        return true;
    case TVTaskList::TNewBeside::Taken:
        FStartNotes.push_back(report);
        return true;
    default:
        // Nothing may be made in its place: the user decides what becomes of it.
        ApplyLogPreferences();
        Log("(!) " + report, 90);
        MessageBoxes().Show(report + "\r\n\r\nTaskvane will close.", "Taskvane Error", mbOK | mbIconError);
        return false;
    }
}

// The preference when its file exists; else the program folder's TASKS.TVD when it is a task
// file (it then becomes the preference).
bool TfrmMain::ChooseTaskFile() {
    if (!Preferences->TaskFile.IsEmpty() && fileio::Exists(Preferences->TaskFile)) return true;
    const AnsiString sample = ProgramFolder() + "TASKS.TVD";
    if (!fileio::ExistsAfterWait(sample, FileReadPolicy(StartWait))) return false;
    Preferences->TaskFile = sample;
    if (!TVTaskList::IsTaskFile(sample, FileReadPolicy(StartWait))) return false;
    Preferences->Save();
    return true;
}

void TfrmMain::FormCreate() {
    OleInitialize(nullptr);
    LogTail.Close();
    if (Application) Application->SetOnException([this](const ExceptionReport& r) { AppException(r); });
    // Without the administrator there is nothing the icon could open: it is switched off, and
    // its window's loading below does not bring it up.
    const bool administratorPresent = fileio::Exists(ProgramFolder() + "SETTINGS.EXE");
    if (!administratorPresent) TrayIcon->SetActive(false);
    TaskThreads();
    ShortDateFormat = "mm/dd/yyyy";
    Preferences.reset(new TVPreferences(true));
    TVPreferences::ShutdownFlag(true);
    TVPreferences::ClearRunningMarks();  // left by a launcher that ended with runs going
    TaskList.reset(new TVTaskList);
    TVTTrigger->SetScanTime(static_cast<int>(PeriodMs(Preferences->ScanTime)));

    // A save cut off before its move leaves the tasks beside a missing file: taken first.
    if (!TakeNewBeside(Preferences->TaskFile) ||
        (!SameText(Preferences->TaskFile, ProgramFolder() + "TASKS.TVD") && !TakeNewBeside(ProgramFolder() + "TASKS.TVD"))) {
        AbandonStartUp();
        return;
    }
    if (!ChooseTaskFile()) {
        if (MessageBoxes().Show("Taskvane has not been set to use a task file yet.  Would you like to do this now?",
                                "Invalid Task File", mbYesNo | mbIconWarning) == idYes)
            StartAdministrator("open", ProgramFolder() + "settings.exe");
        AbandonStartUp();
        return;
    }
    const AnsiString file = Preferences->TaskFile;
    if (!TVTaskList::IsTaskFile(file, FileReadPolicy(StartWait))) {
        MessageBoxes().Show("Taskvane is set to use an invalid task file.  Please check your settings.",
                            "Invalid Task File", mbOK | mbIconError);
        AbandonStartUp();
        return;
    }

    TaskList->FileName = file;
    try {
        TaskList->LoadTasks(TVTaskList::LoadMode::Replace, FileReadPolicy(StartWait));
    } catch (...) {
        // A launcher that cannot read its tasks must not sit there holding the mutex.
        const ExceptionReport r = DescribeCurrentException("task file");
        if (!fileio::Exists(file))
            MessageBoxes().Show(
                "Taskvane cannot seem to open the task file.  Check the settings and try restarting Taskvane.",
                "Taskvane Error", mbOK | mbIconError);
        else
            MessageBoxes().Show("Taskvane cannot read the task file.  Check the settings and try restarting Taskvane.\r\n\r\n" +
                                    r.Message,
                                "Taskvane Error", mbOK | mbIconError);
        StartAdministrator("open", ProgramFolder() + "settings.exe");
        AbandonStartUp();
        return;
    }
    // The start-up backup, made only now: a file that did not load must never replace the
    // last good copy.
    TaskList->BackUp(nullptr, FileReadPolicy(StartWait), FileMovePolicy(StartWait));

    TVTTrigger->SetLogger(&TVLogObj);
    TVTTrigger->SetPreferences(Preferences.get());
    TVWTrigger->SetTaskList(TaskList.get());
    TVWTrigger->SetLogger(&TVLogObj);
    TVWndTrigger->SetTaskList(TaskList.get());
    TVWndTrigger->SetLogger(&TVLogObj);
    TVWndTrigger->SetPreferences(Preferences.get());
    TVWndTrigger->ScanTime = 750;

    ApplyLogPreferences();
    for (const AnsiString& note : FStartNotes) Log(note, 90);
    FStartNotes.clear();
    ReleaseHeldTasks();
    TVTTrigger->SetTaskList(TaskList.get());

    // Hotkeys are registered once the window they arrive at exists, below.
    const bool processing = IsProcessing();
    TVTTrigger->ToggleEnable(processing);
    TVWndTrigger->ToggleState(processing);
    SetProcessingMark(processing);

    Log("Taskvane Launcher Started", 20);

    // From here on the launcher answers: follow-on tasks, DDE, the poll timer, the hook and,
    // last, the window by which the other programs know that it runs.
    SetFollowOnStarter([this](const AnsiString& name, TTVLogger* logger) {
        if (!TaskList) return FollowOnResult::NoTaskList;
        const int index = TaskList->IndexOfName(name);
        if (index < 0) return FollowOnResult::NotFound;
        TaskList->GetTask(index)->Run(logger);
        return FollowOnResult::Started;
    });
    System.reset(new TDdeServerConv("System"));
    System->OnExecuteMacro = [this](const TStringList& lines) { SystemExecuteMacro(lines); };
    if (!System->Open()) Log("(!) " + System->LastError(), 90);
    tmrCheckReg->SetEnabled(true);
    if (Application) Application->SetOnMessage([this](MSG& msg) { return AppMessage(msg); });
    CreateHandle();
    g_commandWindow = Handle();
    g_threadCommandHook = SetWindowsHookExA(WH_GETMESSAGE, ThreadCommandHook, nullptr, GetCurrentThreadId());
    TVWTrigger->SetWindow(Handle());
    TVWTrigger->ToggleActive(processing);
    if (administratorPresent) TrayIcon->Loaded();
    FStartedUp = true;

    PostStatus("Taskvane Launcher started.");
    if (!Preferences->LogFile.IsEmpty()) LogTail.Open(Preferences->LogFile);
    if (Application) ShowWindow(Application->Handle(), SW_HIDE);
    if (TakeFirstRun()) StartAdministrator("", ProgramFolder() + "settings.exe");
}

bool TfrmMain::ReloadTasks(bool lockHeld) {
    if (!TaskList || !Preferences) return false;
    bool reloaded = false;
    AnsiString error;
    try {
        // The file named now, not the one read last: the administrator may have switched.
        TaskList->FileName = Preferences->TaskFile;
        // Taking the lock reloads the list; a file that cannot be read leaves the old list
        // and frees the lock again. One look only: this is the GUI thread, and the poll timer
        // tries again on its next tick.
        if (lockHeld) {
            // Replaced whole or not at all.
            TaskList->LoadTasks(TVTaskList::LoadMode::Replace, FileReadPolicy(LockWait::OneTry));
            reloaded = true;
        } else if (LockTaskFile(*TaskList, 0, LockWait::OneTry, &error) == 0) {
            TaskList->UnlockTaskFile();
            reloaded = true;
        }
    } catch (...) {
        error = DescribeCurrentException("reload").Message;
    }

    if (reloaded) {
        FLastReloadError.clear();
        // The triggers go on with the new list; those that derive something from it (hotkeys,
        // watched titles) rebuild it by being switched off and on. The timer trigger's
        // countdown is left alone.
        TVTTrigger->SetTaskList(TaskList.get());
        const bool winOn = TVWTrigger->Active();
        const bool windowOn = TVWndTrigger->Active();
        TVWTrigger->ToggleActive(false);
        TVWndTrigger->ToggleState(false);
        TVWTrigger->SetTaskList(TaskList.get());
        TVWTrigger->ToggleActive(winOn);
        TVWndTrigger->SetTaskList(TaskList.get());
        TVWndTrigger->ToggleState(windowOn);
    } else if (error == FileLockTakenText) {
        // Not a failure: the administrator saves, or this launcher's own saver moves a next
        // run. The next tick tries again, and an error of the file said before stays said.
    } else if (error != FLastReloadError) {
        // The triggers run on with the list in hand. Tried again on every tick until it
        // works: said once.
        FLastReloadError = error;
        Log("(!) Could not reload the task list: " + error, 90);
    }
    return reloaded;
}

void TfrmMain::ApplyLogPreferences() {
    const bool fileChanged = TVLogObj.GetLogFile() != Preferences->LogFile;
    TVLogObj.SetLogFile(Preferences->LogFile);
    TVLogObj.SetThreshold(Preferences->LogThreshold);
    if (!Preferences->LogEvents)
        TVLogObj.ToggleActivate(false);
    else if (fileChanged || !TVLogObj.GetEnabled())
        TVLogObj.ToggleActivate(true);
    // The event log follows the file the lines now go to, from its start.
    if (fileChanged && LogTail.IsOpen()) LogTail.Open(Preferences->LogFile);
}

void TfrmMain::ReleaseHeldTasks() {
    // A task holds only while the launcher's late question about it is open; no question is
    // open yet, so a mark found in the file was left by a launcher that ended meanwhile. It
    // is cleared in the file too, or the next reload would bring it back.
    std::vector<AnsiString> held;
    for (int i = 0; i < TaskList->Count(); ++i) {
        TVTaskPtr t = TaskList->GetTask(i);
        if (!t->Holding) continue;
        t->Holding = false;
        held.push_back(t->Name);
    }
    if (held.empty()) return;
    for (const AnsiString& name : held)
        Log("Task \"" + name + "\" was left holding for a late question that is no longer open; it is scheduled again.",
            20);
    try {
        // The administrator shows the mark: it is told to reload.
        EditTaskList(
            *TaskList, 1, ChangeFlag::TaskvaneChange,
            [](TVTaskList& fresh) {
                bool changed = false;
                for (int i = 0; i < fresh.Count(); ++i) {
                    TVTaskPtr t = fresh.GetTask(i);
                    changed = changed || t->Holding;
                    t->Holding = false;
                }
                return changed;
            },
            LockWait::OneTry, nullptr);
    } catch (...) {
        HandleCurrentException("start-up");
    }
}

void TfrmMain::SetProcessingMark(bool on) {
    FProcessingMark = on;
    MenuItem("menuEnable")->SetChecked(on);
}

void TfrmMain::SetProcessing(bool on) {
    SetProcessingMark(on);
    TVWTrigger->ToggleActive(on);
    TVTTrigger->ToggleEnable(on);
    TVWndTrigger->ToggleState(on);
    HWND admin = FindAdministratorWindow();
    if (on) {
        PostPlainMessage(admin, TVM_ENABLED);
        TVPreferences::SetFlag(ChangeFlag::Processing, true);
    } else {
        TVPreferences::SetFlag(ChangeFlag::Processing, false);
        PostPlainMessage(admin, TVM_DISABLED);
    }
    const AnsiString text = on ? "Taskvane Launcher enabled." : "Taskvane Launcher disabled.";
    Log(text, 20);
    PostStatus(text);
}

void TfrmMain::PostStatus(const AnsiString& text) {
    PostTextMessage(FindAdministratorWindow(), TVM_STATUSTEXT, text);
}

void TfrmMain::LaunchTask(const AnsiString& name, StartBy by) {
    const int index = TaskList ? TaskList->IndexOfName(name) : -1;
    if (index >= 0)
        StartTaskRun(TaskList->GetTask(index), &TVLogObj, by);
    else
        Log("Launch: there is no task named " + LogQuoted(name) + ".", 30);
}

bool TfrmMain::KnownTask(const AnsiString& name) const {
    // A run of PLAYSTEPS may be stopped by its name too; it is in no list.
    if (TaskThreads().FindTaskThread(name) >= 0) return true;
    for (int i = 0; TaskList && i < TaskList->Count(); ++i)
        if (SameText(TaskList->GetTask(i)->Name, name)) return true;
    return false;
}

void TfrmMain::KillTask(const AnsiString& name) {
    const int index = TaskThreads().FindTaskThread(name);
    if (index >= 0) {
        TaskThreads().TerminateTaskThread(index);
        return;
    }
    // A known task that is not running needs no word; a name that matches nothing does.
    if (!KnownTask(name)) Log("Kill: there is no task named " + LogQuoted(name) + ".", 30);
}

void TfrmMain::ReceiveTaskCommand(UINT msg, WPARAM wParam, LPARAM lParam) {
    const bool launch = msg == TVM_LAUNCHTASK;
    const TMessageText text = PeekMessageText(wParam, lParam);
    const int index = launch && text.Read && TaskList ? IndexOfPostedName(*TaskList, text.Text) : -1;
    const bool valid = text.Read && (launch ? index >= 0 : KnownTask(text.Text));
    // The atom is given back whenever it reads as a text of ours - a string atom of the length
    // the message gives, naming no window class - whether or not a task has that name. Kept, it
    // would stay in the session's one atom table for good: a few thousand names that are no task
    // fill it, and then no program can add an atom and no DDE conversation reaches us; and a
    // kept "BACKUP" would make every later post of "Backup" arrive as "BACKUP". Anything else may
    // be any program's atom - a window class's, a DDE name's - and is left to its owner.
    const bool ours = valid || (text.LengthMatches && !text.NamesWindowClass);
    if (text.Read && ours) ReleaseMessageText(text);
    if (valid) {
        if (launch)
            LaunchTask(TaskList->GetTask(index)->Name, StartBy::LaunchMessage);
        else
            KillTask(text.Text);
        return;
    }
    const AnsiString what = !text.Read                ? AnsiString("carries no text")
                            : index == SeveralTasks ? "names several tasks, each in another case, so none was run: " +
                                                          LogQuoted(text.Text)
                                                    : "names no task of the list: " + LogQuoted(text.Text);
    // An unread atom counts as the empty name.
    LogIgnoredOnce(msg, text.Read ? text.Text : AnsiString(),
                   AnsiString("Ignored a posted ") + (launch ? "launch" : "stop") + " command that " + what + " (atom " +
                       IntToStr(int(wParam)) + "); the atom was " +
                       (text.Read && ours && text.StringAtom ? "given back" : "left to its owner") +
                       ". Further such commands " + (text.Read ? "of that name " : "") +
                       "are ignored without a word.");
}

void TfrmMain::LogIgnoredOnce(UINT msg, const AnsiString& name, const AnsiString& line) {
    const auto key = std::make_pair(msg, name);
    if (FIgnoredMessages.count(key)) return;
    // Any program can post names without end: what is kept of them, and what they add to the
    // log, stop at a bound.
    if (FIgnoredMessages.size() < MaxIgnoredNamesLogged) {
        FIgnoredMessages.insert(key);
        Log(line, 30);
    } else if (!FIgnoredBeyondBound) {
        FIgnoredBeyondBound = true;
        Log("Ignored posted launch and stop commands of more names than the " + IntToStr(int(MaxIgnoredNamesLogged)) +
                " logged; those of further names are ignored without a word until the launcher starts again.",
            30);
    }
}

void TfrmMain::PlaySteps(const TStringList& steps) {
    // A task of its own, in no list; kept here for as long as its run needs it.
    auto task = std::make_shared<TVTask>();
    task->Name = "Task Interpreter";
    task->Steps.Assign(steps);
    task->StepCount = steps.Count();
    FPlayStepsTasks.push_back(task);
    task->Run(&TVLogObj);
}

void TfrmMain::ShutdownByTask() {
    Log("Taskvane Launcher shutdown.", 20);
    PostStatus("Taskvane Launcher shutdown (by a task).");
    AppControl().Terminate();
}

void TfrmMain::SystemExecuteMacro(const TStringList& lines) {
    const LauncherMacro macro = ParseMacro(lines);
    switch (macro.Command) {
    case MacroCommand::ClearLog:
        // The box waits for the user; the caller of the macro must not wait with it. It is
        // shown once the macro has been answered.
        if (!TVLogObj.ClearLog(false)) PostMessageA(Handle(), WM_TELLCLEARFAILED, 0, 0);
        break;
    case MacroCommand::Launch: LaunchTask(macro.TaskName, StartBy::LaunchMacro); break;
    case MacroCommand::Update: ReloadTasks(false); break;
    case MacroCommand::Kill: KillTask(macro.TaskName); break;
    case MacroCommand::KillTaskvane: ShutdownByTask(); break;
    case MacroCommand::PlaySteps: PlaySteps(macro.Steps); break;
    case MacroCommand::None:
        Log("Unknown DDE command: " + LogQuoted(lines.Count() > 0 ? lines[0] : AnsiString()) + ".", 30);
        break;
    }
}

bool TfrmMain::AppMessage(MSG& msg) {
    // Commands and hotkeys come to the window procedure, where they also arrive while a
    // message box runs its own loop (those posted to the thread too, by ThreadCommandHook);
    // nothing is left for the loop's hook.
    return false;
}

LRESULT TfrmMain::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case TVM_LAUNCHTASK:
    case TVM_KILLTASK: ReceiveTaskCommand(msg, wParam, lParam); return 0;
    case TVM_ENABLE: SetProcessing(true); return 0;
    case TVM_DISABLE: SetProcessing(false); return 0;
    case TVM_SHUTDOWN: ShutdownByTask(); return 0;
    case WM_TELLCLEARFAILED: TTVLogger::TellClearFailed(); return 0;
    case WM_HOTKEY: {
        MSG m{};
        m.hwnd = Handle();
        m.message = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        TVWTrigger->TVAppHandler(m);
        return 0;
    }
    // System broadcasts go to the system-event runners, whatever the processing state.
    case WM_TIMECHANGE: TVWTrigger->DoTimeChange(); return 0;
    case WM_COMPACTING: TVWTrigger->DoMemChange(); return 0;
    case WM_DEVMODECHANGE: TVWTrigger->DoDevChange(); return 0;
    case WM_DISPLAYCHANGE: TVWTrigger->DoDispChange(); return 0;
    case WM_PALETTECHANGED: TVWTrigger->DoPalChange(); return 0;
    case WM_SPOOLERSTATUS: TVWTrigger->DoSpoolChange(); return 0;
    // Back from sleep: what fell due while the machine slept is late, whatever the clock of the
    // scan before the sleep says.
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) TVTTrigger->SystemResumed();
        return TRUE;
    // The session ends: the process goes without its loop ending.
    case WM_ENDSESSION:
        if (wParam) ClearRunningMarksOnEnd();
        return 0;
    default: return TForm::WndProc(msg, wParam, lParam);
    }
}

void TfrmMain::FeedEventLog() {
    if (!LogTail.IsOpen() || !frmEventLog || !frmEventLog->Visible()) return;
    std::vector<AnsiString> lines;
    // The window keeps its last MaxLines lines: a long log that it was opened on, or that grew
    // while it was hidden, is not read whole into memory on this thread.
    LogTail.ReadNewLines(Preferences->LogFile, [&](const AnsiString& line) { lines.push_back(line); },
                         TfrmEventLog::MaxLines);
    frmEventLog->AddLogLines(lines);
}

void TfrmMain::ForgetEndedPlaySteps() {
    if (FPlayStepsTasks.empty()) return;
    std::set<const TVTask*> running;
    TTaskThreadRegistry& threads = TaskThreads();
    for (int i = 0; i < threads.Count(); ++i)
        if (auto* run = dynamic_cast<TVTaskInterpreter*>(threads.ThreadAt(i))) running.insert(run->GetTask().get());
    FPlayStepsTasks.erase(std::remove_if(FPlayStepsTasks.begin(), FPlayStepsTasks.end(),
                                         [&](const TVTaskPtr& t) { return running.count(t.get()) == 0; }),
                          FPlayStepsTasks.end());
}

void TfrmMain::tmrCheckRegTimer() {
    FeedEventLog();
    // Stopped while it works, so a slow reload never overlaps the next tick; started again
    // however the tick ends.
    tmrCheckReg->SetEnabled(false);
    struct Restart {
        TTimer* Timer;
        ~Restart() {
            try {
                Timer->SetEnabled(true);
            } catch (...) {
                HandleCurrentException("poll timer");
            }
        }
    } restart{tmrCheckReg};

    FollowChangeFlag(ChangeFlag::SettingsChange, [this] { return ReloadTasks(false); });
    FollowChangeFlag(ChangeFlag::PrefsChanged, [this] {
        Preferences->Load();
        tmrCheckReg->SetInterval(PeriodMs(Preferences->ScanTime));
        TVTTrigger->SetScanTime(static_cast<int>(PeriodMs(Preferences->ScanTime)));
        ApplyLogPreferences();
        return ReloadTasks(false);
    });
    if (TaskThreads().ReapFinishedThreads()) PostPlainMessage(FindAdministratorWindow(), TVM_TASKENDED);
    ForgetEndedPlaySteps();
}

bool TfrmMain::CloseQuery() {
    AppControl().Terminate();
    return true;
}

void TfrmMain::FormClose() {
    LogTail.Close();
    FreeThreadList();
    ClearRunningMarksOnEnd();
}

void TfrmMain::ClearRunningMarksOnEnd() {
    try {
        TVPreferences::ClearRunningMarks();
    } catch (...) {
        // Nothing to tell on the way out; the next start clears them.
    }
}

void TfrmMain::mnuExitClick() {
    if (Preferences && Preferences->WarnOnShutdown) {
        // No second menu over the question.
        TrayIcon->PopupMenu = nullptr;
        int answer = idNo;
        try {
            answer = MessageBoxes().Show(
                "If you close Taskvane your tasks will not be performed! Are you sure you want to quit?",
                "Quit Taskvane", mbYesNo | mbIconQuestion | mbDefButton2 | MB_TOPMOST);
        } catch (...) {
            TrayIcon->PopupMenu = pumTrayMenu;
            throw;
        }
        TrayIcon->PopupMenu = pumTrayMenu;
        if (answer != idYes) return;
    }
    Log("Taskvane Launcher shutdown.", 20);
    PostPlainMessage(FindAdministratorWindow(), TVM_LAUNCHERCLOSING);
    if (frmEventLog && frmEventLog->Visible() && Preferences) {
        // Open again where it was at the next start.
        Preferences->Load();
        Preferences->ErrorLogTop = frmEventLog->Top();
        Preferences->ErrorLogLeft = frmEventLog->Left();
        Preferences->ErrorLogWidth = frmEventLog->Width();
        Preferences->ErrorLogHeight = frmEventLog->Height();
        Preferences->ErrorLogOpen = true;
        Preferences->Save();
    }
    AppControl().Terminate();
}

void TfrmMain::TrayIconDblClick() {
    if (HWND admin = FindAdministratorWindow()) {
        SetForegroundWindow(admin);
        return;
    }
    Shell().Execute("open", ProgramFolder() + "SETTINGS.EXE", "", ProgramFolder(), swShowNormal);
}

void TfrmMain::mnuOpenClick() { TrayIconDblClick(); }

void TfrmMain::mnuHelpClick() {
    if (Application) Application->HelpJump("Welcome");
}

void TfrmMain::ViewEventLog1Click() {
    if (!frmEventLog) return;
    frmEventLog->Show();
    // What the log holds now, without waiting for the poll timer.
    FeedEventLog();
}

void TfrmMain::menuEnableClick() { SetProcessing(!FProcessingMark); }

void TfrmMain::AppException(const ExceptionReport& report) {
    AnsiString text = report.ClassName + " in " + report.Where + ": " + report.Message;
    if (text.size() > 511) text.resize(511);
    // Reports may come from any thread at once.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::FILE* f = std::fopen(ErrorReportFile().c_str(), "ab");
    if (!f) {
        if (Application) Application->ShowException(report);
        return;
    }
    const AnsiString line = "(" + DateTimeToStr(Now()) + ") Taskvane: " + text + "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}
