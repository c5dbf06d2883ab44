/*
 * Implements the pure run rules: which lines are disabled, comments or need a journal, how status
 * texts are stamped and worded, and whether an ENDLOOP jumps back or goes on.
 */
#include "interpreter/RunRules.h"

#include "classlib/SysUtils.h"
#include "taskmodel/MessageText.h"

const char* const AdHocTaskName = "Task Interpreter";

bool IsStepDisabled(const TStringList& disabledSteps, int stepIndex) {
    return disabledSteps.IndexOf(IntToStr(stepIndex)) >= 0;
}

bool IsCommentLine(const AnsiString& line) { return line.Pos("REM: ") > 0; }

bool StepsNeedJournal(const AnsiString& stepsText) { return stepsText.Pos("RECORD: ") > 0; }

AnsiString StampStatusText(TDateTime when, const AnsiString& text) {
    AnsiString stamped = "(" + DateTimeToStr(when) + ") " + text;
    if (stamped.Length() > MaxMessageText) stamped.resize(MaxMessageText);
    return stamped;
}

AnsiString EndOfRunStatus(StepResult lastResult, const AnsiString& taskName) {
    switch (lastResult) {
    case StepFailed: return "Task FAILED: " + taskName;
    case StopTask: return "Task stopped programatically: " + taskName;
    default: return "Task ended: " + taskName;
    }
}

LoopRegister::EndAction LoopRegister::End(int count) {
    Count = count;
    ++Pass;
    if (Start == -1) return EndAction::Illegal;
    // Pass is counted before this test: with a count of 3, passes 1 and 2 jump back and the third
    // goes on, so the body runs three times.
    if (Pass < Count) return Done ? EndAction::Illegal : EndAction::JumpBack;
    Pass = 0;
    Done = true;
    return EndAction::GoOn;
}
