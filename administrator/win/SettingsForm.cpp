/*
 * Builds and drives the main settings window: an owner-data task list, two tool bars and a picture
 * in a cool bar, a status bar, the main and popup menus, a scan timer and a status timer.
 * FormCreate sets up in a fixed order: preferences, the launcher check, placement, the
 * recent-messages window, finding the task file, loading and backing it up, sorting, and opening
 * the DDE topic. FormClose and FormDestroy save back only the fields this window owns. Status
 * texts pass through PutStatusText, which holds them back while a save waits for the file;
 * ShowServedWait disables the thread's shown windows for that wait. Launcher texts are coalesced
 * by the status timer, so a burst updates the bar only once.
 */
#include "administrator/SettingsForm.h"

#include "administrator/AboutTaskvane.h"
#include "administrator/AddTaskWizard.h"
#include "administrator/AdminRules.h"
#include "administrator/AdminTaskList.h"
#include "administrator/GetFileName.h"
#include "administrator/LogfileViewer.h"
#include "administrator/Pictures.h"
#include "administrator/Preferences.h"
#include "administrator/Properties.h"
#include "administrator/RecentMessages.h"
#include "classlib/Application.h"
#include "classlib/DateTime.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/FileIO.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "taskmodel/Messages.h"
#include "taskmodel/TaskFileLock.h"

#include <cstdio>
#include <string>

// Set by the constructor and cleared by the destructor only while it still points at that window;
// other forms reach the settings window through it and check it for null.
TfrmSettings* frmSettings = nullptr;

namespace {

const char* const HelpFileName = "TV4.hlp";
const char* const ScriptHelpFileName = "sbe5_000.hlp";
const char* const TaskIde = "TASKIDE.EXE";

// The maker's pages of the web submenu and the Help menu.
const char* const HomePage = "http://www.kelmor.com/";
const char* const SupportPage = "http://www.kelmor.com/support/";
const char* const NewsletterPage = "http://www.kelmor.com/newsletter/";
const char* const ScriptsPage = "http://www.kelmor.com/scripts/";
const char* const ResourcePage = "http://www.kelmor.com/taskvane/";

// The list's cells (sub-items): 4 is the status.
constexpr int cellStatus = 4;

// The launch button's hint while the selected task is not running; lstProcessesClick swaps it with
// StopHint.
const char* const RunHint = "Run Selected Task";
const char* const StopHint = "Stop Selected Task";

TFormDef SettingsDef() {
    TFormDef f;
    f.ClassName = "TfrmSettings";
    f.Caption = "Taskvane4 Settings";
    f.Width = 373;
    f.Height = 197;
    f.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    f.ExStyle = WS_EX_APPWINDOW;
    // The tool bars and the picture panel sit in the cool bar's bands (the constructor puts
    // them there).
    TControlDef taskBar = ToolBar("ToolBar4", CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER);
    TControlDef appBar = ToolBar("ToolBar3", CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER);
    // With no alignment, each tool bar keeps the size its cool-bar band gives it.
    taskBar.Align = appBar.Align = TAlign::None;
    f.Controls = {
        CoolBar("CoolBar1"),
        taskBar,
        appBar,
        Panel("pnlImage", 0, 0, 10, 10),
        Image("imgTaskvane", 0, 0, 10, 10, SS_BITMAP | SS_CENTERIMAGE),
        // Owner data: the rows live in memory and the control asks only for those it paints.
        ListView("lstProcesses", 0, 0, 10, 10, LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_EDITLABELS | LVS_OWNERDATA,
                 TAlign::Client),
        StatusBar("stbStatusBar"),
    };
    return f;
}

std::vector<TMenuDef> MainMenuDef() {
    return {
        SubMenu("mnuFile", "&File",
                {SubMenu("New1", "&New",
                         {MenuEntry("mnuNewTask", "&Task...", ShortCut(VK_INSERT, 0)),
                          MenuEntry("mnuNewScript", "Taskvane &Script...")}),
                 SubMenu("Open1", "&Open", {MenuEntry("mnuOpenScript", "Taskvane &Script")}),
                 MenuSeparator(),
                 MenuEntry("mnuDeleteTask", "&Delete...", ShortCut(VK_DELETE, 0)),
                 MenuEntry("mnuTaskProperties", "P&roperties..."),
                 SubMenu("itmPrint", "&Print",
                         {MenuEntry("intPrintTaskList", "&Task List"), MenuEntry("itmPrintProperties", "&Properties"),
                          MenuEntry("itmPrintSteps", "&Steps")}),
                 MenuSeparator(),
                 SubMenu("itmCreateShortcut", "Create Shortcut",
                         {MenuEntry("itmOnDesktop", "On Desktop"), MenuEntry("OnStartMenu1", "On Start Menu"),
                          MenuEntry("itmInStartup", "In Startup Group"), MenuEntry("itmInPersonal", "In My Documents")}),
                 MenuSeparator(),
                 MenuEntry("mnuLaunch", "Run &Task"),
                 MenuEntry("mnuEndTask", "&End Task"),
                 MenuEntry("mnuClone", "Copy Task", ShortCut('C', ssCtrl)),
                 MenuEntry("mnuStatus", "Enable/D&isable Task"),
                 MenuSeparator(),
                 MenuEntry("mnuProcessing", "Automatic &Processing"),
                 MenuEntry("mnuStartLauncher", "&Start Taskvane Launcher"),
                 MenuSeparator(),
                 SubMenu("mnuWeb", "&Kelmor On The Web",
                         {MenuEntry("itmHomePage", "Kelmor &Home Page..."),
                          MenuEntry("itmSupport", "&Technical Support..."),
                          MenuEntry("itmNewsletter", "Subscribe To Our &Newsletter..."),
                          MenuEntry("itmSampleScripts", "&Sample BASIC Scripts..."),
                          MenuEntry("itmResourceCenter", "Taskvane User &Resource Center...")}),
                 MenuSeparator(),
                 MenuEntry("Exit1", "E&xit...")}),
        SubMenu("mnuView", "&View",
                {MenuEntry("mnuViewLog", "Task &Log..."), MenuSeparator(),
                 MenuEntry("itmRefreshNow", "&Refresh", ShortCut(VK_F5, 0)),
                 MenuEntry("mnuAutoRefresh", "&Auto Refresh"), MenuSeparator(),
                 MenuEntry("itmViewToolbar", "&Toolbar"), MenuEntry("itmStatusbar", "&Status Bar"),
                 MenuEntry("itmRecentMessages", "Recent &Messages..."), MenuSeparator(),
                 MenuEntry("GeneralPreferences1", "&Preferences...")}),
        SubMenu("mnuHelp", "&Help",
                {MenuEntry("HelpContents1", "Help Con&tents...", ShortCut(VK_F1, 0)),
                 MenuEntry("itmHelpResourceCenter", "Taskvane User &Resource Center..."), MenuSeparator(),
                 MenuEntry("ExtraScriptingHelp1", "S&cripting Help..."), MenuSeparator(),
                 MenuEntry("AboutTaskvane1", "A&bout Taskvane...")}),
    };
}

std::vector<TMenuDef> PopupMenuDef() {
    return {
        MenuEntry("itmNew", "New..."),
        MenuEntry("itmDelete", "Delete..."),
        MenuEntry("itmCopy", "Copy"),
        SubMenu("itmPrintPop", "Print...", {MenuEntry("Properties1", "Properties"), MenuEntry("Steps1", "Steps")}),
        MenuSeparator(),
        SubMenu("CreateShortcut1", "Create Shortcut",
                {MenuEntry("itmOnDesktop2", "On Desktop"), MenuEntry("OnStartMenu2", "On Start Menu"),
                 MenuEntry("itmInStartup2", "In Startup Group"), MenuEntry("itmInPersonal2", "In My Documents")}),
        MenuSeparator(),
        MenuEntry("itmToggle", "Enable/Disable Task"),
        MenuSeparator(),
        MenuEntry("itmProperties", "Properties..."),
    };
}

void OpenPage(const char* address) { Shell().Execute("", address, "", "", swShowNormal); }

}  // namespace

// frmSettings is set first, so code run during the rest of construction can already reach this
// window.
TfrmSettings::TfrmSettings(TComponent* owner) : TForm(owner, SettingsDef()) {
    frmSettings = this;
    CloseAction = TCloseAction::Hide;  // the program ends; the window stays for FormDestroy
    SetMainMenu(MainMenuDef());
    popTaskList = AddPopupMenu("popTaskList", PopupMenuDef());
    CoolBar1 = Control<TCoolBar>("CoolBar1");
    ToolBar4 = Control<TToolBar>("ToolBar4");
    ToolBar3 = Control<TToolBar>("ToolBar3");
    pnlImage = Control<TPanel>("pnlImage");
    imgTaskvane = Control<TImage>("imgTaskvane");
    lstProcesses = Control<TListView>("lstProcesses");
    stbStatusBar = Control<TStatusBar>("stbStatusBar");
    lstProcesses->PopupMenu = popTaskList;

    // One image list per picture state, indexes 0 to 2, handed to both tool bars in that order;
    // the destructor destroys them.
    for (int s = 0; s < 3; ++s) FTaskImages[s] = MakeToolBarImages(static_cast<TPictureState>(s));
    FListImages = MakeTaskIcons();
    ToolBar4->SetImages(FTaskImages[0], FTaskImages[1], FTaskImages[2]);
    // Buttons of 54 by 46 pixels; this bar's band below is 4 * 54 wide, one button width for each
    // of its four buttons.
    SendMessageA(ToolBar4->Handle(), TB_SETBUTTONSIZE, 0, MAKELPARAM(54, 46));
    comNew = ToolBar4->AddButton("comNew", "New", "Create a New Task", imgNew);
    comLaunch = ToolBar4->AddButton("comLaunch", "Run", RunHint, imgRun);
    comProperties = ToolBar4->AddButton("comProperties", "Properties", "Task's Properties", imgProperties);
    comDelete = ToolBar4->AddButton("comDelete", "Delete", "Delete Selected Task", imgDelete);
    ToolBar3->SetImages(FTaskImages[0], FTaskImages[1], FTaskImages[2]);
    SendMessageA(ToolBar3->Handle(), TB_SETBUTTONSIZE, 0, MAKELPARAM(51, 46));
    // The second bar shares the image lists, so its pictures are indexed from AppImageBase.
    comToggle = ToolBar3->AddButton("comToggle", "Pause", "", AppImageBase + imgPause);
    comViewLog = ToolBar3->AddButton("comViewLog", "View Log", "View Event Log", AppImageBase + imgViewLog);
    // No row is selected yet; lstProcessesClick enables these three once one is.
    for (TToolButton* b : {comLaunch, comProperties, comDelete}) b->SetEnabled(false);
    // The picture panel: the vane on its dark sky, as in the wizard.
    FImagePicture = MakeWizardPicture(ImagePanelWidth, ImagePanelHeight);
    pnlImage->SetBounds(0, 0, ImagePanelWidth, ImagePanelHeight);
    // The image becomes a child of the panel, so it moves with the panel's band.
    SetParent(imgTaskvane->Handle(), pnlImage->Handle());
    SetWindowPos(imgTaskvane->Handle(), nullptr, 0, 0, ImagePanelWidth, ImagePanelHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    imgTaskvane->SetBitmap(FImagePicture);
    CoolBar1->AddBand(ToolBar4, 4 * 54, 46, false);
    CoolBar1->AddBand(ToolBar3, 2 * 51, 46, false);
    CoolBar1->AddBand(pnlImage, ImagePanelWidth, ImagePanelHeight, true);

    // A first panel 140 pixels wide for the scan interval; -1 lets the second, the status text,
    // take the rest of the width.
    stbStatusBar->SetPanels({140, -1});
    stbStatusBar->SetPanelText(1, "Welcome to Taskvane 4");
    lstProcesses->SetSmallImages(FListImages);
    // Default widths only: ApplyPlacement later sets all six from the saved preferences.
    const struct {
        const char* Caption;
        int Width;
    } columns[] = {{"Task Name", 165}, {"Hotkey", 80}, {"Next Time", 80},
                   {"Next Date", 70},  {"Frequency", 100}, {"Status", 60}};
    for (const auto& c : columns) lstProcesses->AddColumn(c.Caption, c.Width);

    // These three start checked; ApplyPlacement unchecks the tool bar and status bar items when
    // the preferences hide them.
    for (const char* name : {"mnuAutoRefresh", "itmViewToolbar", "itmStatusbar"}) MenuItem(name)->SetChecked(true);

    tmrScan = new TTimer(this);
    tmrScan->SetEnabled(false);
    // The scan ticks every 2.5 seconds, but stays off until FormCreate has found a task file.
    tmrScan->SetInterval(2500);
    tmrScan->SetOnTimer([this] { tmrScanTimer(); });

    FStatusTimer = new TTimer(this);
    FStatusTimer->SetEnabled(false);
    // Off until ShowLauncherStatus starts it; ShowPendingStatus turns it off again, so each burst
    // of launcher texts gets one tick.
    FStatusTimer->SetInterval(StatusDelayMs);
    FStatusTimer->SetOnTimer([this] { ShowPendingStatus(); });

    // Incoming macros on the System topic go to SystemExecuteMacro; FormCreate opens the topic
    // last of all.
    System = std::make_unique<TDdeServerConv>("System");
    System->OnExecuteMacro = [this](const TStringList& lines) { SystemExecuteMacro(lines); };

    BindEvents();
}

TfrmSettings::~TfrmSettings() {
    // The served-wait callback captures this window, so it is cleared before anything else is torn
    // down.
    SetServedWaitNotice({});
    DestroyHandle();
    for (HIMAGELIST l : {FTaskImages[0], FTaskImages[1], FTaskImages[2], FListImages})
        if (l) ImageList_Destroy(l);
    if (FImagePicture) DeleteObject(FImagePicture);
    // Cleared only if it still names this window, so a newer settings window keeps its pointer.
    if (frmSettings == this) frmSettings = nullptr;
}

void TfrmSettings::BindEvents() {
    // Every handler bound this way is a member with no arguments, called through a pointer to
    // member captured by value.
    auto bind = [this](const char* item, void (TfrmSettings::*handler)()) {
        MenuItem(item)->OnClick = [this, handler] { (this->*handler)(); };
    };
    bind("mnuFile", &TfrmSettings::mnuFileClick);
    bind("mnuNewTask", &TfrmSettings::mnuNewTaskClick);
    bind("mnuNewScript", &TfrmSettings::mnuNewScriptClick);
    bind("mnuOpenScript", &TfrmSettings::mnuOpenScriptClick);
    // The File menu's Delete, the popup's Delete and the Delete button share one handler, so all
    // three confirm alike.
    bind("mnuDeleteTask", &TfrmSettings::comDeleteClick);
    bind("mnuTaskProperties", &TfrmSettings::mnuTaskPropertiesClick);
    bind("mnuLaunch", &TfrmSettings::mnuLaunchClick);
    bind("mnuEndTask", &TfrmSettings::mnuEndTaskClick);
    bind("mnuClone", &TfrmSettings::mnuCloneClick);
    bind("mnuStatus", &TfrmSettings::mnuStatusClick);
    bind("mnuProcessing", &TfrmSettings::comToggleClick);
    bind("mnuStartLauncher", &TfrmSettings::mnuStartLauncherClick);
    bind("Exit1", &TfrmSettings::Exit1Click);
    bind("mnuViewLog", &TfrmSettings::mnuViewLogClick);
    bind("itmRefreshNow", &TfrmSettings::itmRefreshNowClick);
    bind("mnuAutoRefresh", &TfrmSettings::mnuAutoRefreshClick);
    bind("itmViewToolbar", &TfrmSettings::itmViewToolbarClick);
    bind("itmStatusbar", &TfrmSettings::itmStatusbarClick);
    bind("itmRecentMessages", &TfrmSettings::itmRecentMessagesClick);
    bind("GeneralPreferences1", &TfrmSettings::GeneralPreferences1Click);
    bind("HelpContents1", &TfrmSettings::HelpContents1Click);
    bind("ExtraScriptingHelp1", &TfrmSettings::ExtraScriptingHelp1Click);
    bind("AboutTaskvane1", &TfrmSettings::AboutTaskvane1Click);
    bind("itmNew", &TfrmSettings::comNewClick);
    bind("itmDelete", &TfrmSettings::comDeleteClick);
    bind("itmCopy", &TfrmSettings::itmCopyClick);
    bind("itmToggle", &TfrmSettings::itmStatToggleClick);
    bind("itmProperties", &TfrmSettings::itmPropertiesClick);
    bind("intPrintTaskList", &TfrmSettings::intPrintTaskListClick);
    // The File menu's Print items and the popup's share handlers, as do the two Create Shortcut
    // submenus below.
    for (const char* item : {"itmPrintProperties", "Properties1"}) bind(item, &TfrmSettings::itmPrintPropertiesClick);
    for (const char* item : {"itmPrintSteps", "Steps1"}) bind(item, &TfrmSettings::itmPrintStepsClick);
    for (const char* item : {"itmOnDesktop", "itmOnDesktop2"}) bind(item, &TfrmSettings::itmOnDesktopClick);
    for (const char* item : {"OnStartMenu1", "OnStartMenu2"}) bind(item, &TfrmSettings::OnStartMenu1Click);
    for (const char* item : {"itmInStartup", "itmInStartup2"}) bind(item, &TfrmSettings::itmInStartupClick);
    for (const char* item : {"itmInPersonal", "itmInPersonal2"}) bind(item, &TfrmSettings::itmInPersonalClick);
    const struct {
        const char* Item;
        const char* Address;
    } pages[] = {{"itmHomePage", HomePage},         {"itmSupport", SupportPage},
                 {"itmNewsletter", NewsletterPage}, {"itmSampleScripts", ScriptsPage},
                 {"itmResourceCenter", ResourcePage}, {"itmHelpResourceCenter", ResourcePage}};
    // Each lambda captures its own address by value, so every item opens its own page.
    for (const auto& p : pages) MenuItem(p.Item)->OnClick = [address = p.Address] { OpenPage(address); };
    popTaskList->OnPopup = [this] { popTaskListPopup(); };

    comNew->OnClick = [this] { comNewClick(); };
    comLaunch->OnClick = [this] { comLaunchClick(); };
    comProperties->OnClick = [this] { comPropertiesClick(); };
    comDelete->OnClick = [this] { comDeleteClick(); };
    comToggle->OnClick = [this] { comToggleClick(); };
    comViewLog->OnClick = [this] { mnuViewLogClick(); };

    lstProcesses->OnClick = [this] { lstProcessesClick(); };
    // The buttons follow the selection however it moves, by mouse or by keyboard.
    lstProcesses->OnSelectItem = [this](int, bool) { lstProcessesClick(); };
    lstProcesses->OnDblClick = [this] { lstProcessesDblClick(); };
    lstProcesses->OnColumnClick = [this](int column) { lstProcessesColumnClick(column); };
    lstProcesses->OnEdited = [this](int row, AnsiString& text) { lstProcessesEdited(row, text); };
    lstProcesses->OnKeyUp = [this](WORD key, TShiftState) { lstProcessesKeyUp(key); };
    // A double click on the status bar toggles the recent-messages window just like its menu item.
    stbStatusBar->OnDblClick = [this] { itmRecentMessagesClick(); };
}

// ---- start-up and end

void TfrmSettings::FormCreate() {
    // AppMessage drops launcher messages until FormShow sets this, so none of them act on a
    // half-built window or list.
    AcceptMessages = false;
    // From here on, any wait for the task file shows its text in the status bar and disables the
    // windows until it ends.
    SetServedWaitNotice([this](const AnsiString& text) { ShowServedWait(text); });
    if (Application) Application->SetOnException([this](const ExceptionReport& r) { AppException(r); });
    ShortDateFormat = "mm/dd/yyyy";
    Preferences = std::make_unique<TVPreferences>(true);
    TVPreferences::SetFlag(ChangeFlag::KillSet, false);

    if (FindLauncherWindow()) {
        MenuItem("mnuStartLauncher")->SetEnabled(false);
    } else {
        // No launcher holds the lock: a taken one is left from a program that ended.
        TVPreferences::ClearFileLock();
        MenuItem("mnuStartLauncher")->SetEnabled(true);
    }
    // The switch starts from the shared Processing flag, which comToggleClick also writes when no
    // launcher is running.
    const bool processing = TVPreferences::GetFlag(ChangeFlag::Processing);
    MenuItem("mnuProcessing")->SetChecked(processing);
    ShowProcessing(processing);
    ApplyPlacement();

    // The recent messages first: every status text from here on has somewhere to go.
    frmRecentMessages = new TfrmRecentMessages(this);
    // Handle() forces the window to be created, so SetWindowPos can place it before it is ever
    // shown.
    frmRecentMessages->Handle();
    // Placed from the saved StatusLog fields, which FormClose writes back.
    SetWindowPos(frmRecentMessages->Handle(), nullptr, Preferences->StatusLogLeft, Preferences->StatusLogTop,
                 Preferences->StatusLogWidth, Preferences->StatusLogHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // For a ScanTime of 30 this shows "Scan: Every 30 seconds".
    stbStatusBar->SetPanelText(0, "Scan: Every " + std::to_string(Preferences->ScanTime) + " seconds");

    // Without a task file the program ends here, before the scan timer starts or the DDE topic
    // opens.
    if (!FindTaskFile()) {
        Hide();
        if (Application) Application->Terminate();
        return;
    }
    tmrScan->SetEnabled(true);

    // Copied before loading, so the error message names the file that was tried.
    const AnsiString file = Preferences->TaskFile;

    if (!FindLauncherWindow() && Preferences->WarnNoTaskvane &&
        MessageBoxes().Show("Taskvane Launcher is not running.  Start it now?", "Start Launcher?",
                            mbYesNo | mbIconWarning) == idYes)
        StartLauncher();

    try {
        LoadTaskList();
        // The backup copy, of a file that was read whole only: a damaged one never replaces
        // the last good copy. A failed copy stops nothing.
        AdminTaskList->BackUp(nullptr, FileReadPolicy(LockWait::Served), FileMovePolicy(LockWait::Served));
    } catch (const std::exception& e) {
        // The list stays empty; the user learns which file and what in it could not be read.
        MessageBoxes().Show("The task file " + file + " could not be read.\n\n" + e.what(), "Task File Error",
                            mbOK | mbIconError);
    }
    // The list starts sorted on its first column, descending.
    SortColumn = 0;
    SortDescending = true;
    RefreshTaskList(lstProcesses, false, true);
    SortTaskList(SortColumn);

    if (Preferences->StatusLogOpen) {
        MenuItem("itmRecentMessages")->SetChecked(true);
        frmRecentMessages->Show();
    } else {
        MenuItem("itmRecentMessages")->SetChecked(false);
    }
    // A topic that fails to open is only reported; the window carries on without it.
    if (!System->Open()) ShowStatus("The DDE topic could not be opened: " + System->LastError(), true);
    // Reached only when start-up ran to its end, not after the early return for a missing task
    // file.
    FStartedUp = true;
}

void TfrmSettings::TakeNewBeside(const AnsiString& file) {
    AnsiString report;
    // None means nothing lay beside the file; any other result goes to the status bar, the recent
    // messages and the log at level 90.
    const TVTaskList::TNewBeside found = TakeNewBesideLocked(file, LockWait::Served, &report);
    if (found == TVTaskList::TNewBeside::None) return;
    ShowStatus(report, true);
    LogEvent("Settings: " + report, 90);
    // The file beside is the user's to look at: nothing is made in its place unasked.
    if (found != TVTaskList::TNewBeside::Taken) MessageBoxes().Show(report, "Task File Error", mbOK | mbIconError);
}

bool TfrmSettings::FindTaskFile() {
    AnsiString& file = Preferences->TaskFile;
    // A save cut off before its move leaves the tasks beside a missing file: taken first.
    const AnsiString inProgramDir = GetProgramDir() + "TASKS.TVD";
    // Both the configured file and the one in the program directory are checked; the second only
    // when the two differ by more than letter case.
    TakeNewBeside(file);
    if (!SameText(file, inProgramDir)) TakeNewBeside(inProgramDir);
    // The configured file is used if it exists; otherwise TASKS.TVD in the program directory, if
    // it holds a task file, replaces it and only that field is saved.
    if (!file.empty() && fileio::Exists(file)) return true;
    if (fileio::ExistsAfterWait(inProgramDir, FileReadPolicy(LockWait::Served)) && TVTaskList::IsTaskFile(inProgramDir, FileReadPolicy(LockWait::Served))) {
        file = inProgramDir;
        Preferences->SaveOnly({"TaskFile"});
        return true;
    }
    // As a last resort the user picks a file; an empty choice, such as a cancelled dialog, ends
    // start-up.
    if (!frmGetTaskFile) frmGetTaskFile = new TfrmGetTaskFile(this);
    frmGetTaskFile->ShowModal();
    if (!frmGetTaskFile->ChosenTaskFile.empty()) {
        file = frmGetTaskFile->ChosenTaskFile;
        Preferences->SaveOnly({"TaskFile"});
        return true;
    }
    MessageBoxes().Show("Taskvane cannot start without an active task file.  Taskvane will close.", "No task file.",
                        mbOK | mbIconError);
    return false;
}

void TfrmSettings::ApplyPlacement() {
    HWND hwnd = Handle();
    const int width = Preferences->SettingsWidth, height = Preferences->SettingsHeight;
    int left = Preferences->SettingsLeft, top = Preferences->SettingsTop;
    // A left or top of -1 means no saved place, and the window is centred in the work area: a work
    // area 1920 wide and a width of 373 give a left of 773.
    if (top == -1 || left == -1) {
        RECT work;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        left = work.left + (work.right - work.left - width) / 2;
        top = work.top + (work.bottom - work.top - height) / 2;
    }
    SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!Preferences->ShowToolbar) {
        CoolBar1->SetVisible(false);
        MenuItem("itmViewToolbar")->SetChecked(false);
    }
    if (!Preferences->ShowStatusbar) {
        stbStatusBar->SetVisible(false);
        MenuItem("itmStatusbar")->SetChecked(false);
    }
    const int widths[] = {Preferences->Column1, Preferences->Column2, Preferences->Column3,
                          Preferences->Column4, Preferences->Column5, Preferences->Column6};
    // The widths come from the six saved preferences, Column1 to Column6, in column order.
    for (int i = 0; i < 6; ++i) lstProcesses->SetColumnWidth(i, widths[i]);
}

void TfrmSettings::FormShow() {
    AcceptMessages = true;
    // Maximized only at the first show, so a restore by the user is not undone when the window is
    // shown again.
    if (!FShownOnce && Preferences && Preferences->SettingsMaxed) ShowWindow(Handle(), SW_MAXIMIZE);
    FShownOnce = true;
}

bool TfrmSettings::CloseQuery() {
    // Closing the main window ends the whole program; CloseAction Hide keeps the window alive for
    // FormDestroy's saves.
    if (Application) Application->Terminate();
    return true;
}

void TfrmSettings::FormClose() {
    // With no recent-messages handle nothing is written, and its last saved place stands.
    if (!Preferences || !frmRecentMessages || !frmRecentMessages->HandleAllocated()) return;
    RECT r;
    GetWindowRect(frmRecentMessages->Handle(), &r);
    Preferences->StatusLogTop = r.top;
    Preferences->StatusLogLeft = r.left;
    Preferences->StatusLogWidth = r.right - r.left;
    Preferences->StatusLogHeight = r.bottom - r.top;
    Preferences->StatusLogOpen = MenuItem("itmRecentMessages")->Checked();
}

void TfrmSettings::FormDestroy() {
    // These two are ended before the early return below, so they end even without preferences or a
    // handle.
    EndTaskFileReader();
    EndTaskDisposer();
    if (!Preferences || !HandleAllocated()) return;
    HWND hwnd = Handle();
    // The maximized state is saved so that FormShow can maximize the window again at the next
    // start.
    Preferences->SettingsMaxed = IsZoomed(hwnd) != FALSE;
    RECT r;
    GetWindowRect(hwnd, &r);
    Preferences->SettingsTop = r.top;
    Preferences->SettingsLeft = r.left;
    Preferences->SettingsWidth = r.right - r.left;
    Preferences->SettingsHeight = r.bottom - r.top;
    int* columns[] = {&Preferences->Column1, &Preferences->Column2, &Preferences->Column3,
                      &Preferences->Column4, &Preferences->Column5, &Preferences->Column6};
    for (int i = 0; i < 6; ++i) *columns[i] = lstProcesses->ColumnWidth(i);
    Preferences->ShowToolbar = MenuItem("itmViewToolbar")->Checked();
    Preferences->ShowStatusbar = MenuItem("itmStatusbar")->Checked();
    // Only what this window owns: the launcher or the preferences dialog may have saved the
    // others meanwhile.
    Preferences->SaveOnly({"SettingsTop", "SettingsLeft", "SettingsWidth", "SettingsHeight", "SettingsMaxed",
                           "ShowToolbar", "ShowStatusbar", "Column1", "Column2", "Column3", "Column4", "Column5",
                           "Column6", "StatusLogOpen", "StatusLogTop", "StatusLogLeft", "StatusLogWidth",
                           "StatusLogHeight"});
}

// Error reports go to a file in the program directory.
AnsiString TfrmSettings::ErrorReportFile() { return GetProgramDir() + "tverr.tve"; }

AnsiString ExceptionReportText(const ExceptionReport& report) {
    // The module that holds the place where the exception was raised, and the place counted
    // from its start.
    HMODULE module = nullptr;
    // Falls back to the main executable when there is no address, or when the address lies in no
    // loaded module.
    if (!report.Address ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(report.Address), &module))
        module = GetModuleHandleA(nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    // The place is an offset from the module's load address: an address of 0x00401234 in a module
    // loaded at 0x00400000 is reported as 00001234.
    const uintptr_t at = report.Address ? reinterpret_cast<uintptr_t>(report.Address) - reinterpret_cast<uintptr_t>(module) : 0;
    AnsiString message = report.Message;
    // A message already ending in a full stop is kept as it is; any other, an empty one included,
    // gets one added.
    if (message.empty() || message.back() != '.') message += ".";
    AnsiString text = "Exception " + report.ClassName + " in module " + fileio::ExtractFileName(path) + " at " +
                      Format("%08X", static_cast<unsigned>(at)) + ".\n" + message;
    // The report is capped at 511 characters.
    if (text.size() > 511) text.resize(511);
    return text;
}

void TfrmSettings::AppException(const ExceptionReport& report) {
    // Conversion errors of pages and panels come from their own fields while the user edits
    // them: no fault worth a report.
    if ((report.SenderClass == "TTabSheet" || report.SenderClass == "TPanel") && report.ClassName == "EConvertError")
        return;
    const AnsiString text = ExceptionReportText(report);
    // Reports are appended; if the file cannot be opened, the report goes to a message box under
    // the application's title instead.
    FILE* f = std::fopen(ErrorReportFile().c_str(), "a+");
    if (!f) {
        MessageBoxes().Show(text, Application ? Application->Title() : AnsiString(), mbOK | mbIconError);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// ---- the scan timer

void TfrmSettings::tmrScanTimer() {
    // A save waits for the file: its list is not to be read again under it; a later tick
    // follows the flag.
    if (FServedWait) return;
    // Off during the reload so a slow read cannot let ticks pile up, and back on afterwards.
    tmrScan->SetEnabled(false);
    // A file that cannot be read is said in the status bar; the launcher's next change tries
    // again, rather than every tick repeating the same message.
    FollowChangeFlag(ChangeFlag::TaskvaneChange, [] {
        // Runs only when FollowChangeFlag finds that the change flag calls for it.
        ReloadTaskList();
        return true;
    });
    tmrScan->SetEnabled(true);
}

// ---- selection and enabling

int TfrmSettings::SelectedRow() const { return lstProcesses->Selected(); }

// A negative row, meaning no selection, gives null; callers also treat a null task on a selected
// row as a row whose task is gone.
TVTaskPtr TfrmSettings::RowTask(int row) const { return row < 0 ? nullptr : lstProcesses->ItemData<TVTask>(row); }

TVTaskPtr TfrmSettings::SelectedTask() const { return RowTask(SelectedRow()); }

void TfrmSettings::mnuFileClick() {
    const int row = SelectedRow();
    const bool selected = row >= 0;
    // Enabled only while no launcher window is found, checked afresh each time the File menu
    // opens.
    MenuItem("mnuStartLauncher")->SetEnabled(FindLauncherWindow() == nullptr);
    for (const char* item : {"mnuDeleteTask", "mnuTaskProperties", "mnuStatus", "itmPrintProperties", "itmPrintSteps"})
        MenuItem(item)->SetEnabled(selected);
    // Running is read from the status cell's text, so Run Task and End Task are never enabled
    // together.
    const bool running = selected && lstProcesses->SubItem(row, cellStatus) == "Running";
    MenuItem("mnuEndTask")->SetEnabled(selected && running);
    MenuItem("mnuLaunch")->SetEnabled(selected && !running);
    MenuItem("mnuClone")->SetEnabled(selected);
}

void TfrmSettings::popTaskListPopup() {
    const bool selected = SelectedRow() >= 0;
    // The buttons are brought up to date for the selection before the popup appears.
    if (selected) lstProcessesClick();
    for (const char* item : {"itmCopy", "itmProperties", "itmDelete", "itmToggle", "itmPrintPop"})
        MenuItem(item)->SetEnabled(selected);
}

void TfrmSettings::lstProcessesClick() {
    const int row = SelectedRow();
    if (row >= 0) {
        for (TToolButton* b : {comLaunch, comProperties, comDelete}) b->SetEnabled(true);
        const bool running = lstProcesses->SubItem(row, cellStatus) == "Running";
        // One button both runs and stops; comLaunchClick reads its caption to choose which message
        // to post.
        comLaunch->SetCaption(running ? "Stop" : "Run");
        comLaunch->SetImageIndex(running ? imgStop : imgRun);
        comLaunch->Hint = running ? StopHint : RunHint;
    } else {
        // With no selection the caption stays as it was, and only the picture is matched to it.
        comLaunch->SetImageIndex(comLaunch->Caption() == "Stop" ? imgStop : imgRun);
        for (TToolButton* b : {comLaunch, comProperties, comDelete}) b->SetEnabled(false);
    }
}

// ---- task operations

void TfrmSettings::comNewClick() {
    // Execute(true) from the button and Execute(false) from the menu; with no wizard, nothing
    // happens.
    if (frmAddTaskWizard) frmAddTaskWizard->Execute(true);
}

void TfrmSettings::mnuNewTaskClick() {
    if (frmAddTaskWizard) frmAddTaskWizard->Execute(false);
}

void TfrmSettings::lstProcessesKeyUp(WORD key) {
    // Insert in the list opens the wizard only when it is not already shown.
    if (key == VK_INSERT && frmAddTaskWizard && !frmAddTaskWizard->Visible()) comNewClick();
}

void TfrmSettings::ShowPropertiesOfSelection() {
    const TVTaskPtr task = SelectedTask();
    if (!task) {
        // A row whose task is gone: the list is rebuilt instead.
        if (SelectedRow() >= 0) RefreshTaskList(lstProcesses, true, true);
        return;
    }
    if (frmProperties) frmProperties->ShowProperties(task);
}

void TfrmSettings::comPropertiesClick() {
    if (SelectedRow() < 0) {
        MessageBoxes().Show("Please select only one task to view its properties.", "Select One Task",
                            mbOK | mbIconInformation);
        return;
    }
    ShowPropertiesOfSelection();
}

void TfrmSettings::mnuTaskPropertiesClick() { ShowPropertiesOfSelection(); }

void TfrmSettings::lstProcessesDblClick() { ShowPropertiesOfSelection(); }

void TfrmSettings::itmPropertiesClick() {
    ShowPropertiesOfSelection();
    // The popup's Properties restarts the scan timer afterwards, as its Copy does.
    tmrScan->SetEnabled(true);
}

void TfrmSettings::DeleteWithConfirmation() {
    if (SelectedRow() < 0) return;
    // A selected row whose task is gone rebuilds the list instead of deleting anything.
    if (!SelectedTask()) {
        RefreshTaskList(lstProcesses, true, true);
        return;
    }
    // The question is asked only when the preferences ask for it, and any answer but Yes cancels.
    if (Preferences->WarnOnDelete &&
        MessageBoxes().Show("Are you sure you wish to delete this task?", "Delete Task?", mbYesNo | mbIconWarning) !=
            idYes)
        return;
    DeleteSelectedTask();
}

void TfrmSettings::comDeleteClick() { DeleteWithConfirmation(); }

void TfrmSettings::mnuCloneClick() {
    // A selected row whose task is gone rebuilds the list instead of copying anything.
    if (const TVTaskPtr task = SelectedTask())
        DuplicateTask(task);
    else if (SelectedRow() >= 0)
        RefreshTaskList(lstProcesses, true, true);
}

void TfrmSettings::itmCopyClick() {
    mnuCloneClick();
    tmrScan->SetEnabled(true);
}

void TfrmSettings::mnuStatusClick() {
    if (const TVTaskPtr task = SelectedTask())
        ToggleTaskStatus(task);
    else if (SelectedRow() >= 0)
        RefreshTaskList(lstProcesses, true, true);
}

void TfrmSettings::itmStatToggleClick() {
    // The scan is held off while the status changes, so a tick cannot reload the list under it.
    tmrScan->SetEnabled(false);
    mnuStatusClick();
    tmrScan->SetEnabled(true);
}

void TfrmSettings::lstProcessesColumnClick(int column) {
    // The sort key comes from the column's caption; a negative key means the column is not
    // sortable.
    const int key = SortKeyOfColumn(lstProcesses->ColumnCaption(column));
    if (key >= 0) SortByHeader(key);
}

void TfrmSettings::lstProcessesEdited(int row, AnsiString& newName) {
    const AnsiString oldName = lstProcesses->Caption(row);
    if (newName == oldName) return;
    const TVTaskPtr own = RowTask(row);
    std::vector<AnsiString> others;
    if (AdminTaskList)
        for (int i = 0; i < AdminTaskList->Count(); ++i) {
            const TVTaskPtr t = AdminTaskList->GetTask(i);
            // The names checked leave out this row's own task and any task still named the old
            // name, so an unchanged duplicate does not block itself.
            if (t != own && t->Name != oldName) others.push_back(t->Name);
        }
    const AnsiString problem = TaskNameProblem(newName, others);
    if (!problem.empty()) {
        MessageBoxes().Show(problem, InvalidNameCaption, mbOK | mbIconInformation);
        // Writing the old name back into newName makes the list keep its old caption.
        newName = oldName;
        return;
    }
    // A change saved a moment ago still waits for the file; the name typed cannot wait for
    // it inside the edit, so the user types it again.
    if (TaskFileChangeUnderWay()) {
        MessageBoxes().Show(ChangeUnderWayText, "Rename Task", mbOK | mbIconInformation);
        newName = oldName;
        return;
    }
    if (!RenameTask(oldName, newName)) {
        // Not saved (the task runs, the launcher kept the lock, or the task is gone; the user
        // was told): the row keeps the name the file has.
        newName = oldName;
        return;
    }
    // The task in memory takes the new name only after RenameTask succeeded.
    if (own) own->Name = newName;
}

// ---- view

void TfrmSettings::itmRefreshNowClick() { RefreshTaskList(lstProcesses, true, true); }

void TfrmSettings::mnuAutoRefreshClick() {
    TMenuItem* item = MenuItem("mnuAutoRefresh");
    // Only the check mark flips here.
    item->SetChecked(!item->Checked());
}

void TfrmSettings::itmViewToolbarClick() {
    TMenuItem* item = MenuItem("itmViewToolbar");
    item->SetChecked(!item->Checked());
    CoolBar1->SetVisible(item->Checked());
}

void TfrmSettings::itmStatusbarClick() {
    TMenuItem* item = MenuItem("itmStatusbar");
    item->SetChecked(!item->Checked());
    stbStatusBar->SetVisible(item->Checked());
}

void TfrmSettings::itmRecentMessagesClick() {
    TMenuItem* item = MenuItem("itmRecentMessages");
    if (item->Checked()) {
        // The check mark stands for the window's open state; FormClose saves it as StatusLogOpen.
        frmRecentMessages->Hide();
        item->SetChecked(false);
    } else {
        frmRecentMessages->Show();
        item->SetChecked(true);
    }
}

void TfrmSettings::mnuViewLogClick() {
    // Created on first use and kept, so its place and lines last from one view to the next.
    if (!frmLogFileContents) frmLogFileContents = new TfrmLogFileContents(this);
    // Shown already: brought to the front as it stands, its place and lines kept.
    if (frmLogFileContents->Visible())
        SetForegroundWindow(frmLogFileContents->Handle());
    else
        frmLogFileContents->Show();
}

void TfrmSettings::GeneralPreferences1Click() {
    if (!frmPrefs) frmPrefs = new TfrmPrefs(this);
    frmPrefs->ShowModal();
}

void TfrmSettings::HelpContents1Click() {
    if (Application) Application->HelpJump("Welcome");
}

void TfrmSettings::ExtraScriptingHelp1Click() {
    if (!Application) return;
    // The help file is switched to the scripting help for this one call only, then set back.
    Application->HelpFile = ScriptHelpFileName;
    Application->HelpCommand(helpFinder, 0);
    Application->HelpFile = HelpFileName;
}

void TfrmSettings::AboutTaskvane1Click() {
    if (!frmAbout) frmAbout = new TfrmAbout(this);
    frmAbout->ShowModal();
}

void TfrmSettings::Exit1Click() {
    if (Application) Application->Terminate();
}

void TfrmSettings::mnuNewScriptClick() { Shell().Execute("", GetProgramDir() + TaskIde, "", "", swShowNormal); }

void TfrmSettings::mnuOpenScriptClick() {
    TFileDialogOptions o;
    o.FileMustExist = true;
    o.PathMustExist = true;
    o.HideReadOnly = true;
    o.ShowHelp = true;
    o.Filter = "Taskvane Script (*.bas, *.mac)|*.mac;*.bas|All files (*.*)|*.*";
    o.DefaultExt = "*.bas;*.mac";
    o.InitialDir = GetProgramDir();
    if (FileDialogs().Execute(false, o))
        Shell().Execute("", GetProgramDir() + TaskIde, "\"" + o.FileName + "\"", "", swShowNormal);
}

// ---- status

void TfrmSettings::ShowStatus(const AnsiString& text, bool toRecentMessages) {
    FStatusPending = false;  // an older text waiting must not cover this one
    PutStatusText(text);
    // Recent messages get the text even while a wait is holding back the status bar.
    if (toRecentMessages && frmRecentMessages) frmRecentMessages->AddMessage(text);
}

void TfrmSettings::PutStatusText(const AnsiString& text) {
    // While a save waits, the status says what for, as long as it waits; the latest text that
    // came meanwhile is shown once the wait is over.
    if (FServedWait)
        FStatusAfterWait = text;
    else
        stbStatusBar->SetPanelText(1, text);
}

namespace {

// Disables a shown window of the thread for a wait, noting it in the list lParam points to.
BOOL CALLBACK DisableForWait(HWND w, LPARAM disabled) {
    try {
        // Only windows both visible and enabled are noted, so ending the wait leaves windows that
        // were already disabled as they were.
        if (IsWindowVisible(w) && IsWindowEnabled(w)) {
            reinterpret_cast<std::vector<HWND>*>(disabled)->push_back(w);
            EnableWindow(w, FALSE);
        }
    } catch (...) {
        HandleCurrentException("disabling the windows for a wait");
    }
    // TRUE continues over every window of the thread; exceptions are handled here because they
    // must not cross the system callback.
    return TRUE;
}

}  // namespace

// Any non-empty text starts a wait, or only replaces the shown text if one is under way; an empty
// text ends the wait.
void TfrmSettings::ShowServedWait(const AnsiString& text) {
    if (!text.IsEmpty()) {
        // The text shown before the wait is kept only when the wait starts, so later wait texts do
        // not overwrite it.
        if (!FServedWait) FStatusAfterWait = stbStatusBar->PanelText(1);
        FStatusPending = false;
        stbStatusBar->SetPanelText(1, text);
        if (FServedWait) return;
        FServedWait = true;
        EnumThreadWindows(GetCurrentThreadId(), DisableForWait, reinterpret_cast<LPARAM>(&FDisabledForWait));
        // The main window also while it is hidden: it still takes commands by keyboard.
        if (HandleAllocated() && IsWindowEnabled(Handle())) {
            FDisabledForWait.push_back(Handle());
            EnableWindow(Handle(), FALSE);
        }
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
        return;
    }
    if (!FServedWait) return;
    FServedWait = false;
    for (HWND w : FDisabledForWait)
        if (IsWindow(w)) EnableWindow(w, TRUE);
    FDisabledForWait.clear();
    // Shows the latest status text that came during the wait, or else the one shown before it.
    stbStatusBar->SetPanelText(1, FStatusAfterWait);
    FStatusAfterWait.clear();
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
}

void TfrmSettings::ShowLauncherStatus(const AnsiString& text, bool toRecentMessages) {
    if (toRecentMessages && frmRecentMessages) frmRecentMessages->AddMessage(text);
    // Only the newest text is kept, so earlier texts of a burst reach the recent messages but
    // never the bar.
    FPendingStatus = text;
    FStatusPending = true;
    // A timer's tick comes after the messages already queued: a burst is shown once.
    if (!FStatusTimer->Enabled()) FStatusTimer->SetEnabled(true);
}

void TfrmSettings::ShowPendingStatus() {
    FStatusTimer->SetEnabled(false);
    // The running marks are refreshed at every tick, even when no text is pending.
    RefreshRunningMarks(lstProcesses);
    if (FStatusPending) {
        FStatusPending = false;
        PutStatusText(FPendingStatus);
    }
}

void TfrmSettings::ShowProcessing(bool on) {
    comToggle->SetCaption(on ? "Pause" : "Resume");
    comToggle->SetImageIndex(AppImageBase + (on ? imgPause : imgResume));
    comToggle->Hint = on ? "Stop all automatic processing" : "Resume all automatic processing";
}

LRESULT TfrmSettings::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Posted once a background read of the task file is done, and handled before anything else.
    if (msg == TaskFileReadMessage) {
        TaskFileRead();
        return 0;
    }
    // Launcher messages in this range go to AppMessage, wrapped as an MSG; any it does not handle
    // fall through to the form.
    if (msg >= TVM_TASKSTARTED && msg <= TVM_LAUNCHTASK) {
        MSG m{Handle(), msg, wParam, lParam, 0, {0, 0}};
        if (AppMessage(m)) return 0;
    }
    // While a wait is under way, the form shows the wait cursor wherever the mouse is.
    if (msg == WM_SETCURSOR && FServedWait) {
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
        return TRUE;
    }
    return TForm::WndProc(msg, wParam, lParam);
}
