/*
 * Turns the step lines of a task into the edit pages' fields and checks those fields. ReadStepLine
 * maps a line's keyword to a step code and fills StepFields. ValidateStepFields refuses the first
 * missing or out-of-range field with a message. CheckLoops checks BEGINLOOP/ENDLOOP pairing across
 * a whole task. StepBuilderList holds the builder's rows with checked and selected flags; new rows
 * go before the first selected one, and selected rows move up or down as a block. Mail-body files
 * of removed SMTP rows are collected so that FilesToDelete can later name those that no remaining
 * line refers to.
 */
#include "StepEdit.h"

#include "classlib/Services.h"
#include "taskmodel/Password.h"

#include <algorithm>
#include <string>

namespace {

// A row of the keyword table that StepCodeOfKeyword searches in order; the keyword must match the
// line's keyword exactly.
struct KeywordCode {
    const char* Keyword;
    int Code;
};

// The keywords a page edits. OS is the login page; its fixed lines open nothing (ReadStepLine).
const KeywordCode kKeywordCodes[] = {
    {"START", scStart}, {"DDE", scDde}, {"SCRIPT", scScript}, {"SOUND", scSound},
    {"PAUSE", scPause}, {"FOCUS", scFocus}, {"OS", scOs}, {"SEND", scSend}, {"WAIT", scWait},
    {"INTERNET", scInternet}, {"RECORD", scRecord}, {"OPEN", scOpen}, {"PRINT", scPrint},
    {"MESSAGE", scMessage}, {"REMINDER", scReminder}, {"POP", scPop}, {"COPY", scCopy},
    {"RENAME", scRename}, {"MOVE", scMove}, {"FTPUPLOAD", scFtpUpload},
    {"FTPDOWNLOAD", scFtpDownload}, {"DELETE", scDelete}, {"MAKEDIR", scMakeDir},
    {"REMDIR", scRemDir}, {"FTPRENAME", scFtpRename}, {"FTPDELETE", scFtpDelete},
    {"FTPMAKEDIR", scFtpMakeDir}, {"FTPREMDIR", scFtpRemDir}, {"FTPLOGIN", scFtpLogin},
    {"FTPUPLOADEX", scFtpUploadEx}, {"FTPDNLOADEX", scFtpDnloadEx}, {"FTPCD", scFtpCd},
    {"CD", scCd}, {"REM", scRem}, {"ENDLOOP", scEndLoop}, {"SMTP", scSmtp},
    {"MAXIMIZE", scMaximize}, {"MINIMIZE", scMinimize}, {"RESTORE", scRestore},
    {"FINDTEXT", scFindText}, {"CLOSEWIND", scCloseWind}, {"HIDE", scHide}, {"UNHIDE", scUnhide},
};

// Any nonzero number is true. A field that is not a number makes StrToInt raise EConvertError,
// which only the window steps catch.
bool Flag(const AnsiString& field) { return StrToInt(field) != 0; }

// The text between the first and the last character: OPEN, PRINT and SCRIPT carry their one
// field so, quotes and commas included.
AnsiString Unquoted(const AnsiString& text) { return text.SubString(2, text.Length() - 2); }

// Fills a shown (non-silent) refusal; field names the StepFields member the check failed on.
StepRefusal Refusal(const char* message, const char* caption, unsigned icon, const char* field) {
    StepRefusal r;
    r.Message = message;
    r.Caption = caption;
    r.Icon = icon;
    r.Field = field;
    return r;
}

// The largest count a step converts (a 32-bit number), and the largest port.
constexpr int kMaxStepCount = 2147483647;
// Ports are checked with the same count rule, so a port must lie between 1 and 65535.
constexpr int kMaxPort = 65535;

constexpr unsigned kInfo = mbIconInformation;
constexpr unsigned kWarn = mbIconWarning;

}  // namespace

// Decides on the digit string itself, so no conversion can fail. "", "12a", "-5" and "000" are
// NotAboveZero. "007" skips its leading zeros and is compared as 7.
CountFit FitCount(const AnsiString& text, int max) {
    if (text.empty() || text.find_first_not_of("0123456789") != AnsiString::npos) return CountFit::NotAboveZero;
    const size_t first = text.find_first_not_of('0');
    if (first == AnsiString::npos) return CountFit::NotAboveZero;
    // More digits than any int holds is above every maximum, whatever they spell.
    if (text.size() - first > 10) return CountFit::AboveMax;
    // At most ten digits fit a long long: "65536" against kMaxPort is AboveMax.
    return std::stoll(text.substr(first)) > max ? CountFit::AboveMax : CountFit::Fits;
}

AnsiString CountAboveMaxText(int max) { return "This value must not be greater than " + IntToStr(max) + "."; }

// -1 for every keyword outside the table; BEGINLOOP is not in it, so ReadStepLine refuses a
// loop-begin line.
int StepCodeOfKeyword(const AnsiString& keyword) {
    for (const KeywordCode& k : kKeywordCodes)
        if (keyword == k.Keyword) return k.Code;
    return -1;
}

bool IsLoopBeginLine(const AnsiString& line) { return StepKeyword(line) == "BEGINLOOP"; }
bool IsLoopEndLine(const AnsiString& line) { return StepKeyword(line) == "ENDLOOP"; }
bool IsMailStepLine(const AnsiString& line) { return StepKeyword(line) == "SMTP"; }

// The SMTP fields run server, from, to, cc and subject; the sixth is the mail-body file, as
// ReadStepLine reads it.
AnsiString MailFileOfLine(const AnsiString& line) {
    if (!IsMailStepLine(line)) return AnsiString();
    AnsiString rest = StepParameters(line, "SMTP");
    for (int i = 0; i < 5; ++i) NextParameter(rest);
    // Past the last field the reader gives "0", which names no file of ours.
    return rest.empty() ? AnsiString() : NextParameter(rest);
}

// Accepts only names that sit directly after folder and have the shape "digits" or
// "digits-digits". With folder "C:\M\", "C:\M\1234567890-3" and "C:\M\1234567890" are accepted,
// while "C:\M\1234567890-", "C:\M\123-1" and "C:\M\1234567890.txt" are not. The prefix compare is
// case sensitive.
bool IsOwnMailFile(const AnsiString& path, const AnsiString& folder) {
    if (folder.empty() || path.Length() <= folder.Length() || path.compare(0, folder.size(), folder) != 0)
        return false;
    const AnsiString name = path.substr(folder.size());
    const size_t dash = name.find('-');
    const AnsiString moment = name.substr(0, dash);
    // Without a dash, moment is the whole name and the suffix "0" passes the digit test.
    const AnsiString suffix = dash == AnsiString::npos ? AnsiString("0") : AnsiString(name.substr(dash + 1));
    auto digits = [](const AnsiString& s) { return !s.empty() && s.find_first_not_of("0123456789") == AnsiString::npos; };
    // A moment is at least a year and six one-digit parts.
    return moment.Length() >= 10 && digits(moment) && digits(suffix);
}

// Fills out only when it returns true, which happens for a known keyword other than the non-login
// OS lines. Fields the line does not carry keep the values of previous.
bool ReadStepLine(const AnsiString& line, const StepFields& previous, StepEditFields& out) {
    const AnsiString keyword = StepKeyword(line);
    const int code = StepCodeOfKeyword(keyword);
    if (code < 0) return false;
    AnsiString rest = StepParameters(line, keyword);
    StepFields f = previous;
    AnsiString mailFile;

    switch (code) {
    case scStart: {
        f.ProgramPath = NextParameter(rest);
        f.ProgramArguments = NextParameter(rest);
        f.ShowState = StrToInt(NextParameter(rest));
        const AnsiString folder = NextParameter(rest);
        // The line writes "0" for no start folder.
        f.StartFolder = folder == "0" ? AnsiString() : folder;
        break;
    }
    case scOpen:
    case scPrint:
        // The line's quotes are dropped, and a path holding commas stays whole because it is never
        // split.
        f.DocumentPath = Unquoted(rest);
        break;
    case scScript:
        f.ScriptFile = Unquoted(rest);
        break;
    case scDde:
        f.DdeService = NextParameter(rest);
        f.DdeTopic = NextParameter(rest);
        f.DdeMacro = NextParameter(rest);
        f.DdeExecute = Flag(NextParameter(rest));
        break;
    case scSound: {
        f.SoundFile = NextParameter(rest);
        const AnsiString mode = NextParameter(rest);
        // Mode "2" stops sound; SoundWait changes only for "0" or "1", so a stop line keeps the
        // previous wait setting.
        f.SoundStop = mode == "2";
        if (mode == "0") f.SoundWait = false;
        if (mode == "1") f.SoundWait = true;
        break;
    }
    case scPause: {
        const int blank = rest.Pos(" ");
        // "5 seconds" gives amount "5" and unit "seconds". Without a blank the whole rest is the
        // amount and the unit stays empty, which ValidateStepFields refuses.
        f.PauseAmount = blank > 0 ? rest.SubString(1, blank - 1) : rest;
        f.PauseUnit = blank > 0 ? rest.SubString(blank + 1, rest.Length()) : AnsiString();
        break;
    }
    case scFocus: case scMaximize: case scMinimize: case scRestore: case scCloseWind:
    case scHide: case scUnhide: case scFindText:
        f.TargetTitle = NextParameter(rest);
        // A line holding only a title keeps the previous TitleExact and search fields.
        if (!rest.empty()) {
            try {
                f.TitleExact = Flag(NextParameter(rest));
                if (code == scFindText) {
                    // FINDTEXT carries two fields between the exact flag and the search text that
                    // the page does not edit; they are skipped.
                    NextParameter(rest);
                    NextParameter(rest);
                    f.SearchText = NextParameter(rest);
                    f.TextPartial = Flag(NextParameter(rest));
                }
            } catch (const EConvertError&) {
                // A window line typed by hand: what could be read stays, the exact match goes.
                f.TitleExact = false;
            }
        }
        break;
    case scSend:
        f.DelayFirst = Flag(NextParameter(rest));
        f.DelayMs = NextParameter(rest);
        // Whatever follows the delay fields is taken unparsed as the key text.
        f.KeyText = rest;
        break;
    case scWait: {
        const WaitStepFields w = ReadWaitFields(rest);
        f.WaitTitle = w.WaitTitle;
        f.WaitAmount = w.WaitAmount;
        // Any stored unit other than "0" reads as minutes.
        f.WaitUnitMinutes = w.WaitUnitMinutes != "0";
        f.WaitInterval = w.WaitInterval;
        f.TimeoutAction = StrToInt(w.TimeoutAction);
        // The task to start is read only for timeout action 0; other actions keep the previous
        // task name.
        if (f.TimeoutAction == 0) f.TimeoutTask = w.TimeoutTask;
        break;
    }
    case scInternet:
        f.DialEntry = NextParameter(rest);
        // Only "1" means connect; any other value means hang up.
        f.DialConnect = NextParameter(rest) == "1";
        break;
    case scRecord:
        f.RecordingFile = NextParameter(rest);
        break;
    case scMessage:
        f.MessageText = NextParameter(rest);
        f.MessageToFront = Flag(NextParameter(rest));
        break;
    case scReminder:
        f.ReminderText = NextParameter(rest);
        f.ReminderMinutes = NextParameter(rest);
        break;
    case scPop:
        f.MailServer = NextParameter(rest);
        f.MailUser = NextParameter(rest);
        // An encoded password is decoded, while one typed in clear is kept as written.
        f.MailPassword = DecodePassword(NextParameter(rest));
        f.ContinueIfMail = StrToInt(NextParameter(rest));
        f.ContinueIfNoMail = StrToInt(NextParameter(rest));
        break;
    case scCopy: case scRename: case scMove: case scFtpRename:
        f.SourcePath = NextParameter(rest);
        f.TargetPath = NextParameter(rest);
        break;
    case scDelete: case scFtpDelete:
        f.SourcePath = NextParameter(rest);
        break;
    case scMakeDir: case scRemDir: case scFtpMakeDir: case scFtpRemDir: case scFtpCd: case scCd:
        f.FolderPath = NextParameter(rest);
        break;
    case scFtpUpload: case scFtpDownload:
        f.FtpHost = NextParameter(rest);
        f.FtpUser = NextParameter(rest);
        f.FtpPassword = DecodePassword(NextParameter(rest));
        f.FtpPort = NextParameter(rest);
        f.LocalFile = NextParameter(rest);
        f.RemoteFile = NextParameter(rest);
        f.FtpLogFile = NextParameter(rest);
        f.FtpLogOverwrite = Flag(NextParameter(rest));
        break;
    case scFtpLogin:
        f.FtpHost = NextParameter(rest);
        f.FtpUser = NextParameter(rest);
        f.FtpPassword = DecodePassword(NextParameter(rest));
        f.FtpPort = NextParameter(rest);
        f.FtpLogFile = NextParameter(rest);
        f.FtpLogOverwrite = Flag(NextParameter(rest));
        break;
    case scFtpUploadEx: case scFtpDnloadEx:
        f.SourcePath = NextParameter(rest);
        f.TargetPath = NextParameter(rest);
        f.TransferMode = StrToInt(NextParameter(rest));
        break;
    case scRem:
        f.CommentText = NextParameter(rest);
        break;
    case scEndLoop:
        f.LoopCount = NextParameter(rest);
        break;
    case scSmtp:
        f.MailServer = NextParameter(rest);
        f.MailFrom = NextParameter(rest);
        f.MailTo = NextParameter(rest);
        f.MailCc = NextParameter(rest);
        f.MailSubject = NextParameter(rest);
        // The body file goes to out.MailFile rather than into the fields.
        mailFile = NextParameter(rest);
        break;
    case scOs:
        // Only the login line has a page; the fixed lines (reboot, shut down, log out) are
        // written by the builder and have nothing to edit.
        if (rest.Pos("Login") != 1) return false;
        // Skips the "Login" field itself.
        NextParameter(rest);
        f.OsLogout = false;
        f.LoginUser = NextParameter(rest);
        // The login password is taken as stored, without DecodePassword.
        f.LoginPassword = NextParameter(rest);
        f.LoginDomain = NextParameter(rest);
        break;
    default:
        return false;
    }
    // Written only here, so a refused line leaves out as it was.
    out.Code = code;
    out.Fields = f;
    out.MailFile = mailFile;
    return true;
}

// Checks run in page order and the first failure decides. It returns true, or false with why
// filled; a silent refusal shows nothing.
bool ValidateStepFields(int code, const StepFields& f, const TStringList& body, StepRefusal& why) {
    auto refuse = [&why](const char* message, const char* caption, unsigned icon, const char* field) {
        why = Refusal(message, caption, icon, field);
        return false;
    };
    // Whitespace-only counts as empty here; checks that use empty() directly accept a blank-only
    // text.
    auto empty = [](const AnsiString& s) { return s.Trim().empty(); };
    // The administrator's count boxes refuse a value below 1 the same way everywhere, and a
    // value above what the box takes as the task dialogs do; a page with a text of its own for
    // a value below 1 gives that one (tooSmall).
    auto count = [&](const AnsiString& s, const char* field, int max = kMaxStepCount,
                     const char* tooSmall = "This value must be greater than zero.", const char* caption = "Invalid Entry",
                     unsigned icon = kWarn) {
        // Above-max always uses "Invalid Entry" and the warning icon; only the below-1 case takes
        // the page's own text, caption and icon.
        switch (FitCount(s, max)) {
        case CountFit::Fits: return true;
        case CountFit::AboveMax: return refuse(CountAboveMaxText(max).c_str(), "Invalid Entry", kWarn, field);
        default: return refuse(tooSmall, caption, icon, field);
        }
    };
    const char* cant = "Can't Insert Step";

    switch (code) {
    case scStart:
        return !empty(f.ProgramPath) || refuse("You must select an application to execute first.", cant, kInfo, "ProgramPath");
    case scDde:
        if (empty(f.DdeService)) return refuse("You must enter a DDE Name.", cant, kInfo, "DdeService");
        if (empty(f.DdeTopic)) return refuse("You must enter a DDE Topic.", cant, kInfo, "DdeTopic");
        if (empty(f.DdeMacro)) return refuse("You must enter a DDE Item.", cant, kInfo, "DdeMacro");
        return true;
    case scScript:
        return !empty(f.ScriptFile) || refuse("You must select an existing script, or create a new one.", cant, kInfo, "ScriptFile");
    case scSound:
        // A stop-sound step needs no file.
        return f.SoundStop || !empty(f.SoundFile) || refuse("You must select a sound.", cant, kInfo, "SoundFile");
    case scPause:
        if (f.PauseUnit.empty()) return refuse("You must choose either minutes, seconds or milliseconds.", cant, kInfo, "PauseUnit");
        return count(f.PauseAmount, "PauseAmount", kMaxStepCount, "You must enter a total wait time greater than 0.", cant, kInfo);
    case scFocus: case scMaximize: case scMinimize: case scRestore: case scCloseWind:
    case scHide: case scUnhide:
        return !f.TargetTitle.empty() || refuse("You must enter a window name.", cant, kInfo, "TargetTitle");
    case scOs: case scRem:
        return true;
    case scSend:
        if (f.KeyText.empty()) return refuse("You must enter a combination of keystrokes.", cant, kInfo, "KeyText");
        return true;
    case scWait:
        if (empty(f.WaitTitle)) return refuse("You specify the window to wait for.", cant, kInfo, "WaitTitle");
        if (f.TimeoutAction == 0 && empty(f.TimeoutTask)) return refuse("You must specify a task to start.", cant, kInfo, "TimeoutTask");
        // The amount is checked before the interval; && stops at the first refusal, so why names
        // that one.
        return count(f.WaitAmount, "WaitAmount") && count(f.WaitInterval, "WaitInterval");
    case scInternet:
        return !empty(f.DialEntry) || refuse("You must enter a dialup name.", cant, kInfo, "DialEntry");
    case scRecord:
        // Without a recording there is no message to show, so the refusal is silent and names only
        // the field.
        if (f.RecordingFile.empty()) {
            why = StepRefusal();
            why.Silent = true;
            why.Field = "RecordingFile";
            return false;
        }
        return true;
    case scOpen:
        return !empty(f.DocumentPath) || refuse("You must select a document to open first.", cant, kInfo, "DocumentPath");
    case scPrint:
        return !empty(f.DocumentPath) || refuse("You must select a document to print first.", cant, kInfo, "DocumentPath");
    case scMessage:
        return !empty(f.MessageText) || refuse("You must enter a message to display.", cant, kInfo, "MessageText");
    case scReminder:
        if (empty(f.ReminderText)) return refuse("You must enter reminder text before continuing.", cant, kInfo, "ReminderText");
        return count(f.ReminderMinutes, "ReminderMinutes");
    case scPop:
        // All three POP refusals share the "Missing Password" caption.
        if (f.MailServer.empty()) return refuse("You must supply your POP3 server address.", "Missing Password", kInfo, "MailServer");
        if (f.MailUser.empty()) return refuse("You must supply your POP3 username.", "Missing Password", kInfo, "MailUser");
        if (f.MailPassword.empty()) return refuse("You must supply your POP3 password.", "Missing Password", kInfo, "MailPassword");
        return true;
    case scCopy: case scRename: case scMove: case scFtpRename: case scFtpUploadEx: case scFtpDnloadEx:
        if (f.SourcePath.empty()) return refuse("You must specify a source file.", "Need a source file", kInfo, "SourcePath");
        if (f.TargetPath.empty()) return refuse("You must specify a destination path or file.", "Need a destination.", kInfo, "TargetPath");
        return true;
    case scFtpUpload: case scFtpDownload:
        if (f.FtpHost.empty()) return refuse("You must specify a FTP server.", "Missing FTP Server.", kWarn, "FtpHost");
        if (f.FtpUser.empty()) return refuse("You must specify a username.", "Missing username.", kWarn, "FtpUser");
        // An empty port gets its own message before the range check, which would otherwise say
        // "greater than zero".
        if (f.FtpPort.empty()) return refuse("You must specify a port.", "Missing port number.", kWarn, "FtpPort");
        if (!count(f.FtpPort, "FtpPort", kMaxPort)) return false;
        if (f.LocalFile.empty()) return refuse("You must specify a local file.", "Missing local file.", kWarn, "LocalFile");
        if (f.RemoteFile.empty()) return refuse("You must specify a remote file.", "Missing remote file.", kWarn, "RemoteFile");
        return true;
    case scDelete: case scFtpDelete:
        return !f.SourcePath.empty() || refuse("You must specify a source path or file.", "Need a source.", kInfo, "SourcePath");
    case scMakeDir: case scRemDir: case scFtpMakeDir: case scFtpRemDir:
        return !f.FolderPath.empty() || refuse("You must specify a source path or file.", "Need a source.", kInfo, "FolderPath");
    case scFtpLogin:
        if (f.FtpHost.empty()) return refuse("You must specify a FTP server.", "Missing FTP Server.", kWarn, "FtpHost");
        if (f.FtpUser.empty()) return refuse("You must specify a username.", "Missing username.", kWarn, "FtpUser");
        if (f.FtpPort.empty()) return refuse("You must specify a port.", "Missing port number.", kWarn, "FtpPort");
        return count(f.FtpPort, "FtpPort", kMaxPort);
    case scFtpCd: case scCd:
        return !f.FolderPath.empty() || refuse("You must specify a directory.", "Need a directory.", kInfo, "FolderPath");
    case scEndLoop:
        return count(f.LoopCount, "LoopCount", kMaxStepCount, "You must specify a number of loops greater than 0.", "Invalid Parameter", kWarn);
    case scSmtp:
        if (f.MailServer.empty()) return refuse("Please specify the mail server to use to deliver the message.", "No SMTP Server Specified", kWarn, "MailServer");
        if (f.MailFrom.empty()) return refuse("You must specify a return address for your message.", "No Return Address", kWarn, "MailFrom");
        if (f.MailTo.empty()) return refuse("No To: address specified.  Please select a message recipient.", "No Recipient", kWarn, "MailTo");
        // A mail step needs at least one body line; the body is not part of StepFields.
        if (body.Count() == 0) return refuse("You have not entered anything in the message.  Please enter something in the message body.", "No Message Body", kWarn, "MailBody");
        return true;
    case scFindText:
        if (f.TargetTitle.empty()) return refuse("You must enter a window name.", cant, kInfo, "TargetTitle");
        if (f.SearchText.empty()) return refuse("You must enter search text.", cant, kInfo, "SearchText");
        return true;
    // An unknown code is refused silently and names no field.
    default:
        why = StepRefusal();
        why.Silent = true;
        return false;
    }
}

// Scans once, tracking whether a block is open. BEGINLOOP, BEGINLOOP, ENDLOOP gives only the
// nested refusal, one for each begin inside an open block. ENDLOOP, BEGINLOOP has equal counts but
// ends open, so it is an illegal block.
std::vector<StepRefusal> CheckLoops(const std::vector<AnsiString>& lines) {
    std::vector<StepRefusal> refusals;
    int begins = 0, ends = 0;
    bool open = false, nested = false;
    for (const AnsiString& line : lines) {
        if (IsLoopBeginLine(line)) {
            ++begins;
            if (open) {
                nested = true;
                refusals.push_back(Refusal("Taskvane does not currently support nested loops.", "Nested Loop Detected", kInfo, ""));
            }
            open = true;
        } else if (IsLoopEndLine(line)) {
            ++ends;
            // An end with no begin before it leaves the counts equal only with a begin after
            // it, whose block then stays open.
            open = false;
        }
    }
    // Nested loops are reported alone; the count messages are skipped.
    if (nested) return refusals;
    if (open)
        refusals.push_back(Refusal("The block is illegal.  Please ensure all BEGINLOOPs have a corresponding ENDLOOP.", "Illegal Block", kWarn, ""));
    else if (begins > ends)
        refusals.push_back(Refusal("There are more BeginLoops than EndLoops.  Please check your task again.", "Illegal Block", kWarn, ""));
    else if (ends > begins)
        refusals.push_back(Refusal("There are more EndLoops than BeginLoops.  Please check your task again.", "Illegal Block", kWarn, ""));
    return refusals;
}

// Every row starts checked and unselected. disabled holds zero-based row indexes; non-numeric or
// out-of-range ones are ignored.
void StepBuilderList::Load(const TStringList& steps, const TStringList& disabled) {
    Rows.clear();
    RemovedMailFiles.clear();
    for (const AnsiString& line : steps) Rows.push_back({line, true, false});
    for (const AnsiString& index : disabled) {
        const int i = StrToIntDef(index.Trim(), -1);
        if (i >= 0 && i < static_cast<int>(Rows.size())) Rows[static_cast<size_t>(i)].Checked = false;
    }
}

TStringList StepBuilderList::Lines() const {
    TStringList lines;
    for (const StepRow& r : Rows) lines.Add(r.Line);
    return lines;
}

// The zero-based indexes Load reads back to uncheck rows.
TStringList StepBuilderList::DisabledIndexes() const {
    TStringList indexes;
    for (size_t i = 0; i < Rows.size(); ++i)
        if (!Rows[i].Checked) indexes.Add(IntToStr(static_cast<int>(i)));
    return indexes;
}

std::vector<AnsiString> StepBuilderList::SelectedLines() const {
    std::vector<AnsiString> lines;
    for (const StepRow& r : Rows)
        if (r.Selected) lines.push_back(r.Line);
    return lines;
}

// A selection overrides the checks: selected rows are tested even when unchecked. With nothing
// selected, only checked rows are tested.
std::vector<AnsiString> StepBuilderList::LinesToTest() const {
    if (SelectedCount() > 0) return SelectedLines();
    std::vector<AnsiString> lines;
    for (const StepRow& r : Rows)
        if (r.Checked) lines.push_back(r.Line);
    return lines;
}

int StepBuilderList::FirstSelected() const {
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].Selected) return static_cast<int>(i);
    return -1;
}

int StepBuilderList::SelectedCount() const {
    return static_cast<int>(std::count_if(Rows.begin(), Rows.end(), [](const StepRow& r) { return r.Selected; }));
}

// An ENDLOOP wraps the whole list, a BEGINLOOP row at the top and the end at the bottom, whatever
// is selected. Any other line goes before the first selected row, or at the end.
int StepBuilderList::Add(const AnsiString& line) {
    if (IsLoopEndLine(line)) {
        Rows.insert(Rows.begin(), StepRow{StepLineBeginLoop, true, false});
        Rows.push_back({line, true, false});
        return static_cast<int>(Rows.size()) - 1;
    }
    // Returns the new row's index: with rows A, B, C and B selected, the line lands at 1.
    const int at = FirstSelected() < 0 ? static_cast<int>(Rows.size()) : FirstSelected();
    Rows.insert(Rows.begin() + at, StepRow{line, true, false});
    return at;
}

// All lines go in as one checked, unselected block before the first selected row, which moves down
// with the rest of the selection.
void StepBuilderList::Insert(const std::vector<AnsiString>& lines) {
    const int at = FirstSelected() < 0 ? static_cast<int>(Rows.size()) : FirstSelected();
    std::vector<StepRow> added;
    for (const AnsiString& line : lines) added.push_back({line, true, false});
    Rows.insert(Rows.begin() + at, added.begin(), added.end());
}

// Records the body file of each removed SMTP row so that FilesToDelete can consider it later.
void StepBuilderList::RemoveSelected() {
    std::vector<StepRow> kept;
    for (const StepRow& r : Rows) {
        if (!r.Selected) {
            kept.push_back(r);
            continue;
        }
        const AnsiString file = MailFileOfLine(r.Line);
        if (!file.empty()) RemovedMailFiles.push_back(file);
    }
    Rows.swap(kept);
}

void StepBuilderList::Clear() {
    // Remove All leaves the mail-body files where they are, as it always has.
    Rows.clear();
}

// Swapping each selected row with the one above, top to bottom, moves a selected block intact. For
// A, B, C, D with C and D selected: C swaps with B, then D with B, giving A, C, D, B.
bool StepBuilderList::MoveUp() {
    if (FirstSelected() <= 0) return false;
    for (size_t i = 1; i < Rows.size(); ++i)
        if (Rows[i].Selected) std::swap(Rows[i - 1], Rows[i]);
    return true;
}

bool StepBuilderList::MoveDown() {
    // An empty list has no selected row, so the first test returns before Rows.back() is reached.
    if (FirstSelected() < 0 || Rows.back().Selected) return false;
    // Runs bottom-up from the second-to-last row, so a selected block moves down intact.
    for (size_t i = Rows.size() - 1; i-- > 0;)
        if (Rows[i].Selected) std::swap(Rows[i], Rows[i + 1]);
    return true;
}

// An index outside the list is ignored.
void StepBuilderList::Replace(int index, const AnsiString& line) {
    if (index >= 0 && index < static_cast<int>(Rows.size())) Rows[static_cast<size_t>(index)].Line = line;
}

// Names each recorded file once, only when IsOwnMailFile accepts it and no line in stillNamed
// still refers to it.
std::vector<AnsiString> StepBuilderList::FilesToDelete(const std::vector<AnsiString>& stillNamed,
                                                       const AnsiString& folder) const {
    std::vector<AnsiString> files;
    for (const AnsiString& file : RemovedMailFiles) {
        if (!IsOwnMailFile(file, folder)) continue;
        if (std::find(files.begin(), files.end(), file) != files.end()) continue;
        const bool named = std::any_of(stillNamed.begin(), stillNamed.end(),
                                       [&file](const AnsiString& line) { return MailFileOfLine(line) == file; });
        if (!named) files.push_back(file);
    }
    return files;
}

AnsiString StepLinesToText(const std::vector<AnsiString>& lines) {
    AnsiString text;
    // Every line, the last included, ends with CR LF.
    for (const AnsiString& line : lines) text += line + "\r\n";
    return text;
}

std::vector<AnsiString> StepLinesFromText(const AnsiString& text) {
    TStringList list;
    // The list's SetText splits the text into lines, reversing StepLinesToText.
    list.SetText(text);
    return std::vector<AnsiString>(list.begin(), list.end());
}
