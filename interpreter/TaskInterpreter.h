// TVTaskInterpreter: the worker thread that runs one task's step lines from first to last.
//
// One instance per running task. TVTask::Run constructs it (it starts running as its
// constructor ends) and hands it to the running-thread registry, which asks it to stop and
// deletes it once it has finished. Everything the run hands to the GUI thread (status texts,
// freeing the journal control, starting a follow-on task) goes through TThread::Synchronize.
#pragma once

#include "classlib/Thread.h"
#include "interpreter/RunRules.h"
#include "taskmodel/Task.h"

#include <functional>
#include <map>
#include <memory>

class TTVLogger;
class TJournalProxy;
class TVTaskInterpreter;
class TinetFTP;
class TinetNetDial;

// A step handler given from outside the keyword table, called with the run and the step's
// parameter text. Tests use these to have steps succeed, fail, stop or block on demand.
using StepHandlerFunc = std::function<StepResult(TVTaskInterpreter& run, AnsiString params)>;
// Keyword -> handler. Consulted only for keywords the table does not know.
using ExtraStepHandlers = std::map<AnsiString, StepHandlerFunc>;

// How starting a follow-on task went.
enum class FollowOnResult {
    Started,
    NoTaskList,  // the run's task belongs to no list any more
    NotFound,    // no task of that name
};
// Looks up a task by name and runs it; always called on the GUI thread. The launcher installs
// one that searches its current task list; without one, the run's own task's list is searched.
using FollowOnStarter = std::function<FollowOnResult(const AnsiString& name, TTVLogger* logger)>;
// Installed on the GUI thread while no run is going (normally at program start).
void SetFollowOnStarter(FollowOnStarter starter);

class TVTaskInterpreter final : public TThread {
public:
    // task: the task to run (kept alive by the run); logger: may be null; journal: the
    // journal control for RECORD steps or null, owned by the run from here on (it frees it
    // on the GUI thread). The run's working copy of the task is taken here, on the calling
    // thread, which is the one that may change the task meanwhile. The thread is running when
    // the constructor returns.
    TVTaskInterpreter(TVTaskPtr task, TTVLogger* logger, TJournalProxy* journal,
                      ExtraStepHandlers extraHandlers = {});
    // Asks the run to stop and waits for its end, serving calls to the GUI thread meanwhile.
    ~TVTaskInterpreter() override;

    // --- The run loop (Execute calls RunSteps) ---

    // Runs the steps and the end-of-run actions; false when the last step failed.
    bool RunSteps();

    // --- For step handlers (worker thread) ---

    // Logs "<task name>::" + text at level; false without a logger or when not written.
    bool Log(const AnsiString& text, int level);
    // Stamps the text with the date and time and has the GUI thread post it to the
    // administrator's window (when it exists); waits for that.
    void PostStatus(const AnsiString& text);
    // The step the run is on; ENDLOOP moves it back.
    int GetStepIndex() const { return StepIndex; }
    void SetStepIndex(int index) { StepIndex = index; }
    // Has the end of the run start the task of that name (the WAIT step's time-out action).
    void RequestFollowOnTask(const AnsiString& name);
    // The task being run and the private copy made when the run started. The run reads its
    // steps, name and disabled steps from the copy; of the task itself it only writes
    // Executing.
    const TVTaskPtr& GetTask() const { return Task; }
    TVTask* GetTaskCopy() const { return TaskCopy.get(); }
    TTVLogger* GetLogger() const { return Logger; }
    TJournalProxy* GetJournal() const { return Journal.get(); }
    // The last status text, as stamped by PostStatus.
    AnsiString GetLastStatus() const { return LastStatus; }

    // --- Dispatch (StepDispatch.cpp) ---

    // Calls the handler of keyword with the line's parameter text. A keyword outside the table
    // (another case, none at all) fails the step with a line naming it; so does a
    // keyword whose handler this build does not have.
    StepResult DispatchStep(const AnsiString& keyword, const AnsiString& line);
    // True for the keywords of the table (exact, case-sensitive).
    static bool IsStepKeyword(const AnsiString& keyword);

    // Loop steps.
    StepResult DoBeginLoop(AnsiString params);
    StepResult DoEndLoop(AnsiString params);
    // Window steps (WindowSteps.cpp).
    StepResult DoMaximize(AnsiString params);
    StepResult DoMinimize(AnsiString params);
    StepResult DoRestore(AnsiString params);
    StepResult DoHide(AnsiString params);
    StepResult DoUnhide(AnsiString params);
    StepResult DoCloseWind(AnsiString params);
    StepResult DoFocus(AnsiString params);
    StepResult DoFindText(AnsiString params);
    StepResult DoWait(AnsiString params);
    // SEND (SendKeys.cpp).
    StepResult DoSend(AnsiString params);

    // Program, document, file and directory steps (win/FileSteps.cpp).
    StepResult DoStart(AnsiString params);
    StepResult DoOpen(AnsiString params);
    StepResult DoPrint(AnsiString params);
    StepResult DoCopy(AnsiString params);
    StepResult DoMove(AnsiString params);
    StepResult DoRename(AnsiString params);
    StepResult DoDelete(AnsiString params);
    StepResult DoMakeDir(AnsiString params);
    StepResult DoRemDir(AnsiString params);
    StepResult DoCd(AnsiString params);
    // A file or directory step that failed: one level-90 line says what and why (the run adds
    // its "command failed" line). FileStepResult: StepOk when why is empty.
    StepResult FileStepFailed(const AnsiString& what, const AnsiString& why);
    StepResult FileStepResult(const AnsiString& what, const AnsiString& why);
    // START, OPEN and PRINT: the shell's request. What it could not start, open or print fails
    // the step with a level-90 line, as a failed file step does.
    StepResult AskShell(const AnsiString& what, const AnsiString& verb, const AnsiString& file,
                        const AnsiString& params, const AnsiString& dir, int showCmd);
    // System, DDE, sound, pause, message and reminder steps (win/SystemSteps.cpp).
    StepResult DoOs(AnsiString params);
    StepResult DoDde(AnsiString params);
    StepResult DoSound(AnsiString params);
    StepResult DoPause(AnsiString params);
    StepResult DoMessage(AnsiString params);
    StepResult DoReminder(AnsiString params);
    // SCRIPT (win/ScriptStep.cpp) and RECORD (win/RecordStep.cpp).
    StepResult DoScript(AnsiString params);
    StepResult DoRecord(AnsiString params);
    // Network steps (win/NetSteps.cpp): the FTP connection that stays open across steps, the
    // one-shot transfers, mail and dial-up.
    StepResult DoFtpLogin(AnsiString params);
    StepResult DoFtpLogout(AnsiString params);
    StepResult DoFtpCd(AnsiString params);
    StepResult DoFtpUploadEx(AnsiString params);
    StepResult DoFtpDnloadEx(AnsiString params);
    StepResult DoFtpDelete(AnsiString params);
    StepResult DoFtpRename(AnsiString params);
    StepResult DoFtpMakeDir(AnsiString params);
    StepResult DoFtpRemDir(AnsiString params);
    StepResult DoFtpUpload(AnsiString params);
    StepResult DoFtpDownload(AnsiString params);
    StepResult DoSmtp(AnsiString params);
    StepResult DoPop(AnsiString params);
    StepResult DoInternet(AnsiString params);

protected:
    void Execute() override;

private:
    // One step: the line is logged, dispatched and its result logged. An exception out of the
    // handler fails the step, its message logged at level 90.
    StepResult RunStep(const AnsiString& line);
    // End-of-run actions that must not keep the later ones from running.
    void EndAction(const char* what, const std::function<void()>& action);
    void NotifyTaskStarted();
    void SendStatusText();  // GUI thread
    void FreeJournal();     // GUI thread
    void StartFollowOnTask();
    // Network steps (win/NetSteps.cpp).
    // The trail file of the FTP steps: emptied or created as FtpLogOverwrite says, then one
    // line appended per protocol line; a name that is empty or "0" means none.
    void OpenFtpOutputFile();
    void AppendFtpOutput(const AnsiString& line);
    // A new FTP component with its trail bound, made on this (the run's) thread.
    std::unique_ptr<TinetFTP> NewFtpComponent();
    // A step on the open connection: act on it; a component error fails the step (posting
    // the task name and failedText when given). Without a connection (no FTPLOGIN before)
    // the step fails with a level-90 line naming it.
    StepResult OnConnection(const char* keyword, const char* failedText,
                            const std::function<void(TinetFTP&)>& act);
    // FTPUPLOADEX and FTPDNLOADEX on the open connection.
    StepResult TransferOnConnection(AnsiString params, bool upload);
    // A one-shot transfer (FTPUPLOAD, FTPDOWNLOAD) on a connection of its own.
    StepResult OneShotTransfer(AnsiString params, bool upload);
    // The end of the run: an FTP connection still open is logged off (errors ignored) and
    // freed here, on the thread that made it.
    void CloseFtpConnection();
    // Writes a script's changes back to the task file under the start name (ScriptStep.cpp).
    void SaveScriptChanges(const AnsiString& startName);
    // GUI thread: replays RecordingFile; false, with the control's LastError, when it could not.
    bool PlayJournal();

    TVTaskPtr Task;
    // The name the task had when the run started: log lines, marks and the write-back use it.
    AnsiString StartName;
    TTVLogger* Logger;
    std::unique_ptr<TJournalProxy> Journal;
    ExtraStepHandlers ExtraHandlers;
    std::unique_ptr<TVTask> TaskCopy;
    int StepIndex = -1;
    LoopRegister Loop;
    bool NextTaskPending = false;
    AnsiString NextTaskName;
    AnsiString LastStatus;
    // The task file of the run's task, taken when the run was made: the script write-back
    // goes there.
    AnsiString TaskFileName;
    // The task as the run's scripts left it: made by the first SCRIPT step, from TaskCopy.
    // The run goes on with TaskCopy's steps; what the scripts changed reaches the file at the
    // end of the run.
    std::unique_ptr<TVTask> ScriptTask;
    // The file the RECORD step hands to PlayJournal.
    AnsiString RecordingFile;
    // Network steps.
    std::unique_ptr<TinetFTP> FtpConnection;  // the run's open FTP connection, null when none
    AnsiString FtpLogFile;                    // trail file of the last FTP step that named one
    int FtpLogOverwrite = 0;
    TinetNetDial* DialUp = nullptr;           // the INTERNET step's component while it runs
    AnsiString HangUpEntry;
};
