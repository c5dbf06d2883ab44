// TTVWinTrigger: starts tasks on their hotkeys and on system broadcasts (clock, memory,
// device mode, display, palette, spooler).
//
// This build registers no hotkeys and runs no task on a broadcast yet: the component is here
// with its switch and its entry points, so the main form is wired as it will stay.
#pragma once

#include "classlib/Forms.h"

#include <windows.h>

class TVTaskList;
class TTVLogger;

class TTVWinTrigger : public TComponent {
public:
    explicit TTVWinTrigger(TComponent* owner) : TComponent(owner) {}

    bool Active() const { return FActive; }
    void ToggleActive(bool on) { FActive = on; }

    void SetTaskList(TVTaskList* list) { FTaskList = list; }
    void SetLogger(TTVLogger* logger) { FLogger = logger; }

    // Every message the launcher's loop takes while the trigger is on; acts on WM_HOTKEY.
    void TVAppHandler(const MSG& msg) {}

    // The broadcasts the main form hands on, one runner per event bit.
    void DoTimeChange() {}
    void DoMemChange() {}
    void DoDevChange() {}
    void DoDispChange() {}
    void DoPalChange() {}
    void DoSpoolChange() {}

private:
    bool FActive = false;
    TVTaskList* FTaskList = nullptr;
    TTVLogger* FLogger = nullptr;
};
