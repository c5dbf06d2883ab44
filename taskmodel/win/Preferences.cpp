/*
 * Keeps the program's settings in the registry under the product key, driven by one table in which
 * each row names a value, its kind, the member it fills, its default and flags that skip it on
 * load or save. SetDefaults, Load, Save and SaveOnly all walk that table, so one setting is one
 * row. The same key also holds flags that the programs share (change flags, the shutdown flag) and
 * a subkey of running-task marks. Each of these calls opens the key afresh. Load falls back to the
 * defaults and rewrites the key when a stored value is damaged.
 */
#include "taskmodel/Preferences.h"

#include "classlib/ProgramDir.h"
#include "taskmodel/ProductKey.h"

namespace {

// Chooses which of a row's three member pointers is used; the row builders leave the other two
// null.
enum class Kind { Bool, Int, Text };

// Flags combine with |: FirstRun is OnlyWhenPresent | NotSaved, so it is read only when stored and
// is never written back.
enum : unsigned {
    OnlyWhenPresent = 1,  // read only when stored; its absence is no damage
    NotSaved = 2,
    NotLoaded = 4,
    StepBuilder = 8,      // saved only while "SBTop" is not stored yet
    EmptyIsDefault = 16,  // an empty stored text reads as the default
};

// One row per setting, in the order they are read and written.
struct Setting {
    const char* name;
    Kind kind;
    bool TVPreferences::*b;
    int TVPreferences::*i;
    AnsiString TVPreferences::*s;
    int def;              // Bool and Int
    const char* textDef;  // Text: the default, below the program folder when inProgramDir
    bool inProgramDir;
    unsigned flags;
};

// Row builders: each fills only the member pointer of its kind; B stores its bool default in def
// as 1 or 0.
constexpr Setting B(const char* n, bool TVPreferences::*m, bool d, unsigned f = 0) {
    return {n, Kind::Bool, m, nullptr, nullptr, d ? 1 : 0, nullptr, false, f};
}
constexpr Setting I(const char* n, int TVPreferences::*m, int d, unsigned f = 0) {
    return {n, Kind::Int, nullptr, m, nullptr, d, nullptr, false, f};
}
constexpr Setting T(const char* n, AnsiString TVPreferences::*m, const char* d, bool inDir,
                    unsigned f = 0) {
    return {n, Kind::Text, nullptr, nullptr, m, 0, d, inDir, f};
}

using P = TVPreferences;
// Load reads the rows in this order, so when a read raises, the row it stopped at is the one that
// failed.
const Setting kSettings[] = {
    B("FirstRun", &P::FirstRun, true, OnlyWhenPresent | NotSaved),
    B("ShowPrompt", &P::ShowPrompt, true),
    B("AdvanceManual", &P::AdvanceManual, false),
    B("PromptForReminders", &P::PromptForReminders, true),
    B("ShowTips", &P::ShowTips, false),
    B("PlaySound", &P::PlaySound, false),
    T("SoundToPlay", &P::SoundToPlay, "", false),
    I("ScanTime", &P::ScanTime, 1),
    T("TaskFile", &P::TaskFile, "TASKS.TVD", true),
    I("SettingsTop", &P::SettingsTop, -1),
    I("SettingsLeft", &P::SettingsLeft, -1),
    I("SettingsWidth", &P::SettingsWidth, 642),
    I("SettingsHeight", &P::SettingsHeight, 390),
    B("SettingsOpen", &P::SettingsOpen, false, NotLoaded),
    B("SettingsMaxed", &P::SettingsMaxed, false),
    B("ShowToolbar", &P::ShowToolbar, true),
    B("ShowStatusbar", &P::ShowStatusbar, true),
    B("ErrorLogOpen", &P::ErrorLogOpen, false),
    I("ErrorLogTop", &P::ErrorLogTop, 0),
    I("ErrorLogLeft", &P::ErrorLogLeft, 0),
    I("ErrorLogWidth", &P::ErrorLogWidth, 520),
    I("ErrorLogHeight", &P::ErrorLogHeight, 261),
    B("StatusLogOpen", &P::StatusLogOpen, false),
    I("StatusLogTop", &P::StatusLogTop, 0),
    I("StatusLogLeft", &P::StatusLogLeft, 0),
    I("StatusLogWidth", &P::StatusLogWidth, 440),
    I("StatusLogHeight", &P::StatusLogHeight, 185),
    I("SBTop", &P::SBTop, 142, OnlyWhenPresent | StepBuilder),
    I("SBLeft", &P::SBLeft, 203, OnlyWhenPresent | StepBuilder),
    I("SBWidth", &P::SBWidth, 500, OnlyWhenPresent | StepBuilder),
    I("SBHeight", &P::SBHeight, 345, OnlyWhenPresent | StepBuilder),
    T("LogFile", &P::LogFile, "TASKVANE.LOG", true, EmptyIsDefault),
    I("LogThreshold", &P::LogThreshold, 1),
    B("LogEvents", &P::LogEvents, true),
    T("TaskvaneMessage", &P::TaskvaneMessage, "", false, NotSaved),
    B("WarnNoTaskvane", &P::WarnNoTaskvane, true),
    B("WarnOnShutdown", &P::WarnOnShutdown, true),
    B("WarnOnDelete", &P::WarnOnDelete, true),
    I("Column1", &P::Column1, 165),
    I("Column2", &P::Column2, 80),
    I("Column3", &P::Column3, 80),
    I("Column4", &P::Column4, 70),
    I("Column5", &P::Column5, 100),
    I("Column6", &P::Column6, 60),
};

// TaskFile's default becomes GetProgramDir() + "TASKS.TVD"; SoundToPlay's stays "".
AnsiString TextDefault(const Setting& s) {
    return s.inProgramDir ? AnsiString(GetProgramDir() + s.textDef) : AnsiString(s.textDef);
}

// The registry value name of each change flag; a value outside the switch gives "".
const char* FlagName(ChangeFlag kind) {
    switch (kind) {
    case ChangeFlag::TaskvaneChange: return "TaskvaneChange";
    case ChangeFlag::SettingsChange: return "SettingsChange";
    case ChangeFlag::PrefsChanged: return "PrefsChanged";
    case ChangeFlag::KillSet: return "KillSet";
    case ChangeFlag::Processing: return "Processing";
    case ChangeFlag::StopTaskvane: return "StopTaskvane";
    }
    return "";
}

const char* const kShutdownValue = "ShutdownTaskvane";

}  // namespace

// Defaults go in first, so a Load that returns false early still leaves every member set.
TVPreferences::TVPreferences(bool load) {
    SetDefaults();
    if (load && !Load()) SetDefaults();
}

void TVPreferences::SetDefaults() {
    for (const Setting& s : kSettings) {
        switch (s.kind) {
        case Kind::Bool: this->*s.b = s.def != 0; break;
        case Kind::Int: this->*s.i = s.def; break;
        case Kind::Text: this->*s.s = TextDefault(s); break;
        }
    }
}

bool TVPreferences::Load() {
    TRegistry reg;
    // Without a Software key nothing is read or written, and Load reports false.
    if (!reg.OpenKey("Software", false)) return false;
    if (!OpenProductKey(reg, AnsiString(), false)) {
        // There is no product key yet: Save writes the current values (the defaults, when called
        // from the constructor) to create it, and Load still reports false.
        Save();
        return false;
    }
    // Tracks the row being read so the catch can delete exactly that value.
    const Setting* reading = nullptr;
    try {
        for (const Setting& s : kSettings) {
            reading = &s;
            // NotLoaded rows keep the value they already have; SettingsOpen therefore starts from
            // its default.
            if (s.flags & NotLoaded) continue;
            if ((s.flags & OnlyWhenPresent) && !reg.ValueExists(s.name)) continue;
            switch (s.kind) {
            case Kind::Bool: this->*s.b = reg.ReadBool(s.name); break;
            case Kind::Int: this->*s.i = reg.ReadInteger(s.name); break;
            case Kind::Text: {
                // A missing text is empty, but one stored with another type is damage.
                AnsiString v = reg.ValueExists(s.name) ? reg.ReadString(s.name) : AnsiString();
                // A LogFile stored as "" reads as the program folder + "TASKVANE.LOG".
                if (v.empty() && (s.flags & EmptyIsDefault)) v = TextDefault(s);
                this->*s.s = v;
                break;
            }
            }
        }
    } catch (const ERegistryException&) {
        // Half a set of settings is worse than the defaults: replace them all. A value the
        // save does not rewrite would stay damaged and reset everything at each start, so
        // it goes.
        if (reading && (reading->flags & OnlyWhenPresent)) reg.DeleteValue(reading->name);
        SetDefaults();
        Save();
    }
    // True even after damage was reset, since the key itself was there.
    return true;
}

namespace {

void WriteSetting(TRegistry& reg, const TVPreferences& p, const Setting& s) {
    switch (s.kind) {
    case Kind::Bool: reg.WriteBool(s.name, p.*s.b); break;
    case Kind::Int: reg.WriteInteger(s.name, p.*s.i); break;
    case Kind::Text: reg.WriteString(s.name, p.*s.s); break;
    }
}

}  // namespace

bool TVPreferences::Save() {
    TRegistry reg;
    if (!OpenProductKey(reg)) return false;
    try {
        // The step builder keeps its own placement once it has stored one.
        const bool stepBuilderStored = reg.ValueExists("SBTop");
        for (const Setting& s : kSettings) {
            if (s.flags & NotSaved) continue;
            if ((s.flags & StepBuilder) && stepBuilderStored) continue;
            WriteSetting(reg, *this, s);
        }
    } catch (const ERegistryException&) {
        return false;
    }
    return true;
}

// Writes only the named rows. A name that is not in the table, or is NotSaved, makes the result
// false, while the other names are still written.
bool TVPreferences::SaveOnly(std::initializer_list<const char*> names) {
    TRegistry reg;
    if (!OpenProductKey(reg)) return false;
    bool all = true;
    try {
        for (const char* name : names) {
            const Setting* found = nullptr;
            for (const Setting& s : kSettings)
                if (AnsiString(s.name) == name && !(s.flags & NotSaved)) found = &s;
            if (found)
                WriteSetting(reg, *this, *found);
            else
                all = false;
        }
    } catch (const ERegistryException&) {
        return false;
    }
    return all;
}

bool TVPreferences::SetFlag(ChangeFlag kind, bool value) {
    try {
        TRegistry reg;
        if (!OpenProductKey(reg)) return false;
        reg.WriteBool(FlagName(kind), value);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}

bool TVPreferences::GetFlag(ChangeFlag kind) {
    // A missing Processing flag reads as true, any other missing flag as false; a registry error
    // reads as false for every flag.
    const bool missing = kind == ChangeFlag::Processing;
    try {
        // Reading creates nothing: without the key every flag is missing.
        TRegistry reg;
        if (!OpenProductKey(reg, AnsiString(), false)) return missing;
        const char* name = FlagName(kind);
        return reg.ValueExists(name) ? reg.ReadBool(name) : missing;
    } catch (const ERegistryException&) {
        return false;
    }
}

// Clearing the flag before act runs means a change that another program flags while act is running
// is not wiped out. Returns true whenever the flag was set, whatever act did; when act returns
// false or throws, the flag is set again so the next look retries.
bool FollowChangeFlag(ChangeFlag kind, const std::function<bool()>& act) {
    if (!TVPreferences::GetFlag(kind)) return false;
    TVPreferences::SetFlag(kind, false);
    bool done = false;
    try {
        done = act();
    } catch (...) {
        TVPreferences::SetFlag(kind, true);
        throw;
    }
    if (!done) TVPreferences::SetFlag(kind, true);
    return true;
}

// Raises instead of returning false, so a caller cannot run a task without its mark being stored.
void TVPreferences::SetTaskRunning(const AnsiString& name) {
    TRegistry reg;
    if (!OpenProductKey(reg, ProductSubkeyRunning))
        throw ERegistryException(Format("Failed to open key '%s'", ProductSubkeyRunning));
    reg.WriteBool(name, true);
    // The other program looks at the mark at once; do not leave it in the lazy writer.
    reg.Flush();
}

// False when the subkey or the value is missing, or when the delete fails.
bool TVPreferences::ClearTaskRunning(const AnsiString& name) {
    TRegistry reg;
    if (!OpenProductKey(reg, ProductSubkeyRunning, false)) return false;
    return reg.ValueExists(name) && reg.DeleteValue(name);
}

bool TVPreferences::IsTaskRunning(const AnsiString& name) {
    TRegistry reg;
    if (!OpenProductKey(reg, ProductSubkeyRunning, false)) return false;
    return reg.ValueExists(name);
}

// Emptied first, so a missing subkey yields an empty list instead of old names.
void TVPreferences::GetRunningTaskNames(TStringList& names) {
    names.Clear();
    TRegistry reg;
    if (OpenProductKey(reg, ProductSubkeyRunning, false)) reg.GetValueNames(names);
}

// Deletes the whole running subkey, taking every mark with it.
void TVPreferences::ClearRunningMarks() {
    TRegistry reg;
    if (!OpenProductKey(reg, AnsiString(), false)) return;
    if (reg.KeyExists(ProductSubkeyRunning)) reg.DeleteKey(ProductSubkeyRunning);
}

// With clear, stores false and returns false; otherwise reports the stored value, and a missing
// key, a missing value or a registry error all read as false.
bool TVPreferences::ShutdownFlag(bool clear) {
    try {
        TRegistry reg;
        if (clear) {
            if (OpenProductKey(reg)) reg.WriteBool(kShutdownValue, false);
            return false;
        }
        if (!OpenProductKey(reg, AnsiString(), false) || !reg.ValueExists(kShutdownValue))
            return false;
        return reg.ReadBool(kShutdownValue);
    } catch (const ERegistryException&) {
        return false;
    }
}

// The :: reaches the free function that this member's name hides.
AnsiString TVPreferences::GetProgramDir() { return ::GetProgramDir(); }
