/*
 * Converts between shortcuts and their stored hotkey text. The writer emits the modifier marks,
 * then the lower-cased key name. The reader peels off the leading marks, then resolves the name
 * through the class library, the legacy tails and prefixes, and finally the key scan of the first
 * character. The shortcut and display conversions both build on ReadHotkeyText.
 */
#include "taskmodel/HotkeyText.h"

namespace {

// What older writers left: they kept only the last four characters of the shortcut text, and
// their readers compared only three.
const struct {
    const char* Text;
    unsigned short Key;
} LegacyNames[] = {
    {"hom", 0x24}, {"pgu", 0x21}, {"pgd", 0x22}, {"nter", 0x0D}, {"pace", 0x20}, {"ight", 0x27},
};

}  // namespace

AnsiString HotkeyToText(TShortCut sc) {
    const AnsiString name = KeyName(ShortCutKey(sc));
    // The name is checked after it is made, so a key without a name yields empty text, which
    // HotkeyCanBeStored rejects.
    if (sc == scNone || name.empty()) return AnsiString();
    AnsiString text;
    if (sc & scCtrl) text += "%";
    if (sc & scAlt) text += "^";
    if (sc & scShift) text += "&";
    return text + name.LowerCase();
}

bool HotkeyCanBeStored(TShortCut sc) { return ShortCutKey(sc) != 0 && !HotkeyToText(sc).empty(); }

unsigned short KeyNameToVKey(const AnsiString& name, KeyScanFunc scan) {
    if (name.empty()) return 0;
    if (const unsigned short key = KeyByName(name)) return key;
    for (const auto& legacy : LegacyNames)
        if (SameText(name, legacy.Text)) return legacy.Key;
    // Older readers compared only the first three characters: "insert" is Ins, "f10x" F10.
    if (name.size() > 3) {
        static const char* const heads[] = {"f10", "f11", "f12", "ins", "end", "hom", "pgu", "pgd"};
        const AnsiString head = name.substr(0, 3);
        for (const char* h : heads)
            if (SameText(head, h)) return KeyNameToVKey(head, scan);
    }
    // With no scan function the result is -1, so the key is 0.
    const short scanned = scan ? scan(name[0]) : -1;
    return scanned == -1 ? 0 : static_cast<unsigned short>(scanned);
}

THotkeyValue ReadHotkeyText(const AnsiString& text, KeyScanFunc scan) {
    THotkeyValue v;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '%')
            v.Modifiers |= ssCtrl;
        else if (text[i] == '^')
            v.Modifiers |= ssAlt;
        else if (text[i] == '&')
            v.Modifiers |= ssShift;
        else
            break;
    }
    // For "%^f5" the marks set Ctrl and Alt, i stops at 'f', and "f5" is looked up.
    v.VKey = KeyNameToVKey(text.substr(i), scan);
    return v;
}

TShortCut HotkeyTextToShortCut(const AnsiString& text, KeyScanFunc scan) {
    const THotkeyValue v = ReadHotkeyText(text, scan);
    return v.VKey ? ShortCut(v.VKey, v.Modifiers) : static_cast<TShortCut>(scNone);
}

AnsiString HotkeyDisplayText(const AnsiString& text, KeyScanFunc scan) {
    return ShortCutToText(HotkeyTextToShortCut(text, scan));
}
