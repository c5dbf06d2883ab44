// TTVWinTrigger: starts tasks on their hotkeys and on system broadcasts (clock, memory,
// device mode, display, palette, spooler).
//
// Hotkeys are registered on the window the main form gives (its own, so that a hotkey also
// arrives while a message box runs its loop) while the trigger is on. Registrations are kept by
// task name: a reload of the list switches the trigger off and on, which unregisters exactly
// what was registered and registers the new list's hotkeys, so a key always starts the task
// that carries it now. A hotkey starts its task only when the task is active.
//
// The broadcasts run the tasks that ask for them whether the trigger is on or off (processing
// switches schedules, hotkeys and watched windows only). A clock change runs its tasks even
// when they are inactive; the other broadcasts run active tasks only. Neither starts a task while a run of
// it goes on (launcher/TaskStart.h).
//
// GUI thread only.
#pragma once

#include "classlib/Forms.h"

#include <windows.h>

#include <vector>

class TVTaskList;
class TTVLogger;

class TTVWinTrigger : public TComponent {
public:
    explicit TTVWinTrigger(TComponent* owner) : TComponent(owner) {}
    ~TTVWinTrigger() override;

    bool Active() const { return FActive; }
    // On: the hotkeys of the active tasks with the hotkey trigger are registered (what was
    // registered before is unregistered first); one that cannot be registered is logged and
    // passed over. Off: every hotkey is unregistered.
    void ToggleActive(bool on);
    void UnregisterAllHotKeys();

    // Where hotkeys are registered and WM_HOTKEY arrives; set before the trigger is switched on.
    void SetWindow(HWND window) { FWindow = window; }
    void SetTaskList(TVTaskList* list) { FTaskList = list; }
    void SetLogger(TTVLogger* logger) { FLogger = logger; }

    // The virtual key of a key name as the hotkey text reads it.
    static unsigned GetVKCode(const AnsiString& name);
    // Acts on WM_HOTKEY: starts the task registered under the message's identifier. True when
    // the message was a hotkey of this trigger.
    bool TVAppHandler(const MSG& msg);

    // The broadcasts the main form hands on, one runner per event bit.
    void DoTimeChange() { RunEventTasks(1); }
    void DoMemChange() { RunEventTasks(2); }
    void DoDevChange() { RunEventTasks(4); }
    void DoDispChange() { RunEventTasks(8); }
    void DoPalChange() { RunEventTasks(16); }
    void DoSpoolChange() { RunEventTasks(32); }

private:
    struct Hotkey {
        int Id;
        AnsiString TaskName;
    };
    void RunEventTasks(int eventBit);
    void Log(const AnsiString& text, int level);

    bool FActive = false;
    HWND FWindow = nullptr;
    TVTaskList* FTaskList = nullptr;
    TTVLogger* FLogger = nullptr;
    std::vector<Hotkey> FHotkeys;
    int FNextId = 1;
};
