/*
 * Pins down the exact text of each step line and checks it against the readers the program applies
 * to it. ComposeStepLine builds a line from a page's StepFields for a command code, or throws
 * EStepLineError naming a message and a member when a value would not read back; StepKeyword,
 * StepParameters, NextParameter and ReadWaitFields take a line apart, and ReadBack picks the
 * reader for each line's shape. The golden rows give, per command, the fields to set, the line
 * expected and the fields that reading it must give back. The MailBodies fixture drives
 * MailBodyStore in a fresh temporary folder, with the clock fixed through SetNowHook and message
 * boxes recorded, both hooks removed in TearDown.
 */
#include "taskmodel/StepLine.h"

#include "classlib/DateTime.h"
#include "classlib/Services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Show texts as texts in failure messages, not as lists of characters.
void PrintTo(const AnsiString& s, std::ostream* os) { *os << '"' << static_cast<const std::string&>(s) << '"'; }

namespace {

using Fill = std::function<void(StepFields&)>;

// How the programs read a line's parameter text back.
enum class Reader {
    Fields,  // NextParameter, field after field
    Send,    // two fields by NextParameter, then the key text as it stands
    Whole,   // OPEN, PRINT, SCRIPT: the text without its first and last character
    Pause,   // the amount before the first blank, the unit after it
    Wait,    // ReadWaitFields: the task to start is the rest of the line
};

// ReadBack cuts the parameter text off the keyword, then applies one reader; count is used only by
// Reader::Fields. That reader asks for one field more than the row lists and expects "0", the
// value NextParameter gives past the end, so a line carrying a further field other than "0" fails.
std::vector<std::string> ReadBack(const AnsiString& line, Reader reader, size_t count) {
    AnsiString rest = StepParameters(line, StepKeyword(line));
    std::vector<std::string> fields;
    switch (reader) {
    case Reader::Fields:
        for (size_t i = 0; i < count; ++i) fields.push_back(NextParameter(rest));
        // Past the last field the reader gives "0".
        EXPECT_EQ(NextParameter(rest), "0") << line;
        break;
    case Reader::Send:
        fields.push_back(NextParameter(rest));
        fields.push_back(NextParameter(rest));
        // The key text is the rest as it stands, so its commas and quotes need no escaping.
        fields.push_back(rest);
        break;
    case Reader::Whole:
        // SubString is 1-based: starting at character 2 and taking Length minus 2 characters drops
        // only the outer quotes, which is why a quote inside a SCRIPT path survives.
        fields.push_back(rest.SubString(2, rest.Length() - 2));
        break;
    case Reader::Wait: {
        // ReadWaitFields returns each of the six values as text, in the order the golden WAIT rows
        // list them.
        const WaitStepFields w = ReadWaitFields(rest);
        fields = {w.WaitTitle, w.WaitAmount, w.WaitUnitMinutes, w.WaitInterval, w.TimeoutAction, w.TimeoutTask};
        break;
    }
    case Reader::Pause: {
        // Pos is 1-based: in "15 seconds" the blank is at 3, giving "15" before it and the rest,
        // "seconds", after it.
        const int blank = rest.Pos(" ");
        fields.push_back(rest.SubString(1, blank - 1));
        fields.push_back(rest.SubString(blank + 1, rest.Length()));
        break;
    }
    }
    return fields;
}

// fill is applied over InitialStepFields(code), so fields it leaves alone keep the page's defaults
// and show in line.
struct Golden {
    int code;
    Fill fill;
    const char* line;                 // what ComposeStepLine gives
    std::vector<std::string> fields;  // what the line's reader gives back
    Reader reader = Reader::Fields;
    // SMTP: the file SaveMailBody appends as the sixth field before the line is stored.
    const char* mailFile = nullptr;
};

// Encoded passwords: "~" backspace, hex digits, "0" backspace "0".
#define PW(hex) "~\b" hex "0\b0"

// One row per command (two where a choice changes the line's shape). The values carry commas
// in every position where they read back, and quotes where the reader takes the text whole.
const std::vector<Golden>& GoldenRows() {
    // Built once on first call and shared by the tests. Several rows check that page defaults or a
    // choice reach the line: FTPLOGIN sets no user or port yet writes anonymous, 21 and a final 1;
    // the stop SOUND row writes an empty file and 2 whatever file is set; OS Logout drops the
    // login fields; SEND with an empty delay writes 50; a WAIT whose action is 1 writes an empty
    // task; the FTPUPLOAD row with an empty port leaves that field empty between two commas.
    static const std::vector<Golden> rows = {
        {scStart, [](StepFields& f) { f.ProgramPath = "C:\\Tools\\app.exe"; f.ProgramArguments = "-a,-b"; f.ShowState = 3; f.StartFolder = "C:\\Work"; },
         "START: \"C:\\Tools\\app.exe\",\"-a,-b\",3,\"C:\\Work\"", {"C:\\Tools\\app.exe", "-a,-b", "3", "C:\\Work"}},
        {scDde, [](StepFields& f) { f.DdeService = "Excel"; f.DdeTopic = "System"; f.DdeMacro = "[Run(a,b)]"; f.DdeExecute = true; },
         "DDE: \"Excel\",\"System\",\"[Run(a,b)]\",1", {"Excel", "System", "[Run(a,b)]", "1"}},
        {scScript, [](StepFields& f) { f.ScriptFile = "C:\\Scripts\\a,\"b\".bas"; },
         "SCRIPT: \"C:\\Scripts\\a,\"b\".bas\"", {"C:\\Scripts\\a,\"b\".bas"}, Reader::Whole},
        {scSound, [](StepFields& f) { f.SoundFile = "C:\\ding,dong.wav"; f.SoundWait = false; },
         "SOUND: \"C:\\ding,dong.wav\",0", {"C:\\ding,dong.wav", "0"}},
        {scSound, [](StepFields& f) { f.SoundStop = true; f.SoundFile = "not \"written\""; },
         "SOUND: \"\",2", {"", "2"}},
        {scPause, [](StepFields& f) { f.PauseAmount = "15"; f.PauseUnit = "seconds"; },
         "PAUSE: 15 seconds", {"15", "seconds"}, Reader::Pause},
        {scFocus, [](StepFields& f) { f.TargetTitle = "Untitled, Notepad"; f.TitleExact = true; },
         "FOCUS: \"Untitled, Notepad\",1,0,0", {"Untitled, Notepad", "1", "0", "0"}},
        {scOs, [](StepFields& f) { f.LoginUser = "joe"; f.LoginPassword = "p,w"; f.LoginDomain = "HOME"; },
         "OS: Login,\"joe\",\"p,w\",\"HOME\"", {"Login", "joe", "p,w", "HOME"}},
        {scOs, [](StepFields& f) { f.OsLogout = true; f.LoginUser = "a,\"b"; },
         "OS: Logout", {"Logout"}},
        {scSend, [](StepFields& f) { f.DelayFirst = false; f.DelayMs = "250"; f.KeyText = "%f\"x\",y~"; },
         "SEND: 0,\"250\",%f\"x\",y~", {"0", "250", "%f\"x\",y~"}, Reader::Send},
        {scSend, [](StepFields& f) { f.DelayMs = ""; f.KeyText = "\","; },
         "SEND: 1,\"50\",\",", {"1", "50", "\","}, Reader::Send},
        {scWait, [](StepFields& f) { f.WaitTitle = "Save As, please"; f.WaitAmount = "10"; f.WaitUnitMinutes = true; f.WaitInterval = "2"; f.TimeoutAction = 0; f.TimeoutTask = "Backup"; },
         "WAIT: \"Save As, please\",10,1,2,0,\"Backup\"", {"Save As, please", "10", "1", "2", "0", "Backup"}, Reader::Wait},
        // The task to start is the rest of the line: commas in its name read back.
        {scWait, [](StepFields& f) { f.WaitTitle = "Setup"; f.TimeoutAction = 0; f.TimeoutTask = "Backup, full, \\\\srv"; },
         "WAIT: \"Setup\",1,0,3,0,\"Backup, full, \\\\srv\"", {"Setup", "1", "0", "3", "0", "Backup, full, \\\\srv"}, Reader::Wait},
        {scWait, [](StepFields& f) { f.WaitTitle = "Setup"; f.TimeoutAction = 1; f.TimeoutTask = "not, \"written\""; },
         "WAIT: \"Setup\",1,0,3,1,\"\"", {"Setup", "1", "0", "3", "1", ""}, Reader::Wait},
        {scInternet, [](StepFields& f) { f.DialEntry = "My ISP, fast"; f.DialConnect = false; },
         "INTERNET: \"My ISP, fast\",0", {"My ISP, fast", "0"}},
        {scRecord, [](StepFields& f) { f.RecordingFile = "C:\\rec.dat"; },
         "RECORD: \"C:\\rec.dat\"", {"C:\\rec.dat"}},
        {scOpen, [](StepFields& f) { f.DocumentPath = "C:\\Docs\\a, b.txt"; },
         "OPEN: \"C:\\Docs\\a, b.txt\"", {"C:\\Docs\\a, b.txt"}, Reader::Whole},
        {scPrint, [](StepFields& f) { f.DocumentPath = "C:\\report,2.txt"; },
         "PRINT: \"C:\\report,2.txt\"", {"C:\\report,2.txt"}, Reader::Whole},
        {scMessage, [](StepFields& f) { f.MessageText = "Hello, world"; f.MessageToFront = true; },
         "MESSAGE: \"Hello, world\",1", {"Hello, world", "1"}},
        {scReminder, [](StepFields& f) { f.ReminderText = "Call Bob, then Ann"; f.ReminderMinutes = "15"; },
         "REMINDER: \"Call Bob, then Ann\",15", {"Call Bob, then Ann", "15"}},
        {scPop, [](StepFields& f) { f.MailServer = "pop.example.com"; f.MailUser = "joe"; f.MailPassword = "abc"; f.ContinueIfMail = 0; f.ContinueIfNoMail = 1; },
         "POP: \"pop.example.com\",\"joe\",\"" PW("616263") "\",0,1", {"pop.example.com", "joe", PW("616263"), "0", "1"}},
        {scCopy, [](StepFields& f) { f.SourcePath = "C:\\a,1.txt"; f.TargetPath = "D:\\b.txt"; },
         "COPY: \"C:\\a,1.txt\",\"D:\\b.txt\"", {"C:\\a,1.txt", "D:\\b.txt"}},
        {scRename, [](StepFields& f) { f.SourcePath = "C:\\old.txt"; f.TargetPath = "C:\\new.txt"; },
         "RENAME: \"C:\\old.txt\",\"C:\\new.txt\"", {"C:\\old.txt", "C:\\new.txt"}},
        {scMove, [](StepFields& f) { f.SourcePath = "C:\\*.log"; f.TargetPath = ""; },
         "MOVE: \"C:\\*.log\",\"\"", {"C:\\*.log", ""}},
        {scFtpUpload, [](StepFields& f) { f.FtpHost = "ftp.example.com"; f.FtpUser = "joe"; f.FtpPort = ""; f.LocalFile = "C:\\up,1.txt"; f.RemoteFile = "/in/up.txt"; f.FtpLogOverwrite = false; },
         "FTPUPLOAD: \"ftp.example.com\",\"joe\",\"" PW("") "\",,\"C:\\up,1.txt\",\"/in/up.txt\",\"\",0",
         {"ftp.example.com", "joe", PW(""), "", "C:\\up,1.txt", "/in/up.txt", "", "0"}},
        {scFtpDownload, [](StepFields& f) { f.FtpHost = "127.0.0.1"; f.FtpUser = "u"; f.FtpPassword = "\"p,\""; f.FtpPort = "2121"; f.LocalFile = "C:\\dn.txt"; f.RemoteFile = "dn.txt"; f.FtpLogFile = "C:\\ftp.log"; },
         "FTPDOWNLOAD: \"127.0.0.1\",\"u\",\"" PW("22702C22") "\",2121,\"C:\\dn.txt\",\"dn.txt\",\"C:\\ftp.log\",1",
         {"127.0.0.1", "u", PW("22702C22"), "2121", "C:\\dn.txt", "dn.txt", "C:\\ftp.log", "1"}},
        {scDelete, [](StepFields& f) { f.SourcePath = "C:\\tmp\\*.bak"; },
         "DELETE: \"C:\\tmp\\*.bak\"", {"C:\\tmp\\*.bak"}},
        {scMakeDir, [](StepFields& f) { f.FolderPath = "C:\\New"; },
         "MAKEDIR: \"C:\\New\"", {"C:\\New"}},
        {scRemDir, [](StepFields& f) { f.FolderPath = "C:\\Old"; },
         "REMDIR: \"C:\\Old\"", {"C:\\Old"}},
        {scFtpRename, [](StepFields& f) { f.SourcePath = "/a,b.txt"; f.TargetPath = "/b.txt"; },
         "FTPRENAME: \"/a,b.txt\",\"/b.txt\"", {"/a,b.txt", "/b.txt"}},
        {scFtpDelete, [](StepFields& f) { f.SourcePath = "/old/*.log"; },
         "FTPDELETE: \"/old/*.log\"", {"/old/*.log"}},
        {scFtpMakeDir, [](StepFields& f) { f.FolderPath = "/new"; },
         "FTPMAKEDIR: \"/new\"", {"/new"}},
        {scFtpRemDir, [](StepFields& f) { f.FolderPath = "/gone"; },
         "FTPREMDIR: \"/gone\"", {"/gone"}},
        {scFtpLogin, [](StepFields& f) { f.FtpHost = "127.0.0.1"; f.FtpPassword = "me@"; f.FtpLogFile = "C:\\ftp,log.txt"; },
         "FTPLOGIN: \"127.0.0.1\",\"anonymous\",\"" PW("6D6540") "\",21,\"C:\\ftp,log.txt\",1",
         {"127.0.0.1", "anonymous", PW("6D6540"), "21", "C:\\ftp,log.txt", "1"}},
        {scFtpUploadEx, [](StepFields& f) { f.SourcePath = "C:\\up.txt"; f.TargetPath = "/up.txt"; f.TransferMode = 2; },
         "FTPUPLOADEX: \"C:\\up.txt\",\"/up.txt\",2", {"C:\\up.txt", "/up.txt", "2"}},
        {scFtpDnloadEx, [](StepFields& f) { f.SourcePath = "/dn.txt"; f.TargetPath = "C:\\dn.txt"; f.TransferMode = 1; },
         "FTPDNLOADEX: \"/dn.txt\",\"C:\\dn.txt\",1", {"/dn.txt", "C:\\dn.txt", "1"}},
        {scFtpCd, [](StepFields& f) { f.FolderPath = "/pub"; },
         "FTPCD: \"/pub\"", {"/pub"}},
        {scCd, [](StepFields& f) { f.FolderPath = "C:\\Work"; },
         "CD: \"C:\\Work\"", {"C:\\Work"}},
        {scRem, [](StepFields& f) { f.CommentText = "Nightly backup"; },
         "REM: \"Nightly backup\"", {"Nightly backup"}},
        {scEndLoop, [](StepFields& f) { f.LoopCount = "3"; },
         "ENDLOOP: 3", {"3"}},
        {scEndLoop, [](StepFields& f) { f.LoopCount = "2147483647"; },
         "ENDLOOP: 2147483647", {"2147483647"}},
        {scSmtp, [](StepFields& f) { f.MailServer = "mail.example.com"; f.MailFrom = "me@example.com"; f.MailTo = "a@example.com,b@example.com"; f.MailSubject = "Report, weekly"; },
         "SMTP: \"mail.example.com\",\"me@example.com\",\"a@example.com,b@example.com\",\"\",\"Report, weekly\"",
         {"mail.example.com", "me@example.com", "a@example.com,b@example.com", "", "Report, weekly", "C:\\Taskvane\\19986109573"},
         Reader::Fields, "C:\\Taskvane\\19986109573"},
        {scMaximize, [](StepFields& f) { f.TargetTitle = "Calc"; },
         "MAXIMIZE: \"Calc\",0,0,0", {"Calc", "0", "0", "0"}},
        {scMinimize, [](StepFields& f) { f.TargetTitle = "Calc"; f.TitleExact = true; },
         "MINIMIZE: \"Calc\",1,0,0", {"Calc", "1", "0", "0"}},
        {scRestore, [](StepFields& f) { f.TargetTitle = ""; },
         "RESTORE: \"\",0,0,0", {"", "0", "0", "0"}},
        {scFindText, [](StepFields& f) { f.TargetTitle = "*"; f.SearchText = "Error, fatal"; f.TextPartial = true; },
         "FINDTEXT: \"*\",0,0,0,\"Error, fatal\",1", {"*", "0", "0", "0", "Error, fatal", "1"}},
        {scCloseWind, [](StepFields& f) { f.TargetTitle = "Error"; f.TitleExact = true; },
         "CLOSEWIND: \"Error\",1,0,0", {"Error", "1", "0", "0"}},
        {scHide, [](StepFields& f) { f.TargetTitle = "Console"; },
         "HIDE: \"Console\",0,0,0", {"Console", "0", "0", "0"}},
        {scUnhide, [](StepFields& f) { f.TargetTitle = "Console"; },
         "UNHIDE: \"Console\",0,0,0", {"Console", "0", "0", "0"}},
    };
    return rows;
}

// These codes have no golden row: ComposeStepLine gives them the empty line.
const std::set<int> codesWithoutPage = {2, 29, 31, 37};

}  // namespace

// Each row is composed from its fields, compared with the exact line, then read back with its
// reader. A quoted field such as -a,-b in the START row comes back whole because NextParameter
// cuts at the quote-comma pair after it, not at the comma inside.
TEST(ComposeStepLine, GoldenLinesReadBackFieldByField) {
    for (const Golden& row : GoldenRows()) {
        StepFields f = InitialStepFields(row.code);
        row.fill(f);
        const AnsiString line = ComposeStepLine(row.code, f);
        EXPECT_EQ(line, row.line) << "code " << row.code;
        // Only SMTP rows set mailFile: the file is appended as SaveMailBody does, so the Fields
        // reader must also give it back as the sixth value.
        const AnsiString stored = row.mailFile ? AnsiString(line + ",\"" + row.mailFile + "\"") : line;
        EXPECT_EQ(ReadBack(stored, row.reader, row.fields.size()), row.fields) << stored;
    }
}

// A code from 0 to 46 with neither a golden row nor a place in codesWithoutPage fails here, so a
// command added in that range needs a row.
TEST(ComposeStepLine, EveryCodeWithAPageHasAGoldenRow) {
    std::set<int> covered;
    for (const Golden& row : GoldenRows()) covered.insert(row.code);
    // The sum is nonzero when the code has a row or is in codesWithoutPage; zero means neither.
    for (int code = 0; code <= 46; ++code)
        EXPECT_NE(covered.count(code) + codesWithoutPage.count(code), 0u) << "code " << code;
}

TEST(ComposeStepLine, CodesWithoutAPageComposeTheEmptyLine) {
    StepFields f;
    f.TargetTitle = "x";
    // The codes without a page, a negative code and codes past 46 all give the empty line, even
    // with a field set.
    for (int code : {2, 29, 31, 37, -1, 47, 1000}) EXPECT_EQ(ComposeStepLine(code, f), "") << code;
}

// Each line is what a freshly opened page composes before anything is typed; SEND ends in a comma
// followed by its empty key text, and WAIT starts with action 2, which writes an empty task.
TEST(ComposeStepLine, InitialFieldsComposeTheFirstLinesAPageOffers) {
    struct Case { int code; const char* line; };
    const Case cases[] = {
        {scStart, "START: \"\",\"\",0,\"\""},
        {scDde, "DDE: \"\",\"\",\"\",0"},
        {scSound, "SOUND: \"\",1"},
        {scPause, "PAUSE: 1 milliseconds"},
        {scFocus, "FOCUS: \"\",0,0,0"},
        {scOs, "OS: Login,\"\",\"\",\"\""},
        {scSend, "SEND: 1,\"50\","},
        {scWait, "WAIT: \"\",1,0,3,2,\"\""},
        {scInternet, "INTERNET: \"\",1"},
        {scMessage, "MESSAGE: \"\",0"},
        {scReminder, "REMINDER: \"\",2"},
        {scPop, "POP: \"\",\"\",\"" PW("") "\",1,0"},
        {scFtpUpload, "FTPUPLOAD: \"\",\"\",\"" PW("") "\",21,\"\",\"\",\"\",1"},
        {scFtpLogin, "FTPLOGIN: \"\",\"anonymous\",\"" PW("") "\",21,\"\",1"},
        {scFtpUploadEx, "FTPUPLOADEX: \"\",\"\",0"},
        {scEndLoop, "ENDLOOP: 1"},
        {scSmtp, "SMTP: \"\",\"\",\"\",\"\",\"\""},
        {scFindText, "FINDTEXT: \"\",0,0,0,\"\",0"},
    };
    // Nothing is filled: the line comes straight from the page's defaults.
    for (const Case& c : cases) EXPECT_EQ(ComposeStepLine(c.code, InitialStepFields(c.code)), c.line);
}

// Each case must throw EStepLineError carrying the message and the StepFields member to focus;
// when nothing is thrown, ADD_FAILURE reports the line that was composed. A comma is refused in
// the last quoted field of a line because no quote-comma pair follows it there and NextParameter
// splits at the comma, as its rule 3 case shows with "a,b" in quotes giving the opening quote and
// a. In WAIT, "000" and "-5" are refused like "0".
TEST(ComposeStepLine, RefusesFieldsThatWouldNotReadBack) {
    struct Case { int code; Fill fill; const char* message; const char* member; };
    const Case cases[] = {
        // A double quote in a quoted text, first, middle or last.
        {scFocus, [](StepFields& f) { f.TargetTitle = "Say \"hi\""; }, "The window title must not contain a double quote.", "TargetTitle"},
        {scMessage, [](StepFields& f) { f.MessageText = "\""; }, "The message must not contain a double quote.", "MessageText"},
        {scDde, [](StepFields& f) { f.DdeMacro = "[Open(\"a\")]"; }, "The DDE macro must not contain a double quote.", "DdeMacro"},
        {scOs, [](StepFields& f) { f.LoginPassword = "p\"w"; }, "The password must not contain a double quote.", "LoginPassword"},
        {scWait, [](StepFields& f) { f.WaitTitle = "a\"b"; }, "The window title must not contain a double quote.", "WaitTitle"},
        {scSmtp, [](StepFields& f) { f.MailSubject = "\"Re\""; }, "The subject must not contain a double quote.", "MailSubject"},
        {scCopy, [](StepFields& f) { f.TargetPath = "b\""; }, "The target file must not contain a double quote.", "TargetPath"},
        // A comma in the last quoted text of a line.
        {scStart, [](StepFields& f) { f.StartFolder = "C:\\Foo, Inc"; }, "The start folder must not contain a comma.", "StartFolder"},
        {scCopy, [](StepFields& f) { f.TargetPath = "D:\\a,b"; }, "The target file must not contain a comma.", "TargetPath"},
        {scFtpRename, [](StepFields& f) { f.TargetPath = "/a,b"; }, "The new remote name must not contain a comma.", "TargetPath"},
        {scDelete, [](StepFields& f) { f.SourcePath = "a,b"; }, "The file must not contain a comma.", "SourcePath"},
        {scRecord, [](StepFields& f) { f.RecordingFile = "a,b.dat"; }, "The recording file must not contain a comma.", "RecordingFile"},
        {scCd, [](StepFields& f) { f.FolderPath = ","; }, "The folder must not contain a comma.", "FolderPath"},
        {scFtpCd, [](StepFields& f) { f.FolderPath = "/a,b"; }, "The remote folder must not contain a comma.", "FolderPath"},
        {scRem, [](StepFields& f) { f.CommentText = "Backup, then mail"; }, "The comment must not contain a comma.", "CommentText"},
        {scOs, [](StepFields& f) { f.LoginDomain = "a,b"; }, "The domain must not contain a comma.", "LoginDomain"},
        {scWait, [](StepFields& f) { f.TimeoutAction = 0; f.TimeoutTask = "Backup \"full\""; }, "The task to start must not contain a double quote.", "TimeoutTask"},
        // WAIT numbers: at least 1.
        {scWait, [](StepFields& f) { f.WaitAmount = ""; }, "The wait time must be a whole number of at least 1.", "WaitAmount"},
        {scWait, [](StepFields& f) { f.WaitAmount = "0"; }, "The wait time must be a whole number of at least 1.", "WaitAmount"},
        {scWait, [](StepFields& f) { f.WaitAmount = "000"; }, "The wait time must be a whole number of at least 1.", "WaitAmount"},
        {scWait, [](StepFields& f) { f.WaitAmount = "-5"; }, "The wait time must be a whole number of at least 1.", "WaitAmount"},
        {scWait, [](StepFields& f) { f.WaitAmount = "99999999999"; }, "The wait time must not be greater than 2147483647.", "WaitAmount"},
        {scWait, [](StepFields& f) { f.WaitInterval = "2147483648"; }, "The check interval must not be greater than 2147483647.", "WaitInterval"},
        {scWait, [](StepFields& f) { f.WaitInterval = ""; }, "The check interval must be a whole number of at least 1.", "WaitInterval"},
        {scWait, [](StepFields& f) { f.WaitInterval = "0"; }, "The check interval must be a whole number of at least 1.", "WaitInterval"},
        {scWait, [](StepFields& f) { f.WaitInterval = "3,"; }, "The check interval must be a whole number of at least 1.", "WaitInterval"},
        // Other numbers: digits, empty only where the field is not the last.
        {scFtpUpload, [](StepFields& f) { f.FtpPort = "2,1"; }, "The FTP port must be a number.", "FtpPort"},
        {scFtpLogin, [](StepFields& f) { f.FtpPort = "\"21\""; }, "The FTP port must be a number.", "FtpPort"},
        {scPause, [](StepFields& f) { f.PauseAmount = "1 5"; }, "The pause length must be a number.", "PauseAmount"},
        {scPause, [](StepFields& f) { f.PauseAmount = ""; }, "The pause length must not be empty.", "PauseAmount"},
        // Numbers beyond 32 bits would fail their conversion when the step runs.
        {scPause, [](StepFields& f) { f.PauseAmount = "4294967296"; }, "The pause length must not be greater than 2147483647.", "PauseAmount"},
        {scFtpUpload, [](StepFields& f) { f.FtpPort = "99999999999"; }, "The FTP port must not be greater than 2147483647.", "FtpPort"},
        {scSend, [](StepFields& f) { f.DelayMs = "2147483648"; }, "The pause before sending must not be greater than 2147483647.", "DelayMs"},
        {scReminder, [](StepFields& f) { f.ReminderMinutes = "00000000002147483648"; }, "The reminder interval must not be greater than 2147483647.", "ReminderMinutes"},
        {scEndLoop, [](StepFields& f) { f.LoopCount = "10000000000"; }, "The loop count must not be greater than 2147483647.", "LoopCount"},
        {scPause, [](StepFields& f) { f.PauseUnit = "hours"; }, "The pause unit must be milliseconds, seconds or minutes.", "PauseUnit"},
        {scSend, [](StepFields& f) { f.DelayMs = "5\"0"; }, "The pause before sending must be a number.", "DelayMs"},
        {scReminder, [](StepFields& f) { f.ReminderMinutes = ""; }, "The reminder interval must not be empty.", "ReminderMinutes"},
        {scEndLoop, [](StepFields& f) { f.LoopCount = ""; }, "The loop count must not be empty.", "LoopCount"},
        {scEndLoop, [](StepFields& f) { f.LoopCount = "3,"; }, "The loop count must be a number.", "LoopCount"},
        // A line break would split the step in the task file, even where quotes are fine.
        {scMessage, [](StepFields& f) { f.MessageText = "two\r\nlines"; }, "The message must not contain a line break.", "MessageText"},
        {scSend, [](StepFields& f) { f.KeyText = "abc\n"; }, "The keystrokes must not contain a line break.", "KeyText"},
        {scOpen, [](StepFields& f) { f.DocumentPath = "a\rb"; }, "The document must not contain a line break.", "DocumentPath"},
    };
    // Starting from InitialStepFields means only the member a case sets differs from a fresh page.
    for (const Case& c : cases) {
        StepFields f = InitialStepFields(c.code);
        c.fill(f);
        try {
            const AnsiString line = ComposeStepLine(c.code, f);
            ADD_FAILURE() << "composed " << line;
        } catch (const EStepLineError& e) {
            EXPECT_EQ(e.Message, c.message);
            EXPECT_EQ(e.Field, c.member) << c.message;
        }
    }
}

// StepKeyword gives the text before the first colon. StepParameters skips the keyword, the colon
// and one more character taken to be the blank, so COPY: followed directly by a quote loses that
// quote, while CD: with nothing after gives an empty text.
TEST(StepLineReaders, KeywordAndParameters) {
    struct Case { const char* line; const char* keyword; const char* params; };
    const Case cases[] = {
        {StepLineReboot, "OS", "Reboot Computer"},
        {StepLineShutdownWindows, "OS", "Shutdown Windows"},
        {StepLineShutdownTaskvane, "OS", "Shutdown Taskvane"},
        {StepLineLogout, "OS", "Logout"},
        {StepLineFtpLogout, "FTPLOGOUT", "\"Current\""},
        {StepLineBeginLoop, "BEGINLOOP", "\"\""},
        {"COPY:\"a\",\"b\"", "COPY", "a\",\"b\""},  // no blank: the first character is lost
        {"CD:", "CD", ""},
        {"CD: ", "CD", ""},
        {"A: b: c", "A", "b: c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StepKeyword(c.line), c.keyword) << c.line;
        EXPECT_EQ(StepParameters(c.line, StepKeyword(c.line)), c.params) << c.line;
    }
}

// Each case checks both the field returned and what is left in rest. For example a quoted a
// followed by ,5 matches rule 2: the field is a and the rest starts after the quote and comma, at
// 5. "00" is not exactly "0", so rule 1 does not apply and rule 5 returns the whole text, leaving
// the rest empty.
TEST(StepLineReaders, NextParameterTakesOneFieldByTheFiveRules) {
    struct Case { const char* text; const char* field; const char* rest; };
    const Case cases[] = {
        // Rule 1: empty or exactly "0" gives "0" and stays.
        {"", "0", ""},
        {"0", "0", "0"},
        {"00", "00", ""},
        // Rule 2, quoted first field: the quotes go, the rest starts after quote and comma.
        {"\"a\",\"b\"", "a", "\"b\""},
        {"\"a,b\",\"c\"", "a,b", "\"c\""},
        {"\"a\",5", "a", "5"},
        {"\"\",2", "", "2"},
        {"\"a\",", "a", ""},
        {"\"\",", "", ""},
        // ... and when the text inside the outer quotes holds no quote: empty, text unchanged.
        {"\",", "", "\","},
        {"\",x\"", "", "\",x\""},
        // Rule 2, unquoted first field: up to the first comma.
        {"1,\"50\",keys", "1", "\"50\",keys"},
        {",\"x\"", "", "\"x\""},
        // Rule 3: no quote-comma pair, cut at the first comma, quotes kept.
        {"1,2,3", "1", "2,3"},
        {",,1", "", ",1"},
        {",", "", ""},
        {"5,\"x\"", "5", "\"x\""},
        {"\"a,b\"", "\"a", "b\""},  // a last quoted field holding a comma is split
        // Rule 4: a quote but no comma: first and last character dropped.
        {"\"a\"", "a", ""},
        {"\"\"", "", ""},
        {"\"", "", ""},
        {"x\"y", "\"", ""},
        // Rule 5: the whole text.
        {"abc", "abc", ""},
        {"Logout", "Logout", ""},
    };
    for (const Case& c : cases) {
        AnsiString rest = c.text;
        EXPECT_EQ(NextParameter(rest), c.field) << "[" << c.text << "]";
        EXPECT_EQ(rest, c.rest) << "[" << c.text << "]";
    }
}

// ReadWaitFields reads the first five fields by NextParameter and takes the rest of the line as
// the task, dropping one outer pair of quotes when present, so commas and inner quotes stay. When
// the line stops before the action, the action is "0", the value read past the end, and the task
// is empty.
TEST(StepLineReaders, WaitTakesTheRestOfTheLineAsTheTaskToStart) {
    struct Case { const char* params; const char* action; const char* task; };
    const Case cases[] = {
        {"\"T, x\",1,0,3,0,\"Backup, \"full\", late\"", "0", "Backup, \"full\", late"},
        {"\"T\",1,0,3,0,Backup, full", "0", "Backup, full"},
        {"\"T\",1,0,3,2,\"\"", "2", ""},
        {"\"T\",1,0,3,1", "1", ""},
        {"\"T\",1,0,3", "0", ""},
    };
    for (const Case& c : cases) {
        const WaitStepFields w = ReadWaitFields(c.params);
        EXPECT_EQ(w.TimeoutAction, c.action) << c.params;
        EXPECT_EQ(w.TimeoutTask, c.task) << c.params;
    }
}

TEST(StepLineReaders, ReadingPastTheEndGivesZeroAgainAndAgain) {
    // After the last field rest is empty, and every further call gives "0" and leaves it empty, so
    // a reader asking for more fields than a line holds gets zeros rather than an error.
    AnsiString rest = "\"a\",7";
    EXPECT_EQ(NextParameter(rest), "a");
    EXPECT_EQ(NextParameter(rest), "7");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(NextParameter(rest), "0");
        EXPECT_EQ(rest, "");
    }
}

// ---- Mail-body files ---------------------------------------------------------------------

namespace {

// Records each message box call and answers idOK, so a test can check the text, caption and flags
// without showing anything.
class RecordingBoxes : public IMessageBoxService {
public:
    struct Call { std::string text, caption; unsigned flags; };
    int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        calls.push_back({text, caption, flags});
        return idOK;
    }
    std::vector<Call> calls;
};

// The five fields ComposeStepLine writes for an SMTP step before its mail file is appended; the
// subject holds a comma.
const char smtpHead[] = "SMTP: \"mail.example.com\",\"me@example.com\",\"you@example.com\",\"\",\"Report, weekly\"";

class MailBodies : public ::testing::Test {
protected:
    // Each test gets a new folder under the temporary path, named from a random number and the
    // steady clock; create_directory returns false for a folder that already exists, so the ASSERT
    // stops a test that would share files. The recording box service stays installed for the whole
    // test.
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("tv_mail_" + std::to_string(rd()) + "_" +
                                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        ASSERT_TRUE(fs::create_directory(dir));
        folder = FolderOf(dir);
        SetMessageBoxService(&boxes);
    }
    // Both hooks are reset before the folder goes, and remove_all takes an error_code so a failure
    // to delete does not throw out of TearDown.
    void TearDown() override {
        SetMessageBoxService(nullptr);
        SetNowHook({});
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The folder text ends in the separator because MailBodyStore names a file by appending digits
    // to it, as the expected names, folder plus digits, show.
    static AnsiString FolderOf(const fs::path& p) {
        return p.string() + static_cast<char>(fs::path::preferred_separator);
    }
    // Fixes the clock the store reads to the sum of the encoded date and time.
    static void At(int y, int mo, int d, int h, int mi, int s, int ms) {
        const TDateTime t = EncodeDate(y, mo, d).Val + EncodeTime(h, mi, s, ms).Val;
        SetNowHook([t] { return t; });
    }
    static TStringList Body(std::initializer_list<const char*> lines) {
        TStringList body;
        for (const char* l : lines) body.Add(l);
        return body;
    }
    // Reads the bytes unchanged, so checks see the CR LF line ends as written.
    static std::string Contents(const AnsiString& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Saves a body as a new step would: with no file chosen yet.
    AnsiString SaveNew(MailBodyStore& store, const TStringList& body) {
        store.MailFile.clear();
        const AnsiString line = store.SaveMailBody(smtpHead, body);
        EXPECT_EQ(line, AnsiString(smtpHead) + ",\"" + store.MailFile + "\"");
        return store.MailFile;
    }

    fs::path dir;
    AnsiString folder;
    RecordingBoxes boxes;
};

}  // namespace

// The name is year, month, day, hour, minute, second and millisecond run together without padding:
// 1998, 6, 10, 9, 5, 7 and 3 give "19986109573", and 2000, 1, 1 and four zeros give "2000110000".
// While the name is free, SaveNew uses the name NewMailFileName gives.
TEST_F(MailBodies, NamedByTheMomentWithoutLeadingZeros) {
    struct Case { int y, mo, d, h, mi, s, ms; const char* digits; };
    const Case cases[] = {
        {1998, 6, 10, 9, 5, 7, 3, "19986109573"},
        {2000, 1, 1, 0, 0, 0, 0, "2000110000"},
        {2023, 12, 31, 23, 59, 59, 999, "20231231235959999"},
    };
    for (const Case& c : cases) {
        At(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        MailBodyStore store(folder);
        EXPECT_EQ(store.NewMailFileName(), folder + c.digits);
        EXPECT_EQ(SaveNew(store, Body({"x"})), folder + c.digits);
    }
    EXPECT_TRUE(boxes.calls.empty());
}

// The file holds each body line ended by CR LF, empty and quoted lines included, and the saved
// line reads back as six fields ending in the file's path. A second store given only that path
// loads the same body, replacing what the list held before.
TEST_F(MailBodies, SavedLineReadsBackWithItsFileAndTheFileHoldsTheBody) {
    At(1998, 6, 10, 9, 5, 7, 3);
    MailBodyStore store(folder);
    const TStringList body = Body({"Hello,", "", "  \"quoted\" text"});
    const AnsiString line = store.SaveMailBody(smtpHead, body);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(Contents(store.MailFile), "Hello,\r\n\r\n  \"quoted\" text\r\n");

    const std::vector<std::string> expected = {"mail.example.com", "me@example.com", "you@example.com",
                                               "", "Report, weekly", folder + "19986109573"};
    EXPECT_EQ(ReadBack(line, Reader::Fields, 6), expected);

    // The step editor sets MailFile from the sixth field and loads the body from it.
    MailBodyStore editor(folder);
    editor.MailFile = expected[5];
    TStringList loaded = Body({"old"});
    EXPECT_TRUE(editor.LoadMailBody(loaded));
    EXPECT_EQ(loaded, body);
    EXPECT_TRUE(boxes.calls.empty());
}

// A name already on disk gets "-1", then "-2" and so on, whether the file was made in the same
// millisecond or at another moment: 1998, 1, 11 and 1998, 11, 1, both followed by 1, 2, 3, 4, run
// together as "19981111234". A file the store did not write also counts as taken and is left as it
// was.
TEST_F(MailBodies, NewStepsNeverOverwriteAnExistingFile) {
    MailBodyStore store(folder);

    // Two steps composed within one millisecond.
    At(1998, 6, 10, 9, 5, 7, 3);
    const AnsiString first = SaveNew(store, Body({"first"}));
    const AnsiString second = SaveNew(store, Body({"second"}));
    const AnsiString third = SaveNew(store, Body({"third"}));
    EXPECT_EQ(first, folder + "19986109573");
    // Both suffixes are added to the first name, not to the one before, so "-1" and "-2" never
    // pile up.
    EXPECT_EQ(second, first + "-1");
    EXPECT_EQ(third, first + "-2");

    // Two different moments whose digits run together the same way.
    At(1998, 1, 11, 1, 2, 3, 4);
    const AnsiString january = SaveNew(store, Body({"january"}));
    At(1998, 11, 1, 1, 2, 3, 4);
    const AnsiString november = SaveNew(store, Body({"november"}));
    EXPECT_EQ(january, folder + "19981111234");
    EXPECT_EQ(november, january + "-1");

    // A file that is not ours under the next name.
    At(2001, 2, 3, 4, 5, 6, 7);
    // Written by the test, not the store, under the name 2001, 2, 3, 4, 5, 6 and 7 run together
    // give.
    std::ofstream(folder + "2001234567", std::ios::binary) << "foreign";
    const AnsiString beside = SaveNew(store, Body({"beside"}));
    EXPECT_EQ(beside, folder + "2001234567-1");

    // Every file still holds its own body, so no save wrote over another.
    EXPECT_EQ(Contents(first), "first\r\n");
    EXPECT_EQ(Contents(second), "second\r\n");
    EXPECT_EQ(Contents(third), "third\r\n");
    EXPECT_EQ(Contents(january), "january\r\n");
    EXPECT_EQ(Contents(november), "november\r\n");
    EXPECT_EQ(Contents(folder + "2001234567"), "foreign");
    EXPECT_EQ(Contents(beside), "beside\r\n");
    EXPECT_TRUE(boxes.calls.empty());
}

// With MailFile already naming the step's file, saving again writes over that file, here with a
// shorter body, and adds no suffix.
TEST_F(MailBodies, SavingAgainReplacesTheStepsOwnFile) {
    At(1998, 6, 10, 9, 5, 7, 3);
    MailBodyStore store(folder);
    const AnsiString name = SaveNew(store, Body({"a long first body", "with two lines"}));
    EXPECT_EQ(store.SaveMailBody(smtpHead, Body({"short"})), AnsiString(smtpHead) + ",\"" + name + "\"");
    EXPECT_EQ(store.MailFile, name);
    EXPECT_EQ(Contents(name), "short\r\n");
    EXPECT_FALSE(fs::exists(name + "-1"));
}

// A folder that does not exist and a plain file used as a folder both fail: the line is empty,
// MailFile keeps the chosen name, and exactly one warning box is shown.
TEST_F(MailBodies, AFolderThatCannotTakeTheFileGivesTheMessageAndNoLine) {
    std::ofstream(dir / "plain", std::ios::binary) << "x";
    const AnsiString unusable[] = {FolderOf(dir / "missing"), FolderOf(dir / "plain")};
    At(1998, 6, 10, 9, 5, 7, 3);
    for (const AnsiString& f : unusable) {
        boxes.calls.clear();
        MailBodyStore store(f);
        EXPECT_EQ(store.SaveMailBody(smtpHead, Body({"body"})), "") << f;
        EXPECT_EQ(store.MailFile, f + "19986109573");  // the name is kept
        ASSERT_EQ(boxes.calls.size(), 1u) << f;
        EXPECT_EQ(boxes.calls[0].text, "Could not successfully create temporary mail file.");
        EXPECT_EQ(boxes.calls[0].caption, "Mail file error");
        EXPECT_EQ(boxes.calls[0].flags, unsigned(mbOK | mbIconWarning));
    }
}

// The file's path would be the line's last quoted field, where a comma is split on reading, so
// SaveMailBody throws EStepLineError for MailFile before writing anything and shows no box.
TEST_F(MailBodies, APathTheLineCouldNotCarryIsRefused) {
    const fs::path commaDir = dir / "a,b";
    ASSERT_TRUE(fs::create_directory(commaDir));
    MailBodyStore store(FolderOf(commaDir));
    try {
        store.SaveMailBody(smtpHead, Body({"body"}));
        ADD_FAILURE() << "saved into a folder holding a comma";
    } catch (const EStepLineError& e) {
        EXPECT_EQ(e.Message, "The mail body file path must not contain a comma.");
        EXPECT_EQ(e.Field, "MailFile");
    }
    EXPECT_TRUE(fs::is_empty(commaDir));
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(MailBodies, LoadingAMissingFileShowsTheMessageAndKeepsTheBody) {
    // A file that does not exist, an empty name and the folder itself: for each, LoadMailBody
    // returns false, the body keeps its lines, and one warning box is shown.
    const AnsiString names[] = {folder + "12345", AnsiString(), folder};
    for (const AnsiString& name : names) {
        boxes.calls.clear();
        MailBodyStore store(folder);
        store.MailFile = name;
        TStringList body = Body({"kept"});
        EXPECT_FALSE(store.LoadMailBody(body));
        EXPECT_EQ(body, Body({"kept"}));
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, "Couldn't find temporary mail file.");
        EXPECT_EQ(boxes.calls[0].caption, "Missing Mail File");
        EXPECT_EQ(boxes.calls[0].flags, unsigned(mbOK | mbIconWarning));
    }
}
