#include "StepLine.h"

#include "classlib/DateTime.h"
#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "taskmodel/Password.h"

// What the composer refuses, and why. Every line is read back by NextParameter, except OPEN,
// PRINT and SCRIPT (their one field is the parameter text without its first and last
// character), PAUSE (cut at its blank) and SEND's key text (the rest of the line). A field is
// refused only when one of those readers would not give it back as written:
//  - a double quote in a quoted text: the reader ends the text at the first quote-comma pair or
//    takes the whole tail (OPEN, PRINT and SCRIPT carry quotes fine);
//  - a comma in the last quoted text of a line: with no quote-comma pair left the reader cuts
//    at that comma and keeps the opening quote (a comma in an earlier text reads back whole).
//    WAIT's task to start is the exception: its reader takes the rest of the line;
//  - an empty number as the last field: the empty rest reads as "0";
//  - a number field that is not plain digits: a comma, quote or blank would shift the fields,
//    and anything else fails the conversion when the step runs; so does a number beyond 32
//    bits;
//  - a line break anywhere: the task file keeps one step per line;
//  - WAIT amounts and intervals below 1: the wait would take no look or never advance;
//  - an empty PAUSE length, which fails the conversion when the step runs;
//  - a PAUSE unit other than the three words, which no reader knows.
// An empty FTP port is written as it stands.

namespace {

bool HasLineBreak(const AnsiString& s) { return s.find_first_of("\r\n") != AnsiString::npos; }
bool HasQuote(const AnsiString& s) { return s.find('"') != AnsiString::npos; }
bool HasComma(const AnsiString& s) { return s.find(',') != AnsiString::npos; }

bool AllDigits(const AnsiString& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

[[noreturn]] void Refuse(const char* member, const char* what, const char* fault) {
    throw EStepLineError(Format("The %s %s.", what, fault), member);
}

void CheckNoLineBreak(const AnsiString& s, const char* member, const char* what) {
    if (HasLineBreak(s)) Refuse(member, what, "must not contain a line break");
}

// Plain digits that a step's 32-bit conversion takes; empty passes (the caller decides
// whether it may be).
void CheckNumber(const AnsiString& s, const char* member, const char* what) {
    if (!AllDigits(s)) Refuse(member, what, "must be a number");
    if (!s.empty() && StrToIntDef(s, -1) < 0) Refuse(member, what, "must not be greater than 2147483647");
}

// Builds one line field by field and checks each field against the reader of that line.
class LineComposer {
public:
    // wholeText: the line's reader takes its one field as the parameter text without its
    // first and last character, so quotes and commas in it read back.
    explicit LineComposer(const char* keyword, bool wholeText = false)
        : line_(AnsiString(keyword) + ": "), wholeText_(wholeText) {}

    LineComposer& Text(const AnsiString& text, const char* member, const char* what) {
        CheckNoLineBreak(text, member, what);
        if (!wholeText_ && HasQuote(text)) Refuse(member, what, "must not contain a double quote");
        Append("\"" + text + "\"", kText, text, member, what);
        return *this;
    }
    // A text whose reader takes the rest of the line without its quotes, so commas in it
    // read back. Only as the line's last field.
    LineComposer& RestText(const AnsiString& text, const char* member, const char* what) {
        Text(text, member, what);
        lastKind_ = kOther;
        return *this;
    }
    LineComposer& Number(const AnsiString& digits, const char* member, const char* what) {
        CheckNumber(digits, member, what);
        Append(digits, kNumber, digits, member, what);
        return *this;
    }
    // Encoded passwords are hexadecimal digits between markers: never a quote or a comma.
    LineComposer& Password(const AnsiString& clear) {
        Append("\"" + EncodePassword(clear) + "\"", kOther, "", "", "");
        return *this;
    }
    LineComposer& Flag(bool on) {
        Append(on ? "1" : "0", kOther, "", "", "");
        return *this;
    }
    LineComposer& Choice(int index) {
        Append(IntToStr(index), kOther, "", "", "");
        return *this;
    }
    LineComposer& Constant(const char* text) {
        Append(text, kOther, "", "", "");
        return *this;
    }

    // moreFollows: another field will be appended after this line (the SMTP mail file), so
    // the field written last here is not the line's last.
    AnsiString Line(bool moreFollows = false) const {
        if (!moreFollows && !wholeText_) {
            if (lastKind_ == kText && HasComma(lastValue_))
                Refuse(lastMember_, lastWhat_, "must not contain a comma");
            if (lastKind_ == kNumber && lastValue_.empty())
                Refuse(lastMember_, lastWhat_, "must not be empty");
        }
        return line_;
    }

private:
    enum Kind { kNone, kText, kNumber, kOther };

    void Append(const AnsiString& written, Kind kind, const AnsiString& value, const char* member,
                const char* what) {
        if (fields_++) line_ += ",";
        line_ += written;
        lastKind_ = kind;
        lastValue_ = value;
        lastMember_ = member;
        lastWhat_ = what;
    }

    AnsiString line_;
    bool wholeText_;
    int fields_ = 0;
    Kind lastKind_ = kNone;
    AnsiString lastValue_;
    const char* lastMember_ = "";
    const char* lastWhat_ = "";
};

// A WAIT amount or interval: 0 would take no look or never advance the elapsed time.
void CheckAtLeastOne(const AnsiString& s, const char* member, const char* what) {
    if (s.empty() || !AllDigits(s) || s.find_first_not_of('0') == AnsiString::npos)
        Refuse(member, what, "must be a whole number of at least 1");
    CheckNumber(s, member, what);
}

AnsiString WindowLine(const char* keyword, const StepFields& f) {
    // The two fields after the flag are kept for the line's shape; no reader uses them.
    return LineComposer(keyword)
        .Text(f.TargetTitle, "TargetTitle", "window title")
        .Flag(f.TitleExact)
        .Constant("0")
        .Constant("0")
        .Line();
}

AnsiString TwoFileLine(const char* keyword, const StepFields& f, const char* sourceWhat,
                       const char* targetWhat) {
    return LineComposer(keyword)
        .Text(f.SourcePath, "SourcePath", sourceWhat)
        .Text(f.TargetPath, "TargetPath", targetWhat)
        .Line();
}

AnsiString FtpTransferLine(const char* keyword, const StepFields& f) {
    return LineComposer(keyword)
        .Text(f.FtpHost, "FtpHost", "FTP host")
        .Text(f.FtpUser, "FtpUser", "user name")
        .Password(f.FtpPassword)
        .Number(f.FtpPort, "FtpPort", "FTP port")
        .Text(f.LocalFile, "LocalFile", "local file")
        .Text(f.RemoteFile, "RemoteFile", "remote file")
        .Text(f.FtpLogFile, "FtpLogFile", "FTP log file")
        .Flag(f.FtpLogOverwrite)
        .Line();
}

AnsiString FtpExLine(const char* keyword, const StepFields& f, const char* sourceWhat,
                     const char* targetWhat) {
    return LineComposer(keyword)
        .Text(f.SourcePath, "SourcePath", sourceWhat)
        .Text(f.TargetPath, "TargetPath", targetWhat)
        .Choice(f.TransferMode)
        .Line();
}

AnsiString OneTextLine(const char* keyword, const AnsiString& text, const char* member,
                       const char* what, bool wholeText = false) {
    return LineComposer(keyword, wholeText).Text(text, member, what).Line();
}

AnsiString PauseLine(const StepFields& f) {
    // Read back by cutting at the first blank: the amount must hold none.
    CheckNumber(f.PauseAmount, "PauseAmount", "pause length");
    if (f.PauseAmount.empty()) Refuse("PauseAmount", "pause length", "must not be empty");
    if (f.PauseUnit != "milliseconds" && f.PauseUnit != "seconds" && f.PauseUnit != "minutes")
        Refuse("PauseUnit", "pause unit", "must be milliseconds, seconds or minutes");
    return "PAUSE: " + f.PauseAmount + " " + f.PauseUnit;
}

AnsiString SendLine(const StepFields& f) {
    // The delay is the second field read by NextParameter: its closing quote must be the
    // first quote after the opening one, which digits guarantee. The key text is the rest of
    // the line as it stands, so quotes and commas in it are fine.
    const AnsiString delay = f.DelayMs.empty() ? AnsiString("50") : f.DelayMs;
    CheckNumber(delay, "DelayMs", "pause before sending");
    CheckNoLineBreak(f.KeyText, "KeyText", "keystrokes");
    return AnsiString("SEND: ") + (f.DelayFirst ? "1" : "0") + ",\"" + delay + "\"," + f.KeyText;
}

AnsiString WaitLine(const StepFields& f) {
    CheckAtLeastOne(f.WaitAmount, "WaitAmount", "wait time");
    CheckAtLeastOne(f.WaitInterval, "WaitInterval", "check interval");
    return LineComposer("WAIT")
        .Text(f.WaitTitle, "WaitTitle", "window title")
        .Number(f.WaitAmount, "WaitAmount", "wait time")
        .Flag(f.WaitUnitMinutes)
        .Number(f.WaitInterval, "WaitInterval", "check interval")
        .Choice(f.TimeoutAction)
        .RestText(f.TimeoutAction == 0 ? f.TimeoutTask : AnsiString(), "TimeoutTask", "task to start")
        .Line();
}

AnsiString OsLine(const StepFields& f) {
    if (f.OsLogout) return StepLineLogout;
    return LineComposer("OS")
        .Constant("Login")
        .Text(f.LoginUser, "LoginUser", "user name")
        .Text(f.LoginPassword, "LoginPassword", "password")
        .Text(f.LoginDomain, "LoginDomain", "domain")
        .Line();
}

void ShowBox(const char* text, const char* caption, unsigned flags) {
    MessageBoxes().Show(text, caption, flags);
}

}  // namespace

StepFields InitialStepFields(int code) {
    StepFields f;
    if (code == scFtpLogin) f.FtpUser = "anonymous";
    return f;
}

AnsiString ComposeStepLine(int code, const StepFields& f) {
    switch (code) {
    case scStart:
        return LineComposer("START")
            .Text(f.ProgramPath, "ProgramPath", "program path")
            .Text(f.ProgramArguments, "ProgramArguments", "program parameters")
            .Choice(f.ShowState)
            .Text(f.StartFolder, "StartFolder", "start folder")
            .Line();
    case scDde:
        return LineComposer("DDE")
            .Text(f.DdeService, "DdeService", "DDE service name")
            .Text(f.DdeTopic, "DdeTopic", "DDE topic")
            .Text(f.DdeMacro, "DdeMacro", "DDE macro")
            .Flag(f.DdeExecute)
            .Line();
    case scScript:
        return OneTextLine("SCRIPT", f.ScriptFile, "ScriptFile", "script file", true);
    case scSound:
        if (f.SoundStop) return "SOUND: \"\",2";
        return LineComposer("SOUND").Text(f.SoundFile, "SoundFile", "sound file").Flag(f.SoundWait).Line();
    case scPause:
        return PauseLine(f);
    case scFocus:
        return WindowLine("FOCUS", f);
    case scOs:
        return OsLine(f);
    case scSend:
        return SendLine(f);
    case scWait:
        return WaitLine(f);
    case scInternet:
        return LineComposer("INTERNET")
            .Text(f.DialEntry, "DialEntry", "dial-up connection")
            .Flag(f.DialConnect)
            .Line();
    case scRecord:
        return OneTextLine("RECORD", f.RecordingFile, "RecordingFile", "recording file");
    case scOpen:
        return OneTextLine("OPEN", f.DocumentPath, "DocumentPath", "document", true);
    case scPrint:
        return OneTextLine("PRINT", f.DocumentPath, "DocumentPath", "document", true);
    case scMessage:
        return LineComposer("MESSAGE")
            .Text(f.MessageText, "MessageText", "message")
            .Flag(f.MessageToFront)
            .Line();
    case scReminder:
        return LineComposer("REMINDER")
            .Text(f.ReminderText, "ReminderText", "reminder text")
            .Number(f.ReminderMinutes, "ReminderMinutes", "reminder interval")
            .Line();
    case scPop:
        return LineComposer("POP")
            .Text(f.MailServer, "MailServer", "mail server")
            .Text(f.MailUser, "MailUser", "user name")
            .Password(f.MailPassword)
            .Choice(f.ContinueIfMail)
            .Choice(f.ContinueIfNoMail)
            .Line();
    case scCopy:
        return TwoFileLine("COPY", f, "source file", "target file");
    case scRename:
        return TwoFileLine("RENAME", f, "source file", "target file");
    case scMove:
        return TwoFileLine("MOVE", f, "source file", "target file");
    case scFtpUpload:
        return FtpTransferLine("FTPUPLOAD", f);
    case scFtpDownload:
        return FtpTransferLine("FTPDOWNLOAD", f);
    case scDelete:
        return OneTextLine("DELETE", f.SourcePath, "SourcePath", "file");
    case scMakeDir:
        return OneTextLine("MAKEDIR", f.FolderPath, "FolderPath", "folder");
    case scRemDir:
        return OneTextLine("REMDIR", f.FolderPath, "FolderPath", "folder");
    case scFtpRename:
        return TwoFileLine("FTPRENAME", f, "remote file", "new remote name");
    case scFtpDelete:
        return OneTextLine("FTPDELETE", f.SourcePath, "SourcePath", "remote file");
    case scFtpMakeDir:
        return OneTextLine("FTPMAKEDIR", f.FolderPath, "FolderPath", "remote folder");
    case scFtpRemDir:
        return OneTextLine("FTPREMDIR", f.FolderPath, "FolderPath", "remote folder");
    case scFtpLogin:
        return LineComposer("FTPLOGIN")
            .Text(f.FtpHost, "FtpHost", "FTP host")
            .Text(f.FtpUser, "FtpUser", "user name")
            .Password(f.FtpPassword)
            .Number(f.FtpPort, "FtpPort", "FTP port")
            .Text(f.FtpLogFile, "FtpLogFile", "FTP log file")
            .Flag(f.FtpLogOverwrite)
            .Line();
    case scFtpUploadEx:
        return FtpExLine("FTPUPLOADEX", f, "local file", "remote file");
    case scFtpDnloadEx:
        return FtpExLine("FTPDNLOADEX", f, "remote file", "local file");
    case scFtpCd:
        return OneTextLine("FTPCD", f.FolderPath, "FolderPath", "remote folder");
    case scCd:
        return OneTextLine("CD", f.FolderPath, "FolderPath", "folder");
    case scRem:
        return OneTextLine("REM", f.CommentText, "CommentText", "comment");
    case scEndLoop:
        return LineComposer("ENDLOOP").Number(f.LoopCount, "LoopCount", "loop count").Line();
    case scSmtp:
        return LineComposer("SMTP")
            .Text(f.MailServer, "MailServer", "mail server")
            .Text(f.MailFrom, "MailFrom", "sender")
            .Text(f.MailTo, "MailTo", "recipient")
            .Text(f.MailCc, "MailCc", "copy recipient")
            .Text(f.MailSubject, "MailSubject", "subject")
            .Line(/*moreFollows=*/true);
    case scMaximize:
        return WindowLine("MAXIMIZE", f);
    case scMinimize:
        return WindowLine("MINIMIZE", f);
    case scRestore:
        return WindowLine("RESTORE", f);
    case scFindText:
        return LineComposer("FINDTEXT")
            .Text(f.TargetTitle, "TargetTitle", "window title")
            .Flag(f.TitleExact)
            .Constant("0")
            .Constant("0")
            .Text(f.SearchText, "SearchText", "text to find")
            .Flag(f.TextPartial)
            .Line();
    case scCloseWind:
        return WindowLine("CLOSEWIND", f);
    case scHide:
        return WindowLine("HIDE", f);
    case scUnhide:
        return WindowLine("UNHIDE", f);
    default:
        return AnsiString();
    }
}

AnsiString StepKeyword(const AnsiString& line) {
    const size_t colon = line.find(':');
    return colon == AnsiString::npos ? AnsiString() : AnsiString(line.substr(0, colon));
}

AnsiString StepParameters(const AnsiString& line, const AnsiString& keyword) {
    const size_t from = keyword.size() + 2;  // keyword, colon, separator
    return from < line.size() ? AnsiString(line.substr(from)) : AnsiString();
}

AnsiString NextParameter(AnsiString& rest) {
    const size_t n = rest.size();
    if (n == 0 || rest == "0") return "0";

    if (rest.find("\",") != AnsiString::npos) {
        if (rest[0] == '"') {
            // The field ends at the first quote inside rest without its first and last
            // character; what follows is after that quote and its comma. n >= 2 here, as rest
            // holds the pair.
            const size_t close = rest.find('"', 1);
            if (close == AnsiString::npos || close > n - 2) return AnsiString();
            AnsiString field = rest.substr(1, close - 1);
            rest = close + 2 < n ? AnsiString(rest.substr(close + 2)) : AnsiString();
            return field;
        }
        const size_t comma = rest.find(',');  // there is one: the pair holds it
        AnsiString field = rest.substr(0, comma);
        rest = rest.substr(comma + 1);
        return field;
    }

    const size_t comma = rest.find(',');
    if (comma != AnsiString::npos) {
        AnsiString field = rest.substr(0, comma);
        rest = rest.substr(comma + 1);
        return field;
    }

    AnsiString field;
    if (rest.find('"') != AnsiString::npos)
        field = n >= 2 ? AnsiString(rest.substr(1, n - 2)) : AnsiString();
    else
        field = rest;
    rest.clear();
    return field;
}

WaitStepFields ReadWaitFields(AnsiString params) {
    WaitStepFields w;
    w.WaitTitle = NextParameter(params);
    w.WaitAmount = NextParameter(params);
    w.WaitUnitMinutes = NextParameter(params);
    w.WaitInterval = NextParameter(params);
    // The action, then the task to start: everything after the action's comma, so a task
    // name may hold commas. Past the end the action reads "0", as every field does.
    if (params.empty()) params = "0";
    const size_t comma = params.find(',');
    w.TimeoutAction = params.substr(0, comma);
    if (comma != AnsiString::npos) {
        AnsiString task = params.substr(comma + 1);
        if (task.size() >= 2 && task.front() == '"' && task.back() == '"')
            task = task.substr(1, task.size() - 2);
        w.TimeoutTask = task;
    }
    return w;
}

AnsiString MailBodyStore::NewMailFileName() const {
    // One reading of the clock, so a save at midnight cannot mix two days.
    const TDateTime now = Now();
    int year, month, day, hour, minute, second, msec;
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second, msec);
    const AnsiString base = Folder + Format("%d%d%d%d%d%d%d", year, month, day, hour, minute, second, msec);
    if (!fileio::Exists(base)) return base;
    // The digits never hold a dash, so a suffixed name cannot be another moment's plain name.
    for (int i = 1; i <= 9999; ++i) {
        const AnsiString candidate = base + "-" + IntToStr(i);
        if (!fileio::Exists(candidate)) return candidate;
    }
    return AnsiString();
}

AnsiString MailBodyStore::SaveMailBody(const AnsiString& line, const TStringList& body) {
    // The path becomes the line's last quoted field; generated names add only digits and a dash.
    const AnsiString& path = MailFile.empty() ? Folder : MailFile;
    CheckNoLineBreak(path, "MailFile", "mail body file path");
    if (HasQuote(path)) Refuse("MailFile", "mail body file path", "must not contain a double quote");
    if (HasComma(path)) Refuse("MailFile", "mail body file path", "must not contain a comma");

    if (MailFile.empty()) MailFile = NewMailFileName();
    // Writing truncates: the step's own file is replaced, never another's (a new name is free).
    if (MailFile.empty() || !fileio::WriteAllDurable(MailFile, body.Text())) {
        ShowBox("Could not successfully create temporary mail file.", "Mail file error", mbOK | mbIconWarning);
        return AnsiString();
    }
    return line + ",\"" + MailFile + "\"";
}

bool MailBodyStore::LoadMailBody(TStringList& body) const {
    if (!fileio::Exists(MailFile)) {
        ShowBox("Couldn't find temporary mail file.", "Missing Mail File", mbOK | mbIconWarning);
        return false;
    }
    std::string data;
    // The administrator's own scratch file, read on its window thread: one try.
    if (!fileio::ReadAll(MailFile, data, nullptr, TWaitPolicy::OneTry())) {
        ShowBox("Couldn't open temporary mail file.", "Missing Mail File", mbOK | mbIconWarning);
        return false;
    }
    body.SetText(data);
    return true;
}
