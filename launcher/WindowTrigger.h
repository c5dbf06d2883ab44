// TTVWindowTrigger: starts a task when a window with the task's title shows up.
//
// A timer of its own looks every ScanTime milliseconds while the trigger is on: one search of
// the desktop per watched title per tick, never a walk over every window, so the cost follows
// the watched titles, not the windows open. The first window whose caption equals a watched
// title exactly fires once for as long as it exists, for the first task watching that title;
// one that closes and opens again is a new window and fires again. A window that is hidden
// fires once it becomes visible.
//
// Watched titles are kept by task name and derived from the list each time the trigger is
// switched on (the main form switches it off and on around every reload).
//
// GUI thread only; the tick is served inside nested message loops as well.
#pragma once

#include "classlib/Forms.h"
#include "classlib/Timer.h"
#include "launcher/LauncherRules.h"

#include <cstdint>
#include <set>
#include <vector>

class TVTaskList;
class TVPreferences;
class TTVLogger;

class TTVWindowTrigger : public TComponent {
public:
    explicit TTVWindowTrigger(TComponent* owner);

    bool Active() const { return FActive; }
    // On: the watched titles are taken from the list afresh and the timer runs with the period
    // ScanTime. Off: the timer stops.
    void ToggleState(bool on);

    // The poll period in milliseconds.
    int ScanTime = 0;

    void SetTaskList(TVTaskList* list) { FTaskList = list; }
    void SetLogger(TTVLogger* logger) { FLogger = logger; }
    void SetPreferences(TVPreferences* prefs) { FPreferences = prefs; }

    // The titles of the active tasks with the window trigger, in list order; always true.
    bool RefreshList();
    // The timer's handler: one scan of the desktop.
    void CheckTasks();

private:
    void Log(const AnsiString& text, int level);

    bool FActive = false;
    TTimer* FTimer;
    std::vector<TWatchedTitle> FWatched;
    std::set<uintptr_t> FSeenWindows;
    TVTaskList* FTaskList = nullptr;
    TTVLogger* FLogger = nullptr;
    TVPreferences* FPreferences = nullptr;
};
