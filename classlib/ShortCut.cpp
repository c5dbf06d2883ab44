/*
 * Converts between shortcuts and their text. ShortCut packs a key and a modifier set, and
 * ShortCutKey and ShortCutShift unpack them. KeyName and KeyByName map key codes to names: the
 * table first, then digits, letters and F keys. ShortCutToText and TextToShortCut are built on
 * these two, so text from ShortCutToText reads back to the same shortcut.
 */
#include "classlib/ShortCut.h"

#include <cstring>

namespace {

struct NamedKey {
    unsigned short Key;
    const char* Name;
};

// The keys with names of their own; letters, digits and F keys are made below.
const NamedKey NamedKeys[] = {
    {0x08, "BkSp"}, {0x09, "Tab"},   {0x0D, "Enter"}, {0x1B, "Esc"},  {0x20, "Space"},
    {0x21, "PgUp"}, {0x22, "PgDn"},  {0x23, "End"},   {0x24, "Home"}, {0x25, "Left"},
    {0x26, "Up"},   {0x27, "Right"}, {0x28, "Down"},  {0x2D, "Ins"},  {0x2E, "Del"},
};

// F keys are consecutive codes from VkF1, so F5 is 0x70 + 4 = 0x74, and FKeys bounds both
// directions at F24.
constexpr unsigned short VkF1 = 0x70;
constexpr int FKeys = 24;

}  // namespace

// Example: key 0x41 with ssCtrl | ssShift gives 0x41 | 0x4000 | 0x2000 = 0x6041.
TShortCut ShortCut(unsigned short key, TShiftState shift) {
    if (key & 0xFF00) return scNone;
    TShortCut sc = key;
    if (shift & ssShift) sc |= scShift;
    if (shift & ssCtrl) sc |= scCtrl;
    if (shift & ssAlt) sc |= scAlt;
    return sc;
}

// Only the low byte, so the modifier bits at 0x2000 and above are dropped.
unsigned short ShortCutKey(TShortCut sc) { return sc & 0xFF; }

TShiftState ShortCutShift(TShortCut sc) {
    TShiftState s = 0;
    if (sc & scShift) s |= ssShift;
    if (sc & scCtrl) s |= ssCtrl;
    if (sc & scAlt) s |= ssAlt;
    return s;
}

AnsiString KeyName(unsigned short key) {
    for (const NamedKey& k : NamedKeys)
        if (k.Key == key) return k.Name;
    // Digit and letter keys use their own character codes, so the code is its own one-character
    // name.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return AnsiString(1, static_cast<char>(key));
    if (key >= VkF1 && key < VkF1 + FKeys) return "F" + std::to_string(key - VkF1 + 1);
    return AnsiString();
}

// The table is searched before the single-character and F-key rules, so a name like "Tab" or "Del"
// never falls through to them.
unsigned short KeyByName(const AnsiString& name) {
    if (name.empty()) return 0;
    for (const NamedKey& k : NamedKeys)
        if (SameText(name, k.Name)) return k.Key;
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= '0' && c <= '9') return static_cast<unsigned short>(c);
        // Lower-case letters map to upper-case codes: "a" gives 0x41, the same as "A".
        if (c >= 'a' && c <= 'z') return static_cast<unsigned short>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') return static_cast<unsigned short>(c);
        return 0;
    }
    // Only two- or three-character names get here, since one-character names returned above.
    // Example: "f12" gives n = 12, which is code 0x70 + 11 = 0x7B.
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
        int n = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return 0;
            n = n * 10 + (name[i] - '0');
        }
        // "F01" is no name of ours.
        if (name[1] == '0' || n < 1 || n > FKeys) return 0;
        return static_cast<unsigned short>(VkF1 + n - 1);
    }
    return 0;
}

// scNone has key 0, which has no name, so it gives empty text. Modifiers are always written as
// Shift, Ctrl, Alt, whatever order they were read in.
AnsiString ShortCutToText(TShortCut sc) {
    const AnsiString name = KeyName(ShortCutKey(sc));
    if (name.empty()) return AnsiString();
    AnsiString text;
    if (sc & scShift) text += "Shift+";
    if (sc & scCtrl) text += "Ctrl+";
    if (sc & scAlt) text += "Alt+";
    return text + name;
}

TShortCut TextToShortCut(const AnsiString& text) {
    static const struct {
        const char* Prefix;
        TShortCut Bit;
    } prefixes[] = {{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}};
    AnsiString rest = text;
    TShortCut mods = 0;
    // Passes repeat until one strips nothing, so prefixes may come in any order. A repeated prefix
    // only sets its bit again: "alt+Ctrl+x" gives Alt | Ctrl and the rest "x".
    for (bool found = true; found;) {
        found = false;
        for (const auto& p : prefixes) {
            const size_t n = std::strlen(p.Prefix);
            // A lone "+" after the prefixes is no key name, so a prefix needs something behind it.
            if (rest.size() > n && SameText(rest.substr(0, n), p.Prefix)) {
                mods |= p.Bit;
                rest.erase(0, n);
                found = true;
            }
        }
    }
    const unsigned short key = KeyByName(rest);
    // A rest that names no key discards the modifiers and gives scNone.
    return key ? static_cast<TShortCut>(key | mods) : static_cast<TShortCut>(scNone);
}
