// TTVWindowTrigger: starts a task when a window with the task's title shows up.
//
// This build watches no windows yet: the component is here with its switch and settings, so
// the main form is wired as it will stay.
#pragma once

#include "classlib/Forms.h"

class TVTaskList;
class TVPreferences;
class TTVLogger;

class TTVWindowTrigger : public TComponent {
public:
    explicit TTVWindowTrigger(TComponent* owner) : TComponent(owner) {}

    bool Active() const { return FActive; }
    void ToggleState(bool on) { FActive = on; }

    // The poll period in milliseconds.
    int ScanTime = 0;

    void SetTaskList(TVTaskList* list) { FTaskList = list; }
    void SetLogger(TTVLogger* logger) { FLogger = logger; }
    void SetPreferences(TVPreferences* prefs) { FPreferences = prefs; }

private:
    bool FActive = false;
    TVTaskList* FTaskList = nullptr;
    TTVLogger* FLogger = nullptr;
    TVPreferences* FPreferences = nullptr;
};
