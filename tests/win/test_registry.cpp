/*
 * Exercises TRegistry under one scratch key below the current user's hive, checking every effect
 * through the raw registry helpers rather than through TRegistry itself. A fixture deletes the
 * scratch key before and after each test, so each test starts from nothing and leaves nothing
 * behind. The tests cover how OpenKey walks and creates a path level by level, how typed reads
 * check that a value is present and of the right type, which types and bytes the writes store, how
 * values are listed and deleted, and how a key is deleted with its whole subtree.
 */
#include "classlib/Registry.h"
#include "classlib/StringList.h"
#include "RawRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Every key the tests touch lies below this path under HKEY_CURRENT_USER, the default root checked
// in the first test, so Wipe can remove it all at once.
const char kScratch[] = "Software\\TaskvaneTests";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Wipe(); }
    void TearDown() override { Wipe(); }
    // The leading separator makes the delete start from the root, whatever key is open. The ASSERT
    // only leaves Wipe, but it still marks the test failed when the scratch key survived.
    static void Wipe() {
        TRegistry reg;
        reg.DeleteKey(std::string("\\") + kScratch);
        ASSERT_FALSE(RawKeyExists(kScratch));
    }
    // Gives a subkey path below the scratch key, without a leading separator.
    static std::string Path(const std::string& sub) { return std::string(kScratch) + "\\" + sub; }
};

TEST_F(RegistryTest, OpenKeyGoesLevelByLevel) {
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);

    // Without creating, a missing level fails and nothing is made.
    EXPECT_FALSE(reg.OpenKey(Path("A\\B\\C"), false));
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_FALSE(RawKeyExists(kScratch));

    // With creating, every level is made; empty parts (doubled or trailing separators) are skipped.
    ASSERT_TRUE(reg.OpenKey("\\" + Path("A\\\\B\\C\\"), true));
    EXPECT_TRUE(RawKeyExists(Path("A\\B\\C")));
    // The reported path has no leading separator and no empty parts.
    EXPECT_EQ(reg.CurrentPath(), Path("A\\B\\C"));

    // A path without a leading separator continues from the open key.
    ASSERT_TRUE(reg.OpenKey("D", true));
    EXPECT_EQ(reg.CurrentPath(), Path("A\\B\\C\\D"));
    EXPECT_TRUE(RawKeyExists(Path("A\\B\\C\\D")));

    // A failed open leaves the open key as it was.
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.CurrentPath(), Path("A\\B\\C\\D"));
    // The value lands in D, so the failed open kept the open key itself and not only its path.
    reg.WriteInteger("Here", 1);
    EXPECT_TRUE(ReadRaw(Path("A\\B\\C\\D"), "Here").found);

    // A leading separator starts again from the root.
    ASSERT_TRUE(reg.OpenKey("\\" + Path("A"), false));
    EXPECT_EQ(reg.CurrentPath(), Path("A"));
    // Relative paths in KeyExists are taken from the open key, here A.
    EXPECT_TRUE(reg.KeyExists("B\\C\\D"));
    EXPECT_FALSE(reg.KeyExists("B\\X"));

    reg.CloseKey();
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    // With no key open, a path without a leading separator is taken from the root.
    EXPECT_TRUE(reg.KeyExists(Path("A\\B")));
}

// One stored value and one read of it; the type REG_NONE skips the write, so the value is absent.
struct ReadCase {
    const char* what;
    DWORD type;        // REG_NONE: no value stored
    std::string data;
    std::function<void(TRegistry&)> read;
    const char* error;  // nullptr: the read succeeds (and checks its result itself)
};

TEST_F(RegistryTest, TypedReadsCheckPresenceAndType) {
    // These are raw little-endian DWORD bytes: dw7 holds 7, and dwAll has every bit set, which
    // ReadInteger returns as -1.
    const std::string dw7("\x07\0\0\0", 4), dwZero(4, '\0'), dwAll(4, '\xFF');
    const ReadCase cases[] = {
        {"integer", REG_DWORD, dw7, [](TRegistry& r) { EXPECT_EQ(r.ReadInteger("V"), 7); }, nullptr},
        {"negative integer", REG_DWORD, dwAll, [](TRegistry& r) { EXPECT_EQ(r.ReadInteger("V"), -1); }, nullptr},
        {"zero is false", REG_DWORD, dwZero, [](TRegistry& r) { EXPECT_FALSE(r.ReadBool("V")); }, nullptr},
        {"any non-zero is true", REG_DWORD, dw7, [](TRegistry& r) { EXPECT_TRUE(r.ReadBool("V")); }, nullptr},
        {"text", REG_SZ, std::string("C:\\x.tvd\0", 9), [](TRegistry& r) { EXPECT_EQ(r.ReadString("V"), "C:\\x.tvd"); }, nullptr},
        {"text without its NUL", REG_SZ, "abc", [](TRegistry& r) { EXPECT_EQ(r.ReadString("V"), "abc"); }, nullptr},
        {"empty text", REG_SZ, std::string(1, '\0'), [](TRegistry& r) { EXPECT_EQ(r.ReadString("V"), ""); }, nullptr},
        {"expandable text is not expanded", REG_EXPAND_SZ, std::string("%TEMP%\0", 7), [](TRegistry& r) { EXPECT_EQ(r.ReadString("V"), "%TEMP%"); }, nullptr},
        {"missing integer", REG_NONE, "", [](TRegistry& r) { r.ReadInteger("V"); }, "Value 'V' not found"},
        {"missing bool", REG_NONE, "", [](TRegistry& r) { r.ReadBool("V"); }, "Value 'V' not found"},
        {"missing text", REG_NONE, "", [](TRegistry& r) { r.ReadString("V"); }, "Value 'V' not found"},
        {"integer stored as text", REG_SZ, std::string("5\0", 2), [](TRegistry& r) { r.ReadInteger("V"); }, "Invalid data type for 'V'"},
        {"bool stored as text", REG_SZ, std::string("1\0", 2), [](TRegistry& r) { r.ReadBool("V"); }, "Invalid data type for 'V'"},
        {"integer stored as binary", REG_BINARY, dw7, [](TRegistry& r) { r.ReadInteger("V"); }, "Invalid data type for 'V'"},
        {"text stored as integer", REG_DWORD, dw7, [](TRegistry& r) { r.ReadString("V"); }, "Invalid data type for 'V'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case wipes the key and writes its value afresh, so no case sees the value of an
        // earlier one.
        Wipe();
        if (c.type != REG_NONE) {
            ASSERT_TRUE(WriteRaw(kScratch, "V", c.type, c.data));
        }
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kScratch, true));
        if (!c.error) {
            c.read(reg);
            continue;
        }
        // A failing read must throw ERegistryException with exactly the expected message; a read
        // that returns normally counts as a failure.
        try {
            c.read(reg);
            ADD_FAILURE() << "no exception";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message, c.error);
            EXPECT_STREQ(e.ClassName(), "ERegistryException");
        }
    }
}

TEST_F(RegistryTest, WritesStoreTheirTypes) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kScratch, true));
    reg.WriteBool("On", true);
    reg.WriteBool("Off", false);
    reg.WriteInteger("Neg", -1);
    reg.WriteString("Text", "C:\\Program Files\\Tasks.tvd");
    reg.WriteString("Empty", "");
    // The 5000 characters are stored with their terminating NUL, 5001 bytes in all, and ReadString
    // gives them back whole.
    const std::string big(5000, 'x');
    reg.WriteString("Big", big);

    // REG_SZ data include the terminating NUL: the 26 characters of Text take 27 bytes, and Empty
    // is a single zero byte.
    struct { const char* name; DWORD type; std::string data; } expected[] = {
        {"On", REG_DWORD, std::string("\x01\0\0\0", 4)},
        {"Off", REG_DWORD, std::string(4, '\0')},
        {"Neg", REG_DWORD, std::string(4, '\xFF')},
        {"Text", REG_SZ, std::string("C:\\Program Files\\Tasks.tvd\0", 27)},
        {"Empty", REG_SZ, std::string(1, '\0')},
        {"Big", REG_SZ, big + '\0'},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        RawValue v = ReadRaw(kScratch, e.name);
        ASSERT_TRUE(v.found);
        EXPECT_EQ(v.type, e.type);
        EXPECT_EQ(v.data, e.data);
    }
    EXPECT_EQ(reg.ReadString("Big"), big);
    EXPECT_TRUE(reg.Flush());
}

TEST_F(RegistryTest, ValuesAreListedAndDeleted) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kScratch, true));
    reg.WriteInteger("One", 1);
    reg.WriteString("Two", "2");
    reg.WriteBool("A rather longer value name with blanks", true);

    TStringList names;
    // This entry must be gone afterwards, so GetValueNames replaces the list's contents instead of
    // appending to them.
    names.Add("left over");
    reg.GetValueNames(names);
    std::vector<AnsiString> got(names.begin(), names.end());
    // Sorting keeps the check independent of the order in which the names are enumerated.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<AnsiString>{"A rather longer value name with blanks", "One", "Two"}));

    EXPECT_TRUE(reg.ValueExists("One"));
    EXPECT_TRUE(reg.DeleteValue("One"));
    EXPECT_FALSE(reg.ValueExists("One"));
    // Deleting a value that is already gone returns false.
    EXPECT_FALSE(reg.DeleteValue("One"));
    EXPECT_FALSE(ReadRaw(kScratch, "One").found);
}

TEST_F(RegistryTest, DeleteKeyTakesEverythingBelow) {
    ASSERT_TRUE(WriteRawDword(Path("Top\\Mid\\Leaf1"), "V", 1));
    ASSERT_TRUE(WriteRawDword(Path("Top\\Mid\\Leaf2\\Deeper"), "V", 1));
    ASSERT_TRUE(WriteRawDword(Path("Top"), "V", 1));
    ASSERT_TRUE(WriteRawDword(Path("Sibling"), "V", 1));

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kScratch, false));
    EXPECT_TRUE(reg.DeleteKey("Top"));  // relative to the open key
    EXPECT_FALSE(RawKeyExists(Path("Top")));
    EXPECT_TRUE(RawKeyExists(Path("Sibling")));
    // A second delete of the removed key returns false.
    EXPECT_FALSE(reg.DeleteKey("Top"));
    EXPECT_FALSE(reg.DeleteKey(""));  // never the open key itself
    EXPECT_TRUE(RawKeyExists(kScratch));

    // A leading separator takes the path from the root even while the scratch key is open.
    EXPECT_TRUE(reg.DeleteKey("\\" + Path("Sibling")));
    EXPECT_FALSE(RawKeyExists(Path("Sibling")));
}

}  // namespace
