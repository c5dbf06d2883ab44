// A test build of the Remote Access Service library (rasapi32.dll) for the dial-up tests: the
// phone book, the outcome of each dial and the connections that exist are scripted by the
// file "rasapi32.txt" beside the library, read anew on every call:
//
//     entry <name> <outcome>      a phone-book entry; outcome 0 connects, any other code is
//                                 the error the dial ends with (676 busy, 678 no answer, ...)
//     connection <handle> <name>  a connection that exists already (until hung up)
//
// Dials made here add connections of their own. Every call that changes something or asks
// for credentials is written to "rasapi32.log" beside the library, one line each:
// "credentials <entry>", "dial <entry>", "hangup <handle>". Loaded under Wine with
// WINEDLLOVERRIDES=rasapi32=n,b from the folder of the program or the current folder.
#include <windows.h>

#include "internet/ctlclass/NetDialText.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kInvalidHandle = 6, kBufferTooSmall = 603, kEntryNotFound = 623,
                kInvalidSize = 632;

struct Entry {
    std::string Name;
    DWORD Outcome = 0;
};
struct Connection {
    uint32_t Handle = 0;
    std::string Name;
};

HMODULE g_module = nullptr;
CRITICAL_SECTION g_lock;
std::vector<Connection> g_dialed;     // connections made by dials in this process
std::set<uint32_t> g_hungUp;          // scripted connections hung up in this process
uint32_t g_nextHandle = 0x5000;

std::string Beside(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(g_module, path, MAX_PATH);
    std::string s(path);
    const size_t slash = s.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : s.substr(0, slash + 1)) + name;
}

void Note(const std::string& line) {
    std::ofstream out(Beside("rasapi32.log"), std::ios::app | std::ios::binary);
    out << line << "\n";
}

void ReadScript(std::vector<Entry>& entries, std::vector<Connection>& scripted) {
    std::ifstream in(Beside("rasapi32.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "entry") {
            Entry e;
            fields >> e.Name >> e.Outcome;
            entries.push_back(e);
        } else if (kind == "connection") {
            Connection c;
            fields >> c.Handle >> c.Name;
            scripted.push_back(c);
        }
    }
}

// Every connection that exists now.
std::vector<Connection> Connections() {
    std::vector<Entry> entries;
    std::vector<Connection> scripted;
    ReadScript(entries, scripted);
    std::vector<Connection> all;
    for (const Connection& c : scripted)
        if (!g_hungUp.count(c.Handle)) all.push_back(c);
    all.insert(all.end(), g_dialed.begin(), g_dialed.end());
    return all;
}

const Entry* FindEntry(const std::vector<Entry>& entries, const char* name) {
    for (const Entry& e : entries)
        if (e.Name == name) return &e;
    return nullptr;
}

void Copy(char* to, size_t size, const std::string& from) {
    std::strncpy(to, from.c_str(), size - 1);
    to[size - 1] = '\0';
}

struct Lock {
    Lock() { EnterCriticalSection(&g_lock); }
    ~Lock() { LeaveCriticalSection(&g_lock); }
};

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        InitializeCriticalSection(&g_lock);
    }
    return TRUE;
}

DWORD WINAPI RasEnumEntriesA(const char*, const char*, RasEntryName* buffer, DWORD* size, DWORD* count) {
    Lock lock;
    if (!buffer || !size || !count || buffer->dwSize != sizeof(RasEntryName)) return kInvalidSize;
    std::vector<Entry> entries;
    std::vector<Connection> scripted;
    ReadScript(entries, scripted);
    const DWORD need = static_cast<DWORD>(entries.size() * sizeof(RasEntryName));
    *count = static_cast<DWORD>(entries.size());
    if (*size < need) {
        *size = need;
        return kBufferTooSmall;
    }
    *size = need;
    for (size_t i = 0; i < entries.size(); ++i) {
        buffer[i].dwSize = sizeof(RasEntryName);
        Copy(buffer[i].szEntryName, sizeof buffer[i].szEntryName, entries[i].Name);
    }
    return 0;
}

DWORD WINAPI RasEnumConnectionsA(RasConn* buffer, DWORD* size, DWORD* count) {
    Lock lock;
    if (!buffer || !size || !count || buffer->dwSize != sizeof(RasConn)) return kInvalidSize;
    const std::vector<Connection> all = Connections();
    const DWORD need = static_cast<DWORD>(all.size() * sizeof(RasConn));
    *count = static_cast<DWORD>(all.size());
    if (*size < need) {
        *size = need;
        return kBufferTooSmall;
    }
    *size = need;
    for (size_t i = 0; i < all.size(); ++i) {
        std::memset(&buffer[i], 0, sizeof buffer[i]);
        buffer[i].dwSize = sizeof(RasConn);
        buffer[i].hrasconn = all[i].Handle;
        Copy(buffer[i].szEntryName, sizeof buffer[i].szEntryName, all[i].Name);
        Copy(buffer[i].szDeviceType, sizeof buffer[i].szDeviceType, "modem");
        Copy(buffer[i].szDeviceName, sizeof buffer[i].szDeviceName, "Test Modem");
    }
    return 0;
}

DWORD WINAPI RasGetConnectStatusA(uint32_t handle, RasConnStatus* status) {
    Lock lock;
    if (!status || status->dwSize != sizeof(RasConnStatus)) return kInvalidSize;
    for (const Connection& c : Connections()) {
        if (c.Handle != handle) continue;
        status->rasconnstate = RasStateConnected;
        status->dwError = 0;
        Copy(status->szDeviceType, sizeof status->szDeviceType, "modem");
        Copy(status->szDeviceName, sizeof status->szDeviceName, "Test Modem");
        return 0;
    }
    return kInvalidHandle;
}

DWORD WINAPI RasHangUpA(uint32_t handle) {
    Lock lock;
    Note("hangup " + std::to_string(handle));
    g_hungUp.insert(handle);
    for (size_t i = 0; i < g_dialed.size(); ++i) {
        if (g_dialed[i].Handle == handle) {
            g_dialed.erase(g_dialed.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return 0;
}

DWORD WINAPI RasGetCredentialsA(const char*, const char* entry, RasCredentials* credentials) {
    Lock lock;
    if (!credentials || credentials->dwSize != sizeof(RasCredentials)) return kInvalidSize;
    std::vector<Entry> entries;
    std::vector<Connection> scripted;
    ReadScript(entries, scripted);
    Note(std::string("credentials ") + (entry ? entry : ""));
    if (!entry || !FindEntry(entries, entry)) return kEntryNotFound;
    credentials->dwMask = 3;  // no domain stored
    Copy(credentials->szUserName, sizeof credentials->szUserName, "dialuser");
    Copy(credentials->szPassword, sizeof credentials->szPassword, "dialpass");
    return 0;
}

DWORD WINAPI RasGetEntryDialParamsA(const char*, RasDialParams* params, BOOL* hasPassword) {
    Lock lock;
    if (!params || params->dwSize != sizeof(RasDialParams)) return kInvalidSize;
    std::vector<Entry> entries;
    std::vector<Connection> scripted;
    ReadScript(entries, scripted);
    Note(std::string("credentials ") + params->szEntryName);
    if (!FindEntry(entries, params->szEntryName)) return kEntryNotFound;
    Copy(params->szUserName, sizeof params->szUserName, "dialuser");
    Copy(params->szPassword, sizeof params->szPassword, "dialpass");
    if (hasPassword) *hasPassword = TRUE;
    return 0;
}

DWORD WINAPI RasDialA(void*, const char*, RasDialParams* params, DWORD notifierType, void* notifier,
                      uint32_t* handle) {
    Lock lock;
    if (!params || !handle || params->dwSize != sizeof(RasDialParams)) return kInvalidSize;
    std::vector<Entry> entries;
    std::vector<Connection> scripted;
    ReadScript(entries, scripted);
    const std::string name = params->szEntryName[0] ? params->szEntryName : params->szPhoneNumber;
    Note("dial " + name);
    const Entry* entry = FindEntry(entries, name.c_str());
    if (!entry) return kEntryNotFound;
    *handle = ++g_nextHandle;
    const DWORD outcome = entry->Outcome;
    if (outcome == 0) g_dialed.push_back(Connection{*handle, name});
    // Progress goes to the window as the dial would report it, in order.
    if (notifierType == 0xFFFFFFFFu && notifier) {
        HWND window = static_cast<HWND>(notifier);
        const UINT message = RegisterWindowMessageA("RasDialEvent");
        PostMessageA(window, message, 0, 0);  // open port
        PostMessageA(window, message, 2, 0);  // connect device
        if (outcome) {
            PostMessageA(window, message, 2, static_cast<LPARAM>(outcome));
        } else {
            PostMessageA(window, message, 14, 0);  // authenticated
            PostMessageA(window, message, RasStateConnected, 0);
        }
    }
    return 0;
}

}  // extern "C"
