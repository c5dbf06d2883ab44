// TfrmMain: the launcher's hidden main form (class "TfrmMain", caption "Taskvane Task
// Service"). It holds the preferences and the task list, the log, the triggers, the poll
// timer and the DDE server, and answers the commands of the administrator and the task
// threads.
//
// The window is made only once start-up has succeeded, so the administrator never finds a
// launcher that is about to end; the DDE server, the poll timer and the message hook start
// then too. Commands posted to the window are handled in its window procedure, so they are
// also served while a message box (the late question) runs its own loop.
#pragma once

#include "classlib/Dde.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/Forms.h"
#include "classlib/Timer.h"
#include "launcher/LauncherRules.h"
#include "launcher/TaskStart.h"
#include "taskmodel/LogTail.h"
#include "taskmodel/Logger.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskList.h"

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class TmdTray;
class TPopupMenu;
class TTVWinTrigger;
class TTVTimerTrigger;
class TTVWindowTrigger;
class TfrmEventLog;
class TfrmReminder;

class TfrmMain : public TForm {
public:
    explicit TfrmMain(TComponent* owner = nullptr);
    ~TfrmMain() override;

    // Everything start-up needs. On any failure the user has been told and the application
    // asked to terminate; StartedUp() then stays false and nothing runs.
    void FormCreate();
    bool StartedUp() const { return FStartedUp; }

    // Reloads the task list from the (perhaps changed) task file under the lock, taken with one
    // look. False when the lock could not be had or the file not read: the old list stays, the
    // error is logged at level 90, the lock is free and the triggers run on untouched.
    // lockHeld: the caller holds the lock already (the timer trigger deciding its runs), and
    // keeps it.
    bool ReloadTasks(bool lockHeld);
    static bool IsProcessing();
    // Takes the one-time "FirstRun" value out of the registry: true when it was set.
    static bool TakeFirstRun();
    void SetProcessing(bool on);
    // A status text for the administrator, dropped when it is not running.
    void PostStatus(const AnsiString& text);

    void SystemExecuteMacro(const TStringList& lines);
    // The application's pre-dispatch hook.
    bool AppMessage(MSG& msg);
    void tmrCheckRegTimer();
    void AppException(const ExceptionReport& report);

    // Tray menu actions (the menu itself comes with the tray icon).
    void mnuExitClick();
    void TrayIconDblClick();
    void mnuOpenClick();
    void mnuHelpClick();
    void ViewEventLog1Click();
    void menuEnableClick();

    // Clears the running marks as the launcher ends, by any way it ends that it sees: a run
    // cut off by the end would otherwise read "Running" while no launcher runs.
    static void ClearRunningMarksOnEnd();

    // The folder of the running executable, with a trailing backslash.
    static AnsiString ProgramFolder();
    // Where the exception handler appends its reports.
    static AnsiString ErrorReportFile();

    // Set by start-up once the event-log window exists.
    TfrmEventLog* frmEventLog = nullptr;
    // The reminder window start-up makes after the event-log window, owned here. Only the
    // form is made: its window exists while it is shown, and nothing shows this one. The
    // REMINDER step makes and frees reminder windows of its own on the task's thread.
    std::unique_ptr<TfrmReminder> Reminder;

    // Components, in the order they are made.
    TPopupMenu* pumTrayMenu;
    TmdTray* TrayIcon;
    TTVWinTrigger* TVWTrigger;
    TTVTimerTrigger* TVTTrigger;
    TTimer* tmrCheckReg;
    TTVLogger TVLogObj;
    TTVWindowTrigger* TVWndTrigger;
    std::unique_ptr<TDdeServerConv> System;

    TLogTail LogTail;
    std::unique_ptr<TVPreferences> Preferences;
    std::unique_ptr<TVTaskList> TaskList;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool CloseQuery() override;  // FormCloseQuery
    void FormClose() override;

private:
    // Start-up ends here when it cannot go on: message shown already; terminate.
    void AbandonStartUp();
    void StartAdministrator(const AnsiString& verb, const AnsiString& file);
    bool ChooseTaskFile();
    // What the start found of a save that did not end (TVTaskList::TakeNewBeside), to be
    // logged once the log is set up; false when the start cannot go on (said already).
    bool TakeNewBeside(const AnsiString& file);
    std::vector<AnsiString> FStartNotes;
    void LaunchTask(const AnsiString& name, StartBy by);
    void KillTask(const AnsiString& name);
    // A task of the list, or a run going on, by that name (without regard to case).
    bool KnownTask(const AnsiString& name) const;
    // A posted launch or stop: acted on only when it names a task (a launch:
    // IndexOfPostedName); its atom is given back whenever it reads as a text of ours.
    void ReceiveTaskCommand(UINT msg, WPARAM wParam, LPARAM lParam);
    // Logs line for an ignored posted command of that message and name, once a run, for the
    // first MaxIgnoredNamesLogged of them; once more that further ones are not logged.
    void LogIgnoredOnce(UINT msg, const AnsiString& name, const AnsiString& line);
    void PlaySteps(const TStringList& steps);
    void ShutdownByTask();
    void FeedEventLog();
    // The logger takes the log file, threshold and on/off from the preferences.
    void ApplyLogPreferences();
    // Start-up: clears the holding marks that a launcher left in the file.
    void ReleaseHeldTasks();
    // Frees the step-list tasks of PLAYSTEPS whose runs are gone.
    void ForgetEndedPlaySteps();
    void Log(const AnsiString& text, int level) { TVLogObj.LogEvent(text, level); }
    // The check mark of the processing switch in the tray menu.
    void SetProcessingMark(bool on);

    bool FStartedUp = false;
    bool FProcessingMark = false;  // the check mark of the processing switch
    AnsiString FLastReloadError;   // logged once until a reload succeeds
    std::vector<TVTaskPtr> FPlayStepsTasks;
    // (message, name) of the posted commands ignored and logged so far, the name empty for an
    // atom that could not be read: each is logged once a run, up to MaxIgnoredNamesLogged.
    static constexpr size_t MaxIgnoredNamesLogged = 100;
    std::set<std::pair<UINT, AnsiString>> FIgnoredMessages;
    bool FIgnoredBeyondBound = false;  // told that further ignored names go unlogged
};

extern TfrmMain* frmMain;
