// What the dial-up core needs of the Remote Access Service without a Windows header: the
// records it hands to the library, laid out byte for byte as the library's ANSI entry points
// of Windows 95 and NT 4 take them, the dial states and the texts of states and error codes.
// Pure code, tested natively; the test build of the library uses the same layouts.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
// One phone-book entry as RasEnumEntriesA lists it (RASENTRYNAMEA).
struct RasEntryName {
    uint32_t dwSize;  // 264
    char szEntryName[257];
};
// One active connection as RasEnumConnectionsA lists it (RASCONNA).
struct RasConn {
    uint32_t dwSize;  // 412
    uint32_t hrasconn;
    char szEntryName[257];
    char szDeviceType[17];
    char szDeviceName[129];
};
// A connection's state (RASCONNSTATUSA).
struct RasConnStatus {
    uint32_t dwSize;  // 160
    uint32_t rasconnstate;
    uint32_t dwError;
    char szDeviceType[17];
    char szDeviceName[129];
};
// What a dial uses (RASDIALPARAMSA).
struct RasDialParams {
    uint32_t dwSize;  // 1052
    char szEntryName[257];
    char szPhoneNumber[129];
    char szCallbackNumber[129];
    char szUserName[257];
    char szPassword[257];
    char szDomain[16];
};
// An entry's stored credentials (RASCREDENTIALSA).
struct RasCredentials {
    uint32_t dwSize;  // 540
    uint32_t dwMask;  // 1 user name, 2 password, 4 domain
    char szUserName[257];
    char szPassword[257];
    char szDomain[16];
};
#pragma pack(pop)
static_assert(sizeof(RasEntryName) == 264, "RASENTRYNAMEA");
static_assert(sizeof(RasConn) == 412, "RASCONNA");
static_assert(sizeof(RasConnStatus) == 160, "RASCONNSTATUSA");
static_assert(sizeof(RasDialParams) == 1052, "RASDIALPARAMSA");
static_assert(sizeof(RasCredentials) == 540, "RASCREDENTIALSA");

// Dial states that end or pause a dial.
constexpr uint32_t RasStateConnected = 8192;
constexpr uint32_t RasStateDisconnected = 8193;
// RasGetConnectStatusA's answer for a handle that no longer exists.
constexpr uint32_t RasInvalidHandle = 6;

// The text of a dial state or a remote-access error code (compared as 16 bits): copies at most
// size - 1 characters into buffer; a code without a row gives "[<code>] (no description
// available)". Returns buffer.
char* RasStatusText(uint32_t code, char* buffer, size_t size);
