// SEND: the key text compiled by the key language, typed with SendInput into whatever window
// has the keyboard focus.
#include "interpreter/TaskInterpreter.h"

#include "classlib/Wait.h"
#include "interpreter/KeyLanguage.h"
#include "interpreter/win/SendKeys.h"

#include <windows.h>

#include <vector>

namespace {

// Keys that sit on the extended part of the keyboard; without the flag a receiver that looks
// at the scan code takes the arrows for the number pad.
bool IsExtendedKey(unsigned vk) {
    switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP:
    case VK_RIGHT: case VK_DOWN: case VK_INSERT: case VK_DELETE: case VK_SNAPSHOT:
    case VK_NUMLOCK: case VK_CANCEL: case VK_HELP:
        return true;
    default:
        return false;
    }
}

INPUT KeyInput(const KeyEvent& e) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    if (e.Type == KeyEvent::UnicodeDown || e.Type == KeyEvent::UnicodeUp) {
        in.ki.wScan = static_cast<WORD>(e.Value);
        in.ki.dwFlags = KEYEVENTF_UNICODE | (e.Type == KeyEvent::UnicodeUp ? KEYEVENTF_KEYUP : 0);
        return in;
    }
    in.ki.wVk = static_cast<WORD>(e.Value & 0xFF);
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(e.Value & 0xFF, 0 /* vk to scan code */));
    if (IsExtendedKey(e.Value)) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    if (e.Type == KeyEvent::Up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    return in;
}

void Send(std::vector<INPUT>& batch) {
    if (!batch.empty()) SendInput(static_cast<UINT>(batch.size()), batch.data(), sizeof(INPUT));
    batch.clear();
}

// A character of the task's code page as UTF-16.
unsigned AnsiToUnicode(unsigned char c) {
    const char in = static_cast<char>(c);
    wchar_t out = 0;
    return MultiByteToWideChar(CP_ACP, 0, &in, 1, &out, 1) == 1 ? out : c;
}

// Lets go of Shift, Ctrl and Alt when they are down, such as when the hotkey that started
// the task is still held: they would change every key typed.
void ReleaseModifiers() {
    std::vector<INPUT> batch;
    for (unsigned vk : {unsigned(VK_SHIFT), unsigned(VK_MENU), unsigned(VK_CONTROL)})
        if (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000)
            batch.push_back(KeyInput({KeyEvent::Up, vk}));
    Send(batch);
}

// VkKeyScan's key for a character, checked by asking the layout what that key types: for a
// character the layout lacks, VkKeyScan may answer with a key for a look-alike (Wine gives the
// E key for e-acute on a US layout), which would type the wrong character. Those, and dead
// keys, go as -1: typed as a Unicode event.
short CheckedKeyScan(unsigned char c) {
    const short scan = VkKeyScanA(static_cast<char>(c));
    if (scan == -1) return scan;
    const UINT vk = static_cast<UINT>(scan) & 0xFF;
    const unsigned bits = (static_cast<unsigned>(scan) >> 8) & 0xFF;
    BYTE state[256] = {};
    if (bits & ScanShift) state[VK_SHIFT] = 0x80;
    if (bits & ScanCtrl) state[VK_CONTROL] = 0x80;
    if (bits & ScanAlt) state[VK_MENU] = 0x80;
    WCHAR typed[4] = {};
    const UINT sc = MapVirtualKeyA(vk, 0 /* vk to scan code */);
    const int n = ToUnicode(vk, sc, state, typed, 4, 0);
    if (n < 0) {
        // A dead key: the same key again clears the state it left behind.
        ToUnicode(vk, sc, state, typed, 4, 0);
        return -1;
    }
    // Keys that type nothing themselves (Enter, Tab, Backspace types control characters) are
    // trusted; a printable answer must be the character asked for.
    if (n == 0 || (n == 1 && typed[0] < 0x20)) return scan;
    return n == 1 && typed[0] == AnsiToUnicode(c) ? scan : short(-1);
}

}  // namespace

StepResult TVTaskInterpreter::DoSend(AnsiString params) {
    ReleaseModifiers();
    const SendFields f = ReadSendFields(params);
    if (!f.Valid) {
        const AnsiString text = GetTask()->Name + ": Invalid syntax: SEND: " + params;
        PostStatus(text);
        Log(text, 90);
    }
    if (f.DelayFirst == 1 && f.DelayMs > 0 && !SleepWithMessages(static_cast<DWORD>(f.DelayMs)))
        return StepOk;  // a stop was asked: nothing typed

    TypeKeyText(f.KeyText);
    return StepOk;
}

bool TypeKeyText(const AnsiString& keyText) {
    ReleaseModifiers();
    KeyLayout layout;
    layout.Scan = CheckedKeyScan;
    layout.ToUnicode = AnsiToUnicode;
    layout.CapsLockOn = (GetKeyState(VK_CAPITAL) & 1) != 0;
    // Bad repeat counts and delays, and a text that comes to too many events, raise here,
    // before any key goes down.
    const std::vector<KeyEvent> events = CompileKeyText(keyText, layout);

    std::vector<INPUT> batch;
    for (const KeyEvent& e : events) {
        if (e.Type != KeyEvent::Delay) {
            batch.push_back(KeyInput(e));
            continue;
        }
        Send(batch);
        if (!SleepWithMessages(e.Value)) {
            // Stopped inside a delay: leave no modifier of ours held down.
            ReleaseModifiers();
            return false;
        }
    }
    Send(batch);
    return true;
}
