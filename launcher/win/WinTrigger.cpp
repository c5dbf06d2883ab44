#include "launcher/WinTrigger.h"

#include "classlib/ExceptionHandler.h"
#include "launcher/LauncherRules.h"
#include "launcher/TaskStart.h"
#include "taskmodel/HotkeyText.h"
#include "taskmodel/Logger.h"
#include "taskmodel/TaskList.h"

#include <algorithm>

namespace {

short KeyScan(char c) { return VkKeyScanA(c); }

// Identifiers of application hotkeys lie in 0 to 0xBFFF.
const int kLastHotkeyId = 0xBFFF;

}  // namespace

TTVWinTrigger::~TTVWinTrigger() { UnregisterAllHotKeys(); }

unsigned TTVWinTrigger::GetVKCode(const AnsiString& name) { return KeyNameToVKey(name, KeyScan) & 0xFF; }

void TTVWinTrigger::Log(const AnsiString& text, int level) {
    if (FLogger) FLogger->LogEvent(text, level);
}

void TTVWinTrigger::UnregisterAllHotKeys() {
    for (const Hotkey& h : FHotkeys) UnregisterHotKey(FWindow, h.Id);
    FHotkeys.clear();
}

void TTVWinTrigger::ToggleActive(bool on) {
    // Switching on what is on registers afresh: the list may have changed meanwhile, and a
    // key registered twice would fail as taken.
    UnregisterAllHotKeys();
    FActive = on;
    if (!on || !FTaskList) return;
    for (int i = 0; i < FTaskList->Count(); ++i) {
        const TVTaskPtr task = FTaskList->GetTask(i);
        if (!task->Active || !(task->TriggerBits & 8)) continue;
        THotkeyKeys keys;
        // Fails when the key is another program's (or another task's), or the text names none.
        // Identifiers are not used again soon: a press still queued from before a reload must
        // not reach the task that now has its old identifier.
        const int id = FNextId;
        FNextId = FNextId >= kLastHotkeyId ? 1 : FNextId + 1;
        if (!HotkeyTextToKeys(task->Hotkey, KeyScan, keys) ||
            !RegisterHotKey(FWindow, id, keys.Modifiers, keys.Key)) {
            Log("Could not set hotkey for task: " + task->Name, 90);
            continue;
        }
        FHotkeys.push_back(Hotkey{id, task->Name});
    }
}

bool TTVWinTrigger::TVAppHandler(const MSG& msg) {
    if (msg.message != WM_HOTKEY) return false;
    const int id = static_cast<int>(msg.wParam);
    const auto hotkey =
        std::find_if(FHotkeys.begin(), FHotkeys.end(), [&](const Hotkey& h) { return h.Id == id; });
    if (hotkey == FHotkeys.end() || !FTaskList) return false;
    const int index = FTaskList->IndexOfName(hotkey->TaskName);
    if (index < 0) return true;
    const TVTaskPtr task = FTaskList->GetTask(index);
    if (task->Active) StartTaskRun(task, FLogger, StartBy::Hotkey);
    return true;
}

void TTVWinTrigger::RunEventTasks(int eventBit) {
    if (!FTaskList) return;
    // Taken first: a run may not change the list, but nothing here should depend on that.
    std::vector<TVTaskPtr> due;
    for (int i = 0; i < FTaskList->Count(); ++i) {
        const TVTaskPtr task = FTaskList->GetTask(i);
        // A clock change runs its tasks even when they are switched off: a task that sets
        // things right after the clock moved must not miss it. The other events run active
        // tasks only.
        const bool activeEnough = task->Active || eventBit == 1;
        if (activeEnough && (task->TriggerBits & 2) && (task->EventBits & eventBit)) due.push_back(task);
    }
    for (const TVTaskPtr& task : due) StartTaskRun(task, FLogger, StartBy::SystemEvent);
}
