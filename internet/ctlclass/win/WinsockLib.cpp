/*
 * Loads the Windows Sockets library at run time and routes every socket call through the global
 * Winsock table of function pointers. Until a load binds real entries, each entry is a stub that
 * fails, so callers run the same way whether or not the library is present. Loads are counted
 * under one critical section. The first load binds entries by ordinal, each load calls WSAStartup
 * for version 1.1, and releasing the last count puts the stubs back. The info text holds the
 * library's description after a successful load, or the reason the last load failed.
 */
#include "internet/ctlclass/WinsockLib.h"

#include "internet/ctlclass/SocketErrors.h"

#include <cstring>

namespace {

// The stubs: each fails as its function documents.
SOCKET WINAPI Stub_accept(SOCKET, sockaddr*, int*) { return INVALID_SOCKET; }
int WINAPI Stub_bind(SOCKET, const sockaddr*, int) { return SOCKET_ERROR; }
int WINAPI Stub_closesocket(SOCKET) { return SOCKET_ERROR; }
int WINAPI Stub_connect(SOCKET, const sockaddr*, int) { return SOCKET_ERROR; }
int WINAPI Stub_getpeername(SOCKET, sockaddr*, int*) { return SOCKET_ERROR; }
int WINAPI Stub_getsockname(SOCKET, sockaddr*, int*) { return SOCKET_ERROR; }
int WINAPI Stub_getsockopt(SOCKET, int, int, char*, int*) { return SOCKET_ERROR; }
u_long WINAPI Stub_htonl(u_long) { return 0; }
u_short WINAPI Stub_htons(u_short) { return 0; }
unsigned long WINAPI Stub_inet_addr(const char*) { return INADDR_NONE; }
char* WINAPI Stub_inet_ntoa(in_addr) { return nullptr; }
int WINAPI Stub_ioctlsocket(SOCKET, long, u_long*) { return SOCKET_ERROR; }
int WINAPI Stub_listen(SOCKET, int) { return SOCKET_ERROR; }
u_long WINAPI Stub_ntohl(u_long) { return 0; }
u_short WINAPI Stub_ntohs(u_short) { return 0; }
int WINAPI Stub_recv(SOCKET, char*, int, int) { return SOCKET_ERROR; }
int WINAPI Stub_recvfrom(SOCKET, char*, int, int, sockaddr*, int*) { return SOCKET_ERROR; }
int WINAPI Stub_select(int, fd_set*, fd_set*, fd_set*, const PTIMEVAL) { return SOCKET_ERROR; }
int WINAPI Stub_send(SOCKET, const char*, int, int) { return SOCKET_ERROR; }
int WINAPI Stub_sendto(SOCKET, const char*, int, int, const sockaddr*, int) { return SOCKET_ERROR; }
int WINAPI Stub_setsockopt(SOCKET, int, int, const char*, int) { return SOCKET_ERROR; }
int WINAPI Stub_shutdown(SOCKET, int) { return SOCKET_ERROR; }
SOCKET WINAPI Stub_socket(int, int, int) { return INVALID_SOCKET; }
hostent* WINAPI Stub_gethostbyaddr(const char*, int, int) { return nullptr; }
hostent* WINAPI Stub_gethostbyname(const char*) { return nullptr; }
protoent* WINAPI Stub_getprotobyname(const char*) { return nullptr; }
protoent* WINAPI Stub_getprotobynumber(int) { return nullptr; }
servent* WINAPI Stub_getservbyname(const char*, const char*) { return nullptr; }
servent* WINAPI Stub_getservbyport(int, const char*) { return nullptr; }
int WINAPI Stub_gethostname(char*, int) { return SOCKET_ERROR; }
int WINAPI Stub_WSAAsyncSelect(SOCKET, HWND, u_int, long) { return SOCKET_ERROR; }
HANDLE WINAPI Stub_WSAAsyncGetHostByAddr(HWND, u_int, const char*, int, int, char*, int) { return nullptr; }
HANDLE WINAPI Stub_WSAAsyncGetHostByName(HWND, u_int, const char*, char*, int) { return nullptr; }
HANDLE WINAPI Stub_WSAAsyncGetProtoByNumber(HWND, u_int, int, char*, int) { return nullptr; }
HANDLE WINAPI Stub_WSAAsyncGetProtoByName(HWND, u_int, const char*, char*, int) { return nullptr; }
HANDLE WINAPI Stub_WSAAsyncGetServByPort(HWND, u_int, int, const char*, char*, int) { return nullptr; }
HANDLE WINAPI Stub_WSAAsyncGetServByName(HWND, u_int, const char*, const char*, char*, int) { return nullptr; }
int WINAPI Stub_WSACancelAsyncRequest(HANDLE) { return SOCKET_ERROR; }
FARPROC WINAPI Stub_WSASetBlockingHook(FARPROC) { return nullptr; }
int WINAPI Stub_WSAUnhookBlockingHook() { return SOCKET_ERROR; }
// Reports that the library is not initialised, so code reading the last error after a stub call
// can tell that nothing is loaded; ResolveHost treats this code as no error.
int WINAPI Stub_WSAGetLastError() { return WSANOTINITIALISED; }
void WINAPI Stub_WSASetLastError(int) {}
int WINAPI Stub_WSACancelBlockingCall() { return SOCKET_ERROR; }
BOOL WINAPI Stub_WSAIsBlocking() { return FALSE; }
// If start-up reaches this stub because the module lacks that ordinal, LoadWinsock reports
// "Network subsystem not ready".
int WINAPI Stub_WSAStartup(WORD, LPWSADATA) { return WSASYSNOTREADY; }
int WINAPI Stub_WSACleanup() { return SOCKET_ERROR; }
int WINAPI Stub_WSAFDIsSet(SOCKET, fd_set*) { return 0; }
int WINAPI Stub_WSAEventSelect(SOCKET, HANDLE, long) { return SOCKET_ERROR; }

// Every entry with its Windows Sockets 1.1 ordinal.
#define TV_WINSOCK_ENTRIES(X)                                                                 \
    X(accept, 1) X(bind, 2) X(closesocket, 3) X(connect, 4) X(getpeername, 5)                  \
    X(getsockname, 6) X(getsockopt, 7) X(htonl, 8) X(htons, 9) X(inet_addr, 10)                \
    X(inet_ntoa, 11) X(ioctlsocket, 12) X(listen, 13) X(ntohl, 14) X(ntohs, 15) X(recv, 16)    \
    X(recvfrom, 17) X(select, 18) X(send, 19) X(sendto, 20) X(setsockopt, 21)                  \
    X(shutdown, 22) X(socket, 23) X(gethostbyaddr, 51) X(gethostbyname, 52)                    \
    X(getprotobyname, 53) X(getprotobynumber, 54) X(getservbyname, 55) X(getservbyport, 56)    \
    X(gethostname, 57) X(WSAAsyncSelect, 101) X(WSAAsyncGetHostByAddr, 102)                    \
    X(WSAAsyncGetHostByName, 103) X(WSAAsyncGetProtoByNumber, 104)                             \
    X(WSAAsyncGetProtoByName, 105) X(WSAAsyncGetServByPort, 106)                               \
    X(WSAAsyncGetServByName, 107) X(WSACancelAsyncRequest, 108) X(WSASetBlockingHook, 109)     \
    X(WSAUnhookBlockingHook, 110) X(WSAGetLastError, 111) X(WSASetLastError, 112)              \
    X(WSACancelBlockingCall, 113) X(WSAIsBlocking, 114) X(WSAStartup, 115) X(WSACleanup, 116)  \
    X(WSAFDIsSet, 151)

// Token pasting fills every listed entry, so each name in the list needs a Stub_ function with the
// same signature. WSAEventSelect has no 1.1 ordinal, so it is set separately.
WinsockEntryTable MakeStubTable() {
    WinsockEntryTable t;
#define TV_STUB(name, ordinal) t.name = Stub_##name;
    TV_WINSOCK_ENTRIES(TV_STUB)
#undef TV_STUB
    t.WSAEventSelect = Stub_WSAEventSelect;
    return t;
}

// The library's state. Task threads create and free components at the same time, so loads,
// releases and the texts are kept under one lock.
struct LibraryState {
    CRITICAL_SECTION lock;
    WSADATA data;
    HMODULE module = nullptr;
    // Number of loads still held. LoadWinsock raises it before start-up, so a failed start-up must
    // give it back through ReleaseLoad.
    unsigned count = 0;
    // Library name passed to LoadLibraryA; 101 bytes hold up to 100 characters plus the
    // terminator.
    char path[101] = "WSOCK32.DLL";
    AnsiString info;  // the description, or why the last load failed

    LibraryState() {
        InitializeCriticalSection(&lock);
        ResetData();
    }
    void ResetData() {
        std::memset(&data, 0, sizeof data);
        // After a reset, WinsockStatus reads "Down" and both size limits read 0.
        std::strcpy(data.szSystemStatus, "Down");
        info.clear();
    }
};

LibraryState& State() {
    // Constructed on the first call; C++11 guarantees this happens only once, even when threads
    // race to it.
    static LibraryState state;
    return state;
}

// Holds the library lock from construction to destruction, so every public function below releases
// it on each return path.
class Locked {
public:
    Locked() { EnterCriticalSection(&State().lock); }
    ~Locked() { LeaveCriticalSection(&State().lock); }
};

// Gives back one counted load. cleanup: the start-up of that load had succeeded, so the
// library is told that one user is gone; a failed start-up was never counted by the library.
void ReleaseLoad(bool cleanup) {
    LibraryState& s = State();
    // With nothing loaded, a release does nothing, so an extra unload cannot push the count below
    // zero.
    if (s.count == 0 || !s.module) return;
    --s.count;
    if (cleanup) {
        Winsock.WSACancelBlockingCall();
        Winsock.WSACleanup();
    }
    // ResetData also clears info, so callers that report a reason must set it after this call.
    s.ResetData();
    if (s.count == 0) {
        // The stubs go back before the module is forgotten, so calls made after the last release
        // fail; the next first load binds again.
        ResetWinsockStubs();
        s.module = nullptr;
    }
}

}  // namespace

// Filled with stubs during static initialisation, so calls made before any load fail instead of
// jumping through null pointers.
WinsockEntryTable Winsock = MakeStubTable();

void BindWinsock(HMODULE module) {
#define TV_BIND(name, ordinal)                                                               \
    if (FARPROC p = GetProcAddress(module, MAKEINTRESOURCEA(ordinal)))                        \
        Winsock.name = reinterpret_cast<decltype(Winsock.name)>(reinterpret_cast<void*>(p));
    // An entry whose ordinal the module does not export keeps its previous pointer, which is the
    // stub after a reset.
    TV_WINSOCK_ENTRIES(TV_BIND)
#undef TV_BIND
    FARPROC eventSelect = GetProcAddress(module, "WSAEventSelect");
    if (!eventSelect) {
        // Another vendor's 1.1 library has sockets of its own, which the system's Windows
        // Sockets 2 library must not be handed.
        char path[MAX_PATH];
        // Finds the file name after the last slash or backslash; for
        // "C:\\Windows\\System32\\WSOCK32.DLL", name points at "WSOCK32.DLL".
        const DWORD n = GetModuleFileNameA(module, path, sizeof path);
        const char* name = path + n;
        while (name > path && name[-1] != '\\' && name[-1] != '/') --name;
        // The lookup happens only when the path fit the buffer (n is neither 0 nor the full size)
        // and the name matches regardless of case. GetModuleHandleA finds ws2_32.dll only if it is
        // already loaded and adds no reference.
        HMODULE ws2 = n && n < sizeof path && lstrcmpiA(name, "wsock32.dll") == 0 ? GetModuleHandleA("ws2_32.dll") : nullptr;
        if (ws2) eventSelect = GetProcAddress(ws2, "WSAEventSelect");
    }
    if (eventSelect) Winsock.WSAEventSelect = reinterpret_cast<decltype(Winsock.WSAEventSelect)>(reinterpret_cast<void*>(eventSelect));
}

void ResetWinsockStubs() { Winsock = MakeStubTable(); }

bool LoadWinsock() {
    Locked locked;
    LibraryState& s = State();
    // Every call loads the library, so the reference is taken before counting; only the first load
    // keeps the handle.
    HMODULE module = LoadLibraryA(s.path);
    if (!module) {
        s.info = "Could not load Winsock DLL.";
        return false;
    }
    ++s.count;
    if (s.count == 1) {
        s.module = module;
        BindWinsock(module);
    } else {
        // One reference to the module is enough; it is never unmapped.
        FreeLibrary(module);
    }
    WSADATA data;
    std::memset(&data, 0, sizeof data);
    // 0x0101 asks for version 1.1 (low byte major, high byte minor).
    const int r = Winsock.WSAStartup(0x0101, &data);
    if (r != 0) {
        // Start-up failed, so the library never counted this user and is not told to clean up; the
        // message is set after ReleaseLoad because ReleaseLoad clears it.
        ReleaseLoad(false);
        if (r == WSAEINVAL || r == WSAVERNOTSUPPORTED)
            s.info = "Version not supported.";
        else if (r == WSASYSNOTREADY)
            s.info = "Network subsystem not ready.";
        else
            s.info = SocketErrorText(r);
        return false;
    }
    if (data.wVersion != 0x0101) {
        // Start-up succeeded, so the library counted this user and must be given a cleanup even
        // though the version is refused.
        ReleaseLoad(true);
        s.info = "Incompatible Winsock version.";
        return false;
    }
    s.data = data;
    // On success info becomes the library's own description text.
    s.info = data.szDescription;
    return true;
}

void UnloadWinsock() {
    Locked locked;
    ReleaseLoad(true);
}

AnsiString WinsockInfo() {
    Locked locked;
    return State().info;
}

AnsiString WinsockStatus() {
    Locked locked;
    return State().data.szSystemStatus;
}

unsigned WinsockMaxSockets() {
    Locked locked;
    return State().data.iMaxSockets;
}

unsigned WinsockMaxDatagramSize() {
    Locked locked;
    return State().data.iMaxUdpDg;
}

unsigned WinsockLoadCount() {
    Locked locked;
    return State().count;
}

AnsiString GetWinsockPath() {
    Locked locked;
    LibraryState& s = State();
    if (s.module) {
        char name[MAX_PATH];
        const DWORD n = GetModuleFileNameA(s.module, name, sizeof name);
        // At most 100 characters, matching what the stored path can hold.
        if (n > 0) return AnsiString(name, n < 100 ? n : 100);
    }
    // With no module loaded, the configured name is returned as written.
    return s.path;
}

int SetWinsockPath(const char* path) {
    Locked locked;
    LibraryState& s = State();
    // A null or empty path restores the default name; a longer path is cut to 100 characters. The
    // new name is used by the next LoadLibraryA.
    if (!path || !*path) path = "WSOCK32.DLL";
    std::strncpy(s.path, path, sizeof s.path - 1);
    s.path[sizeof s.path - 1] = '\0';
    return 0;
}
