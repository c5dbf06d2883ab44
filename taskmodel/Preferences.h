// TVPreferences: the settings both programs keep under the product key, and the registry
// signals they exchange: the change flags and the running marks.
//
// The settings are a record each program loads at start and saves when one changes. The flag
// and mark operations keep no state: each one opens the registry afresh, so they may be called
// from any thread and see the other program's writes at once.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/StringList.h"

#include <functional>
#include <initializer_list>

// Kinds of TVPreferences::SetFlag / GetFlag; the registry value names are in the comments.
enum class ChangeFlag {
    TaskvaneChange = 0,  // "TaskvaneChange": the launcher rescheduled and saved the task file
    SettingsChange = 1,  // "SettingsChange": the administrator saved the task file
    PrefsChanged = 2,    // "PrefsChanged": the preferences were saved
    KillSet = 3,         // "KillSet"
    Processing = 4,      // "Processing": the triggers are on (true when missing)
    StopTaskvane = 5,    // "StopTaskvane"
};

class TVPreferences {
public:
    // All defaults; with load, then the stored values (the defaults again when none are stored).
    explicit TVPreferences(bool load);

    void SetDefaults();
    // False when there is no product key yet (its defaults are then written). A missing or
    // mistyped integer or boolean replaces every setting by its default and writes them back.
    bool Load();
    // Writes every setting except FirstRun and TaskvaneMessage; the step builder's placement
    // only while "SBTop" is not stored yet. False when the key or a write failed.
    bool Save();
    // Writes only the named settings, as held: a program saves what it owns without writing
    // back values another program may have saved meanwhile. False when the key or a write
    // failed or a name is not one of the settings.
    bool SaveOnly(std::initializer_list<const char*> names);

    static bool SetFlag(ChangeFlag kind, bool value);
    // The flag, or its value when missing (true for Processing, else false); false when the
    // stored value cannot be read.
    static bool GetFlag(ChangeFlag kind);

    // Running marks: one value under the product's "Running" subkey per running task.
    // Registry errors leave these as ERegistryException.
    static void SetTaskRunning(const AnsiString& name);
    static bool ClearTaskRunning(const AnsiString& name);
    static bool IsTaskRunning(const AnsiString& name);
    // The names of all running marks, read at once (empty when there are none).
    static void GetRunningTaskNames(TStringList& names);
    static void ClearRunningMarks();

    // clear: writes "ShutdownTaskvane" = false and returns false; otherwise returns the value
    // (false when missing).
    static bool ShutdownFlag(bool clear);

    // Frees the task-file lock whoever holds it (the administrator's start, when no launcher
    // runs to hold it). Defined with the lock in win/TaskFileLock.cpp.
    static void ClearFileLock();

    // The program folder with a trailing backslash.
    static AnsiString GetProgramDir();

    // The settings, named as their registry values.
    bool FirstRun;
    bool ShowPrompt;
    bool AdvanceManual;
    bool PromptForReminders;
    bool ShowTips;
    bool PlaySound;
    AnsiString SoundToPlay;
    int ScanTime;               // schedule scan period in seconds
    AnsiString TaskFile;
    int SettingsTop, SettingsLeft, SettingsWidth, SettingsHeight;  // -1 position: centred
    bool SettingsOpen;          // saved, never loaded
    bool SettingsMaxed;
    bool ShowToolbar, ShowStatusbar;
    bool ErrorLogOpen;
    int ErrorLogTop, ErrorLogLeft, ErrorLogWidth, ErrorLogHeight;
    bool StatusLogOpen;
    int StatusLogTop, StatusLogLeft, StatusLogWidth, StatusLogHeight;
    int SBTop, SBLeft, SBWidth, SBHeight;
    AnsiString LogFile;
    int LogThreshold;
    bool LogEvents;
    AnsiString TaskvaneMessage;  // loaded, never saved
    bool WarnNoTaskvane;
    bool WarnOnShutdown;
    bool WarnOnDelete;
    int Column1, Column2, Column3, Column4, Column5, Column6;
};

// How a program follows a change flag on its timer: the flag is read and cleared before act
// runs, so a change raised meanwhile is not lost, and raised again when act fails (returns
// false or raises), so it is tried on the next tick. True when the flag was set.
bool FollowChangeFlag(ChangeFlag kind, const std::function<bool()>& act);
