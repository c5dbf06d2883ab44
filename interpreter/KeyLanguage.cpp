/*
 * Compiles SEND-step key text into a list of KeyEvent records, one character or braced token at a
 * time. A Compiler object keeps the modifier state (which of Shift, Ctrl and Alt are down, and
 * whether a group is open) and a per-character cache of the layout's scan answers. It appends
 * every event through Add, so the MaxKeyEvents ceiling is checked in one place. NamedKeyCode turns
 * a braced token into a key code, 0 or -1 and is used by the compiler's braced-token reader.
 * ReadSendFields splits a SEND step's parameters into their numeric fields and key text.
 */
#include "interpreter/KeyLanguage.h"

#include "classlib/SysUtils.h"
#include "taskmodel/StepLine.h"

#include <array>
#include <cctype>

namespace {

// Token is compared with the upper-cased braced token, braces included.
struct NamedKey {
    const char* Token;
    unsigned Code;
};

// Several spellings share a code. Every token is distinct, so the first exact match in
// NamedKeyCode is the only one.
const NamedKey NamedKeys[] = {
    {"{BACKSPACE}", 8}, {"{BS}", 8},      {"{BKSP}", 8},      {"{BREAK}", 3},
    {"{CAPSLOCK}", 20}, {"{DELETE}", 46}, {"{DEL}", 46},      {"{DOWN}", 40},
    {"{END}", 35},      {"{ENTER}", 13},  {"{ESC}", 27},      {"{HELP}", 47},
    {"{HOME}", 36},     {"{INSERT}", 45}, {"{LEFT}", 37},     {"{NUMLOCK}", 144},
    {"{PGDN}", 34},     {"{PGUP}", 33},   {"{PRTSC}", 44},    {"{RIGHT}", 39},
    {"{SCROLLLOCK}", 145}, {"{TAB}", 9},  {"{UP}", 38},
};

// A repeat this large is a typing slip.
constexpr int MaxRepeat = 10000;

// Works on its own copy. The unsigned char cast keeps toupper defined for bytes above 127.
AnsiString Upper(AnsiString s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class Compiler {
public:
    explicit Compiler(const KeyLayout& layout) : Layout(layout) {}

    // Reads left to right; each case moves i itself, because Braced may jump past a whole token.
    std::vector<KeyEvent> Run(const AnsiString& text) {
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            switch (c) {
            // Hold presses a modifier only if it is not already down, so "++a" presses Shift once.
            case '%': Hold(AltHeld, VkAltKey); ++i; break;
            case '^': Hold(CtrlHeld, VkControlKey); ++i; break;
            case '+': Hold(ShiftHeld, VkShiftKey); ++i; break;
            case '(': Group = true; ++i; break;
            // Closing lets go of every held modifier even when no group was open: "+(ab)" sends
            // Shift down, a, b, Shift up.
            case ')': Group = false; ReleaseHeld(); ++i; break;
            // Enter does not release held modifiers, so in "^~x" Ctrl stays down through Enter and
            // x.
            case '~': Press(VkEnterKey); ++i; break;
            case '{': i = Braced(text, i); break;
            default:
                TypeChar(static_cast<unsigned char>(c));
                // Outside a group a modifier covers one character: "^ab" sends Ctrl+a, then a
                // plain b.
                if (!Group) ReleaseHeld();
                ++i;
                break;
            }
        }
        // Lets go of whatever is still down, for a text ending in "+" or an unclosed group.
        ReleaseHeld();
        // Moves the events out, which leaves Events in a moved-from state.
        return std::move(Events);
    }

private:
    void Add(KeyEvent::Kind kind, unsigned value) {
        // The check comes before the push, so the list tops out at exactly MaxKeyEvents, whether
        // the events come from repeats, delays or plain text.
        if (Events.size() >= MaxKeyEvents)
            throw Exception("The keys come to more than " + IntToStr(static_cast<int>(MaxKeyEvents)) +
                            " key events; split them into smaller SEND steps");
        Events.push_back({kind, value});
    }
    void Press(unsigned vk) {
        // Only the low byte is sent, which drops any state bits above it.
        Add(KeyEvent::Down, vk & 0xFF);
        Add(KeyEvent::Up, vk & 0xFF);
    }
    void Hold(bool& held, unsigned vk) {
        if (held) return;
        held = true;
        Add(KeyEvent::Down, vk);
    }
    // In the order the modifiers have always been let go: Shift, Alt, Ctrl.
    void ReleaseHeld() {
        if (ShiftHeld) Add(KeyEvent::Up, VkShiftKey);
        if (AltHeld) Add(KeyEvent::Up, VkAltKey);
        if (CtrlHeld) Add(KeyEvent::Up, VkControlKey);
        // All three flags are cleared together, so the next character starts with nothing held.
        ShiftHeld = AltHeld = CtrlHeld = false;
    }

    // The character's key with the modifiers its layout asks for (Shift, and Ctrl+Alt for
    // AltGr), pressed only when not already held and let go again after the key. A
    // character no key makes is typed as itself.
    void TypeChar(unsigned char c) {
        const short scan = ScanOf(c);
        if (scan == -1) {
            // No key makes the character, so it is sent as a Unicode unit taken from ToUnicode, or
            // as the byte itself when there is none.
            const unsigned unit = Layout.ToUnicode ? Layout.ToUnicode(c) : unsigned(c);
            Add(KeyEvent::UnicodeDown, unit);
            Add(KeyEvent::UnicodeUp, unit);
            return;
        }
        // The high byte holds the state bits, and the cast to unsigned short keeps a negative scan
        // from sign-extending. A scan of 0x0141 gives bits 1 (Shift) and key 0x41.
        const unsigned bits = (static_cast<unsigned short>(scan) >> 8) & 0xFF;
        const struct {
            unsigned Bit, Vk;
            bool Held;
        } mods[] = {{ScanShift, VkShiftKey, ShiftHeld},
                    {ScanCtrl, VkControlKey, CtrlHeld},
                    {ScanAlt, VkAltKey, AltHeld}};
        unsigned pressed[3];
        int n = 0;
        // Only modifiers not already held are pressed and recorded, so a Shift from "+" is neither
        // pressed twice nor released early; the recorded ones are released in reverse order after
        // the key.
        for (const auto& m : mods)
            if ((bits & m.Bit) && !m.Held) {
                Add(KeyEvent::Down, m.Vk);
                pressed[n++] = m.Vk;
            }
        Press(static_cast<unsigned>(scan) & 0xFF);
        while (n > 0) Add(KeyEvent::Up, pressed[--n]);
    }

    // The layout asked once per character: a repeated token types the same ones again and
    // again, and asking the platform's layout is slow.
    short ScanOf(unsigned char c) {
        // ScanKnown separates "not asked yet" from a cached -1, so a character with no key is
        // still asked about only once.
        if (!ScanKnown[c]) {
            // Without a Scan function every character is typed as Unicode.
            ScanCache[c] = Layout.Scan ? Layout.Scan(c) : short(-1);
            ScanKnown[c] = true;
        }
        return ScanCache[c];
    }

    // The token starting at text[at]; returns where reading goes on.
    size_t Braced(const AnsiString& text, size_t at) {
        // The token ends at the first "}" from at onward, and it keeps both braces.
        const size_t close = text.find('}', at);
        if (close == AnsiString::npos) return at + 1;  // a lone "{" types nothing
        AnsiString token = text.substr(at, close - at + 1);
        // "{}}" types a closing brace, which the first-"}" rule could not express.
        if (token == "{}" && close + 1 < text.size() && text[close + 1] == '}')
            token = "{}}";
        // Computed after the "{}}" widening, so reading resumes past the third brace.
        const size_t next = at + token.size();

        int count = 1;
        // A blank splits the name from the number: in "{TAB 3}" (size 7, blank at 4) the number is
        // "3" and the token becomes "{TAB}".
        const size_t blank = token.find(' ');
        if (blank != AnsiString::npos) {
            const AnsiString number = token.substr(blank + 1, token.size() - blank - 2);
            // DELAY is matched in any case; "{DELAY 0}" or a negative delay adds no event but
            // still consumes the token.
            if (Upper(token.substr(1, blank - 1)) == "DELAY") {
                const int ms = StrToInt(number);
                if (ms > 0) Add(KeyEvent::Delay, static_cast<unsigned>(ms));
                return next;
            }
            // A count of 0 or less runs the loop no times, so "{TAB 0}" types nothing; only the
            // upper bound raises.
            count = StrToInt(number);
            if (count > MaxRepeat)
                throw Exception("Repeat count " + number + " in " + token + " is too large");
            // Rebuilt without the count, so NamedKeyCode sees the bare name.
            token = token.substr(0, blank) + "}";
        }

        // A key of 0 (such as {CAPSON} when caps lock is already on) presses nothing.
        const int key = NamedKeyCode(token, Layout.CapsLockOn);
        const AnsiString inner = token.substr(1, token.size() - 2);
        // An unnamed token types its inner characters, so "{abc 2}" types abcabc and "{}}" types
        // "}". These characters never release held modifiers: in "+{abc}d" Shift stays down
        // through a, b, c and d.
        for (int n = 0; n < count; ++n) {
            if (key > 0)
                Press(static_cast<unsigned>(key));
            else if (key < 0)
                for (char ch : inner) TypeChar(static_cast<unsigned char>(ch));
        }
        return next;
    }

    const KeyLayout& Layout;
    std::vector<KeyEvent> Events;
    bool ShiftHeld = false, CtrlHeld = false, AltHeld = false;
    bool Group = false;
    std::array<short, 256> ScanCache{};
    std::array<bool, 256> ScanKnown{};
};

}  // namespace

int NamedKeyCode(const AnsiString& token, bool capsLockOn) {
    const AnsiString up = Upper(token);
    // Caps lock is pressed only when its state must change.
    if (up == "{CAPSON}") return capsLockOn ? 0 : int(VkCapsLockKey);
    if (up == "{CAPSOFF}") return capsLockOn ? int(VkCapsLockKey) : 0;
    // Only F1 to F12 written in plain digits count: the IntToStr round trip rejects "{F05}" and
    // "{F+3}", and "{F5}" gives 111 + 5 = 116.
    if (up.size() >= 4 && up.compare(0, 2, "{F") == 0) {
        const AnsiString digits = up.substr(2, up.size() - 3);
        const int n = StrToIntDef(digits, 0);
        if (n >= 1 && n <= 12 && IntToStr(n) == digits) return 111 + n;
    }
    for (const NamedKey& k : NamedKeys)
        if (up == k.Token) return static_cast<int>(k.Code);
    // -1 tells the compiler to type the token's characters.
    return -1;
}

std::vector<KeyEvent> CompileKeyText(const AnsiString& keyText, const KeyLayout& layout) {
    // A fresh compiler per call, so the modifier state and the scan cache start empty for each
    // text.
    return Compiler(layout).Run(keyText);
}

// The flag and the delay are read with NextParameter in that order, and what params holds
// afterwards becomes the key text.
SendFields ReadSendFields(AnsiString params) {
    SendFields f;
    const AnsiString flag = NextParameter(params);
    const AnsiString delay = NextParameter(params);
    f.KeyText = params;
    try {
        // If either conversion fails, both numbers read 0 and Valid is false, even when the flag
        // alone was a number; the key text is kept either way.
        f.DelayFirst = StrToInt(flag);
        f.DelayMs = StrToInt(delay);
    } catch (const EConvertError&) {
        f.Valid = false;
        f.DelayFirst = 0;
        f.DelayMs = 0;
    }
    return f;
}
