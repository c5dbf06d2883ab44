#include "classlib/Retry.h"

#include "classlib/Wait.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::atomic<unsigned long> Refusals{0};

std::mutex HookLock;
TRefusalHook& Hook() {
    static TRefusalHook hook;
    return hook;
}

void CallHook(const char* what, int tries) {
    TRefusalHook hook;
    {
        std::lock_guard<std::mutex> lock(HookLock);
        hook = Hook();
    }
    if (hook) hook(what, tries);
}

}  // namespace

void SetRefusalHook(TRefusalHook hook) {
    std::lock_guard<std::mutex> lock(HookLock);
    Hook() = std::move(hook);
}

unsigned long RefusalCount() { return Refusals; }

bool RetryRefused(const TWaitPolicy& wait, const char* what, const std::function<TTry()>& attempt) {
    const DWORD start = GetTickCount();
    for (int tries = 1;; ++tries) {
        const TTry result = attempt();
        if (result == TTry::Done) return true;
        if (result == TTry::Failed) return false;
        ++Refusals;
        CallHook(what, tries);
        const DWORD spent = GetTickCount() - start;  // unsigned: survives the tick wrap
        if (wait.Pause == TWaitPolicy::TPause::None || spent >= wait.BudgetMs) return false;
        if (wait.MaxTries > 0 && tries >= wait.MaxTries) return false;
        if (wait.OnWait) wait.OnWait(tries);
        const DWORD left = wait.BudgetMs - spent;
        const DWORD pause = wait.PauseMs < left ? wait.PauseMs : left;
        if (wait.Pause == TWaitPolicy::TPause::Sleep) {
            Sleep(pause);
        } else if (WaitWithMessages(pause) != WaitResult::TimedOut) {
            // A stop request or the program's end: the caller is told it was not done.
            return false;
        }
    }
}
