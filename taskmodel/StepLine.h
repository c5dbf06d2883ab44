// Step lines: the one-line commands a task's steps are made of, their composer, their field
// reader and the mail-body files that SMTP steps name.
//
// A line is an upper-case keyword, a colon, one blank and the parameter text: fields joined by
// single commas, texts in double quotes with no escape, flags "1"/"0", choices as item indexes,
// numbers as typed digits, FTP and POP passwords encoded (Password.h). PAUSE, ENDLOOP, OS and
// SEND lines have shapes of their own.
//
// The step parameter dialog fills a StepFields record from its page and calls ComposeStepLine;
// the interpreter and the step editor read lines back with StepKeyword, StepParameters and
// NextParameter. Pure code: no Windows header.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/StringList.h"
#include "classlib/SysUtils.h"

// Command codes by which the step builder and the step parameter dialog name a command. They
// are never stored: the line carries its keyword. Codes 2, 29, 31 and 37 have no page and
// compose nothing (31 is FTPLOGOUT, which the builder writes as a fixed line).
enum StepCommand : int {
    scStart = 0, scDde = 1, scScript = 3, scSound = 4, scPause = 5, scFocus = 6, scOs = 7,
    scSend = 8, scWait = 9, scInternet = 10, scRecord = 11, scOpen = 12, scPrint = 13,
    scMessage = 14, scReminder = 15, scPop = 16, scCopy = 17, scRename = 18, scMove = 19,
    scFtpUpload = 20, scFtpDownload = 21, scDelete = 22, scMakeDir = 23, scRemDir = 24,
    scFtpRename = 25, scFtpDelete = 26, scFtpMakeDir = 27, scFtpRemDir = 28, scFtpLogin = 30,
    scFtpLogout = 31, scFtpUploadEx = 32, scFtpDnloadEx = 33, scFtpCd = 34, scCd = 35, scRem = 36,
    scEndLoop = 38, scSmtp = 39, scMaximize = 40, scMinimize = 41, scRestore = 42,
    scFindText = 43, scCloseWind = 44, scHide = 45, scUnhide = 46,
};

// Lines the step builder writes itself, without the dialog.
constexpr const char StepLineReboot[] = "OS: Reboot Computer";
constexpr const char StepLineShutdownWindows[] = "OS: Shutdown Windows";
constexpr const char StepLineShutdownTaskvane[] = "OS: Shutdown Taskvane";
constexpr const char StepLineLogout[] = "OS: Logout";
constexpr const char StepLineFtpLogout[] = "FTPLOGOUT: \"Current\"";
constexpr const char StepLineBeginLoop[] = "BEGINLOOP: \"\"";

// The step fields of every command, as the dialog's pages hold them. Commands that share a
// field name share the member (COPY's and FTPRENAME's SourcePath, FOCUS's and FINDTEXT's
// TargetTitle, ...); only the members of the composed code are read. Number fields are the
// boxes' text as typed. Default values are the pages' values at program start, except where
// InitialStepFields says otherwise.
struct StepFields {
    // START
    AnsiString ProgramPath, ProgramArguments;
    int ShowState = 0;                // 0 Normal, 1 Maximized, 2 Minimized, 3 Hidden
    AnsiString StartFolder;
    // DDE
    AnsiString DdeService, DdeTopic, DdeMacro;
    bool DdeExecute = false;          // request (0) or execute (1)
    // SCRIPT
    AnsiString ScriptFile;
    // SOUND: SoundMode is "1" when SoundWait is set, else "0"; SoundStop writes the stop line
    // (empty file, mode "2") whatever the other two hold.
    AnsiString SoundFile;
    bool SoundWait = true;
    bool SoundStop = false;
    // PAUSE: amount, a blank, the unit word
    AnsiString PauseAmount = "1";
    AnsiString PauseUnit = "milliseconds";   // "milliseconds", "seconds" or "minutes"
    // FOCUS, MAXIMIZE, MINIMIZE, RESTORE, CLOSEWIND, HIDE, UNHIDE, FINDTEXT
    AnsiString TargetTitle;
    bool TitleExact = false;
    // FINDTEXT
    AnsiString SearchText;
    bool TextPartial = false;
    // OS: OsLogout writes "OS: Logout"; otherwise a Login line with the password in clear.
    bool OsLogout = false;
    AnsiString LoginUser, LoginPassword, LoginDomain;
    // SEND: an empty DelayMs is written as "50"; KeyText runs unquoted to the end of the line.
    bool DelayFirst = true;
    AnsiString DelayMs = "50";
    AnsiString KeyText;
    // WAIT: TimeoutTask is written only when TimeoutAction is 0.
    AnsiString WaitTitle;
    AnsiString WaitAmount = "1";
    bool WaitUnitMinutes = false;
    AnsiString WaitInterval = "3";
    int TimeoutAction = 2;            // 0 start TimeoutTask, 1 stop, 2 continue
    AnsiString TimeoutTask;
    // INTERNET
    AnsiString DialEntry;
    bool DialConnect = true;
    // RECORD
    AnsiString RecordingFile;
    // OPEN, PRINT
    AnsiString DocumentPath;
    // MESSAGE
    AnsiString MessageText;
    bool MessageToFront = false;
    // REMINDER
    AnsiString ReminderText;
    AnsiString ReminderMinutes = "2";
    // POP (MailServer is SMTP's too); MailPassword in clear, encoded when composed
    AnsiString MailServer, MailUser, MailPassword;
    int ContinueIfMail = 1;           // 0 stop, 1 continue
    int ContinueIfNoMail = 0;
    // COPY, RENAME, MOVE, DELETE, FTPRENAME, FTPDELETE, FTPUPLOADEX, FTPDNLOADEX
    AnsiString SourcePath, TargetPath;
    // MAKEDIR, REMDIR, FTPMAKEDIR, FTPREMDIR, FTPCD, CD
    AnsiString FolderPath;
    // FTPUPLOAD, FTPDOWNLOAD, FTPLOGIN; FtpPassword in clear, encoded when composed
    AnsiString FtpHost, FtpUser, FtpPassword;
    AnsiString FtpPort = "21";
    AnsiString LocalFile, RemoteFile;
    AnsiString FtpLogFile;
    bool FtpLogOverwrite = true;
    // FTPUPLOADEX, FTPDNLOADEX
    int TransferMode = 0;             // 0 Default, 1 ASCII, 2 Binary
    // REM
    AnsiString CommentText;
    // ENDLOOP
    AnsiString LoopCount = "1";
    // SMTP; the sixth field, the mail-body file, is MailBodyStore's.
    AnsiString MailFrom, MailTo, MailCc, MailSubject;
};

// The fields a page shows at program start: the defaults above, and "anonymous" as the user of
// the FTP login page (the upload and download pages start with an empty user).
StepFields InitialStepFields(int code);

// Raised by the composer for a field that the line could not carry so that it reads back as
// written. The message names the field for the user; Field is the StepFields member, so the
// dialog can put the focus on its box.
class EStepLineError : public Exception {
public:
    EStepLineError(const AnsiString& msg, const AnsiString& field) : Exception(msg), Field(field) {}
    const char* ClassName() const override { return "EStepLineError"; }
    AnsiString Field;
};

// The step line of a command code from the fields; the empty text for codes 2, 29, 31, 37 and
// any code outside 0..46. For scSmtp the line stops after the subject: hand it to
// MailBodyStore::SaveMailBody, which appends the mail-body file as the sixth field.
// Raises EStepLineError for a field that would not read back (see the .cpp for the rules).
AnsiString ComposeStepLine(int code, const StepFields& fields);

// The keyword: the text before the first colon, empty for a line without one.
AnsiString StepKeyword(const AnsiString& line);
// The parameter text: the line after the keyword, its colon and one separating character.
AnsiString StepParameters(const AnsiString& line, const AnsiString& keyword);

// The one field reader of step lines: takes the next field off the front of the parameter text
// in rest and returns it. The empty text and the text "0" give "0" and stay as they are, so a
// read past the last field gives "0" again and again.
AnsiString NextParameter(AnsiString& rest);

// The fields of a WAIT step's parameter text, as written. The first four are read with
// NextParameter; the task to start is the rest of the line after the action, without its
// quotes, so its name may hold commas.
struct WaitStepFields {
    AnsiString WaitTitle, WaitAmount, WaitUnitMinutes, WaitInterval, TimeoutAction, TimeoutTask;
};
WaitStepFields ReadWaitFields(AnsiString params);

// The mail-body files of SMTP steps: one file per composed step in Folder, named by the moment
// it was named. The dialog keeps one store; it empties MailFile when it sets up a new SMTP step
// or after loading an edited step's body, so every OK writes a file of its own.
class MailBodyStore {
public:
    // folder: where the files go, with its trailing separator (the administrator passes the
    // folder of its executable).
    explicit MailBodyStore(const AnsiString& folder) : Folder(folder) {}

    AnsiString Folder;
    // The current step's file; empty until SaveMailBody names one.
    AnsiString MailFile;

    // Writes body to MailFile (naming a new file first when MailFile is empty) and returns line
    // followed by a comma and the quoted file path. When the file cannot be written: the
    // message "Could not successfully create temporary mail file." and the empty text;
    // MailFile keeps the name. Raises EStepLineError when the path holds a comma or a double
    // quote, which the line could not carry as its last field.
    AnsiString SaveMailBody(const AnsiString& line, const TStringList& body);

    // Fills body from MailFile; true when it did. A missing or unreadable file shows its
    // message and leaves body as it was.
    bool LoadMailBody(TStringList& body) const;

    // A fresh name: Folder and the year, month, day, hour, minute, second and millisecond of
    // Now() run together without leading zeros. Those digits are ambiguous (1998-1-11 and
    // 1998-11-1 give the same), so a name that is taken gets "-1", "-2", ... appended; an
    // existing file is never chosen. Empty when no free name is found.
    AnsiString NewMailFileName() const;
};
