// The dial-up core: dials a phone-book entry or a bare number, hangs a connection up, lists
// the phone book and the active connections through the platform's Remote Access Service
// library, loaded at run time by name ("RASAPI32.DLL") with its entry points taken by name.
// No socket: a dial's progress arrives as the registered message "RasDialEvent" at the
// component's hidden window, which hands it to OnRasDialEvent.
#pragma once

#include <windows.h>

#include "classlib/AnsiString.h"
#include "internet/ctlclass/Core.h"
#include "internet/ctlclass/NetDialText.h"

enum TNTDActions : int {
    ntdIdle = 0, ntdConnect = 1, ntdDisconnect = 2, ntdListPhonebook = 3, ntdListConnections = 4,
};

// Codes of the dial-up core itself; the library's refusals keep their own (600 to 752).
enum NetDialErrorCode : int {
    ndNoLibrary = 300,    // "Can't load the RASAPI library."
    ndNoFunctions = 301,  // "Can't access the functions of RASAPI library. Corrupted file?"
};

// What the core reports to its component.
class NetDialEvents {
public:
    virtual ~NetDialEvents() = default;
    virtual void FireConnectedEntry(uint32_t handle, const char* entry, const char* deviceName,
                                    const char* deviceType, const char* statusText) = 0;
    virtual void FirePhonebookEntry(const char* entry) = 0;
    virtual void FireStatus(uint32_t operation, uint32_t statusCode, const char* operationText,
                            const char* statusText) = 0;
};

class CNetDial : public CCore {
public:
    ~CNetDial() override;
    bool Init() override;

    // Runs an action (TNTDActions); 0 or the code to raise (the last error text is its text).
    int DoAction(int action);
    int GetAction() const { return m_action; }

    // Texts, cut to the lengths the library's records hold.
    AnsiString CallbackNumber, Domain, Password, Phonebook, PhonebookEntry, PhoneNumber, User;
    void SetText(AnsiString& field, const AnsiString& value);
    // The connection that ntdDisconnect hangs up; ntdConnect leaves its dial's handle here.
    uint32_t Handle = 0;

    // The registered message of dial progress (52429 when registration failed).
    UINT DialEventMessage() const { return m_dialEventMessage; }
    // A dial's progress: wParam the dial state, lParam the error code (0 = none).
    void OnRasDialEvent(UINT message, WPARAM state, LPARAM error);

    NetDialEvents* Events = nullptr;

private:
    int LoadRasApi();
    int Dial();
    int ListPhonebook();
    int ListConnections();
    // Hangs handle up and polls its state until the library says it is gone, it reports
    // disconnected or refuses to answer; bounded by the action's deadline, a stop request and
    // kHangUpLimitMs.
    int HangUpAndWait(uint32_t handle);
    int Fail(int code, const char* text = nullptr);
    void Status(uint32_t operation, uint32_t code, const char* operationText, const char* text);

    using RasDialFn = DWORD(WINAPI*)(void*, const char*, RasDialParams*, DWORD, void*, uint32_t*);
    using RasEnumEntriesFn = DWORD(WINAPI*)(const char*, const char*, RasEntryName*, DWORD*, DWORD*);
    using RasEnumConnectionsFn = DWORD(WINAPI*)(RasConn*, DWORD*, DWORD*);
    using RasHangUpFn = DWORD(WINAPI*)(uint32_t);
    using RasGetConnectStatusFn = DWORD(WINAPI*)(uint32_t, RasConnStatus*);
    using RasGetEntryDialParamsFn = DWORD(WINAPI*)(const char*, RasDialParams*, BOOL*);
    using RasGetCredentialsFn = DWORD(WINAPI*)(const char*, const char*, RasCredentials*);

    uint8_t m_action = 0;
    char m_errorText[150] = {};
    uint32_t m_dialHandle = 0;
    HMODULE m_library = nullptr;
    bool m_dialFinished = false;
    // The failing code of the dial in progress, kept from its events (0 while none).
    uint32_t m_dialError = 0;
    UINT m_dialEventMessage = 52429;
    RasDialFn m_rasDial = nullptr;
    RasEnumEntriesFn m_rasEnumEntries = nullptr;
    RasEnumConnectionsFn m_rasEnumConnections = nullptr;
    RasHangUpFn m_rasHangUp = nullptr;
    RasGetConnectStatusFn m_rasGetConnectStatus = nullptr;
    RasGetEntryDialParamsFn m_rasGetEntryDialParams = nullptr;
    RasGetCredentialsFn m_rasGetCredentials = nullptr;
};
