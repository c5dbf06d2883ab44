/*
 * RetryRefused calls attempt again and again while it answers Refused, and returns the first other
 * outcome. Between tries it pauses by sleeping or by running the thread's messages. It gives up
 * when the policy has no pause, the time budget is spent, or MaxTries is reached. A process-wide
 * hook, replaced through SetRefusalHook, hears of each refusal. CallHook copies the hook under the
 * lock and calls the copy outside it, so a hook that calls SetRefusalHook does not block on that
 * lock.
 */
#include "classlib/Retry.h"

#include "classlib/Wait.h"

#include <windows.h>

#include <mutex>
#include <utility>

namespace {

std::mutex HookLock;
TRefusalHook& Hook() {
    static TRefusalHook hook;
    return hook;
}

void CallHook(const char* what, int tries, TWaitPolicy::TPause pause) {
    TRefusalHook hook;
    {
        std::lock_guard<std::mutex> lock(HookLock);
        hook = Hook();
    }
    if (hook) hook(what, tries, pause);
}

}  // namespace

void SetRefusalHook(TRefusalHook hook) {
    std::lock_guard<std::mutex> lock(HookLock);
    Hook() = std::move(hook);
}

TOutcome RetryRefused(const TWaitPolicy& wait, const char* what, const std::function<TOutcome()>& attempt) {
    const DWORD start = GetTickCount();
    for (int tries = 1;; ++tries) {
        const TOutcome result = attempt();
        if (result.Result != TTry::Refused) return result;
        const DWORD spent = GetTickCount() - start;  // unsigned: survives the tick wrap
        const bool last = wait.Pause == TWaitPolicy::TPause::None || spent >= wait.BudgetMs ||
                          (wait.MaxTries > 0 && tries >= wait.MaxTries);
        // The hook is told None on the final refusal, so it can tell giving up from a coming
        // pause.
        CallHook(what, tries, last ? TWaitPolicy::TPause::None : wait.Pause);
        if (last) return result;
        if (wait.OnWait) wait.OnWait(tries);
        const DWORD left = wait.BudgetMs - spent;
        // The pause is cut to what is left of the budget: with BudgetMs 1000, 900 spent and
        // PauseMs 250, it pauses 100. Here left cannot wrap, because spent >= BudgetMs already
        // ended the loop above.
        const DWORD pause = wait.PauseMs < left ? wait.PauseMs : left;
        if (wait.Pause == TWaitPolicy::TPause::Sleep) {
            Sleep(pause);
        } else if (WaitWithMessages(pause) != WaitResult::TimedOut) {
            // A stop request or the program's end: the caller is told it is still held.
            return result;
        }
    }
}
