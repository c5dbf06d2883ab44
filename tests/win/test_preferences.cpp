/*
 * Tests how the preference record is stored in the registry, checking it against raw registry
 * reads and writes. The cases cover the defaults written at first start, the reset of the whole
 * set on one damaged value, what survives a reload, and values that are written but never read or
 * read but never written. They also cover the step builder's placement, the change flags, the
 * running marks and the shutdown flag. The fixture deletes the vendor key before and after each
 * test, so no test depends on another's order. Describe turns a record into one "name=value"
 * string per field, and ChangeAll moves every field off its default, so a reset shows up as a
 * named field mismatch. ExpectedDefaults lists each stored default with its registry type, and
 * ExpectDefaultsStored checks each value and that the key holds no others.
 */
#include "taskmodel/Preferences.h"

#include "classlib/ProgramDir.h"
#include "classlib/Registry.h"
#include "classlib/StringList.h"
#include "RawRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Key paths for the raw helpers; the running marks are values in a subkey of the product key.
const char kProduct[] = "Software\\Kelmor\\Taskvane";
const char kRunning[] = "Software\\Kelmor\\Taskvane\\Running";

// Every test starts without the vendor key, as on a first start.
class PreferencesTest : public ::testing::Test {
protected:
    // Wiping in both SetUp and TearDown means a test that fails midway leaves nothing behind, and
    // a key from an earlier run of the program does not leak in.
    void SetUp() override { Wipe(); }
    void TearDown() override { Wipe(); }
    static void Wipe() {
        TRegistry reg;
        reg.DeleteKey("\\Software\\Kelmor");
        // A fatal assertion here only returns from Wipe; the calling test keeps running but is
        // already marked failed.
        ASSERT_FALSE(RawKeyExists("Software\\Kelmor"));
    }
};

// The whole record as "name=value" lines, so a mismatch names the field.
std::vector<std::string> Describe(const TVPreferences& p) {
    std::vector<std::string> out;
    // add builds one line; b, i and t format a bool, an int or a text for it, and text is quoted
    // so an empty string shows as '' rather than nothing.
    auto add = [&](const char* name, const std::string& v) { out.push_back(std::string(name) + "=" + v); };
    auto b = [&](const char* name, bool v) { add(name, v ? "true" : "false"); };
    auto i = [&](const char* name, int v) { add(name, std::to_string(v)); };
    auto t = [&](const char* name, const AnsiString& v) { add(name, "'" + v + "'"); };
    b("FirstRun", p.FirstRun); b("ShowPrompt", p.ShowPrompt); b("AdvanceManual", p.AdvanceManual);
    b("PromptForReminders", p.PromptForReminders); b("ShowTips", p.ShowTips);
    b("PlaySound", p.PlaySound); t("SoundToPlay", p.SoundToPlay); i("ScanTime", p.ScanTime);
    t("TaskFile", p.TaskFile); i("SettingsTop", p.SettingsTop); i("SettingsLeft", p.SettingsLeft);
    i("SettingsWidth", p.SettingsWidth); i("SettingsHeight", p.SettingsHeight);
    b("SettingsOpen", p.SettingsOpen); b("SettingsMaxed", p.SettingsMaxed);
    b("ShowToolbar", p.ShowToolbar); b("ShowStatusbar", p.ShowStatusbar);
    b("ErrorLogOpen", p.ErrorLogOpen); i("ErrorLogTop", p.ErrorLogTop);
    i("ErrorLogLeft", p.ErrorLogLeft); i("ErrorLogWidth", p.ErrorLogWidth);
    i("ErrorLogHeight", p.ErrorLogHeight); b("StatusLogOpen", p.StatusLogOpen);
    i("StatusLogTop", p.StatusLogTop); i("StatusLogLeft", p.StatusLogLeft);
    i("StatusLogWidth", p.StatusLogWidth); i("StatusLogHeight", p.StatusLogHeight);
    i("SBTop", p.SBTop); i("SBLeft", p.SBLeft); i("SBWidth", p.SBWidth); i("SBHeight", p.SBHeight);
    t("LogFile", p.LogFile); i("LogThreshold", p.LogThreshold); b("LogEvents", p.LogEvents);
    t("TaskvaneMessage", p.TaskvaneMessage); b("WarnNoTaskvane", p.WarnNoTaskvane);
    b("WarnOnShutdown", p.WarnOnShutdown); b("WarnOnDelete", p.WarnOnDelete);
    i("Column1", p.Column1); i("Column2", p.Column2); i("Column3", p.Column3);
    i("Column4", p.Column4); i("Column5", p.Column5); i("Column6", p.Column6);
    return out;
}

// Every field away from its default.
void ChangeAll(TVPreferences& p) {
    p.FirstRun = false; p.ShowPrompt = false; p.AdvanceManual = true; p.PromptForReminders = false;
    p.ShowTips = true; p.PlaySound = true; p.SoundToPlay = "0"; p.ScanTime = 120;
    p.TaskFile = "C:\\Tasks\\Mine.tvd"; p.SettingsTop = 10; p.SettingsLeft = 20;
    p.SettingsWidth = 800; p.SettingsHeight = 600; p.SettingsOpen = true; p.SettingsMaxed = true;
    p.ShowToolbar = false; p.ShowStatusbar = false; p.ErrorLogOpen = true; p.ErrorLogTop = 1;
    p.ErrorLogLeft = 2; p.ErrorLogWidth = 3; p.ErrorLogHeight = 4; p.StatusLogOpen = true;
    p.StatusLogTop = 5; p.StatusLogLeft = 6; p.StatusLogWidth = 7; p.StatusLogHeight = 8;
    p.SBTop = 9; p.SBLeft = 11; p.SBWidth = 12; p.SBHeight = 13; p.LogFile = "D:\\log.txt";
    p.LogThreshold = 90; p.LogEvents = false; p.TaskvaneMessage = "hello";
    p.WarnNoTaskvane = false; p.WarnOnShutdown = false; p.WarnOnDelete = false;
    // Column6 is negative so the reload test shows a negative int comes back unchanged through its
    // DWORD value.
    p.Column1 = 21; p.Column2 = 22; p.Column3 = 23; p.Column4 = 24; p.Column5 = 25; p.Column6 = -26;
}

// number is compared only for REG_DWORD entries and text only for REG_SZ ones; the other member is
// left empty or zero.
struct StoredDefault {
    const char* name;
    DWORD type;
    DWORD number;
    std::string text;
};

std::vector<StoredDefault> ExpectedDefaults() {
    // Both path defaults are the program directory with a file name appended, matching what the
    // preferences store.
    const std::string dir = GetProgramDir();
    // SettingsTop and SettingsLeft default to -1, which is stored as the DWORD with every bit set.
    return {
        {"ShowPrompt", REG_DWORD, 1, ""}, {"AdvanceManual", REG_DWORD, 0, ""},
        {"PromptForReminders", REG_DWORD, 1, ""}, {"ShowTips", REG_DWORD, 0, ""},
        {"PlaySound", REG_DWORD, 0, ""}, {"SoundToPlay", REG_SZ, 0, ""},
        {"ScanTime", REG_DWORD, 1, ""}, {"TaskFile", REG_SZ, 0, dir + "TASKS.TVD"},
        {"SettingsTop", REG_DWORD, DWORD(-1), ""}, {"SettingsLeft", REG_DWORD, DWORD(-1), ""},
        {"SettingsWidth", REG_DWORD, 642, ""}, {"SettingsHeight", REG_DWORD, 390, ""},
        {"SettingsOpen", REG_DWORD, 0, ""}, {"SettingsMaxed", REG_DWORD, 0, ""},
        {"ShowToolbar", REG_DWORD, 1, ""}, {"ShowStatusbar", REG_DWORD, 1, ""},
        {"ErrorLogOpen", REG_DWORD, 0, ""}, {"ErrorLogTop", REG_DWORD, 0, ""},
        {"ErrorLogLeft", REG_DWORD, 0, ""}, {"ErrorLogWidth", REG_DWORD, 520, ""},
        {"ErrorLogHeight", REG_DWORD, 261, ""}, {"StatusLogOpen", REG_DWORD, 0, ""},
        {"StatusLogTop", REG_DWORD, 0, ""}, {"StatusLogLeft", REG_DWORD, 0, ""},
        {"StatusLogWidth", REG_DWORD, 440, ""}, {"StatusLogHeight", REG_DWORD, 185, ""},
        {"SBTop", REG_DWORD, 142, ""}, {"SBLeft", REG_DWORD, 203, ""},
        {"SBWidth", REG_DWORD, 500, ""}, {"SBHeight", REG_DWORD, 345, ""},
        {"LogFile", REG_SZ, 0, dir + "TASKVANE.LOG"}, {"LogThreshold", REG_DWORD, 1, ""},
        {"LogEvents", REG_DWORD, 1, ""}, {"WarnNoTaskvane", REG_DWORD, 1, ""},
        {"WarnOnShutdown", REG_DWORD, 1, ""}, {"WarnOnDelete", REG_DWORD, 1, ""},
        {"Column1", REG_DWORD, 165, ""}, {"Column2", REG_DWORD, 80, ""},
        {"Column3", REG_DWORD, 80, ""}, {"Column4", REG_DWORD, 70, ""},
        {"Column5", REG_DWORD, 100, ""}, {"Column6", REG_DWORD, 60, ""},
    };
}

// The product key holds exactly the saved defaults (FirstRun and TaskvaneMessage are never
// written by the preferences), with their registry types.
void ExpectDefaultsStored() {
    const auto expected = ExpectedDefaults();
    for (const auto& e : expected) {
        // The trace names the value in any failure reported inside this loop.
        SCOPED_TRACE(e.name);
        RawValue v = ReadRaw(kProduct, e.name);
        // A missing value stops the check here, since its type and contents would mean nothing.
        ASSERT_TRUE(v.found);
        EXPECT_EQ(v.type, e.type);
        if (e.type == REG_DWORD)
            EXPECT_EQ(v.Dword(), e.number);
        else
            EXPECT_EQ(v.Text(), e.text);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProduct, false));
    TStringList names;
    reg.GetValueNames(names);
    // The per-value loop proves each default is present; this count proves nothing else was
    // written beside them.
    EXPECT_EQ(names.Count(), static_cast<int>(expected.size()));
}

TEST_F(PreferencesTest, FirstStartWritesEveryDefault) {
    // A record built with false is not loaded at construction, so it holds the in-memory defaults;
    // the explicit Load calls below read the registry.
    const auto defaults = Describe(TVPreferences(false));
    EXPECT_NE(GetProgramDir(), "");

    TVPreferences fresh(false);
    // Load on an empty key returns false and stores the defaults; the second Load then finds a
    // full set and returns true.
    EXPECT_FALSE(fresh.Load());  // nothing was stored yet
    ExpectDefaultsStored();
    EXPECT_TRUE(fresh.Load());
    EXPECT_EQ(Describe(fresh), defaults);

    // Built with true, the record loads at construction, and on an empty key that construction
    // writes the same defaults.
    Wipe();
    TVPreferences started(true);
    EXPECT_EQ(Describe(started), defaults);
    ExpectDefaultsStored();
}

// One way to damage a saved set: a label for the trace, the value's name and the raw write applied
// after the save.
struct Damage {
    const char* what;
    const char* name;
    std::function<void()> apply;
};

// One bad integer or boolean means the set cannot be trusted: all of it goes back to the
// defaults, in memory and in the registry.
TEST_F(PreferencesTest, DamagedValueResetsEverySetting) {
    const Damage cases[] = {
        {"integer deleted", "ScanTime", [] { DeleteRawValue(kProduct, "ScanTime"); }},
        {"last integer deleted", "Column6", [] { DeleteRawValue(kProduct, "Column6"); }},
        {"boolean deleted", "LogEvents", [] { DeleteRawValue(kProduct, "LogEvents"); }},
        {"integer as text", "SettingsWidth", [] { WriteRawText(kProduct, "SettingsWidth", "800"); }},
        {"boolean as text", "WarnOnDelete", [] { WriteRawText(kProduct, "WarnOnDelete", "1"); }},
        {"integer as binary", "LogThreshold",
         [] { WriteRaw(kProduct, "LogThreshold", REG_BINARY, std::string(4, '\0')); }},
        {"text as integer", "TaskFile", [] { WriteRawDword(kProduct, "TaskFile", 7); }},
    };
    const auto defaults = Describe(TVPreferences(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty key so earlier damage or resets cannot carry over.
        Wipe();
        TVPreferences custom(false);
        // Saving changed values means a reset to defaults is visible both in memory and in the
        // registry.
        ChangeAll(custom);
        // Once stored, the step builder's placement is not rewritten by a save; keep it at
        // the defaults so the whole stored set can be compared.
        const TVPreferences d(false);
        custom.SBTop = d.SBTop, custom.SBLeft = d.SBLeft, custom.SBWidth = d.SBWidth,
        custom.SBHeight = d.SBHeight;
        ASSERT_TRUE(custom.Save());
        // The damage is applied after the save, so the key holds a full set apart from this one
        // value.
        c.apply();

        TVPreferences loaded(false);
        // Loading into a changed record proves Load overwrites every field on reset instead of
        // leaving some as they were.
        ChangeAll(loaded);
        // A reset load still returns true.
        EXPECT_TRUE(loaded.Load());
        EXPECT_EQ(Describe(loaded), defaults);
        ExpectDefaultsStored();
    }
}

// A damaged value that the save would not rewrite (FirstRun, or the step builder's placement
// once stored) must not reset the settings again at every start.
TEST_F(PreferencesTest, ResetAfterDamagedOptionalValueHolds) {
    // Text "1" where a DWORD is expected damages a value the save never rewrites: FirstRun never,
    // and SBLeft not once the placement is stored.
    for (const char* name : {"FirstRun", "SBLeft"}) {
        SCOPED_TRACE(name);
        Wipe();
        TVPreferences custom(false);
        custom.ScanTime = 30;
        ASSERT_TRUE(custom.Save());
        ASSERT_TRUE(WriteRawText(kProduct, name, "1"));

        // The damaged value resets the set, so ScanTime is back at its default of 1, and the
        // damaged value itself is removed.
        TVPreferences loaded(true);
        EXPECT_EQ(loaded.ScanTime, 1);
        EXPECT_FALSE(ReadRaw(kProduct, name).found);

        // With the damaged value gone, a later start loads a stored change instead of resetting
        // again.
        ASSERT_TRUE(WriteRawDword(kProduct, "ScanTime", 45));
        TVPreferences again(true);
        EXPECT_EQ(again.ScanTime, 45);
    }
}

TEST_F(PreferencesTest, ValuesSurviveAReload) {
    TVPreferences saved(false);
    ChangeAll(saved);
    // Load never reads SettingsOpen, so a true here would come back false and break the
    // comparison.
    saved.SettingsOpen = false;  // saved but never loaded, see below
    ASSERT_TRUE(saved.Save());
    // Save writes neither FirstRun nor TaskvaneMessage, so they are put in raw to show Load does
    // read them.
    ASSERT_TRUE(WriteRawDword(kProduct, "FirstRun", 0));
    ASSERT_TRUE(WriteRawText(kProduct, "TaskvaneMessage", "hello"));

    TVPreferences loaded(true);
    EXPECT_EQ(Describe(loaded), Describe(saved));
}

TEST_F(PreferencesTest, ValuesThatAreNeverWrittenOrNeverRead) {
    TVPreferences p(false);
    p.FirstRun = false;
    p.TaskvaneMessage = "not saved";
    p.SettingsOpen = true;
    ASSERT_TRUE(p.Save());
    EXPECT_FALSE(ReadRaw(kProduct, "FirstRun").found);
    EXPECT_FALSE(ReadRaw(kProduct, "TaskvaneMessage").found);
    RawValue open = ReadRaw(kProduct, "SettingsOpen");
    EXPECT_EQ(open.type, DWORD(REG_DWORD));
    // The saved true is there as DWORD 1, yet the loaded record below still has SettingsOpen
    // false.
    EXPECT_EQ(open.Dword(), 1u);

    TVPreferences loaded(true);
    EXPECT_FALSE(loaded.SettingsOpen);
    EXPECT_TRUE(loaded.FirstRun);
    EXPECT_EQ(loaded.TaskvaneMessage, "");
}

// Values that may be absent without damage: FirstRun and the step-builder placement keep
// their defaults, a missing text reads empty, an empty log path reads as the default path.
TEST_F(PreferencesTest, OptionalAndTextValuesMissing) {
    TVPreferences custom(false);
    // A changed width shows whether a reset happened; SBTop is saved because no placement was
    // stored yet.
    custom.SettingsWidth = 800;
    custom.SBTop = 1;
    ASSERT_TRUE(custom.Save());
    for (const char* name : {"SBTop", "SBLeft", "SBWidth", "SBHeight", "SoundToPlay", "TaskFile"})
        ASSERT_TRUE(DeleteRawValue(kProduct, name)) << name;
    // An empty stored log path is read as the default path, unlike the other texts, which stay
    // empty.
    ASSERT_TRUE(WriteRawText(kProduct, "LogFile", ""));

    TVPreferences loaded(false);
    // Preset values show that Load leaves a missing placement value untouched but sets a missing
    // text to empty.
    loaded.SBTop = 77;
    loaded.SoundToPlay = "x";
    EXPECT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.SettingsWidth, 800);  // no reset
    EXPECT_EQ(loaded.SBTop, 77);           // not read, left as it was
    EXPECT_EQ(loaded.SoundToPlay, "");
    EXPECT_EQ(loaded.TaskFile, "");
    EXPECT_EQ(loaded.LogFile, GetProgramDir() + "TASKVANE.LOG");
}

TEST_F(PreferencesTest, SaveLeavesAStoredStepBuilderPlacementAlone) {
    const char* names[] = {"SBTop", "SBLeft", "SBWidth", "SBHeight"};
    // A placement stored before any save, with values no save would produce.
    for (DWORD k = 0; k < 4; ++k) ASSERT_TRUE(WriteRawDword(kProduct, names[k], 1000 + k));

    TVPreferences p(false);
    p.SBTop = 1;
    p.SBLeft = 2;
    p.SBWidth = 3;
    p.SBHeight = 4;
    ASSERT_TRUE(p.Save());
    // Every one of the four stored values is kept, though the record held other values.
    for (DWORD k = 0; k < 4; ++k) EXPECT_EQ(ReadRaw(kProduct, names[k]).Dword(), 1000 + k) << names[k];
    EXPECT_EQ(ReadRaw(kProduct, "ScanTime").Dword(), 1u);  // the rest was written

    // Once the step builder's top is gone, the preferences write all four again.
    ASSERT_TRUE(DeleteRawValue(kProduct, "SBTop"));
    ASSERT_TRUE(p.Save());
    // After SBTop was deleted, the save wrote the record's 1 to 4 into all four values.
    for (DWORD k = 0; k < 4; ++k) EXPECT_EQ(ReadRaw(kProduct, names[k]).Dword(), k + 1) << names[k];
}

// whenMissing is what GetFlag returns with no stored value; only Processing defaults to true.
struct FlagCase {
    ChangeFlag kind;
    const char* name;
    bool whenMissing;
};

TEST_F(PreferencesTest, ChangeFlags) {
    const FlagCase cases[] = {
        {ChangeFlag::TaskvaneChange, "TaskvaneChange", false},
        {ChangeFlag::SettingsChange, "SettingsChange", false},
        {ChangeFlag::PrefsChanged, "PrefsChanged", false},
        {ChangeFlag::KillSet, "KillSet", false},
        {ChangeFlag::Processing, "Processing", true},
        {ChangeFlag::StopTaskvane, "StopTaskvane", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wipe();
        // Neither a missing product key nor, after the next write, a key without this value
        // changes the result.
        EXPECT_EQ(TVPreferences::GetFlag(c.kind), c.whenMissing);
        EXPECT_FALSE(RawKeyExists(kProduct));  // reading creates nothing
        ASSERT_TRUE(WriteRawDword(kProduct, "Other", 1));
        EXPECT_EQ(TVPreferences::GetFlag(c.kind), c.whenMissing);

        for (bool value : {true, false}) {
            EXPECT_TRUE(TVPreferences::SetFlag(c.kind, value));
            RawValue v = ReadRaw(kProduct, c.name);
            EXPECT_EQ(v.type, DWORD(REG_DWORD));
            EXPECT_EQ(v.Dword(), value ? 1u : 0u);
            EXPECT_EQ(TVPreferences::GetFlag(c.kind), value);
        }
        // Any nonzero DWORD reads as true, not only 1.
        ASSERT_TRUE(WriteRawDword(kProduct, c.name, 5));
        EXPECT_TRUE(TVPreferences::GetFlag(c.kind));
        // A value that cannot be read is false, whatever its missing value.
        ASSERT_TRUE(WriteRawText(kProduct, c.name, "1"));
        EXPECT_FALSE(TVPreferences::GetFlag(c.kind));
    }
}

TEST_F(PreferencesTest, RunningMarks) {
    // Before anything is stored, a query and a clear both return false, and clearing all marks
    // creates no key.
    EXPECT_FALSE(TVPreferences::IsTaskRunning("Backup"));
    EXPECT_FALSE(TVPreferences::ClearTaskRunning("Backup"));
    EXPECT_NO_THROW(TVPreferences::ClearRunningMarks());
    EXPECT_FALSE(RawKeyExists(kProduct));

    // The mark is a DWORD 1 named by the task, inside the Running subkey.
    TVPreferences::SetTaskRunning("Backup");
    RawValue mark = ReadRaw(kRunning, "Backup");
    EXPECT_EQ(mark.type, DWORD(REG_DWORD));
    EXPECT_EQ(mark.Dword(), 1u);
    EXPECT_TRUE(TVPreferences::IsTaskRunning("Backup"));
    // Only a mark with the exact stored name is found.
    EXPECT_FALSE(TVPreferences::IsTaskRunning("backup copy"));

    EXPECT_TRUE(TVPreferences::ClearTaskRunning("Backup"));
    EXPECT_FALSE(TVPreferences::IsTaskRunning("Backup"));
    // A clear returns whether a mark was there, so a second clear of the same task returns false.
    EXPECT_FALSE(TVPreferences::ClearTaskRunning("Backup"));

    // One name holds a backslash, which a value name may contain, unlike a key name.
    const char* names[] = {"Backup", "Mail check", "Odd \\ name"};
    for (const char* n : names) TVPreferences::SetTaskRunning(n);
    for (const char* n : names) EXPECT_TRUE(TVPreferences::IsTaskRunning(n)) << n;
    TVPreferences::ClearRunningMarks();
    // Clearing all marks deletes the Running subkey itself but keeps the product key.
    EXPECT_FALSE(RawKeyExists(kRunning));
    EXPECT_TRUE(RawKeyExists(kProduct));
    for (const char* n : names) EXPECT_FALSE(TVPreferences::IsTaskRunning(n)) << n;
}

TEST_F(PreferencesTest, ShutdownFlag) {
    EXPECT_FALSE(TVPreferences::ShutdownFlag(false));
    ASSERT_TRUE(WriteRawDword(kProduct, "ShutdownTaskvane", 1));
    EXPECT_TRUE(TVPreferences::ShutdownFlag(false));
    // With true the call stores 0 and returns false; with false it only reads the value, as the
    // checks before and after show.
    EXPECT_FALSE(TVPreferences::ShutdownFlag(true));
    RawValue v = ReadRaw(kProduct, "ShutdownTaskvane");
    EXPECT_EQ(v.type, DWORD(REG_DWORD));
    EXPECT_EQ(v.Dword(), 0u);
    EXPECT_FALSE(TVPreferences::ShutdownFlag(false));
}

}  // namespace
