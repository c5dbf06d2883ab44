// A stand-in socket library for the loader tests: its start-up answers what the test tells it
// to, and it counts start-ups and clean-ups. Loaded through the components' WinsockPath.
#include <windows.h>

namespace {
int g_result = 0;
WORD g_version = 0x0101;
int g_startups = 0;
int g_cleanups = 0;
}  // namespace

extern "C" {

// WSADATA of Windows Sockets 1.1 as the 32-bit library fills it.
struct FakeWsaData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

__declspec(dllexport) void FakeWsockConfigure(int result, WORD version) {
    g_result = result;
    g_version = version;
    g_startups = 0;
    g_cleanups = 0;
}

__declspec(dllexport) void FakeWsockCounts(int* startups, int* cleanups) {
    *startups = g_startups;
    *cleanups = g_cleanups;
}

int __stdcall FakeStartup(WORD, FakeWsaData* data) {
    if (g_result != 0) return g_result;
    ++g_startups;
    ZeroMemory(data, sizeof *data);
    data->wVersion = g_version;
    data->wHighVersion = 0x0202;
    lstrcpyA(data->szDescription, "Fake Winsock");
    lstrcpyA(data->szSystemStatus, "Running");
    data->iMaxSockets = 7;
    data->iMaxUdpDg = 512;
    return 0;
}

int __stdcall FakeCleanup() {
    ++g_cleanups;
    return 0;
}

int __stdcall FakeGetLastError() { return 0; }

}  // extern "C"
