// The socket library, loaded at run time by file name and started for Windows Sockets 1.1.
// Its entries are taken by their 1.1 ordinals into one process-wide table; until it is loaded
// (and again after the last user released it) every entry is a stub that fails the way its
// function documents, so a core that never loaded the library gets socket errors, not a crash.
#pragma once

#include <windows.h>
#include <winsock.h>

#include "classlib/AnsiString.h"

// The entries the cores call; every socket call goes through this table.
struct WinsockEntryTable {
    decltype(&::accept) accept;
    decltype(&::bind) bind;
    decltype(&::closesocket) closesocket;
    decltype(&::connect) connect;
    decltype(&::getpeername) getpeername;
    decltype(&::getsockname) getsockname;
    decltype(&::getsockopt) getsockopt;
    decltype(&::htonl) htonl;
    decltype(&::htons) htons;
    decltype(&::inet_addr) inet_addr;
    decltype(&::inet_ntoa) inet_ntoa;
    decltype(&::ioctlsocket) ioctlsocket;
    decltype(&::listen) listen;
    decltype(&::ntohl) ntohl;
    decltype(&::ntohs) ntohs;
    decltype(&::recv) recv;
    decltype(&::recvfrom) recvfrom;
    decltype(&::select) select;
    decltype(&::send) send;
    decltype(&::sendto) sendto;
    decltype(&::setsockopt) setsockopt;
    decltype(&::shutdown) shutdown;
    decltype(&::socket) socket;
    decltype(&::gethostbyaddr) gethostbyaddr;
    decltype(&::gethostbyname) gethostbyname;
    decltype(&::getprotobyname) getprotobyname;
    decltype(&::getprotobynumber) getprotobynumber;
    decltype(&::getservbyname) getservbyname;
    decltype(&::getservbyport) getservbyport;
    decltype(&::gethostname) gethostname;
    decltype(&::WSAAsyncSelect) WSAAsyncSelect;
    decltype(&::WSAAsyncGetHostByAddr) WSAAsyncGetHostByAddr;
    decltype(&::WSAAsyncGetHostByName) WSAAsyncGetHostByName;
    decltype(&::WSAAsyncGetProtoByNumber) WSAAsyncGetProtoByNumber;
    decltype(&::WSAAsyncGetProtoByName) WSAAsyncGetProtoByName;
    decltype(&::WSAAsyncGetServByPort) WSAAsyncGetServByPort;
    decltype(&::WSAAsyncGetServByName) WSAAsyncGetServByName;
    decltype(&::WSACancelAsyncRequest) WSACancelAsyncRequest;
    decltype(&::WSASetBlockingHook) WSASetBlockingHook;
    decltype(&::WSAUnhookBlockingHook) WSAUnhookBlockingHook;
    decltype(&::WSAGetLastError) WSAGetLastError;
    decltype(&::WSASetLastError) WSASetLastError;
    decltype(&::WSACancelBlockingCall) WSACancelBlockingCall;
    decltype(&::WSAIsBlocking) WSAIsBlocking;
    decltype(&::WSAStartup) WSAStartup;
    decltype(&::WSACleanup) WSACleanup;
    decltype(&::__WSAFDIsSet) WSAFDIsSet;
    // Not a Windows Sockets 1.1 entry: the event notice of Windows Sockets 2, where the
    // library offers it (see BindWinsock). A transfer that waits for its socket uses it when
    // it works, and select otherwise.
    int(WINAPI* WSAEventSelect)(SOCKET s, HANDLE event, long events);
};

extern WinsockEntryTable Winsock;

// Takes every entry the module exports by its ordinal; a missing one keeps its stub.
// WSAEventSelect is taken by name from the module, or, for the system's WSOCK32.DLL, from
// the Windows Sockets 2 library it is built on when that is loaded: their sockets are one.
void BindWinsock(HMODULE module);
// Puts every stub back.
void ResetWinsockStubs();

// Loads and starts the library for version 1.1; true on success. Every success counts one
// load that UnloadWinsock releases. On failure nothing stays counted and WinsockInfo tells why:
// "Could not load Winsock DLL.", "Version not supported.", "Network subsystem not ready.",
// "Incompatible Winsock version." or the socket error text of another start-up result.
bool LoadWinsock();
// Releases one load; the last release puts the stubs back. The module stays mapped.
void UnloadWinsock();

// What the last start-up reported ("" and "Down" while not started), and the library state.
AnsiString WinsockInfo();
AnsiString WinsockStatus();
unsigned WinsockMaxSockets();
unsigned WinsockMaxDatagramSize();
unsigned WinsockLoadCount();
// While loaded the module's full file name, else the configured name.
AnsiString GetWinsockPath();
// The file name to load from now on, for the whole process, cut to 100 characters; an empty
// text restores "WSOCK32.DLL". Returns 0.
int SetWinsockPath(const char* path);
