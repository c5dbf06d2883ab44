// The hotkey text: how TVTask::Hotkey is stored, for the whole system. The writer (the task
// dialogs) and every reader (the administrator's list, the task dialogs, the launcher's hotkey
// trigger) use these functions and nothing else.
//
// The text is the modifier marks, each at most once and in this order - "%" Ctrl, "^" Alt,
// "&" Shift - followed by the key's name from the class library's shortcut text, lower-cased
// ("%^f5", "&home", "^enter", "a"). The reader takes the leading run of marks as modifiers and
// knows every name the writer produces. It also reads what older writers left in task files:
// three-letter prefixes ("hom", "pgd", "pgu"), the four-letter tails they made of longer names
// ("nter" for Enter, "pace" for Space, "ight" for Right), and any other text as the key of its
// first character through the platform's key scan.
// Pure: the key scan comes in as a function (VkKeyScanA on Windows).
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/ShortCut.h"

// The platform's key scan of a character: the key code in the low byte, the shift state the
// character needs in the high byte (1 Shift, 2 Ctrl, 4 Alt); -1 when no key makes it.
using KeyScanFunc = short (*)(char c);

// The stored text of a shortcut; empty for scNone or a key without a name.
AnsiString HotkeyToText(TShortCut sc);
// Whether a shortcut can be stored: it has a key, and its text names that key, so the task
// keeps the hotkey it was given (a hotkey control also offers keys without a name: the
// number pad, punctuation, Pause).
bool HotkeyCanBeStored(TShortCut sc);

// What a stored text holds.
struct THotkeyValue {
    // The key: a virtual-key code, with a key scan's shift state in its high byte when the key
    // came from the scan of a character that needs one. 0 for an empty text.
    unsigned short VKey = 0;
    TShiftState Modifiers = 0;
};
THotkeyValue ReadHotkeyText(const AnsiString& text, KeyScanFunc scan);

// The key of a name (the text after the marks): a name the writer produces, an older prefix
// or tail, else the scan of its first character (0 for an empty name or a failed scan).
unsigned short KeyNameToVKey(const AnsiString& name, KeyScanFunc scan);

// The shortcut a stored text stands for: scNone when it names no key or the key needs a shift
// state of its own.
TShortCut HotkeyTextToShortCut(const AnsiString& text, KeyScanFunc scan);
// How the text is shown ("Ctrl+Alt+F5"); empty when it stands for no shortcut.
AnsiString HotkeyDisplayText(const AnsiString& text, KeyScanFunc scan);
