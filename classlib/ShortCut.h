// Keyboard shortcuts as the class library writes them: a virtual-key code in the low byte and
// the modifiers in the high bits, shown as "Shift+", "Ctrl+", "Alt+" (in that order) and the
// key's name. Menus show them beside their items; the hotkey text of a task is made from them
// (taskmodel/HotkeyText.h). Pure: no Windows header.
#pragma once

#include "AnsiString.h"

using TShortCut = unsigned short;
enum : TShortCut { scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };

// Modifier sets, as bits.
using TShiftState = unsigned;
enum : TShiftState { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// The shortcut of a key and modifiers; scNone when key has a non-zero high byte (a key-scan
// result that needs a shift state of its own is no key).
TShortCut ShortCut(unsigned short key, TShiftState shift);
// The key and the modifiers of a shortcut.
unsigned short ShortCutKey(TShortCut sc);
TShiftState ShortCutShift(TShortCut sc);

// The name of a virtual key: "BkSp", "Tab", "Enter", "Esc", "Space", "PgUp", "PgDn", "End",
// "Home", "Left", "Up", "Right", "Down", "Ins", "Del", "0".."9", "A".."Z", "F1".."F24".
// Empty for a key without a name here.
AnsiString KeyName(unsigned short key);
// The key of a name above, compared without regard to case; 0 when none is named so.
unsigned short KeyByName(const AnsiString& name);

// "Ctrl+Alt+F5"; empty for scNone or a key without a name.
AnsiString ShortCutToText(TShortCut sc);
// The reverse (modifier prefixes in any order and case); scNone when the text names no key.
TShortCut TextToShortCut(const AnsiString& text);
