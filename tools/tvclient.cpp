// tvclient: drives the programs from outside, for the end-to-end tests.
//
//   tvclient post <launcher|admin> <message> [text]   posts a message (TVM_ name or number),
//                                                     with text as an atom when given
//   tvclient postatom <launcher|admin> <message> <text>  posts text as another program would:
//                                                     a plain global atom of its own; after a
//                                                     second prints "kept" or "deleted" (and
//                                                     deletes it when kept)
//   tvclient postthread <launcher|admin> <message> [text]  as post, but to the thread of the
//                                                     window rather than the window
//   tvclient posthex <launcher|admin> <message> <hex text>  as post, the text given in hex
//                                                     (for line breaks and other bytes)
//   tvclient postnames <launcher|admin> <message> <prefix> <count>  posts count texts prefix +
//                                                     1, 2, ... as post does, each a new atom;
//                                                     after each 200 waits (a minute at most)
//                                                     until the last one's atom was given back,
//                                                     and stops waiting once one was not; prints
//                                                     "posted N unmade N kept N"; exit 1 when an
//                                                     atom could not be made or a post failed
//   tvclient atomroom                                 exit 0 when a new global atom can be added
//   tvclient dde <service> <topic> <line>...          executes a macro (the lines joined by CRLF)
//   tvclient ddereq <service> <topic> <item>          prints an item's value
//   tvclient waitwin <class|-> <caption|-> <appear|vanish> <ms>
//   tvclient box <part> <yes|no|ok|dismiss|none> <ms> waits for a message box whose
//                                                     "caption<TAB>text" holds the part, prints
//                                                     that and presses the button (dismiss: No,
//                                                     else Cancel, else OK)
//   tvclient boxes <program.exe> <ms>                 prints "caption<TAB>text" of each message
//                                                     box the processes of that program show,
//                                                     once, as it appears; a text of several
//                                                     lines goes on in lines that start with a
//                                                     TAB; watches for ms (0: those open now),
//                                                     less once they have ended
//   tvclient close <class> <caption>                  posts WM_CLOSE to a window
//   tvclient waitlog <file> <text> <ms>               waits until the file holds the text
//   tvclient readlog <file>                           prints the file
//   tvclient fakeadmin <out file> <seconds>           plays the administrator's window and
//                                                     writes one line per message it receives
//   tvclient flag <get|set> <name> [0|1]              a change flag ("TaskvaneChange", ...)
//   tvclient prefs <name=value>...                    sets preferences (the rest as stored or
//                                                     their defaults)
//   tvclient reg <get|set|del> <subkey|.> <name> [value]   a value under the product key;
//                                                     value "dword:N" or "sz:TEXT"
//   tvclient marks                                    prints the running marks
//   tvclient press <shortcut>                         presses a key with its modifiers by
//                                                     SendInput ("Ctrl+Alt+F5", "Shift+PgDn")
//   tvclient broadcast <event>                        sends a system broadcast to every top-level
//                                                     window: timechange, compacting,
//                                                     devmodechange, displaychange,
//                                                     palettechanged, spoolerstatus
//   tvclient resumed                                  tells the launcher's window that the machine
//                                                     woke from sleep (WM_POWERBROADCAST), posted
//                                                     so that it waits in the queue of a launcher
//                                                     that is stopped
//   tvclient tray <present|absent> <ms> [window]      waits until the notification area shows
//                                                     the icon of the launcher's window (or the
//                                                     window of that handle), or no longer
//                                                     does; present prints the window's handle
//   tvclient trayclick <n> <left|right|double>        clicks icon n of Wine's notification area
//                                                     (from 1, counted from the right)
//   tvclient menu <n> <ms>                            waits for a pop-up menu and chooses its
//                                                     item n (from 1, separators not counted)
//                                                     with the keyboard
//   tvclient text <class> <caption>                   prints the text of the window's first
//                                                     edit box
//   tvclient shown <class> <caption>                  exit 0 when that window is visible
//   tvclient window <caption> <ms> [hidden]           shows a top-level window with the caption
//                                                     for ms, then closes it and ends
//   tvclient answers <class> <caption> <stop file>    sends WM_NULL to the window, 20 ms apart,
//                                                     until the stop file exists; prints how
//                                                     long each took to be answered ("answers
//                                                     N over100 N max X p50 X p99 X", ms) and
//                                                     the slowest ten, and when each answer
//                                                     slower than 50 ms came; exit 1 when one
//                                                     was not answered
//
// press and window print "at <ms>": the time of the key press or of the showing, in
// milliseconds since 1970 (UTC), for benchmarks.
//
// Started under the name settings.exe it stands in for the administrator: it appends its
// command line and the show state it was started with to settings-started.txt beside itself,
// and ends.
//
// Exit code 0 on success, 1 when the thing waited for did not happen or a call failed, 2 for
// bad arguments.
#include "classlib/Dde.h"
#include "classlib/FileIO.h"
#include "classlib/ShortCut.h"
#include "classlib/Registry.h"
#include "classlib/StringList.h"
#include "classlib/SysUtils.h"
#include "classlib/Wait.h"
#include "taskmodel/Messages.h"
#include "taskmodel/Password.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/ProductKey.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

struct NamedMessage {
    const char* Name;
    UINT Number;
};
const NamedMessage kMessages[] = {
    {"TVM_TASKSTARTED", TVM_TASKSTARTED}, {"TVM_STATUSTEXT", TVM_STATUSTEXT},
    {"TVM_TASKENDED", TVM_TASKENDED},     {"TVM_KILLTASK", TVM_KILLTASK},
    {"TVM_LAUNCHERCLOSING", TVM_LAUNCHERCLOSING}, {"TVM_ENABLE", TVM_ENABLE},
    {"TVM_DISABLE", TVM_DISABLE},         {"TVM_ENABLED", TVM_ENABLED},
    {"TVM_DISABLED", TVM_DISABLED},       {"TVM_SHUTDOWN", TVM_SHUTDOWN},
    {"TVM_LAUNCHTASK", TVM_LAUNCHTASK},
};

bool ParseMessage(const std::string& s, UINT& msg) {
    for (const NamedMessage& m : kMessages)
        if (s == m.Name) {
            msg = m.Number;
            return true;
        }
    char* end = nullptr;
    msg = static_cast<UINT>(std::strtoul(s.c_str(), &end, 0));
    return end && *end == '\0' && !s.empty();
}

const char* MessageName(UINT msg) {
    for (const NamedMessage& m : kMessages)
        if (m.Number == msg) return m.Name + 4;  // without "TVM_"
    return nullptr;
}

int Ms(const std::string& s) { return std::atoi(s.c_str()); }

// Runs until check() is true or ms have passed, dispatching this thread's messages.
bool WaitUntil(int ms, const std::function<bool()>& check) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (check()) return true;
        if (GetTickCount() - start >= static_cast<DWORD>(ms)) return false;
        SleepWithMessages(50);
    }
}

// The window and the message that a[0] and a[1] name; 0 when both are found, else the exit code.
int Addressee(const Args& a, HWND& target, UINT& msg) {
    if (a.size() < 2 || !ParseMessage(a[1], msg)) return 2;
    target = a[0] == "launcher" ? FindLauncherWindow() : a[0] == "admin" ? FindAdministratorWindow() : nullptr;
    if (target) return 0;
    std::fprintf(stderr, "no %s window\n", a[0].c_str());
    return 1;
}

int Post(const Args& a) {
    HWND target;
    UINT msg;
    if (int rc = Addressee(a, target, msg)) return rc;
    const bool ok = a.size() >= 3 ? PostTextMessage(target, msg, a[2]) : PostPlainMessage(target, msg);
    return ok ? 0 : 1;
}

int PostThread(const Args& a) {
    HWND target;
    UINT msg;
    if (int rc = Addressee(a, target, msg)) return rc;
    const DWORD thread = GetWindowThreadProcessId(target, nullptr);
    const bool text = a.size() >= 3;
    const ATOM atom = text ? GlobalAddAtomA(a[2].c_str()) : 0;
    if (text && !atom) return 1;
    if (PostThreadMessageA(thread, msg, atom, text ? static_cast<LPARAM>(a[2].size() + 1) : 0)) return 0;
    if (atom) GlobalDeleteAtom(atom);
    return 1;
}

int PostHex(const Args& a) {
    HWND target;
    UINT msg;
    if (a.size() < 3) return 2;
    if (int rc = Addressee(a, target, msg)) return rc;
    return PostTextMessage(target, msg, HexDecode(a[2])) ? 0 : 1;
}

bool AtomGone(ATOM atom, const std::string& name) {
    char buf[256] = {};
    return GlobalGetAtomNameA(atom, buf, sizeof buf) == 0 || name != buf;
}

int PostNames(const Args& a) {
    HWND target;
    UINT msg;
    if (a.size() < 4) return 2;
    if (int rc = Addressee(a, target, msg)) return rc;
    const int count = std::atoi(a[3].c_str());
    int unmade = 0, failed = 0, kept = 0;
    bool pacing = true;
    for (int i = 1; i <= count; ++i) {
        const std::string name = a[2] + std::to_string(i);
        // As PostTextMessage posts a name: an atom that cannot be made travels as 0.
        const ATOM atom = GlobalAddAtomA(name.c_str());
        if (atom == 0) ++unmade;
        if (!PostMessageA(target, msg, atom, static_cast<LPARAM>(name.size() + 1))) {
            ++failed;
            if (atom) GlobalDeleteAtom(atom);
        }
        if (pacing && (i % 200 == 0 || i == count) && atom != 0) {
            // The receiver keeps up, and a kept atom shows at once.
            if (!WaitUntil(60000, [&] { return AtomGone(atom, name); })) {
                ++kept;
                pacing = false;
            }
        }
    }
    std::printf("posted %d unmade %d kept %d\n", count - failed, unmade, kept);
    return unmade == 0 && failed == 0 ? 0 : 1;
}

int AtomRoom() {
    const std::string name = "tvclient room " + std::to_string(GetCurrentProcessId());
    const ATOM atom = GlobalAddAtomA(name.c_str());
    if (atom == 0) return 1;
    GlobalDeleteAtom(atom);
    return 0;
}

int PostAtom(const Args& a) {
    HWND target;
    UINT msg;
    if (a.size() < 3) return 2;
    if (int rc = Addressee(a, target, msg)) return rc;
    const ATOM atom = GlobalAddAtomA(a[2].c_str());
    if (!atom || !PostMessageA(target, msg, atom, a[2].size() + 1)) return 1;
    SleepWithMessages(1000);
    char name[256] = {};
    const bool kept = GlobalGetAtomNameA(atom, name, sizeof name) > 0 && a[2] == name;
    std::printf("%s\n", kept ? "kept" : "deleted");
    if (kept) GlobalDeleteAtom(atom);
    return 0;
}

int Dde(const Args& a) {
    if (a.size() < 3) return 2;
    TDdeClientConv client;
    if (!client.Connect(a[0], a[1])) {
        std::fprintf(stderr, "%s\n", client.LastError().c_str());
        return 1;
    }
    TStringList lines;
    for (size_t i = 2; i < a.size(); ++i) lines.Add(a[i]);
    if (!client.ExecuteMacroLines(lines, 15000)) {
        std::fprintf(stderr, "%s\n", client.LastError().c_str());
        return 1;
    }
    return 0;
}

int DdeRequest(const Args& a) {
    if (a.size() < 3) return 2;
    TDdeClientConv client;
    AnsiString value;
    if (!client.Connect(a[0], a[1]) || !client.RequestData(a[2], value)) {
        std::fprintf(stderr, "%s\n", client.LastError().c_str());
        return 1;
    }
    std::printf("%s\n", value.c_str());
    return 0;
}

int WaitWindow(const Args& a) {
    if (a.size() < 4) return 2;
    const char* cls = a[0] == "-" ? nullptr : a[0].c_str();
    const char* caption = a[1] == "-" ? nullptr : a[1].c_str();
    const bool appear = a[2] == "appear";
    return WaitUntil(Ms(a[3]), [&] { return (FindWindowA(cls, caption) != nullptr) == appear; }) ? 0 : 1;
}

// The caption and text of a visible message box (its text is the static control with the
// identifier 0xFFFF); false for any other window. The text's line breaks become blanks, or,
// with a continuation, a line feed and that continuation, so that each line can be told
// from the start of another box.
// The box belongs to another program, which may be taking it down while it is read: a read
// of a window that is going gives empty texts, so only a box that still stands after the
// read counts, and a read its thread did not answer is tried again on a later look.
bool ReadBox(HWND hwnd, std::string& caption, std::string& text, const char* continuation = nullptr) {
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(hwnd)) return false;
    HWND label = GetDlgItem(hwnd, 0xFFFF);
    if (!label) return false;
    char c[512] = {}, t[2048] = {};
    GetWindowTextA(hwnd, c, sizeof c);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(label, WM_GETTEXT, sizeof t, reinterpret_cast<LPARAM>(t), SMTO_ABORTIFHUNG, 5000,
                             &copied) ||
        !IsWindowVisible(hwnd) || !IsWindow(label))
        return false;
    caption = c;
    text.clear();
    for (const char* p = t; *p; ++p) {
        if (*p == '\r' && p[1] == '\n') continue;  // one break, however it is written
        if (*p != '\r' && *p != '\n') text += *p;
        else if (continuation) text.append("\n").append(continuation);
        else text += ' ';
    }
    return true;
}

struct BoxSearch {
    std::string Part;
    HWND Found = nullptr;
    std::string Caption, Text;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM lParam) {
    BoxSearch& s = *reinterpret_cast<BoxSearch*>(lParam);
    std::string caption, text;
    if (!ReadBox(hwnd, caption, text) || (caption + "\t" + text).find(s.Part) == std::string::npos) return TRUE;
    s.Found = hwnd;
    s.Caption = caption;
    s.Text = text;
    return FALSE;
}

int Box(const Args& a) {
    if (a.size() < 3) return 2;
    int button = 0;
    if (a[1] == "yes") button = IDYES;
    else if (a[1] == "no") button = IDNO;
    else if (a[1] == "ok") button = IDOK;
    else if (a[1] == "dismiss") button = -1;
    else if (a[1] != "none") return 2;
    BoxSearch s;
    s.Part = a[0];
    if (!WaitUntil(Ms(a[2]), [&] {
            s.Found = nullptr;
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&s));
            return s.Found != nullptr;
        }))
        return 1;
    std::printf("%s\t%s\n", s.Caption.c_str(), s.Text.c_str());
    // The answer that changes nothing: No where the box asks, else Cancel, else OK.
    if (button == -1) button = GetDlgItem(s.Found, IDNO) ? IDNO : GetDlgItem(s.Found, IDCANCEL) ? IDCANCEL : IDOK;
    if (button) PostMessageA(s.Found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(s.Found, button)));
    return 0;
}

// Windows process ids of the running programs with that file name.
std::set<DWORD> ProcessesNamed(const std::string& name) {
    std::set<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry))
        if (SameText(fileio::ExtractFileName(entry.szExeFile), name.c_str())) ids.insert(entry.th32ProcessID);
    CloseHandle(snap);
    return ids;
}

struct BoxList {
    std::set<DWORD> Processes;
    std::vector<std::pair<HWND, std::string>> Found;  // the window, "caption<TAB>text"
};

BOOL CALLBACK ListBoxes(HWND hwnd, LPARAM lParam) {
    BoxList& list = *reinterpret_cast<BoxList*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    std::string caption, text;
    if (list.Processes.count(process) && ReadBox(hwnd, caption, text, "\t")) list.Found.emplace_back(hwnd, caption + "\t" + text);
    return TRUE;
}

// A terminal cannot show a program's message boxes: this prints each one as it appears.
// A box is its window: printed once, however long it stands and however its texts read.
int Boxes(const Args& a) {
    if (a.size() < 2) return 2;
    std::set<HWND> printed;
    bool seen = false;
    WaitUntil(Ms(a[1]), [&] {
        BoxList list;
        list.Processes = ProcessesNamed(a[0]);
        if (list.Processes.empty()) return seen;  // the program has ended
        seen = true;
        EnumWindows(ListBoxes, reinterpret_cast<LPARAM>(&list));
        for (const auto& box : list.Found)
            if (printed.insert(box.first).second) {
                std::printf("%s\n", box.second.c_str());
                std::fflush(stdout);
            }
        return false;
    });
    return 0;
}

int Close(const Args& a) {
    if (a.size() < 2) return 2;
    HWND hwnd = FindWindowA(a[0].c_str(), a[1].c_str());
    return hwnd && PostMessageA(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
}

int WaitLog(const Args& a) {
    if (a.size() < 3) return 2;
    return WaitUntil(Ms(a[2]), [&] {
               std::string text;
               return fileio::ReadAll(a[0], text, nullptr, fileio::ReadWait()) && text.find(a[1]) != std::string::npos;
           })
               ? 0
               : 1;
}

int ReadLog(const Args& a) {
    if (a.empty()) return 2;
    std::string text;
    if (!fileio::ReadAll(a[0], text, nullptr, fileio::ReadWait())) return 1;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// --- The administrator's stand-in ---

std::FILE* g_adminOut = nullptr;

void Record(const std::string& line) {
    std::fprintf(g_adminOut, "%s\n", line.c_str());
    std::fflush(g_adminOut);
}

LRESULT CALLBACK AdminProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        if (const char* name = MessageName(msg)) {
            if (msg == TVM_STATUSTEXT || msg == TVM_TASKSTARTED)
                Record(std::string(name) + " " + ReadMessageText(wParam, lParam));
            else
                Record(name);
            return 0;
        }
        if (msg == WM_CLOSE) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

int FakeAdmin(const Args& a) {
    if (a.size() < 2) return 2;
    g_adminOut = std::fopen(a[0].c_str(), "ab");
    if (!g_adminOut) return 1;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = AdminProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = AdministratorClassName;
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, AdministratorClassName, AdministratorCaption, WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                100, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) return 1;
    Record("READY");
    WaitWithMessages(static_cast<DWORD>(Ms(a[1])) * 1000);
    DestroyWindow(hwnd);
    std::fclose(g_adminOut);
    return 0;
}

// --- Registry ---

const char* const kFlagNames[] = {"TaskvaneChange", "SettingsChange", "PrefsChanged",
                                  "KillSet",        "Processing",     "StopTaskvane"};

int Flag(const Args& a) {
    if (a.size() < 2) return 2;
    for (int i = 0; i < 6; ++i) {
        if (a[1] != kFlagNames[i]) continue;
        const ChangeFlag kind = static_cast<ChangeFlag>(i);
        if (a[0] == "get") {
            std::printf("%d\n", TVPreferences::GetFlag(kind) ? 1 : 0);
            return 0;
        }
        if (a[0] == "set" && a.size() >= 3) return TVPreferences::SetFlag(kind, a[2] == "1") ? 0 : 1;
        return 2;
    }
    return 2;
}

bool OpenProduct(TRegistry& reg, const std::string& subkey) {
    AnsiString path = AnsiString("\\") + ProductKeyPath;
    if (subkey != ".") path += "\\" + subkey;
    return reg.OpenKey(path, true);
}

int Prefs(const Args& a) {
    {
        // Every setting stored, so that the values written below never meet a missing one
        // (which would reset them all).
        TVPreferences prefs(true);
        if (!prefs.Save()) return 1;
    }
    TRegistry reg;
    if (!OpenProduct(reg, ".")) return 1;
    for (const std::string& item : a) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) return 2;
        const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        // The type the setting is stored with.
        DWORD type = 0;
        if (RegQueryValueExA(reg.CurrentKey(), name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
            std::fprintf(stderr, "no preference %s\n", name.c_str());
            return 2;
        }
        if (type == REG_DWORD)
            reg.WriteInteger(name, std::atoi(value.c_str()));
        else
            reg.WriteString(name, value);
    }
    return 0;
}

int Reg(const Args& a) {
    if (a.size() < 3) return 2;
    TRegistry reg;
    if (!OpenProduct(reg, a[1])) return 1;
    const std::string& name = a[2];
    if (a[0] == "get") {
        if (!reg.ValueExists(name)) {
            std::printf("(missing)\n");
            return 0;
        }
        DWORD type = 0;
        RegQueryValueExA(reg.CurrentKey(), name.c_str(), nullptr, &type, nullptr, nullptr);
        if (type == REG_DWORD)
            std::printf("%d\n", reg.ReadInteger(name));
        else
            std::printf("%s\n", reg.ReadString(name).c_str());
        return 0;
    }
    if (a[0] == "del") return reg.DeleteValue(name) ? 0 : 1;
    if (a[0] == "set" && a.size() >= 4) {
        const std::string& v = a[3];
        if (v.compare(0, 6, "dword:") == 0)
            reg.WriteInteger(name, std::atoi(v.c_str() + 6));
        else if (v.compare(0, 3, "sz:") == 0)
            reg.WriteString(name, v.substr(3));
        else
            return 2;
        return 0;
    }
    return 2;
}

int Marks() {
    TRegistry reg;
    if (!OpenProduct(reg, "Running")) return 1;
    TStringList names;
    reg.GetValueNames(names);
    for (const AnsiString& n : names) std::printf("%s\n", n.c_str());
    return 0;
}

// --- Input, broadcasts, the notification area ---

void SendKey(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
    switch (vk) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        break;
    default: break;
    }
    if (up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
}

void TapKey(WORD vk) {
    SendKey(vk, false);
    SendKey(vk, true);
}

// Milliseconds since 1970, UTC: the same clock as the host's.
long long EpochMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const long long t = (static_cast<long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return t / 10000 - 11644473600000LL;
}

int Press(const Args& a) {
    if (a.empty()) return 2;
    const TShortCut sc = TextToShortCut(a[0]);
    if (sc == scNone) return 2;
    const TShiftState shift = ShortCutShift(sc);
    std::vector<WORD> mods;
    if (shift & ssCtrl) mods.push_back(VK_CONTROL);
    if (shift & ssAlt) mods.push_back(VK_MENU);
    if (shift & ssShift) mods.push_back(VK_SHIFT);
    for (WORD m : mods) SendKey(m, false);
    std::printf("at %lld\n", EpochMs());
    TapKey(ShortCutKey(sc));
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) SendKey(*it, true);
    return 0;
}

int Broadcast(const Args& a) {
    if (a.empty()) return 2;
    // Parameters as the system sends them, so no window that looks at them is misled.
    static char device[] = "Taskvane Test Printer";
    HDC screen = GetDC(nullptr);
    const int bpp = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    if (a[0] == "timechange") {
        msg = WM_TIMECHANGE;
    } else if (a[0] == "compacting") {
        msg = WM_COMPACTING;
        wParam = 0x8000;  // an eighth of the time spent compacting memory: memory is low
    } else if (a[0] == "devmodechange") {
        msg = WM_DEVMODECHANGE;
        lParam = reinterpret_cast<LPARAM>(device);
    } else if (a[0] == "displaychange") {
        msg = WM_DISPLAYCHANGE;
        wParam = static_cast<WPARAM>(bpp);
        lParam = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    } else if (a[0] == "palettechanged") {
        msg = WM_PALETTECHANGED;
        wParam = reinterpret_cast<WPARAM>(GetDesktopWindow());
    } else if (a[0] == "spoolerstatus") {
        msg = WM_SPOOLERSTATUS;
        wParam = PR_JOBSTATUS;
        lParam = 1;  // jobs left in the queue
    } else {
        return 2;
    }
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(HWND_BROADCAST, msg, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result) ? 0 : 1;
}

int Resumed() {
    HWND launcher = FindLauncherWindow();
    return launcher && PostMessageA(launcher, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0) ? 0 : 1;
}

BOOL CALLBACK CollectTrayIcon(HWND hwnd, LPARAM lParam) {
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::strcmp(cls, "__wine_tray_icon") == 0 && IsWindowVisible(hwnd)) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        reinterpret_cast<std::vector<RECT>*>(lParam)->push_back(r);
    }
    return TRUE;
}

// Where icon n (from 1, counted from the right end of the task bar) of Wine's notification
// area is on the screen. Newer Wine gives each icon a window of its own; Wine 8 paints them
// into the task bar's tray, one small icon and a border wide each.
bool TrayIconRect(int n, RECT& rect) {
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    if (!tray || n < 1) return false;
    std::vector<RECT> windows;
    EnumChildWindows(tray, CollectTrayIcon, reinterpret_cast<LPARAM>(&windows));
    if (!windows.empty()) {
        std::sort(windows.begin(), windows.end(), [](const RECT& a, const RECT& b) { return a.left > b.left; });
        if (n > static_cast<int>(windows.size())) return false;
        rect = windows[n - 1];
        return true;
    }
    RECT bar{};
    GetWindowRect(tray, &bar);
    const int cx = GetSystemMetrics(SM_CXSMICON) + 4, cy = GetSystemMetrics(SM_CYSMICON) + 4;
    const int top = bar.top + (bar.bottom - bar.top - cy) / 2;
    rect = RECT{bar.right - cx * n, top, bar.right - cx * (n - 1), top + cy};
    return true;
}

// Whether the shell shows the icon of a window. A change of nothing is refused for an icon
// the shell does not have.
bool ShellHasIcon(HWND launcher) {
    if (!launcher) return false;
    NOTIFYICONDATAA d{};
    d.cbSize = NOTIFYICONDATAA_V1_SIZE;
    d.hWnd = launcher;
    d.uID = 1;
    d.uFlags = 0;
    return Shell_NotifyIconA(NIM_MODIFY, &d) != FALSE;
}

int Tray(const Args& a) {
    if (a.size() < 2) return 2;
    const bool present = a[0] == "present";
    if (!present && a[0] != "absent") return 2;
    // The window of a launcher that has ended is named by its old handle.
    HWND window = a.size() >= 3 ? reinterpret_cast<HWND>(std::strtoul(a[2].c_str(), nullptr, 0)) : nullptr;
    const bool found = WaitUntil(Ms(a[1]), [&] {
        HWND w = window ? window : FindLauncherWindow();
        return ShellHasIcon(w) == present;
    });
    if (found && present) std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(FindLauncherWindow())));
    return found ? 0 : 1;
}

void SendMouse(DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof in);
}

int TrayClick(const Args& a) {
    if (a.size() < 2) return 2;
    RECT r{};
    if (!TrayIconRect(Ms(a[0]), r)) return 1;
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (a[1] == "right") {
        SendMouse(MOUSEEVENTF_RIGHTDOWN);
        SendMouse(MOUSEEVENTF_RIGHTUP);
    } else if (a[1] == "left" || a[1] == "double") {
        for (int i = a[1] == "double" ? 2 : 1; i > 0; --i) {
            SendMouse(MOUSEEVENTF_LEFTDOWN);
            SendMouse(MOUSEEVENTF_LEFTUP);
        }
    } else {
        return 2;
    }
    return 0;
}

HWND FindPopupMenu() {
    HWND menu = nullptr;
    while ((menu = FindWindowExA(nullptr, menu, "#32768", nullptr)))
        if (IsWindowVisible(menu)) return menu;
    return nullptr;
}

int Menu(const Args& a) {
    if (a.size() < 2) return 2;
    const int n = Ms(a[0]);
    if (n < 1) return 2;
    HWND menu = nullptr;
    if (!WaitUntil(Ms(a[1]), [&] { return (menu = FindPopupMenu()) != nullptr; })) {
        std::fprintf(stderr, "no pop-up menu\n");
        return 1;
    }
    const DWORD thread = GetWindowThreadProcessId(menu, nullptr);
    const auto inMenuMode = [thread] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMENUMODE) != 0;
    };
    // Keys typed before the thread tracks the menu and has the keyboard go to whatever had it.
    if (!WaitUntil(Ms(a[1]), [&] {
            return inMenuMode() && GetWindowThreadProcessId(GetForegroundWindow(), nullptr) == thread;
        }))
        std::fprintf(stderr, "the menu's thread did not take the keyboard; keys sent anyway\n");
    for (int i = 0; i < n; ++i) TapKey(VK_DOWN);
    TapKey(VK_RETURN);
    // Done once the thread has left the menu: a click that came while it was still leaving
    // would be lost to the next menu.
    if (WaitUntil(Ms(a[1]), [&] { return FindPopupMenu() == nullptr && !inMenuMode(); })) return 0;
    std::fprintf(stderr, "the menu stayed open\n");
    return 1;
}

int Answers(const Args& a) {
    if (a.size() < 3) return 2;
    HWND hwnd = FindWindowA(a[0].c_str(), a[1].c_str());
    if (!hwnd) return 1;
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    std::vector<double> took;
    std::vector<std::string> slow;  // when each answer slower than 50 ms came
    unsigned failed = 0;
    while (!fileio::Exists(a[2].c_str())) {
        DWORD_PTR result = 0;
        QueryPerformanceCounter(&t0);
        const bool answered = SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result) != 0;
        QueryPerformanceCounter(&t1);
        if (!answered) ++failed;
        took.push_back(double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(freq.QuadPart));
        if (took.back() > 50) {
            SYSTEMTIME now;
            GetLocalTime(&now);
            slow.push_back(Format("%.1f at %02d:%02d:%02d.%03d", took.back(), now.wHour, now.wMinute, now.wSecond,
                                  now.wMilliseconds));
        }
        Sleep(20);
    }
    if (took.empty()) return 1;
    std::vector<double> sorted = took;
    std::sort(sorted.begin(), sorted.end());
    const size_t over = static_cast<size_t>(std::count_if(took.begin(), took.end(), [](double ms) { return ms > 100; }));
    std::printf("answers %u over100 %u unanswered %u max %.1f p50 %.1f p99 %.1f\n", unsigned(took.size()),
                unsigned(over), failed, sorted.back(), sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100]);
    std::printf("slowest:");
    for (size_t i = sorted.size(); i > 0 && i + 10 > sorted.size(); --i) std::printf(" %.1f", sorted[i - 1]);
    std::printf("\n");
    for (const std::string& at : slow) std::printf("slow: %s\n", at.c_str());
    return failed ? 1 : 0;
}

int Text(const Args& a) {
    if (a.size() < 2) return 2;
    HWND hwnd = FindWindowA(a[0].c_str(), a[1].c_str());
    HWND edit = hwnd ? FindWindowExA(hwnd, nullptr, "Edit", nullptr) : nullptr;
    if (!edit) return 1;
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return 1;
    std::string text(length + 1, '\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutA(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 5000,
                             &got))
        return 1;
    text.resize(got);
    std::printf("%s\n", text.c_str());
    return 0;
}

LRESULT CALLBACK PlainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int ShowWindowFor(const Args& a) {
    if (a.size() < 2) return 2;
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TaskvaneClientWindow";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, a[0].c_str(), WS_OVERLAPPEDWINDOW, 100, 100, 300, 120, nullptr,
                                nullptr, wc.hInstance, nullptr);
    if (!hwnd) return 1;
    if (a.size() < 3 || a[2] != "hidden") {
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        std::printf("at %lld\n", EpochMs());
        std::fflush(stdout);
    }
    SleepWithMessages(static_cast<DWORD>(Ms(a[1])));
    DestroyWindow(hwnd);
    return 0;
}

// --- settings.exe stand-in ---

bool RunningAsSettings() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    const AnsiString name = fileio::ExtractFileName(path);
    return SameText(name, "settings.exe");
}

int RecordSettingsStart() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    const int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;
    const AnsiString out = fileio::ExtractFilePath(path) + "settings-started.txt";
    std::FILE* f = std::fopen(out.c_str(), "ab");
    if (!f) return 1;
    std::fprintf(f, "show=%d cmdline=%s\n", show, GetCommandLineA());
    std::fclose(f);
    return 0;
}

int Run(const std::string& cmd, const Args& a) {
    if (cmd == "post") return Post(a);
    if (cmd == "postthread") return PostThread(a);
    if (cmd == "postatom") return PostAtom(a);
    if (cmd == "posthex") return PostHex(a);
    if (cmd == "postnames") return PostNames(a);
    if (cmd == "atomroom") return AtomRoom();
    if (cmd == "dde") return Dde(a);
    if (cmd == "ddereq") return DdeRequest(a);
    if (cmd == "waitwin") return WaitWindow(a);
    if (cmd == "box") return Box(a);
    if (cmd == "boxes") return Boxes(a);
    if (cmd == "close") return Close(a);
    if (cmd == "waitlog") return WaitLog(a);
    if (cmd == "readlog") return ReadLog(a);
    if (cmd == "fakeadmin") return FakeAdmin(a);
    if (cmd == "flag") return Flag(a);
    if (cmd == "prefs") return Prefs(a);
    if (cmd == "reg") return Reg(a);
    if (cmd == "marks") return Marks();
    if (cmd == "press") return Press(a);
    if (cmd == "broadcast") return Broadcast(a);
    if (cmd == "resumed") return Resumed();
    if (cmd == "tray") return Tray(a);
    if (cmd == "trayclick") return TrayClick(a);
    if (cmd == "menu") return Menu(a);
    if (cmd == "text") return Text(a);
    if (cmd == "answers") return Answers(a);
    if (cmd == "window") return ShowWindowFor(a);
    if (cmd == "shown") {
        if (a.size() < 2) return 2;
        HWND hwnd = FindWindowA(a[0].c_str(), a[1].c_str());
        return hwnd && IsWindowVisible(hwnd) ? 0 : 1;
    }
    std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (RunningAsSettings()) return RecordSettingsStart();
    if (argc < 2) {
        std::fprintf(stderr, "usage: tvclient <command> [arguments]\n");
        return 2;
    }
    try {
        return Run(argv[1], Args(argv + 2, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
