// The one way this system does something that another program may refuse for a while (a file
// held open, the task-file lock taken): try, look at why it failed, pause, and try again until
// the caller's budget is spent. The caller says how it may wait: a window thread either tries
// once and comes back on a later tick, or - while the user waits for it - serves its window's
// messages between the tries; only worker threads and tools sleep.
#pragma once

#include <functional>

// How a caller lets a refused try be tried again.
struct TWaitPolicy {
    enum class TPause {
        None,      // one try, no pause
        Sleep,     // the thread sleeps between tries: worker threads and tools only
        Messages,  // the thread's messages are served between tries (WaitWithMessages)
    };
    TPause Pause = TPause::None;
    unsigned long BudgetMs = 0;  // no try starts once this long has passed since the first
    unsigned long PauseMs = 20;  // between two tries
    int MaxTries = 0;            // when not 0, no more tries than this either
    // Called after each refused try that will be tried again, with the tries made so far: a
    // window shows that it waits, and for what.
    std::function<void(int tries)> OnWait;

    static TWaitPolicy OneTry() { return TWaitPolicy(); }
    static TWaitPolicy Sleeping(unsigned long budgetMs, unsigned long pauseMs = 20) {
        TWaitPolicy p;
        p.Pause = TPause::Sleep;
        p.BudgetMs = budgetMs;
        p.PauseMs = pauseMs;
        return p;
    }
    static TWaitPolicy Served(unsigned long budgetMs, unsigned long pauseMs = 20) {
        TWaitPolicy p = Sleeping(budgetMs, pauseMs);
        p.Pause = TPause::Messages;
        return p;
    }
};

// What one try came to.
enum class TTry {
    Done,
    Refused,  // held by another for now: worth another try
    Failed,   // a reason that waiting does not cure
};

// What a try - or a whole wait of tries - came to, and the system's reason when it was not done
// (GetLastError's or errno's code of the last try; 0 when there is none). A caller tells a
// hold that outlasted its wait ("held by another program; try again later") from a failure
// that no wait cures (a read-only file, a full disk) by this, never by counting.
struct TOutcome {
    TTry Result = TTry::Done;
    unsigned long Code = 0;

    TOutcome() = default;
    TOutcome(TTry result, unsigned long code = 0) : Result(result), Code(code) {}
    explicit operator bool() const { return Result == TTry::Done; }
    bool Held() const { return Result == TTry::Refused; }
    bool Failed() const { return Result == TTry::Failed; }
};

// Tries until attempt is Done or Failed, or the budget is spent (also when a served wait ends
// on a stop request or WM_QUIT). The outcome is the last try's: Done, Failed, or Refused when
// the wait ended with the thing still held. what names the operation for the test seam.
TOutcome RetryRefused(const TWaitPolicy& wait, const char* what, const std::function<TOutcome()>& attempt);

// The one test seam of every such wait: called on the trying thread after each refused try
// (before the pause, also after a last one), with the operation's name, the tries made so far
// and how the thread would pause before the next try (None after the last one). It lets a
// test tell a wait from a give-up, see that a window thread never sleeps, and change the world
// between two tries, by what happened instead of by how long it took. None is set in the
// programs.
using TRefusalHook = std::function<void(const char* what, int tries, TWaitPolicy::TPause pause)>;
void SetRefusalHook(TRefusalHook hook);
