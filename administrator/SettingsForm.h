// TfrmSettings: the administrator's main window (class "TfrmSettings", caption "Taskvane4
// Settings", which is how the launcher finds it): the task list, its menus, tool bar and
// status bar, the scan timer that follows the launcher's changes to the task file, and the
// commands to and from the launcher.
//
// Commands the launcher posts arrive in the window procedure, so they are served also while
// a message box or a dialog runs its own loop. Dialogs of their own (task properties, the
// new-task wizard, preferences, the log viewer, printed reports, shortcuts) are forms of
// their own files; this window calls them from its menu handlers.
#pragma once

#include "classlib/ComCtrls.h"
#include "classlib/Controls.h"
#include "classlib/Dde.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/Timer.h"
#include "taskmodel/Preferences.h"

#include <vector>

#include <set>
#include <utility>
#include "taskmodel/Task.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>

class TfrmRecentMessages;

// The class library's standard text of an exception: "Exception <class> in module <file> at
// <address counted from the module's start, eight hex digits>." then a line feed and the message
// ended by a full stop; at most 511 characters.
AnsiString ExceptionReportText(const ExceptionReport& report);

class TfrmSettings : public TForm {
public:
    explicit TfrmSettings(TComponent* owner = nullptr);
    ~TfrmSettings() override;

    // The start-up of the window: preferences, the launcher, the task file, the list. When it
    // cannot go on (no task file) the user has been told and the application asked to end;
    // StartedUp() then stays false.
    void FormCreate();
    bool StartedUp() const { return FStartedUp; }
    // Stores the window's placement and bars in the preferences and saves them (only the
    // values this window owns). Called once when the program ends, while the window exists.
    void FormDestroy();

    // False until the window was first shown: the launcher's messages are ignored until then.
    bool AcceptMessages = false;
    std::unique_ptr<TVPreferences> Preferences;
    bool SortDescending = true;
    int SortColumn = 0;

    // Controls and components.
    // The cool bar's bands: the task tool bar, the application tool bar, the picture panel.
    TCoolBar* CoolBar1;
    TToolBar *ToolBar4, *ToolBar3;
    TPanel* pnlImage;
    TImage* imgTaskvane;
    static constexpr int ImagePanelWidth = 120, ImagePanelHeight = 46;
    TListView* lstProcesses;
    TStatusBar* stbStatusBar;
    TToolButton *comNew, *comLaunch, *comProperties, *comDelete, *comToggle, *comViewLog;
    TTimer* tmrScan;
    TPopupMenu* popTaskList;
    std::unique_ptr<TDdeServerConv> System;
    // Made by start-up, before the task file is read, so that status texts always have it.
    TfrmRecentMessages* frmRecentMessages = nullptr;

    // The row selected in the list and its task (nullptr for none, or a row whose task was
    // not found at the last refresh).
    int SelectedRow() const;
    TVTaskPtr SelectedTask() const;
    TVTaskPtr RowTask(int row) const;

    // Event handlers, bound by name to the table's controls and menu items.
    void FormShow() override;
    void tmrScanTimer();
    void mnuFileClick();
    void popTaskListPopup();
    void AppException(const ExceptionReport& report);
    void comNewClick();
    void mnuNewTaskClick();
    void mnuNewScriptClick();
    void mnuOpenScriptClick();
    void comPropertiesClick();
    void mnuTaskPropertiesClick();
    void lstProcessesDblClick();
    void itmPropertiesClick();
    void comDeleteClick();
    void mnuCloneClick();
    void itmCopyClick();
    void mnuStatusClick();
    void itmStatToggleClick();
    void itmRefreshNowClick();
    void mnuAutoRefreshClick();
    void itmViewToolbarClick();
    void itmStatusbarClick();
    void itmRecentMessagesClick();
    void mnuViewLogClick();
    void GeneralPreferences1Click();
    void HelpContents1Click();
    void ExtraScriptingHelp1Click();
    void AboutTaskvane1Click();
    void Exit1Click();
    void lstProcessesClick();
    void lstProcessesColumnClick(int column);
    void lstProcessesEdited(int row, AnsiString& newName);
    void lstProcessesKeyUp(WORD key);

    // Printed reports on the default printer, and shell shortcuts that start a task.
    void intPrintTaskListClick();
    void itmPrintPropertiesClick();
    void itmPrintStepsClick();
    // Puts a shortcut for the selected row's task into the special folder (a CSIDL); does
    // nothing without a task. Returns the shortcut's path, empty when none was made.
    AnsiString CreateShortcut(int folderId);
    void itmOnDesktopClick();
    void OnStartMenu1Click();
    void itmInStartupClick();
    void itmInPersonalClick();

    // Commands to and from the launcher.
    void comLaunchClick();
    void mnuLaunchClick();
    void mnuEndTaskClick();
    void comToggleClick();
    void mnuStartLauncherClick();
    // A message of the launcher or a task thread; true when it was one.
    bool AppMessage(const MSG& msg);
    void SystemExecuteMacro(const TStringList& lines);

    // The processing state shown by comToggle (caption, picture, hint).
    void ShowProcessing(bool on);
    // A status text: the status bar's second panel and the recent messages.
    void ShowStatus(const AnsiString& text, bool toRecentMessages);
    // A save the user waits for waits for another program's hold: text says for what, "" once
    // the wait is over. Meanwhile the window answers, shows the wait cursor and takes no
    // input (the program's windows are disabled, as under a message box), and the scan timer
    // leaves the list alone.
    void ShowServedWait(const AnsiString& text);
    // What the start found of a save that did not end (TVTaskList::TakeNewBeside): logged and
    // shown in the status; a file beside that could not be taken is also told in a box.
    void TakeNewBeside(const AnsiString& file);
    // A line in the launcher's log, when the preferences keep one.
    void LogEvent(const AnsiString& text, int level);
    bool ServedWait() const { return FServedWait; }
    // A status text or a task start of the launcher's. Texts and running marks that arrive
    // faster than anyone reads them are gathered: the recent messages get every text at once,
    // the status bar shows the latest and the list's running marks are read again once, within
    // StatusDelayMs, so that a busy launcher never keeps the window from answering.
    void ShowLauncherStatus(const AnsiString& text, bool toRecentMessages);
    static constexpr unsigned StatusDelayMs = 50;

    // Starts the launcher of the program folder through the shell.
    void StartLauncher();

    // Where the unhandled exceptions are reported: the program folder + "tverr.tve".
    static AnsiString ErrorReportFile();

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool CloseQuery() override;
    void FormClose() override;

private:
    bool FindTaskFile();
    void ApplyPlacement();
    void BindEvents();
    void DeleteWithConfirmation();
    void ShowPropertiesOfSelection();

    void ShowPendingStatus();
    // The status bar's text, or, while a save waits, the text it shows once the wait is over.
    void PutStatusText(const AnsiString& text);
    // A posted text that is no text of ours: ignored, its atom left to its owner, and each
    // kind of such message logged once a run.
    void IgnoreMessage(UINT msg, const AnsiString& why, WPARAM wParam);

    bool FStartedUp = false;
    std::set<std::pair<UINT, AnsiString>> FIgnoredMessages;
    bool FShownOnce = false;
    TTimer* FStatusTimer = nullptr;
    AnsiString FPendingStatus;
    bool FStatusPending = false;
    bool FServedWait = false;
    AnsiString FStatusAfterWait;  // what the status shows once the wait is over
    std::vector<HWND> FDisabledForWait;
    HIMAGELIST FTaskImages[3] = {}, FAppImages[3] = {}, FListImages = nullptr;
    HBITMAP FImagePicture = nullptr;
};

extern TfrmSettings* frmSettings;

// The tool bar's pictures by index.
enum : int { imgNew = 0, imgProperties = 1, imgRun = 2, imgDelete = 3, imgStop = 4 };
enum : int { imgViewLog = 0, imgPause = 1, imgResume = 2 };
