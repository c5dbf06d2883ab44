// The clipboard's text (CF_TEXT). The clipboard is shared by every program of the desktop and
// may be held by another one for a moment: each call tries once and says whether it worked.
#pragma once

#include "AnsiString.h"

#include <windows.h>

// Puts text on the clipboard in place of what it held; owner: a window of the caller.
bool SetClipboardText(HWND owner, const AnsiString& text);
// The clipboard's text; false when it holds none or could not be opened.
bool GetClipboardText(HWND owner, AnsiString& text);
bool ClipboardHasText();
