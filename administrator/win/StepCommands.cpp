#include "administrator/StepCommands.h"

#include "administrator/AdminTaskList.h"
#include "administrator/FolderChooser.h"
#include "administrator/Pictures.h"
#include "administrator/RecordMovements.h"
#include "administrator/SettingsForm.h"
#include "administrator/StepBuilder.h"
#include "classlib/Application.h"
#include "classlib/Controls.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"

#include <algorithm>
#include <cstring>
#include <map>

TfrmParameters* frmParameters = nullptr;

namespace {

// The pages and the controls on each, in the order of the form's table. Every page sits on the
// same spot; only the page of the current code is shown.
std::map<std::string, std::vector<std::string>>& PageControls() {
    static std::map<std::string, std::vector<std::string>> pages;
    return pages;
}

// Controls that belong to a page but are never shown (DDE's request/execute pair).
const char* const kAlwaysHidden[] = {"rdoRequest", "rdoExecute"};

// Where the boxes of a row start and how wide they are (dialog units).
constexpr short kBoxX = 104, kBoxW = 134, kBrowseX = 242, kBrowseW = 36, kH = 12;
// Titles and descriptions end before the command's icon in the top right corner.
constexpr short kTextW = 232;

// Builds the form's table page by page: the controls added after Page() belong to it.
class PageTable {
public:
    explicit PageTable(TFormDef& f) : f_(f) {}
    void Page(const char* name, const char* titleName, const char* title, const char* text) {
        page_ = name;
        PageControls()[page_];
        Add(Label(titleName, title, 8, 5, kTextW, 10, SS_NOPREFIX));
        if (text) Add(Label((std::string("lblText_") + name).c_str(), text, 8, 17, kTextW, 18));
    }
    void Add(TControlDef c) {
        // Names made here must outlive the table: keep them.
        names_.push_back(c.Name ? c.Name : "");
        c.Name = Keep(c.Name);
        f_.Controls.push_back(c);
        PageControls()[page_].push_back(c.Name);
    }
    // A caption on the left and a box on the right of one row.
    void Row(const char* label, const char* caption, TControlDef box) {
        Add(Label(label, caption, 8, box.Y + 2, kBoxX - 10, 9));
        Add(box);
    }
    const char* Keep(const char* s) {
        if (!s) return s;
        kept_.push_back(std::make_unique<std::string>(s));
        return kept_.back()->c_str();
    }

private:
    TFormDef& f_;
    std::string page_;
    std::vector<std::string> names_;
    static std::vector<std::unique_ptr<std::string>> kept_;
};
std::vector<std::unique_ptr<std::string>> PageTable::kept_;

TFormDef ParametersDef() {
    TFormDef f;
    f.ClassName = "TfrmParameters";
    f.Caption = "Step Parameters";
    f.Width = 284;
    f.Height = 166;
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    PageControls().clear();
    PageTable t(f);

    t.Page("pnlExecute", "lblExecuteTitle", "Start an Application", nullptr);
    t.Add(Label("lblExecuteText", "", 8, 17, kTextW, 18));
    t.Row("lblExecute3", "&Command Line:", Edit("edtCommandLine", "", kBoxX, 36, kBoxW, kH));
    t.Add(Button("comBrowse", "&Browse", kBrowseX, 36, kBrowseW, 13));
    t.Row("lblParams", "&Parameters:", Edit("edtParams", "", kBoxX, 50, kBoxW, kH));
    t.Row("lblDefaultDir", "&Default Directory:", Edit("edtDefaultDir", "", kBoxX, 64, kBoxW, kH));
    t.Add(RadioGroup("rdgWindowState", "Window &Startup", "Normal\nMaximized\nMinimized\nHidden", 8, 82, 268, 28, 4));

    t.Page("pnlDDE", "lblTitle_DDE", "DDE Command",
           "Sends a DDE command to a program that offers a DDE service.");
    t.Row("lblDDEName", "DDE Application &Name:", Edit("edtDDEName", "", kBoxX, 40, 276 - kBoxX, kH));
    t.Row("lblDDETopic", "DDE Application &Topic:", Edit("edtDDETopic", "", kBoxX, 56, 276 - kBoxX, kH));
    t.Row("lblDDEItem", "DDE Link &Item:", Edit("edtDDEItem", "", kBoxX, 72, 276 - kBoxX, kH));
    t.Add(RadioButton("rdoRequest", "DDE &Request", 8, 92, 80, 10, true));
    t.Add(RadioButton("rdoExecute", "DDE &Execute", 96, 92, 80, 10, false));

    t.Page("pnlBASIC", "lblTitle_BASIC", "Run an Taskvane Basic Script",
           "Runs a Taskvane BASIC script. Choose an existing script or create a new one.");
    t.Row("lblBASIC", "&Script to run:", Edit("edtBASIC", "", kBoxX, 40, kBoxW, kH));
    t.Add(Button("comScriptBrowse", "&Browse", kBrowseX, 40, kBrowseW, 13));
    t.Add(Button("comCreate", "Create a &New Script", kBoxX, 62, 90, 14));
    t.Add(Button("comEditScript", "&Edit Script", kBoxX + 96, 62, 70, 14));

    t.Page("pnlSound", "lblTitle_Sound", "Play a Sound", "Plays a sound file, or stops the sound a task started.");
    t.Add(RadioButton("rdoPlaySound", "&Start playing a sound:", 8, 40, 120, 10, true));
    t.Add(Edit("edtSound", "", 20, 54, 218, kH));
    t.Add(Button("comSBrowse", "&Browse", kBrowseX, 54, kBrowseW, 13));
    t.Add(Button("comPlay", "Play", 20, 70, 40, 13));
    t.Add(Button("comStopPlay", "Stop", 64, 70, 40, 13));
    t.Add(CheckBox("chkWaitForSound", "S&top task processing until sound is finished playing", 20, 88, 250, 10));
    t.Add(RadioButton("rdoStopPlay", "Sto&p last launched sound", 8, 106, 150, 10, false));

    t.Page("pnlWait", "lblTitle_Wait", "Pause", "Waits for a while before the next step runs.");
    t.Row("lblScalar", "&Wait for:", Edit("edtScalar", "1", kBoxX, 40, 40, kH));
    t.Add(ComboBox("cboDivision", "milliseconds\nseconds\nminutes", 134, 40, 70, 60));

    t.Page("pnlFocus", "lblFocusTitle", "Focus a Window", nullptr);
    t.Add(Label("lblFocusText", "", 8, 17, kTextW, 18));
    t.Row("lblWindows", "&Window Title:", ComboBox("cboWindows", "", kBoxX, 40, 276 - kBoxX, 100, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL));
    t.Add(CheckBox("chkFShowOnlyOpen", "Don't display hidden windows in the Window Title list.", 8, 60, 268, 10));
    t.Add(CheckBox("chkFocusExact", "Window title must match exactly", 8, 74, 268, 10));

    t.Page("pnlSystem", "lblTitle_System", "Logout of System", "Logs on to or off the system.");
    t.Add(RadioGroup("rdgWin", "", "Login to system\nLogout of system", 8, 36, 130, 34));
    t.Row("lblUsername", "&Username:", Edit("edtUsername", "", kBoxX, 78, kBoxW, kH));
    t.Row("lblPassword", "&Password:", Edit("edtPassword", "", kBoxX, 94, kBoxW, kH, ES_PASSWORD));
    t.Row("lblDomain", "&Domain:", Edit("edtDomain", "", kBoxX, 110, kBoxW, kH));

    t.Page("pnlKeystrokes", "lblTitle_Keystrokes", "Send Keystrokes",
           "Types keys into the window that has the focus.");
    t.Row("lblKeystrokes", "&Keystrokes:", Edit("edtKeystrokes", "", kBoxX, 40, 276 - kBoxX, kH));
    t.Add(Button("comReference", "Keystroke &Reference", kBoxX, 58, 90, 14));
    t.Add(CheckBox("chkInsertPause", "Add a pause before send:", 8, 82, 110, 10));
    t.Add(Edit("edtPause", "50", 120, 81, 40, kH));
    t.Add(Label("lblPauseUnit", "milliseconds.", 164, 83, 60, 9));

    t.Page("pnlCondition", "lblTitle_Condition", "Wait for a Window",
           "Waits until a window appears, and says what to do when it does not.");
    t.Row("lblHowLong", "&Wait for:", Edit("edtHowLong", "1", kBoxX, 36, 40, kH));
    t.Add(ComboBox("cboUnits", "seconds\nminutes", 134, 36, 60, 40));
    t.Row("lblWaitWindow", "&for this window to appear:", ComboBox("cboWaitWindow", "", kBoxX, 52, 276 - kBoxX, 100, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL));
    t.Row("lblCheckInterval", "C&hecking every:", Edit("edtCheckInterval", "3", kBoxX, 68, 40, kH));
    t.Add(Label("lblCheckUnit", "seconds.", 134, 70, 40, 9));
    t.Add(RadioGroup("rdgAction", "If the window doesn't appear:  ",
                     "Start this task:\nStop the current task\nContinue the current task", 8, 86, 130, 50));
    t.Add(ComboBox("cboTaskToStart", "", 142, 97, 134, 100, CBS_DROPDOWNLIST | WS_VSCROLL));

    t.Page("pnlInternet", "lblTitle_Internet", "Dial-up Support", "Connects or disconnects a dial-up connection.");
    t.Row("lblDialups", "&Use this dial-up:", ComboBox("cboDialups", "", kBoxX, 40, 276 - kBoxX, 100, CBS_DROPDOWNLIST | WS_VSCROLL));
    t.Add(RadioButton("rdoConnect", "&Establish this connection", 8, 60, 160, 10, true));
    t.Add(RadioButton("rdoDisconnect", "&Disconnect this connection", 8, 74, 160, 10, false));

    t.Page("pnlRecord", "lblTitle_Record", "Record Events",
           "Records mouse and keyboard input into a file that the step plays back. Control-Alt-F12 stops a recording.");
    t.Add(Button("comStart", "&Start Recording", 8, 40, 70, 14));
    t.Add(Button("comStop", "Sto&p Recording", 84, 40, 70, 14));
    t.Add(Button("comPlayback", "Play&back", 160, 40, 60, 14));
    t.Add(Label("lblRFilename", "Enter the &filename to save the recording as:", 8, 64, 268, 9));
    t.Add(Edit("edtRFilename", "", 8, 76, 230, kH));
    t.Add(Button("comRBrowse", "&Browse", kBrowseX, 76, kBrowseW, 13));

    t.Page("pnlMessage", "lblTitle_Message", "Show A Message", "Shows a message box with a text of yours.");
    t.Row("lblMessage", "&Message to display:", Edit("edtMessage", "", kBoxX, 40, 276 - kBoxX, kH));
    t.Add(CheckBox("chkWaitForAck", "&Bring message to front of all other windows", 8, 60, 268, 10));

    t.Page("pnlReminder", "lblTitle_Reminder", "Show a Reminder",
           "Shows a reminder that comes back until the user dismisses it.");
    t.Row("lblReminder", "Reminder &message:", Edit("edtReminder", "", kBoxX, 40, 276 - kBoxX, kH));
    t.Add(Label("lblRewait", "Default re-show reminder in:", 8, 60, 110, 9));
    t.Add(Edit("edtRewaitFor", "2", 120, 58, 30, kH));
    t.Add(Label("lblRewaitUnit", "minutes.", 154, 60, 40, 9));

    t.Page("pnlcheckMail", "lblTitle_checkMail", "Check For Mail",
           "Looks for waiting mail on a POP3 server and goes on or stops.");
    t.Row("lblServer", "POP &Server:", Edit("edtServer", "", kBoxX, 36, kBoxW, kH));
    t.Row("lblPOPUsername", "&Username:", Edit("edtPOPUsername", "", kBoxX, 52, kBoxW, kH));
    t.Row("lblPOPPassword", "&Password:", Edit("edtPOPPassword", "", kBoxX, 68, kBoxW, kH, ES_PASSWORD));
    t.Add(RadioGroup("rdgWaitingMail", "If mail is &waiting:  ", "Stop this task\nContinue this task", 8, 88, 130, 36));
    t.Add(RadioGroup("rdgNoWaitingMail", "If mail is NOT waiting:  ", "Stop this task\nContinue this task", 146, 88, 130, 36));

    t.Page("pnlFileIO", "lblFileIOTitle", "Copy a file", "Works on files and folders of this computer.");
    t.Row("lblIOSource", "&Source:", Edit("edtSourceFile", "", kBoxX, 40, kBoxW, kH));
    t.Add(Button("comSrcBrowse", "&Browse", kBrowseX, 40, kBrowseW, 13));
    t.Row("lblIODest", "&Destination:", Edit("edtDestFile", "", kBoxX, 56, kBoxW, kH));
    t.Add(Button("comDestBrowse", "B&rowse", kBrowseX, 56, kBrowseW, 13));
    t.Add(Label("lblIONote", "NOTE:  The destination file will be overwritten without warning if it already exists.", 8, 78, 268, 18));

    t.Page("pnlFTPUpload", "lblFTPTitle", "FTP Upload", nullptr);
    t.Row("lblFTPHost", "&Host (ftp.example.com)", Edit("edtFTPHost", "", kBoxX, 20, kBoxW, kH));
    t.Row("lblFTPUsername", "&Username", Edit("edtFTPUsername", "", kBoxX, 34, kBoxW, kH));
    t.Row("lblFTPPassword", "&Password", Edit("edtFTPPassword", "", kBoxX, 48, kBoxW, kH, ES_PASSWORD));
    t.Row("lblFTPPort", "Port", Edit("edtFTPPort", "21", kBoxX, 62, 30, kH));
    t.Row("lblLocal", "&Local File", Edit("edtLocal", "", kBoxX, 76, kBoxW, kH));
    t.Add(Button("comFTPUpBrowse", "&Browse", kBrowseX, 76, kBrowseW, 13));
    t.Row("lblRemote", "&Remote File (/pub/file.txt)", Edit("edtRemote", "", kBoxX, 90, kBoxW, kH));
    t.Row("lblFTPLogFile", "FTP &Log File", Edit("edtFTPLogFile", "", kBoxX, 104, kBoxW, kH));
    t.Add(CheckBox("chkOverwrite", "Overwrite", kBoxX, 120, 80, 10));

    t.Page("pnlFTPFileIO", "lblFTPFileIO", "FTP Rename File", "Works on files and folders of the connected FTP server.");
    t.Row("lblFTPSource", "&Source:", Edit("edtFTPSource", "", kBoxX, 40, 276 - kBoxX, kH));
    t.Row("lblFTPDest", "&Destination:", Edit("edtFTPDest", "", kBoxX, 56, 276 - kBoxX, kH));
    t.Add(RadioGroup("rdoTransferType", "Transfer Type: ", "Default\nASCII\nBinary", 8, 76, 200, 28, 3));

    t.Page("pnlFTPLogin", "lblTitle_FTPLogin", "FTP Login", "Logs on to an FTP server for the FTP steps that follow.");
    t.Row("lblLoginHost", "&Host (ftp.example.com)", Edit("edtLoginHost", "", kBoxX, 36, kBoxW, kH));
    t.Row("lblLoginUsername", "&Username", Edit("edtLoginUsername", "anonymous", kBoxX, 50, kBoxW, kH));
    t.Row("lblLoginPassword", "&Password", Edit("edtLoginPassword", "", kBoxX, 64, kBoxW, kH, ES_PASSWORD));
    t.Row("lblLoginPort", "Port", Edit("edtLoginPort", "21", kBoxX, 78, 30, kH));
    t.Row("lblFTPLogFilename", "FTP &Log File", Edit("edtFTPLogFilename", "", kBoxX, 92, kBoxW, kH));
    t.Add(Button("comLogFileBrowse", "&Browse", kBrowseX, 92, kBrowseW, 13));
    t.Add(CheckBox("chkFTPLogOverwrite", "Overwrite Log File", kBoxX, 108, 100, 10));

    t.Page("pnlChangeDir", "lblChangeDirTitle", "Change Current Directory", nullptr);
    t.Add(Label("lblCDText", "", 8, 17, kTextW, 18));
    t.Row("lblDirectory", "&Directory:", Edit("edtDirectory", "", kBoxX, 40, kBoxW, kH));
    t.Add(Button("comDirBrowse", "&Browse", kBrowseX, 40, kBrowseW, 13));

    t.Page("pnlComment", "lblTitle_Comment", "Add a Comment", "A comment is not run: it tells readers of the task what the steps do.");
    t.Row("lblComment", "&Comment to add:", Edit("edtComment", "", kBoxX, 40, 276 - kBoxX, kH));

    t.Page("pnlLoop", "lblTitle_Loop", "Loop Steps",
           "Runs the steps between Begin Loop and End Loop this many times. After OK, place the Begin Loop and End Loop steps in the step builder.");
    t.Row("lblLoop", "&Number of times to loop:", Edit("edtLoop", "1", kBoxX + 10, 44, 40, kH));

    t.Page("pnlSMTP", "lblTitle_SMTP", "Send SMTP Message", nullptr);
    t.Row("lblSMTPServer", "&Server:", Edit("edtSMTPServer", "", 40, 24, 236, kH));
    t.Row("lblSMTPUsername", "S&ender::", Edit("edtSMTPUsername", "", 40, 37, 236, kH));
    t.Row("lblSMTPTo", "&To:", Edit("edtSMTPTo", "", 40, 50, 236, kH));
    t.Row("lblSMTPCC", "Cc:", Edit("edtSMTPCC", "", 40, 63, 236, kH));
    t.Row("lblSMTPSubject", "Sb&j:", Edit("edtSMTPSubject", "", 40, 76, 236, kH));
    t.Add(Label("lblBody", "&Bdy:", 8, 92, 30, 9));
    t.Add(Memo("memBody", 40, 90, 236, 52, WS_VSCROLL));

    t.Page("pnlFindText", "lblTitle_FindText", "Focus Window Containing",
           "Brings to the front the windows, chosen by title, one of whose child windows shows a text.");
    t.Row("lblFindTextWindow", "&Window Title:", ComboBox("cboFindTextWindow", "", kBoxX, 40, 276 - kBoxX, 100, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL));
    t.Add(CheckBox("chkFindTextAll", "Don't display hidden windows in the Window Title list.", 8, 58, 268, 10));
    t.Add(CheckBox("chkFindTextExact", "Window title must match exactly", 8, 70, 268, 10));
    t.Row("lblTextToFind", "&Text to Find:", Edit("edtTextToFind", "", kBoxX, 86, 276 - kBoxX, kH));
    t.Add(CheckBox("chkTextMatchExact", "Partial Match", 8, 104, 120, 10));

    // The command's icon, on every page.
    f.Controls.push_back(Image("imgCommand", 250, 3, 26, 22));
    f.Controls.push_back(DefaultButton("comOK", "OK", 172, 148, 50, 14));
    f.Controls.push_back(CancelButton("comCancel", "Cancel", 228, 148, 50, 14));
    return f;
}

struct CodeInfo {
    int Code;
    const char* Page;
    const char* Caption;  // SetCommand's caption; nullptr: set at page show
    const char* Topic;    // help topic; nullptr: none
};

const CodeInfo kCodes[] = {
    {scStart, "pnlExecute", "Start an application", "Starting_an_Application"},
    {scDde, "pnlDDE", "DDE Command", "DDE_Commands"},
    {scScript, "pnlBASIC", "Run an Taskvane Basic Script", "Run_a_Basic_Script_Action"},
    {scSound, "pnlSound", "Play a sound", "Playing_a_Sound"},
    {scPause, "pnlWait", "Wait", "Pause_Action"},
    {scFocus, "pnlFocus", "Focus a Window", "Focusing_a_Window"},
    {scOs, "pnlSystem", "OS Commands", nullptr},
    {scSend, "pnlKeystrokes", "Send keystrokes", "Sending_Keystrokes"},
    {scWait, "pnlCondition", "Wait for a window", "Wait_for_a_Window"},
    {scInternet, "pnlInternet", "Internet Commands", "Dial_Up_Action"},
    {scRecord, "pnlRecord", "Record events", nullptr},
    {scOpen, "pnlExecute", "Open a document", "Open_a_Document_Action"},
    {scPrint, "pnlExecute", "Print a document", "Print_a_Document_Action"},
    {scMessage, "pnlMessage", "Display a message", "Message"},
    {scReminder, "pnlReminder", "Display a reminder", "Reminder_Action"},
    {scPop, "pnlcheckMail", "Check for mail", "Check_for_Mail_Action"},
    {scCopy, "pnlFileIO", "Copy a file", "Copy_File_Action"},
    {scRename, "pnlFileIO", "Rename a file", "Rename_File_Action"},
    {scMove, "pnlFileIO", "Move a file", "Move_File_Action"},
    {scFtpUpload, "pnlFTPUpload", "FTP Upload", nullptr},
    {scFtpDownload, "pnlFTPUpload", "FTP Download", nullptr},
    {scDelete, "pnlFileIO", "Delete a file", "Delete_File_Action"},
    {scMakeDir, "pnlFileIO", "Create a directory", "Create_a_Directory_Action"},
    {scRemDir, "pnlFileIO", "Remove a directory", "Remove_a_Directory_Action"},
    {scFtpRename, "pnlFTPFileIO", "FTP Rename File", nullptr},
    {scFtpDelete, "pnlFTPFileIO", "FTP Delete File", nullptr},
    {scFtpMakeDir, "pnlFTPFileIO", "FTP Create Directory", nullptr},
    {scFtpRemDir, "pnlFTPFileIO", "FTP Remove Directory", nullptr},
    {scFtpLogin, "pnlFTPLogin", "FTP Login", nullptr},
    {scFtpUploadEx, "pnlFTPFileIO", "FTP Upload File(s)", nullptr},
    {scFtpDnloadEx, "pnlFTPFileIO", "FTP Download File(s)", nullptr},
    {scFtpCd, "pnlChangeDir", "Change FTP Directory", nullptr},
    {scCd, "pnlChangeDir", "Change Current Directory", "Change_Directory_Action"},
    {scRem, "pnlComment", "Comment Your Task", "Comment_Action"},
    {scEndLoop, "pnlLoop", "Loop", "Loop_Flow_Control_Action"},
    {scSmtp, "pnlSMTP", "Send An SMTP Message", "Send_SMTP_Mail"},
    {scMaximize, "pnlFocus", "Maximize a Window", "Maximize"},
    {scMinimize, "pnlFocus", "Minimize a Window", "Minimize"},
    {scRestore, "pnlFocus", "Restore a Window", "Restore"},
    {scFindText, "pnlFindText", "Focus Window Containing", "Find_Text"},
    {scCloseWind, "pnlFocus", "Close a Window", "Close"},
    {scHide, "pnlFocus", "Hide a Window", "Hide"},
    {scUnhide, "pnlFocus", "Unhide a Window", "Unhide"},
};

const CodeInfo* InfoOf(int code) {
    for (const CodeInfo& c : kCodes)
        if (c.Code == code) return &c;
    return nullptr;
}

bool IsWindowCode(int code) {
    return code == scFocus || code == scMaximize || code == scMinimize || code == scRestore ||
           code == scCloseWind || code == scHide || code == scUnhide;
}

// The description of the window commands, by code.
const char* FocusText(int code) {
    switch (code) {
    case scMaximize: return "Maximizes the windows whose title matches.";
    case scMinimize: return "Minimizes the windows whose title matches.";
    case scRestore: return "Restores the windows whose title matches to their normal size.";
    case scCloseWind: return "Closes the windows whose title matches.";
    case scHide: return "Hides the windows whose title matches.";
    case scUnhide: return "Shows again the hidden windows whose title matches.";
    default: return "Brings the window whose title matches to the front.";
    }
}

// Box names of StepFields members per code, for the focus after a refusal.
const char* BoxOf(int code, const AnsiString& field) {
    struct M { const char* Field; const char* Box; };
    static const M common[] = {
        {"ProgramPath", "edtCommandLine"}, {"DocumentPath", "edtCommandLine"}, {"DdeService", "edtDDEName"},
        {"DdeTopic", "edtDDETopic"}, {"DdeMacro", "edtDDEItem"}, {"ScriptFile", "edtBASIC"},
        {"SoundFile", "edtSound"}, {"PauseUnit", "cboDivision"}, {"PauseAmount", "edtScalar"},
        {"KeyText", "edtKeystrokes"}, {"DelayMs", "edtPause"}, {"WaitTitle", "cboWaitWindow"},
        {"WaitAmount", "edtHowLong"}, {"WaitInterval", "edtCheckInterval"}, {"TimeoutTask", "cboTaskToStart"},
        {"DialEntry", "cboDialups"}, {"RecordingFile", "edtRFilename"}, {"MessageText", "edtMessage"},
        {"ReminderText", "edtReminder"}, {"ReminderMinutes", "edtRewaitFor"}, {"MailUser", "edtPOPUsername"},
        {"MailPassword", "edtPOPPassword"}, {"LocalFile", "edtLocal"}, {"RemoteFile", "edtRemote"},
        {"FtpLogFile", "edtFTPLogFile"}, {"CommentText", "edtComment"}, {"LoopCount", "edtLoop"},
        {"MailFrom", "edtSMTPUsername"}, {"MailTo", "edtSMTPTo"}, {"MailCc", "edtSMTPCC"},
        {"MailSubject", "edtSMTPSubject"}, {"MailBody", "memBody"}, {"SearchText", "edtTextToFind"},
        {"LoginUser", "edtUsername"}, {"LoginPassword", "edtPassword"}, {"LoginDomain", "edtDomain"},
        {"ProgramArguments", "edtParams"}, {"StartFolder", "edtDefaultDir"},
    };
    const bool ftpFileIO = code == scFtpRename || code == scFtpDelete || code == scFtpMakeDir ||
                           code == scFtpRemDir || code == scFtpUploadEx || code == scFtpDnloadEx;
    if (field == "TargetTitle") return code == scFindText ? "cboFindTextWindow" : "cboWindows";
    if (field == "SourcePath" || field == "FolderPath")
        return ftpFileIO ? "edtFTPSource" : (code == scFtpCd || code == scCd) ? "edtDirectory" : "edtSourceFile";
    if (field == "TargetPath") return ftpFileIO ? "edtFTPDest" : "edtDestFile";
    if (field == "FtpHost") return code == scFtpLogin ? "edtLoginHost" : "edtFTPHost";
    if (field == "FtpUser") return code == scFtpLogin ? "edtLoginUsername" : "edtFTPUsername";
    if (field == "FtpPort") return code == scFtpLogin ? "edtLoginPort" : "edtFTPPort";
    if (field == "MailServer") return code == scSmtp ? "edtSMTPServer" : "edtServer";
    for (const M& m : common)
        if (field == m.Field) return m.Box;
    return nullptr;
}

}  // namespace

TfrmParameters::TfrmParameters(TComponent* owner) : TForm(owner, ParametersDef()), Mail(GetProgramDir()) {
    CloseAction = TCloseAction::Hide;
    Control<TButton>("comOK")->OnClick = [this] { comOKClick(); };
    Control<TButton>("comCancel")->OnClick = [this] { comCancelClick(); };

    // Key filters: digits only in the count boxes, no double quote where a quote would end
    // the text early.
    for (const char* box : {"edtRewaitFor", "edtPause", "edtFTPPort", "edtLoginPort", "edtHowLong",
                            "edtCheckInterval", "edtScalar", "edtLoop"})
        Control<TEdit>(box)->OnKeyPress = [](char& key) { return TEdit::DigitsOnly(key); };
    for (const char* box : {"edtCommandLine", "edtParams", "edtDefaultDir", "edtDestFile", "edtFTPDest"})
        Control<TEdit>(box)->OnKeyPress = [](char& key) { return key != '"'; };

    // Browse buttons.
    Control<TButton>("comBrowse")->OnClick = [this] {
        const AnsiString caption = Caption();
        if (caption == "Start an application") {
            FLastBrowseFilter = "Executable file (*.exe)|*.exe|All files (*.*)|*.*";
            FLastBrowseExt = "*.exe";
        } else if (caption == "Open a document" || caption == "Print a document") {
            FLastBrowseFilter = "All files (*.*)|*.*";
            FLastBrowseExt = "*.*";
        }
        Browse("edtCommandLine", "Select File", FLastBrowseFilter.c_str(), FLastBrowseExt.c_str(), false, false);
    };
    Control<TButton>("comSBrowse")->OnClick = [this] {
        Browse("edtSound", "Select Sound", "WAV Files (*.wav)|*.wav|All Files (*.*)|*.*", "*.wav", true, true);
    };
    Control<TButton>("comScriptBrowse")->OnClick = [this] {
        Browse("edtBASIC", "Select Taskvane Script", "Taskvane Script (*.bas, *.mac)|*.mac;*.bas|All files (*.*)|*.*",
               "*.bas;*.mac", true, true);
    };
    Control<TButton>("comRBrowse")->OnClick = [this] {
        Browse("edtRFilename", "Enter Taskvane Recording Filename",
               "Taskvane Recording (*.dat)|*.dat|All files (*.*)|*.*", "*.dat", true, false);
    };
    Control<TButton>("comSrcBrowse")->OnClick = [this] {
        Browse("edtSourceFile", "Select File", "All files (*.*)|*.*", "*.*", false, false);
    };
    Control<TButton>("comDestBrowse")->OnClick = [this] {
        Browse("edtDestFile", "Select File", "All files (*.*)|*.*", "*.*", false, false);
    };
    Control<TButton>("comFTPUpBrowse")->OnClick = [this] {
        Browse("edtLocal", "Select File", "All files (*.*)|*.*", "*.*", true, false);
    };
    Control<TButton>("comLogFileBrowse")->OnClick = [this] {
        Browse("edtFTPLogFilename", "Select Log File", "Log Files (*.log)|*.log|All files (*.*)|*.*", "*.log", true, false);
    };
    Control<TButton>("comDirBrowse")->OnClick = [this] {
        AnsiString folder;
        if (ChooseFolder(Handle(), folder)) Control<TEdit>("edtDirectory")->SetText(folder);
    };

    // Window-title lists.
    Control<TCheckBox>("chkFShowOnlyOpen")->OnClick = [this] {
        FillWindowTitles("cboWindows", Control<TCheckBox>("chkFShowOnlyOpen")->Checked());
    };
    Control<TCheckBox>("chkFindTextAll")->OnClick = [this] {
        FillWindowTitles("cboFindTextWindow", Control<TCheckBox>("chkFindTextAll")->Checked());
    };

    // Sound test.
    Control<TButton>("comPlay")->OnClick = [this] {
        if (!Sound().Play(Control<TEdit>("edtSound")->Text(), 0x22001))
            MessageBoxes().Show("Couldn't play sound!", "Can't play sound.", mbOK | mbIconInformation);
    };
    Control<TButton>("comStopPlay")->OnClick = [] { Sound().Play(AnsiString(), 64); };

    // Enabling and coupling.
    auto soundControls = [this](bool on) {
        for (const char* c : {"edtSound", "comSBrowse", "comPlay", "comStopPlay", "chkWaitForSound"})
            FindControl(c)->SetEnabled(on);
    };
    Control<TRadioButton>("rdoPlaySound")->OnClick = [this, soundControls] {
        if (Control<TRadioButton>("rdoPlaySound")->Checked()) soundControls(true);
    };
    Control<TRadioButton>("rdoStopPlay")->OnClick = [this, soundControls] {
        if (Control<TRadioButton>("rdoStopPlay")->Checked()) soundControls(false);
    };
    Control<TRadioGroup>("rdgWin")->OnClick = [this] {
        const bool login = Control<TRadioGroup>("rdgWin")->ItemIndex() == 0;
        for (const char* c : {"lblUsername", "edtUsername", "lblPassword", "edtPassword", "lblDomain", "edtDomain"})
            SetControlShown(c, login);
    };
    Control<TRadioGroup>("rdgAction")->OnClick = [this] {
        Control<TComboBox>("cboTaskToStart")->SetEnabled(Control<TRadioGroup>("rdgAction")->ItemIndex() == 0);
    };
    Control<TCheckBox>("chkInsertPause")->OnClick = [this] {
        Control<TEdit>("edtPause")->SetEnabled(Control<TCheckBox>("chkInsertPause")->Checked());
    };
    Control<TRadioButton>("rdoConnect")->OnClick = [this] {
        if (Control<TRadioButton>("rdoConnect")->Checked()) Control<TComboBox>("cboDialups")->SetEnabled(true);
    };
    // Exactly one of the two mail cases goes on with the task.
    Control<TRadioGroup>("rdgWaitingMail")->OnClick = [this] {
        Control<TRadioGroup>("rdgNoWaitingMail")->SetItemIndex(Control<TRadioGroup>("rdgWaitingMail")->ItemIndex() == 1 ? 0 : 1);
    };
    Control<TRadioGroup>("rdgNoWaitingMail")->OnClick = [this] {
        Control<TRadioGroup>("rdgWaitingMail")->SetItemIndex(Control<TRadioGroup>("rdgNoWaitingMail")->ItemIndex() == 1 ? 0 : 1);
    };

    // The script editor.
    Control<TButton>("comCreate")->OnClick = [this] { StartScriptEditor(AnsiString()); };
    Control<TButton>("comEditScript")->OnClick = [this] {
        auto* box = Control<TEdit>("edtBASIC");
        if (box->Text().empty())
            Browse("edtBASIC", "Select Taskvane Script",
                   "Taskvane Script (*.bas, *.mac)|*.mac;*.bas|All files (*.*)|*.*", "*.bas;*.mac", true, true);
        if (!box->Text().empty()) StartScriptEditor("\"" + box->Text() + "\"");
    };

    // The dial-up entries: the phone book, as the component reports it entry by entry.
    inetConns = std::make_unique<TinetNetDial>();
    ListDialEntries = [this] {
        std::vector<AnsiString> entries;
        inetConns->OnPhonebookEntry = [&entries](TinetNetDial*, const AnsiString& entry) {
            if (!entry.empty()) entries.push_back(entry);
        };
        try {
            inetConns->SetAction(ntdListPhonebook);
        } catch (...) {
            inetConns->OnPhonebookEntry = nullptr;
            throw;
        }
        inetConns->OnPhonebookEntry = nullptr;
        return entries;
    };

    // Recording.
    jrnlRecorder = std::make_unique<TJournalProxy>(this);
    Control<TButton>("comStart")->OnClick = [this] { comStartClick(); };
    Control<TButton>("comStop")->OnClick = [this] { comStopClick(); };
    Control<TButton>("comPlayback")->OnClick = [this] { comPlaybackClick(); };

    Control<TButton>("comReference")->OnClick = [this] {
        const int code = CommandCode;
        CommandCode = -1;
        OpenHelp("Special_Keys_and_Their_Equivalents");
        CommandCode = code;
    };
}

TfrmParameters::~TfrmParameters() {
    DestroyHandle();
    if (FTitleFont) DeleteObject(FTitleFont);
    if (FCommandIcon) DestroyIcon(FCommandIcon);
    if (FCommandImages) ImageList_Destroy(FCommandImages);
}

void TfrmParameters::ShowCommandIcon(int code) {
    if (!FCommandImages) FCommandImages = MakeCommandImages(32);
    HICON icon = ImageList_GetIcon(FCommandImages, TfrmStepBuilder::CommandImageIndex(code), ILD_NORMAL);
    Control<TImage>("imgCommand")->SetIcon(icon);
    if (FCommandIcon) DestroyIcon(FCommandIcon);
    FCommandIcon = icon;
}

const char* TfrmParameters::PageOf(int code) {
    const CodeInfo* info = InfoOf(code);
    return info ? info->Page : "";
}

const char* TfrmParameters::HelpTopic(int code) {
    const CodeInfo* info = InfoOf(code);
    return info && info->Topic ? info->Topic : "";
}

void TfrmParameters::FormCreateHandle() {
    // Page titles in bold.
    LOGFONTA lf{};
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0));
    if (font && GetObjectA(font, sizeof lf, &lf)) {
        lf.lfWeight = FW_BOLD;
        FTitleFont = CreateFontIndirectA(&lf);
    }
    for (const auto& page : PageControls()) {
        const std::string& title = page.second.front();
        if (FTitleFont) SendMessageA(FindControl(title.c_str())->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FTitleFont), FALSE);
    }
    HideAllPages();
    Control<TComboBox>("cboDivision")->SetItemIndex(0);
    Control<TComboBox>("cboUnits")->SetItemIndex(0);
    Control<TRadioGroup>("rdgWindowState")->SetItemIndex(0);
    Control<TRadioButton>("rdoRequest")->SetChecked(true);
    Control<TRadioButton>("rdoPlaySound")->SetChecked(true);
    Control<TCheckBox>("chkWaitForSound")->SetChecked(true);
    Control<TCheckBox>("chkFShowOnlyOpen")->SetChecked(true);
    Control<TCheckBox>("chkFindTextAll")->SetChecked(true);
    Control<TRadioGroup>("rdgWin")->SetItemIndex(0);
    Control<TCheckBox>("chkInsertPause")->SetChecked(true);
    Control<TRadioGroup>("rdgAction")->SetItemIndex(2);
    Control<TComboBox>("cboTaskToStart")->SetEnabled(false);
    Control<TRadioButton>("rdoConnect")->SetChecked(true);
    Control<TButton>("comStop")->SetEnabled(false);
    Control<TButton>("comPlayback")->SetEnabled(false);
    Control<TRadioGroup>("rdgWaitingMail")->SetItemIndex(1);
    Control<TRadioGroup>("rdgNoWaitingMail")->SetItemIndex(0);
    Control<TCheckBox>("chkOverwrite")->SetChecked(true);
    Control<TCheckBox>("chkFTPLogOverwrite")->SetChecked(true);
    Control<TRadioGroup>("rdoTransferType")->SetItemIndex(0);
}

void TfrmParameters::HideAllPages() {
    for (const auto& page : PageControls())
        for (const std::string& c : page.second) SetControlShown(c.c_str(), false);
    FShownPage.clear();
}

void TfrmParameters::ShowPage(const char* page) {
    Handle();
    if (!FShownPage.empty()) HideAllPages();
    auto it = PageControls().find(page);
    if (it == PageControls().end()) return;
    for (const std::string& c : it->second) {
        const bool never = std::any_of(std::begin(kAlwaysHidden), std::end(kAlwaysHidden),
                                       [&c](const char* h) { return c == h; });
        SetControlShown(c.c_str(), !never);
    }
    FShownPage = it->first;
}

void TfrmParameters::SetControlShown(const char* name, bool on) {
    TControl* c = FindControl(name);
    c->SetVisible(on);
    // A radio group's buttons are windows of their own, beside the group box.
    if (auto* group = dynamic_cast<TRadioGroup*>(c))
        for (int i = 0; i < group->Count(); ++i) ShowWindow(group->ButtonHandle(i), on ? SW_SHOWNA : SW_HIDE);
}

void TfrmParameters::SetTitle(const char* label, const AnsiString& text) { FindControl(label)->SetText(text); }

void TfrmParameters::FillWindowTitles(const char* combo, bool visibleOnly) {
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    TStringList titles;
    EnumWindows(visibleOnly ? CollectVisibleWindowTitles : CollectAllWindowTitles, reinterpret_cast<LPARAM>(&titles));
    std::vector<AnsiString> sorted(titles.begin(), titles.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    auto* box = Control<TComboBox>(combo);
    const AnsiString text = box->Text();
    box->Clear();
    for (const AnsiString& t : sorted) box->Add(t);
    box->SetText(text);
    SetCursor(old);
}

void TfrmParameters::FillDialEntries() {
    auto* box = Control<TComboBox>("cboDialups");
    box->Clear();
    if (!ListDialEntries) return;
    try {
        for (const AnsiString& entry : ListDialEntries())
            if (!entry.empty()) box->Add(entry);
    } catch (const std::exception&) {
        MessageBoxes().Show("RAS is not properly installed, or you have no dial-up entries to access.", "Dial-up Error",
                            mbOK | mbIconInformation);
    }
}

namespace {

// Selects the item of a drop-down list with exactly this text; a text the list does not hold
// (a task renamed since, a dial-up entry of another machine) is added, so editing a step never
// loses what it names.
void SelectItem(TComboBox* box, const AnsiString& text) {
    for (int i = 0; i < box->Count(); ++i)
        if (box->Item(i) == text) {
            box->SetItemIndex(i);
            return;
        }
    if (text.empty()) {
        box->SetItemIndex(-1);
        return;
    }
    box->SetItemIndex(box->Add(text));
}

AnsiString SelectedText(const TComboBox* box) {
    const int i = box->ItemIndex();
    return i < 0 ? AnsiString() : box->Item(i);
}

}  // namespace

void TfrmParameters::SetCommand(int code) {
    CommandCode = code;
    Handle();
    const CodeInfo* info = InfoOf(code);
    if (!info) {
        HideAllPages();
        return;
    }
    auto edit = [this](const char* name) { return Control<TEdit>(name); };
    SetCaption(info->Caption);
    switch (code) {
    case scStart:
        for (const char* c : {"edtCommandLine", "edtParams", "edtDefaultDir"}) edit(c)->SetText("");
        Control<TRadioGroup>("rdgWindowState")->SetItemIndex(0);
        SetTitle("lblExecuteTitle", "Start an Application");
        SetTitle("lblExecute3", "&Command Line:");
        break;
    case scOpen:
    case scPrint:
        edit("edtCommandLine")->SetText("");
        edit("edtDefaultDir")->SetText("");
        SetTitle("lblExecuteTitle", info->Caption);
        SetTitle("lblExecute3", "&Document:");
        break;
    case scSound:
        edit("edtSound")->SetText("");
        break;
    case scPause:
        Control<TComboBox>("cboDivision")->SetItemIndex(0);
        break;
    case scWait: {
        Control<TComboBox>("cboUnits")->SetItemIndex(0);
        TStringList names;
        // The task names come from the main window's list.
        if (frmSettings) FillTaskNames(names);
        auto* tasks = Control<TComboBox>("cboTaskToStart");
        tasks->Clear();
        for (const AnsiString& n : names) tasks->Add(n);
        break;
    }
    case scInternet:
        FillDialEntries();
        break;
    case scCopy: case scRename: case scMove: case scDelete: case scMakeDir: case scRemDir:
        SetTitle("lblFileIOTitle", info->Caption);
        edit("edtSourceFile")->SetText("");
        edit("edtDestFile")->SetText("");
        break;
    case scFtpUpload: case scFtpDownload:
        SetTitle("lblFTPTitle", info->Caption);
        break;
    case scFtpRename: case scFtpDelete: case scFtpMakeDir: case scFtpRemDir: case scFtpUploadEx: case scFtpDnloadEx:
        SetTitle("lblFTPFileIO", code == scFtpDnloadEx ? "FTP Download File(s)" : info->Caption);
        edit("edtFTPSource")->SetText("");
        edit("edtFTPDest")->SetText("");
        break;
    case scFtpCd: case scCd:
        SetTitle("lblChangeDirTitle", info->Caption);
        edit("edtDirectory")->SetText("");
        break;
    case scRem:
        edit("edtComment")->SetText("");
        break;
    case scEndLoop:
        edit("edtLoop")->SetText("1");
        break;
    case scSmtp:
        for (const char* c : {"edtSMTPServer", "edtSMTPUsername", "edtSMTPTo", "edtSMTPCC", "edtSMTPSubject"})
            edit(c)->SetText("");
        Control<TMemo>("memBody")->Clear();
        Mail.MailFile.clear();
        break;
    case scFindText:
        Control<TComboBox>("cboFindTextWindow")->SetText("");
        edit("edtTextToFind")->SetText("");
        Control<TCheckBox>("chkTextMatchExact")->SetChecked(false);
        break;
    default:
        if (IsWindowCode(code)) Control<TComboBox>("cboWindows")->SetText("");
        break;
    }
    ShowPage(info->Page);
    ShowCommandIcon(code);
}

bool TfrmParameters::EditLine(const AnsiString& line) {
    StepEditFields e;
    const StepFields current = PageFields(CommandCode);
    if (!ReadStepLine(line, current, e)) return false;
    const CodeInfo* info = InfoOf(e.Code);
    CommandCode = e.Code;
    Handle();
    switch (e.Code) {
    case scStart:
        SetCaption("Start An Application");
        SetTitle("lblExecuteTitle", "Start An Application");
        SetTitle("lblExecute3", "&Command Line:");
        break;
    case scOpen:
        SetCaption("Open A Document");
        SetTitle("lblExecuteTitle", "Open A Document");
        SetTitle("lblExecute3", "&Document:");
        break;
    case scPrint:
        SetCaption("Print a document");
        SetTitle("lblExecuteTitle", "Print a document");
        SetTitle("lblExecute3", "&Document:");
        break;
    case scScript: SetCaption("BASIC Scripting"); break;
    case scDde: SetCaption("DDE Commands"); break;
    case scReminder: SetCaption("Display a reminder"); break;
    case scWait: {
        TStringList names;
        // The task names come from the main window's list.
        if (frmSettings) FillTaskNames(names);
        auto* tasks = Control<TComboBox>("cboTaskToStart");
        tasks->Clear();
        for (const AnsiString& n : names) tasks->Add(n);
        SetCaption(info->Caption);
        break;
    }
    case scInternet:
        FillDialEntries();
        SetCaption(info->Caption);
        break;
    case scCopy: case scRename: case scMove: case scDelete: case scMakeDir: case scRemDir:
        SetCaption(info->Caption);
        SetTitle("lblFileIOTitle", info->Caption);
        break;
    case scFtpUpload: case scFtpDownload:
        SetCaption(info->Caption);
        SetTitle("lblFTPTitle", info->Caption);
        break;
    case scFtpRename: case scFtpDelete: case scFtpMakeDir: case scFtpRemDir: case scFtpUploadEx: case scFtpDnloadEx: {
        const char* title = e.Code == scFtpDelete ? "FTP Delete File(s)" : e.Code == scFtpDnloadEx ? "FTP Download File(s)" : info->Caption;
        SetCaption(title);
        SetTitle("lblFTPFileIO", title);
        break;
    }
    case scFtpCd: case scCd:
        SetCaption(info->Caption);
        SetTitle("lblChangeDirTitle", info->Caption);
        break;
    default:
        SetCaption(info->Caption);
        break;
    }
    SetPageFields(e.Code, e.Fields);
    if (e.Code == scSmtp) {
        // The body comes from the step's file; OK writes it to a new one.
        auto* body = Control<TMemo>("memBody");
        body->Clear();
        Mail.MailFile = e.MailFile;
        TStringList lines;
        if (Mail.LoadMailBody(lines)) body->SetText(lines.Text());
        Mail.MailFile.clear();
    }
    if (e.Code == scRecord) Control<TButton>("comPlayback")->SetEnabled(true);
    ShowPage(info->Page);
    ShowCommandIcon(e.Code);
    return true;
}

StepFields TfrmParameters::PageFields(int code) const {
    StepFields f = InitialStepFields(code);
    auto text = [this](const char* name) { return FindControl(name)->Text(); };
    auto checked = [this](const char* name) { return Control<TCheckBox>(name)->Checked(); };
    auto index = [this](const char* name) { return Control<TRadioGroup>(name)->ItemIndex(); };
    if (!HandleAllocated()) return f;
    switch (code) {
    case scStart:
        f.ProgramPath = text("edtCommandLine");
        f.ProgramArguments = text("edtParams");
        f.ShowState = std::max(0, index("rdgWindowState"));
        f.StartFolder = text("edtDefaultDir");
        break;
    case scOpen: case scPrint: f.DocumentPath = text("edtCommandLine"); break;
    case scDde:
        f.DdeService = text("edtDDEName");
        f.DdeTopic = text("edtDDETopic");
        f.DdeMacro = text("edtDDEItem");
        f.DdeExecute = checked("rdoExecute");
        break;
    case scScript: f.ScriptFile = text("edtBASIC"); break;
    case scSound:
        f.SoundFile = text("edtSound");
        f.SoundWait = checked("chkWaitForSound");
        f.SoundStop = checked("rdoStopPlay");
        break;
    case scPause:
        f.PauseAmount = text("edtScalar");
        f.PauseUnit = SelectedText(Control<TComboBox>("cboDivision"));
        break;
    case scFindText:
        f.TargetTitle = text("cboFindTextWindow");
        f.TitleExact = checked("chkFindTextExact");
        f.SearchText = text("edtTextToFind");
        f.TextPartial = checked("chkTextMatchExact");
        break;
    case scOs:
        f.OsLogout = index("rdgWin") == 1;
        f.LoginUser = text("edtUsername");
        f.LoginPassword = text("edtPassword");
        f.LoginDomain = text("edtDomain");
        break;
    case scSend:
        f.DelayFirst = checked("chkInsertPause");
        f.DelayMs = text("edtPause");
        f.KeyText = text("edtKeystrokes");
        break;
    case scWait:
        f.WaitTitle = text("cboWaitWindow");
        f.WaitAmount = text("edtHowLong");
        f.WaitUnitMinutes = Control<TComboBox>("cboUnits")->ItemIndex() == 1;
        f.WaitInterval = text("edtCheckInterval");
        f.TimeoutAction = index("rdgAction");
        f.TimeoutTask = SelectedText(Control<TComboBox>("cboTaskToStart"));
        break;
    case scInternet:
        f.DialEntry = SelectedText(Control<TComboBox>("cboDialups"));
        f.DialConnect = checked("rdoConnect");
        break;
    case scRecord: f.RecordingFile = text("edtRFilename"); break;
    case scMessage:
        f.MessageText = text("edtMessage");
        f.MessageToFront = checked("chkWaitForAck");
        break;
    case scReminder:
        f.ReminderText = text("edtReminder");
        f.ReminderMinutes = text("edtRewaitFor");
        break;
    case scPop:
        f.MailServer = text("edtServer");
        f.MailUser = text("edtPOPUsername");
        f.MailPassword = text("edtPOPPassword");
        f.ContinueIfMail = index("rdgWaitingMail");
        f.ContinueIfNoMail = index("rdgNoWaitingMail");
        break;
    case scCopy: case scRename: case scMove: case scDelete:
        f.SourcePath = text("edtSourceFile");
        f.TargetPath = text("edtDestFile");
        break;
    case scMakeDir: case scRemDir: f.FolderPath = text("edtSourceFile"); break;
    case scFtpUpload: case scFtpDownload:
        f.FtpHost = text("edtFTPHost");
        f.FtpUser = text("edtFTPUsername");
        f.FtpPassword = text("edtFTPPassword");
        f.FtpPort = text("edtFTPPort");
        f.LocalFile = text("edtLocal");
        f.RemoteFile = text("edtRemote");
        f.FtpLogFile = text("edtFTPLogFile");
        f.FtpLogOverwrite = checked("chkOverwrite");
        break;
    case scFtpRename: case scFtpDelete: case scFtpUploadEx: case scFtpDnloadEx:
        f.SourcePath = text("edtFTPSource");
        f.TargetPath = text("edtFTPDest");
        f.TransferMode = std::max(0, index("rdoTransferType"));
        break;
    case scFtpMakeDir: case scFtpRemDir: f.FolderPath = text("edtFTPSource"); break;
    case scFtpLogin:
        f.FtpHost = text("edtLoginHost");
        f.FtpUser = text("edtLoginUsername");
        f.FtpPassword = text("edtLoginPassword");
        f.FtpPort = text("edtLoginPort");
        f.FtpLogFile = text("edtFTPLogFilename");
        f.FtpLogOverwrite = checked("chkFTPLogOverwrite");
        break;
    case scFtpCd: case scCd: f.FolderPath = text("edtDirectory"); break;
    case scRem: f.CommentText = text("edtComment"); break;
    case scEndLoop: f.LoopCount = text("edtLoop"); break;
    case scSmtp:
        f.MailServer = text("edtSMTPServer");
        f.MailFrom = text("edtSMTPUsername");
        f.MailTo = text("edtSMTPTo");
        f.MailCc = text("edtSMTPCC");
        f.MailSubject = text("edtSMTPSubject");
        break;
    default:
        if (IsWindowCode(code)) {
            f.TargetTitle = text("cboWindows");
            f.TitleExact = checked("chkFocusExact");
        }
        break;
    }
    return f;
}

void TfrmParameters::SetPageFields(int code, const StepFields& f) {
    Handle();
    auto text = [this](const char* name, const AnsiString& value) { FindControl(name)->SetText(value); };
    auto check = [this](const char* name, bool on) { Control<TCheckBox>(name)->SetChecked(on); };
    auto index = [this](const char* name, int i) { Control<TRadioGroup>(name)->SetItemIndex(i); };
    switch (code) {
    case scStart:
        text("edtCommandLine", f.ProgramPath);
        text("edtParams", f.ProgramArguments);
        index("rdgWindowState", f.ShowState);
        text("edtDefaultDir", f.StartFolder);
        break;
    case scOpen: case scPrint: text("edtCommandLine", f.DocumentPath); break;
    case scDde:
        text("edtDDEName", f.DdeService);
        text("edtDDETopic", f.DdeTopic);
        text("edtDDEItem", f.DdeMacro);
        check("rdoExecute", f.DdeExecute);
        check("rdoRequest", !f.DdeExecute);
        break;
    case scScript: text("edtBASIC", f.ScriptFile); break;
    case scSound:
        for (const char* c : {"edtSound", "comSBrowse", "comPlay", "comStopPlay", "chkWaitForSound"})
            FindControl(c)->SetEnabled(!f.SoundStop);
        check("rdoPlaySound", !f.SoundStop);
        check("rdoStopPlay", f.SoundStop);
        text("edtSound", f.SoundFile);
        check("chkWaitForSound", f.SoundWait);
        break;
    case scPause:
        text("edtScalar", f.PauseAmount);
        SelectItem(Control<TComboBox>("cboDivision"), f.PauseUnit);
        break;
    case scFindText:
        text("cboFindTextWindow", f.TargetTitle);
        check("chkFindTextExact", f.TitleExact);
        text("edtTextToFind", f.SearchText);
        check("chkTextMatchExact", f.TextPartial);
        break;
    case scOs: {
        index("rdgWin", f.OsLogout ? 1 : 0);
        for (const char* c : {"lblUsername", "edtUsername", "lblPassword", "edtPassword", "lblDomain", "edtDomain"})
            SetControlShown(c, !f.OsLogout);
        text("edtUsername", f.LoginUser);
        text("edtPassword", f.LoginPassword);
        text("edtDomain", f.LoginDomain);
        break;
    }
    case scSend:
        check("chkInsertPause", f.DelayFirst);
        text("edtPause", f.DelayMs);
        Control<TEdit>("edtPause")->SetEnabled(f.DelayFirst);
        text("edtKeystrokes", f.KeyText);
        break;
    case scWait:
        text("cboWaitWindow", f.WaitTitle);
        text("edtHowLong", f.WaitAmount);
        Control<TComboBox>("cboUnits")->SetItemIndex(f.WaitUnitMinutes ? 1 : 0);
        text("edtCheckInterval", f.WaitInterval);
        index("rdgAction", f.TimeoutAction);
        if (f.TimeoutAction == 0) SelectItem(Control<TComboBox>("cboTaskToStart"), f.TimeoutTask);
        Control<TComboBox>("cboTaskToStart")->SetEnabled(f.TimeoutAction == 0);
        break;
    case scInternet:
        SelectItem(Control<TComboBox>("cboDialups"), f.DialEntry);
        check("rdoConnect", f.DialConnect);
        check("rdoDisconnect", !f.DialConnect);
        break;
    case scRecord: text("edtRFilename", f.RecordingFile); break;
    case scMessage:
        text("edtMessage", f.MessageText);
        check("chkWaitForAck", f.MessageToFront);
        break;
    case scReminder:
        text("edtReminder", f.ReminderText);
        text("edtRewaitFor", f.ReminderMinutes);
        break;
    case scPop:
        text("edtServer", f.MailServer);
        text("edtPOPUsername", f.MailUser);
        text("edtPOPPassword", f.MailPassword);
        index("rdgWaitingMail", f.ContinueIfMail);
        index("rdgNoWaitingMail", f.ContinueIfNoMail);
        break;
    case scCopy: case scRename: case scMove: case scDelete:
        text("edtSourceFile", f.SourcePath);
        if (code != scDelete) text("edtDestFile", f.TargetPath);
        break;
    case scMakeDir: case scRemDir: text("edtSourceFile", f.FolderPath); break;
    case scFtpUpload: case scFtpDownload:
        text("edtFTPHost", f.FtpHost);
        text("edtFTPUsername", f.FtpUser);
        text("edtFTPPassword", f.FtpPassword);
        text("edtFTPPort", f.FtpPort);
        text("edtLocal", f.LocalFile);
        text("edtRemote", f.RemoteFile);
        text("edtFTPLogFile", f.FtpLogFile);
        check("chkOverwrite", f.FtpLogOverwrite);
        break;
    case scFtpRename: case scFtpDelete: case scFtpUploadEx: case scFtpDnloadEx:
        text("edtFTPSource", f.SourcePath);
        if (code != scFtpDelete) text("edtFTPDest", f.TargetPath);
        if (code == scFtpUploadEx || code == scFtpDnloadEx) index("rdoTransferType", f.TransferMode);
        break;
    case scFtpMakeDir: case scFtpRemDir: text("edtFTPSource", f.FolderPath); break;
    case scFtpLogin:
        text("edtLoginHost", f.FtpHost);
        text("edtLoginUsername", f.FtpUser);
        text("edtLoginPassword", f.FtpPassword);
        text("edtLoginPort", f.FtpPort);
        text("edtFTPLogFilename", f.FtpLogFile);
        check("chkFTPLogOverwrite", f.FtpLogOverwrite);
        break;
    case scFtpCd: case scCd: text("edtDirectory", f.FolderPath); break;
    case scRem: text("edtComment", f.CommentText); break;
    case scEndLoop: text("edtLoop", f.LoopCount); break;
    case scSmtp:
        text("edtSMTPServer", f.MailServer);
        text("edtSMTPUsername", f.MailFrom);
        text("edtSMTPTo", f.MailTo);
        text("edtSMTPCC", f.MailCc);
        text("edtSMTPSubject", f.MailSubject);
        break;
    default:
        if (IsWindowCode(code)) {
            text("cboWindows", f.TargetTitle);
            check("chkFocusExact", f.TitleExact);
        }
        break;
    }
}

void TfrmParameters::FormShow() {
    const int code = CommandCode;
    auto shown = [this](std::initializer_list<const char*> names, bool on) {
        for (const char* n : names) SetControlShown(n, on);
    };
    auto focus = [this](const char* name) {
        TControl* c = FindControl(name);
        if (c && c->Visible()) c->SetFocus();
    };
    switch (code) {
    case scStart: case scOpen: case scPrint:
        SetTitle("lblExecuteText", code == scStart ? "Starts a program: any kind of executable file, with parameters and a start folder."
                                   : code == scOpen ? "Opens a document in the program that its kind of file is registered to."
                                                    : "Prints a document with the program that its kind of file is registered to.");
        shown({"edtParams", "lblParams", "edtDefaultDir", "lblDefaultDir", "rdgWindowState"}, code == scStart);
        focus("edtCommandLine");
        break;
    case scFindText:
        SetCaption("Focus Window Containing");
        FillWindowTitles("cboFindTextWindow", Control<TCheckBox>("chkFindTextAll")->Checked());
        focus("cboFindTextWindow");
        break;
    case scWait:
        FillWindowTitles("cboWaitWindow", false);
        focus("edtHowLong");
        break;
    case scCopy: case scRename: case scMove:
        shown({"edtDestFile", "lblIODest", "comDestBrowse", "lblIONote"}, true);
        SetTitle("lblIOSource", "&Source:");
        focus("edtSourceFile");
        break;
    case scDelete: case scMakeDir: case scRemDir:
        shown({"edtDestFile", "lblIODest", "comDestBrowse", "lblIONote"}, false);
        SetTitle("lblIOSource", code == scDelete ? "&Source:" : "&Directory Name:");
        focus("edtSourceFile");
        break;
    case scFtpRename: case scFtpDelete: case scFtpMakeDir: case scFtpRemDir: case scFtpUploadEx: case scFtpDnloadEx:
        shown({"edtFTPDest", "lblFTPDest"}, code == scFtpRename || code == scFtpUploadEx || code == scFtpDnloadEx);
        shown({"rdoTransferType"}, code == scFtpUploadEx || code == scFtpDnloadEx);
        SetTitle("lblFTPSource", code == scFtpMakeDir || code == scFtpRemDir ? "&Directory Name:" : "&Source:");
        focus("edtFTPSource");
        break;
    case scFtpCd: case scCd:
        SetTitle("lblCDText", code == scFtpCd
                                  ? "Use this command to change the current working directory of the connected FTP server."
                                  : "Use this command to change the current working directory of the system.");
        shown({"comDirBrowse"}, code == scCd);
        focus("edtDirectory");
        break;
    case scOs: focus("rdgWin"); break;
    case scRecord: focus("comStart"); break;
    default:
        if (IsWindowCode(code)) {
            const CodeInfo* info = InfoOf(code);
            SetCaption(info->Caption);
            SetTitle("lblFocusTitle", info->Caption);
            SetTitle("lblFocusText", FocusText(code));
            FillWindowTitles("cboWindows", Control<TCheckBox>("chkFShowOnlyOpen")->Checked());
            focus("cboWindows");
            break;
        }
        static const std::map<int, const char*> first = {
            {scDde, "edtDDEName"}, {scScript, "edtBASIC"}, {scSound, "edtSound"}, {scPause, "edtScalar"},
            {scSend, "edtKeystrokes"}, {scInternet, "cboDialups"}, {scMessage, "edtMessage"},
            {scReminder, "edtReminder"}, {scPop, "edtServer"}, {scFtpUpload, "edtFTPHost"},
            {scFtpDownload, "edtFTPHost"}, {scFtpLogin, "edtLoginHost"}, {scRem, "edtComment"},
            {scEndLoop, "edtLoop"}, {scSmtp, "edtSMTPServer"}};
        auto it = first.find(code);
        if (it != first.end()) focus(it->second);
        break;
    }
    // The dialog's own keys: closing it any way but OK leaves no line.
    StepLine.clear();
}

bool TfrmParameters::ValidateStep(int code) {
    const StepFields f = PageFields(code);
    TStringList body;
    if (code == scSmtp) body.SetText(Control<TMemo>("memBody")->Text());
    StepRefusal why;
    if (ValidateStepFields(code, f, body, why)) return true;
    if (!why.Silent) MessageBoxes().Show(why.Message, why.Caption, mbOK | why.Icon);
    if (const char* box = BoxOf(code, why.Field))
        if (TControl* c = FindControl(box); c && c->Visible()) c->SetFocus();
    return false;
}

AnsiString TfrmParameters::ComposeLine(int code) {
    try {
        const AnsiString line = ::ComposeStepLine(code, PageFields(code));
        if (code != scSmtp) return line;
        TStringList body;
        body.SetText(Control<TMemo>("memBody")->Text());
        return Mail.SaveMailBody(line, body);
    } catch (const EStepLineError& e) {
        MessageBoxes().Show(e.Message, "Can't Insert Step", mbOK | mbIconInformation);
        if (const char* box = BoxOf(code, e.Field))
            if (TControl* c = FindControl(box); c && c->Visible()) c->SetFocus();
        return AnsiString();
    }
}

void TfrmParameters::comOKClick() {
    // The OK button has ended the showing already; a refusal keeps the dialog open.
    SetModalResult(mrNone);
    if (!ValidateStep(CommandCode)) return;
    const AnsiString line = ComposeLine(CommandCode);
    // A line the composer refused keeps the dialog open with what was entered; a mail file
    // that could not be written closes it with no line, as its message said.
    if (line.empty() && CommandCode != scSmtp) return;
    StepLine = line;
    SetModalResult(mrOk);
}

void TfrmParameters::comCancelClick() { StepLine.clear(); }

LRESULT TfrmParameters::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The quote checks, for text that came in without typing (pasted): on leaving the box.
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
        const HWND box = reinterpret_cast<HWND>(lParam);
        if (box == FindControl("edtCommandLine")->Handle()) CheckQuotes("edtCommandLine", "The command line cannot contain quotes.");
        else if (box == FindControl("edtParams")->Handle()) CheckQuotes("edtParams", "The parameters cannot contain quotes.");
        else if (box == FindControl("edtDefaultDir")->Handle()) CheckQuotes("edtDefaultDir", "The command line cannot contain quotes.");
    }
    return TForm::WndProc(msg, wParam, lParam);
}

void TfrmParameters::CheckQuotes(const char* box, const char* message) {
    TControl* c = FindControl(box);
    // Only while the dialog is up: hiding it moves the focus too.
    if (!Visible() || c->Text().find('"') == AnsiString::npos) return;
    MessageBoxes().Show(message, "Can't Add Step", mbOK | mbIconInformation);
    PostMessageA(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c->Handle()), TRUE);
}

bool TfrmParameters::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1) {
        tdf1Click();
        return true;
    }
    return TForm::PreTranslateMessage(msg);
}

void TfrmParameters::tdf1Click() {
    const char* topic = HelpTopic(CommandCode);
    if (*topic) OpenHelp(topic);
}

void TfrmParameters::OpenHelp(const char* topic) {
    if (Application) Application->HelpJump(topic);
}

bool TfrmParameters::Browse(const char* target, const char* title, const char* filter, const char* ext,
                            bool pathMustExist, bool fileMustExist) {
    TFileDialogOptions o;
    o.Title = title;
    o.Filter = filter;
    o.DefaultExt = ext;
    o.PathMustExist = pathMustExist;
    o.FileMustExist = fileMustExist;
    o.HideReadOnly = true;
    o.ShowHelp = true;
    if (std::strcmp(target, "edtRFilename") == 0) {
        o.FileName = "TVRecording.dat";
        o.InitialDir = GetProgramDir();
        o.OverwritePrompt = true;
    }
    if (std::strcmp(target, "edtBASIC") == 0) o.InitialDir = GetProgramDir();
    if (!FileDialogs().Execute(false, o)) return false;
    FindControl(target)->SetText(o.FileName);
    return true;
}

void TfrmParameters::StartScriptEditor(const AnsiString& params) {
    Shell().Execute(AnsiString(), GetProgramDir() + "TASKIDE.EXE", params, AnsiString(), SW_SHOWNORMAL);
}

// ---- recording

namespace {

// The administrator out of the way while the user's input is recorded, and back afterwards.
// Its dialogs are owned by the main window and go and come with it.
void MinimizeApplication(bool minimize) {
    if (frmSettings && frmSettings->HandleAllocated())
        ShowWindow(frmSettings->Handle(), minimize ? SW_MINIMIZE : SW_RESTORE);
}

}  // namespace

void TfrmParameters::SetRecordButtons(bool start, bool stop, bool playback) {
    Control<TButton>("comStart")->SetEnabled(start);
    Control<TButton>("comStop")->SetEnabled(stop);
    Control<TButton>("comPlayback")->SetEnabled(playback);
}

void TfrmParameters::comStartClick() {
    auto* file = Control<TEdit>("edtRFilename");
    if (file->Text().empty()) Control<TButton>("comRBrowse")->Click();
    if (file->Text().empty()) return;
    // The hotkey first: without it nothing could stop the recording, and a refusal then
    // leaves the administrator exactly as it was.
    if (!Application ||
        !RegisterHotKey(Application->Handle(), TfrmRecordMouse::HotkeyId, MOD_CONTROL | MOD_ALT, VK_F12)) {
        MessageBoxes().Show("Taskvane couldn't start recording because another task or application is using the "
                            "Control-Alt-F12 hotkey.",
                            "Couldn't Register Hotkey", mbOK | mbIconWarning);
        return;
    }
    SetRecordButtons(false, true, false);
    MinimizeApplication(true);
    std::unique_ptr<TfrmRecordMouse> window(new TfrmRecordMouse([this] { EndRecording(); }));
    frmRecordMouse = window.get();
    jrnlRecorder->RecordFileName = file->Text();
    if (!jrnlRecorder->StartRecord()) {
        // Nothing records: the administrator comes back with the page as it was, rather than
        // staying minimized with a Stop button that stops nothing.
        UnregisterHotKey(Application->Handle(), TfrmRecordMouse::HotkeyId);
        frmRecordMouse = nullptr;
        window.reset();
        SetRecordButtons(true, false, !file->Text().empty());
        MinimizeApplication(false);
        MessageBoxes().Show("Taskvane couldn't start recording.  " + jrnlRecorder->LastError(),
                            "Couldn't Start Recording", mbOK | mbIconWarning);
        return;
    }
    window->ShowModal();
    frmRecordMouse = nullptr;
}

void TfrmParameters::EndRecording() {
    jrnlRecorder->StopRecord();
    SetRecordButtons(true, false, true);
    MinimizeApplication(false);
}

void TfrmParameters::comStopClick() {
    jrnlRecorder->StopRecord();
    SetRecordButtons(true, false, true);
}

void TfrmParameters::comPlaybackClick() {
    const AnsiString file = Control<TEdit>("edtRFilename")->Text();
    if (file.empty()) return;
    SetRecordButtons(false, false, false);
    jrnlRecorder->PlayBackFileName = file;
    jrnlRecorder->PlayBack();
    SetRecordButtons(true, false, true);
}
