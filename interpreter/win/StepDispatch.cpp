// The keyword table of step lines and the loop steps.
#include "interpreter/TaskInterpreter.h"

#include "classlib/SysUtils.h"
#include "taskmodel/StepLine.h"

namespace {

using StepHandler = StepResult (TVTaskInterpreter::*)(AnsiString params);

struct KeywordEntry {
    const char* Keyword;
    StepHandler Handler;  // nullptr: this build has no handler for the step yet
};

// Every keyword a step line may carry, in the order the lines have always been matched. Not
// here: "REM" (comment lines never reach the dispatcher). "UNHIDE" comes last: the step editor
// has always written it, but it had no handler.
const KeywordEntry KeywordTable[] = {
    {"MAXIMIZE", &TVTaskInterpreter::DoMaximize},
    {"MINIMIZE", &TVTaskInterpreter::DoMinimize},
    {"RESTORE", &TVTaskInterpreter::DoRestore},
    {"HIDE", &TVTaskInterpreter::DoHide},
    {"CLOSEWIND", &TVTaskInterpreter::DoCloseWind},
    {"SMTP", &TVTaskInterpreter::DoSmtp},
    {"BEGINLOOP", &TVTaskInterpreter::DoBeginLoop},
    {"ENDLOOP", &TVTaskInterpreter::DoEndLoop},
    {"FTPCD", &TVTaskInterpreter::DoFtpCd},
    {"CD", &TVTaskInterpreter::DoCd},
    {"RECORD", &TVTaskInterpreter::DoRecord},
    {"FOCUS", &TVTaskInterpreter::DoFocus},
    {"DDE", &TVTaskInterpreter::DoDde},
    {"START", &TVTaskInterpreter::DoStart},
    {"OS", &TVTaskInterpreter::DoOs},
    {"SEND", &TVTaskInterpreter::DoSend},
    {"SOUND", &TVTaskInterpreter::DoSound},
    {"PAUSE", &TVTaskInterpreter::DoPause},
    {"WAIT", &TVTaskInterpreter::DoWait},
    {"INTERNET", &TVTaskInterpreter::DoInternet},
    {"SCRIPT", &TVTaskInterpreter::DoScript},
    {"OPEN", &TVTaskInterpreter::DoOpen},
    {"PRINT", &TVTaskInterpreter::DoPrint},
    {"MESSAGE", &TVTaskInterpreter::DoMessage},
    {"REMINDER", &TVTaskInterpreter::DoReminder},
    {"POP", &TVTaskInterpreter::DoPop},
    {"MOVE", &TVTaskInterpreter::DoMove},
    {"RENAME", &TVTaskInterpreter::DoRename},
    {"COPY", &TVTaskInterpreter::DoCopy},
    {"DELETE", &TVTaskInterpreter::DoDelete},
    {"MAKEDIR", &TVTaskInterpreter::DoMakeDir},
    {"REMDIR", &TVTaskInterpreter::DoRemDir},
    {"FTPUPLOAD", &TVTaskInterpreter::DoFtpUpload},
    {"FTPDOWNLOAD", &TVTaskInterpreter::DoFtpDownload},
    {"FTPUPLOADEX", &TVTaskInterpreter::DoFtpUploadEx},
    {"FTPDNLOADEX", &TVTaskInterpreter::DoFtpDnloadEx},
    {"FTPDELETE", &TVTaskInterpreter::DoFtpDelete},
    {"FTPRENAME", &TVTaskInterpreter::DoFtpRename},
    {"FTPMAKEDIR", &TVTaskInterpreter::DoFtpMakeDir},
    {"FTPREMDIR", &TVTaskInterpreter::DoFtpRemDir},
    {"FTPLOGIN", &TVTaskInterpreter::DoFtpLogin},
    {"FTPLOGOUT", &TVTaskInterpreter::DoFtpLogout},
    {"FINDTEXT", &TVTaskInterpreter::DoFindText},
    {"UNHIDE", &TVTaskInterpreter::DoUnhide},
};

const KeywordEntry* FindEntry(const AnsiString& keyword) {
    for (const KeywordEntry& e : KeywordTable)
        if (keyword == e.Keyword) return &e;
    return nullptr;
}

}  // namespace

bool TVTaskInterpreter::IsStepKeyword(const AnsiString& keyword) {
    return FindEntry(keyword) != nullptr;
}

StepResult TVTaskInterpreter::DispatchStep(const AnsiString& keyword, const AnsiString& line) {
    if (const KeywordEntry* e = FindEntry(keyword)) {
        if (!e->Handler) {
            Log("(!) " + keyword + ": step is not available in this build", 90);
            return StepFailed;
        }
        return (this->*(e->Handler))(StepParameters(line, keyword));
    }
    auto extra = ExtraHandlers.find(keyword);
    if (extra != ExtraHandlers.end()) return extra->second(*this, StepParameters(line, keyword));
    // Left alone, such a line would leave the step without a result.
    Log("(!) Unknown step command \"" + keyword + "\"", 90);
    return StepFailed;
}

StepResult TVTaskInterpreter::DoBeginLoop(AnsiString) {
    Loop.Begin(StepIndex);
    Log("Begin loop block at line " + IntToStr(StepIndex), 0);
    return StepOk;
}

StepResult TVTaskInterpreter::DoEndLoop(AnsiString params) {
    // A count that is not a number raises here; the run loop fails the step with its message.
    const int count = StrToInt(NextParameter(params));
    switch (Loop.End(count)) {
    case LoopRegister::EndAction::Illegal:
        Log("Illegal loop block", 90);
        return StepFailed;
    case LoopRegister::EndAction::JumpBack:
        // The run loop's increment lands on the step after BEGINLOOP.
        SetStepIndex(Loop.Start);
        return StepOk;
    default:
        return StepOk;
    }
}
