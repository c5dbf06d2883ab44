// The other program of the recorder tests: a second process that types and clicks with
// SendInput, as a user's input reaches the recorder from outside its own program.
//
//   journal_sender COMMAND...
//     click X Y    left click at screen pixel X, Y
//     type TEXT    the characters of TEXT as key presses (Shift where the layout needs it)
//     chord        Control-Alt-F12, the chord that stops a recording
//     pause MS     wait
//
// Exit code: 0 all sent; 1 SendInput refused an event; 2 usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool g_ok = true;

void Key(WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    if (SendInput(1, &in, sizeof in) != 1) g_ok = false;
    Sleep(15);
}

void Click(int x, int y) {
    // Primary-screen coordinates, rounded up so that SendInput's x * width / 65536 is x.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3] = {};
    for (INPUT& i : in) {
        i.type = INPUT_MOUSE;
        i.mi.dx = (x * 65536 + w - 1) / w;
        i.mi.dy = (y * 65536 + h - 1) / h;
    }
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    for (INPUT& i : in) {
        if (SendInput(1, &i, sizeof i) != 1) g_ok = false;
        Sleep(15);
    }
}

void Type(const char* text) {
    for (const char* p = text; *p; ++p) {
        const SHORT scan = VkKeyScanA(*p);
        if (scan == -1) {
            g_ok = false;
            continue;
        }
        const bool shift = (scan & 0x100) != 0;
        if (shift) Key(VK_SHIFT, false);
        Key(LOBYTE(scan), false);
        Key(LOBYTE(scan), true);
        if (shift) Key(VK_SHIFT, true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "click") && i + 2 < argc) {
            Click(atoi(argv[i + 1]), atoi(argv[i + 2]));
            i += 2;
        } else if (!strcmp(argv[i], "type") && i + 1 < argc) {
            Type(argv[++i]);
        } else if (!strcmp(argv[i], "chord")) {
            Key(VK_CONTROL, false);
            Key(VK_MENU, false);
            Key(VK_F12, false);
            Key(VK_F12, true);
            Key(VK_MENU, true);
            Key(VK_CONTROL, true);
        } else if (!strcmp(argv[i], "pause") && i + 1 < argc) {
            Sleep(static_cast<DWORD>(atoi(argv[++i])));
        } else {
            fprintf(stderr, "journal_sender: bad argument '%s'\n", argv[i]);
            return 2;
        }
    }
    return g_ok ? 0 : 1;
}
