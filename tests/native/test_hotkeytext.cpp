// The hotkey text of a task, written by the task dialogs and read by the list and the hotkey
// trigger, and the class library's shortcut texts it is made of.
#include "taskmodel/HotkeyText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

void PrintTo(const AnsiString& s, std::ostream* os) { *os << '"' << static_cast<const std::string&>(s) << '"'; }

namespace {

// A US layout's key scan, for the characters the tests use.
short UsScan(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<short>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<short>(0x100 | c);
    if (c >= '0' && c <= '9') return c;
    if (c == '!') return 0x100 | '1';
    if (c == ';') return 0xBA;
    return -1;
}

// A layout whose digit keys need Shift (as on a French keyboard).
short ShiftedDigitScan(char c) {
    if (c >= '0' && c <= '9') return static_cast<short>(0x100 | c);
    return UsScan(c);
}

// Every key the shortcut text names.
std::vector<unsigned short> NamedKeys() {
    std::vector<unsigned short> keys;
    for (unsigned k = 1; k < 256; ++k)
        if (!KeyName(static_cast<unsigned short>(k)).empty()) keys.push_back(static_cast<unsigned short>(k));
    return keys;
}

TEST(ShortCutText, EveryNamedKeyWithEveryModifierSetReadsBack) {
    const std::vector<unsigned short> keys = NamedKeys();
    ASSERT_EQ(keys.size(), 15u + 10u + 26u + 24u);
    for (unsigned short key : keys)
        for (TShiftState shift = 0; shift < 8; ++shift) {
            const TShortCut sc = ShortCut(key, shift);
            EXPECT_EQ(TextToShortCut(ShortCutToText(sc)), sc) << ShortCutToText(sc);
        }
}

TEST(ShortCutText, Examples) {
    EXPECT_EQ(ShortCutToText(ShortCut(0x74, ssCtrl | ssAlt)), "Ctrl+Alt+F5");
    EXPECT_EQ(ShortCutToText(ShortCut('A', ssShift | ssAlt)), "Shift+Alt+A");
    EXPECT_EQ(ShortCutToText(ShortCut(0x2E, 0)), "Del");
    EXPECT_EQ(ShortCutToText(ShortCut(0x87, ssCtrl)), "Ctrl+F24");
    // A key-scan result with a shift state of its own makes no shortcut.
    EXPECT_EQ(ShortCut(0x131, ssCtrl), scNone);
    EXPECT_EQ(ShortCutToText(scNone), "");
    EXPECT_EQ(ShortCutToText(ShortCut(0xBA, ssCtrl)), "");  // no name of ours
    EXPECT_EQ(TextToShortCut("ctrl+shift+pgdn"), ShortCut(0x22, ssCtrl | ssShift));
    EXPECT_EQ(TextToShortCut("Ctrl+"), scNone);
    EXPECT_EQ(TextToShortCut("F25"), scNone);
    EXPECT_EQ(TextToShortCut("F01"), scNone);
}

// The fault this module mends: a name longer than three letters read back as another key.
TEST(HotkeyText, EveryKeyTheWriterNamesReadsBackAsItself) {
    for (KeyScanFunc scan : {&UsScan, &ShiftedDigitScan})
        for (unsigned short key : NamedKeys())
            for (TShiftState shift = 0; shift < 8; ++shift) {
                const TShortCut sc = ShortCut(key, shift);
                const AnsiString text = HotkeyToText(sc);
                ASSERT_FALSE(text.empty());
                EXPECT_EQ(HotkeyTextToShortCut(text, scan), sc) << text;
                EXPECT_EQ(HotkeyDisplayText(text, scan), ShortCutToText(sc)) << text;
            }
}

// A dialog stores a hotkey only when its text gives back that very hotkey: a key the control
// offers without a name (NumPad1, ";", Pause) would be stored empty and lose the task's hotkey.
TEST(HotkeyText, OnlyKeysWhoseTextReadsBackCanBeStored) {
    for (unsigned key = 0; key < 256; ++key)
        for (TShiftState shift : {TShiftState(ssAlt), TShiftState(ssCtrl | ssAlt)}) {
            const TShortCut sc = ShortCut(static_cast<unsigned short>(key), shift);
            const bool readsBack = key != 0 && HotkeyTextToShortCut(HotkeyToText(sc), &UsScan) == sc;
            EXPECT_EQ(HotkeyCanBeStored(sc), readsBack) << key;
        }
    for (unsigned short key : {0x61 /* NumPad1 */, 0xBA /* ; */, 0x13 /* Pause */})
        EXPECT_FALSE(HotkeyCanBeStored(ShortCut(key, ssCtrl | ssAlt))) << key;
    EXPECT_TRUE(HotkeyCanBeStored(ShortCut('A', ssAlt)));
    EXPECT_FALSE(HotkeyCanBeStored(scNone));
}

TEST(HotkeyText, Writer) {
    const struct {
        TShortCut Sc;
        const char* Text;
    } cases[] = {
        {ShortCut(0x74, ssCtrl), "%f5"},
        {ShortCut(0x24, ssCtrl | ssAlt), "%^home"},
        {ShortCut('A', ssShift | ssAlt), "^&a"},
        {ShortCut(0x22, ssAlt), "^pgdn"},
        {ShortCut(0x79, ssCtrl), "%f10"},
        {ShortCut(0x0D, ssAlt), "^enter"},
        {ShortCut('7', 0), "7"},
        {scNone, ""},
        {ShortCut(0xBA, ssCtrl), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HotkeyToText(c.Sc), c.Text);
}

TEST(HotkeyText, ReaderTakesWhatEveryWriterLeft) {
    const struct {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"%^f5", "Ctrl+Alt+F5"},
        {"&home", "Shift+Home"},
        {"%a", "Ctrl+A"},
        {"^&a", "Shift+Alt+A"},
        {"%f1", "Ctrl+F1"},
        {"%f12", "Ctrl+F12"},
        {"%f13", "Ctrl+F13"},
        {"%del", "Ctrl+Del"},
        // Older files: prefixes and the four-letter tails of long names.
        {"%hom", "Ctrl+Home"},
        {"&pgd", "Shift+PgDn"},
        {"^nter", "Alt+Enter"},
        {"%pace", "Ctrl+Space"},
        {"%ight", "Ctrl+Right"},
        {"%insert", "Ctrl+Ins"},
        // Anything else is the key of its first character.
        {"%xyz", "Ctrl+X"},
        {"^;", ""},     // a key without a name of ours
        {"%!", ""},     // the character needs Shift: no shortcut
        {"%\x01", ""},  // no key makes it
        {"%", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HotkeyDisplayText(c.Text, &UsScan), c.Shown) << c.Text;
    const THotkeyValue v = ReadHotkeyText("%^&pgup", &UsScan);
    EXPECT_EQ(v.VKey, 0x21);
    EXPECT_EQ(v.Modifiers, ssCtrl | ssAlt | ssShift);
    EXPECT_EQ(ReadHotkeyText("^;", &UsScan).VKey, 0xBA);
}

}  // namespace
