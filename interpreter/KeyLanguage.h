// The key language of SEND steps, compiled into the key events to synthesise.
//
// The language: ordinary characters are typed; "%", "^" and "+" press Alt, Ctrl and Shift and
// keep them down until the next ordinary character outside a group, a ")" or the end; "(" and
// ")" make a group; "~" is Enter; "{NAME}" a named key, "{NAME n}" or "{x n}" a repeat,
// "{DELAY ms}" a pause, "{abc}" types its characters. Pure code: the keyboard layout comes in
// as a function, so the rules are tested natively against a made-up layout.
#pragma once

#include "classlib/AnsiString.h"

#include <functional>
#include <vector>

struct KeyEvent {
    enum Kind : int {
        Down,     // Value: virtual key, pressed
        Up,       // Value: virtual key, released
        UnicodeDown,  // Value: a UTF-16 unit typed without a key (the layout has none for it)
        UnicodeUp,    // Value: the same unit let go
        Delay,        // Value: milliseconds to wait before the next event
    };
    Kind Type;
    unsigned Value;

    bool operator==(const KeyEvent& o) const { return Type == o.Type && Value == o.Value; }
};

// Virtual keys and VkKeyScan's state bits the compiler uses.
enum : unsigned {
    VkShiftKey = 16, VkControlKey = 17, VkAltKey = 18, VkEnterKey = 13, VkCapsLockKey = 20,
};
enum : unsigned { ScanShift = 1, ScanCtrl = 2, ScanAlt = 4 };

struct KeyLayout {
    // VkKeyScan's answer for a character of the task's code page: virtual key in the low byte,
    // state bits (ScanShift/ScanCtrl/ScanAlt) in the high byte, -1 when no key makes it.
    std::function<short(unsigned char)> Scan;
    // The character as UTF-16, for the ones no key makes. Empty: Latin-1.
    std::function<unsigned(unsigned char)> ToUnicode;
    // Whether caps lock is on now ({CAPSON} and {CAPSOFF} press it only to change it).
    bool CapsLockOn = false;
};

// The key code of a braced token ("{TAB}", any case); -1 when it names no key, so its
// characters are typed. {CAPSON} and {CAPSOFF} give caps lock, or 0 (press nothing) when caps
// lock is already as asked.
int NamedKeyCode(const AnsiString& token, bool capsLockOn);

// The most events one key text may come to: a long text inside a repeated token would
// otherwise build millions of them.
constexpr size_t MaxKeyEvents = 1000000;

// The events that type keyText. Every key pressed is released by the end, modifiers
// included. A repeat count or delay that is not a number raises EConvertError; a text that
// comes to more than MaxKeyEvents events raises Exception.
std::vector<KeyEvent> CompileKeyText(const AnsiString& keyText, const KeyLayout& layout);

// The fields of a SEND step's parameter text: the delay flag, the quoted delay and the key
// text (the rest of the line as it stands).
struct SendFields {
    bool Valid = true;  // false when the flag or the delay is not a number (both read as 0)
    int DelayFirst = 0;
    int DelayMs = 0;
    AnsiString KeyText;
};
SendFields ReadSendFields(AnsiString params);
