// The rules of a task run that need no Windows call: step results, which lines run, the loop
// register, and the texts the run reports. Pure code, tested natively.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/DateTime.h"
#include "classlib/StringList.h"

#include <cstdint>

// What a step handler returns.
enum StepResult : int {
    StepFailed = 0,  // the run stops and counts as failed
    StepOk = 1,      // the run goes on
    StopTask = 2,    // the step asks the run to stop; not a failure
};

// The name under which the launcher runs ad-hoc step lines; such a run never writes script
// changes back to the task file.
extern const char* const AdHocTaskName;  // "Task Interpreter"

// A disabled step is named in the task's DisabledSteps by its 0-based index as decimal text.
// The match is exact: "1" disables the second line, not the thirteenth.
bool IsStepDisabled(const TStringList& disabledSteps, int stepIndex);

// Comment lines are skipped unlogged. Any line containing "REM: " counts, also one that only
// carries it inside a text field.
bool IsCommentLine(const AnsiString& line);

// Whether a run of these step lines (joined into one text) needs a journal control: any
// "RECORD: " in them, also inside another step's text.
bool StepsNeedJournal(const AnsiString& stepsText);

// "(" date and time ") " text, cut to the MaxMessageText characters a message can carry: a longer
// status text would otherwise arrive empty.
AnsiString StampStatusText(TDateTime when, const AnsiString& text);

// The status text that reports how a run ended.
AnsiString EndOfRunStatus(StepResult lastResult, const AnsiString& taskName);

// The loop register of one run. There is one register per run, so loops do not nest: a
// BEGINLOOP overwrites the start, and an ENDLOOP jumps back to the last BEGINLOOP run.
struct LoopRegister {
    int Start = -1;  // index of the last BEGINLOOP run; -1 when none
    int Pass = 0;    // passes counted by ENDLOOP
    int Count = 0;   // pass count of the last ENDLOOP
    bool Done = false;  // the loop from Start has completed; a BEGINLOOP opens a new one

    enum class EndAction {
        Illegal,   // no open BEGINLOOP: the step fails with "Illegal loop block"
        JumpBack,  // run again from the step after Start
        GoOn,      // the loop is done: the run goes on after the ENDLOOP
    };

    void Begin(int stepIndex) {
        Start = stepIndex;
        Done = false;
    }
    // An ENDLOOP with the given pass count. The body runs count times, once for a count of 1
    // or less. After a completed loop, a further ENDLOOP of 1 or less passes on; one of 2 or
    // more is illegal: it would jump back into the loop whose own ENDLOOP resets the count,
    // and the two would run for ever.
    EndAction End(int count);
};

// How often a busy script lets its thread's messages be served. The engine offers a service
// every few thousand statements and at each DoEvents of the script; a service asks the system
// about the thread's queue, which under Wine is a round trip to the Wine server, and on a busy
// machine each round trip may cost the thread its turn on the processor: served at every offer,
// the messages took more time than the script itself. So they are served at most once a
// period, short enough that a message sent to a window of the thread waits unnoticed. (A stop
// of the run is seen at every offer, by its flag, at no such cost.)
class ScriptServePacer {
public:
    static constexpr uint32_t PeriodMs = 50;
    // nowMs: the millisecond tick count, which wraps, when the script starts.
    explicit ScriptServePacer(uint32_t nowMs) : Last(nowMs) {}
    // Whether the offer at nowMs serves the messages.
    bool Due(uint32_t nowMs) {
        if (nowMs - Last < PeriodMs) return false;
        Last = nowMs;
        return true;
    }

private:
    uint32_t Last;
};
