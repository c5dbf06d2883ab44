#include "classlib/Clipboard.h"

#include <cstring>

bool SetClipboardText(HWND owner, const AnsiString& text) {
    if (!OpenClipboard(owner)) return false;
    bool ok = false;
    EmptyClipboard();
    if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* p = GlobalLock(mem)) {
            std::memcpy(p, text.c_str(), text.size() + 1);
            GlobalUnlock(mem);
            // The clipboard owns the memory once it took it.
            ok = SetClipboardData(CF_TEXT, mem) != nullptr;
        }
        if (!ok) GlobalFree(mem);
    }
    CloseClipboard();
    return ok;
}

bool GetClipboardText(HWND owner, AnsiString& text) {
    text.clear();
    if (!ClipboardHasText() || !OpenClipboard(owner)) return false;
    bool ok = false;
    if (HANDLE mem = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(mem))) {
            // The block may be larger than the text: up to its first NUL only.
            text = AnsiString(p, strnlen(p, GlobalSize(mem)));
            GlobalUnlock(mem);
            ok = true;
        }
    }
    CloseClipboard();
    return ok;
}

bool ClipboardHasText() { return IsClipboardFormatAvailable(CF_TEXT) != FALSE; }
