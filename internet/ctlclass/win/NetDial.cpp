#include "internet/ctlclass/NetDial.h"

#include "internet/ctlclass/CoreOwner.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Texts the records hold, without their terminating zero.
constexpr size_t kCallbackNumberMax = 128, kDomainMax = 15, kPasswordMax = 256, kPathMax = 256,
                 kPhoneNumberMax = 128, kUserMax = 256;
// How long a hang-up may take to be confirmed by the library.
constexpr DWORD kHangUpLimitMs = 10000;
// RasEnumEntriesA / RasEnumConnectionsA: the record is too small; the size says how much.
constexpr DWORD kBufferTooSmall = 603;

void Copy(char* to, size_t size, const AnsiString& from) {
    std::strncpy(to, from.c_str(), size - 1);
    to[size - 1] = '\0';
}

// Wine's own library exports entry points that only end the calling process; its modules
// carry this mark where a native module has its DOS stub.
bool IsWineBuiltin(HMODULE module) {
    static const char kMark[] = "Wine builtin DLL";
    const char* image = reinterpret_cast<const char*>(module);
    return image && std::memcmp(image + 0x40, kMark, sizeof kMark - 1) == 0;
}

// An entry point of the library by name, as the type it is called through.
template <class F>
F Entry(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A block of at least one record of type R, asked of the library's list calls: `bytes` of
// zeroes (200 when that much cannot be had), its first record sized; null when even that
// fails. `bytes` comes back as the block's size.
template <class R>
std::unique_ptr<char[]> RecordBlock(DWORD& bytes) {
    std::unique_ptr<char[]> block(new (std::nothrow) char[bytes]());
    if (!block) {
        bytes = 200;
        block.reset(new (std::nothrow) char[bytes]());
    }
    if (block && bytes >= sizeof(R)) reinterpret_cast<R*>(block.get())->dwSize = sizeof(R);
    return block;
}

bool IsNt4OrLater() {
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    return GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 4;
}

}  // namespace

CNetDial::~CNetDial() {
    // A dial wait still on the stack must end.
    m_dialFinished = true;
}

bool CNetDial::Init() {
    CCore::Init();
    m_action = 0;
    CallbackNumber = Domain = Password = Phonebook = PhonebookEntry = PhoneNumber = User = "";
    const UINT registered = RegisterWindowMessageA("RasDialEvent");
    m_dialEventMessage = registered ? registered : 52429;
    return true;
}

void CNetDial::SetText(AnsiString& field, const AnsiString& value) {
    size_t limit = kPathMax;
    if (&field == &CallbackNumber) limit = kCallbackNumberMax;
    else if (&field == &Domain) limit = kDomainMax;
    else if (&field == &Password) limit = kPasswordMax;
    else if (&field == &PhoneNumber) limit = kPhoneNumberMax;
    else if (&field == &User) limit = kUserMax;
    field = value.size() > limit ? AnsiString(value.substr(0, limit)) : value;
}

int CNetDial::Fail(int code, const char* text) {
    if (text) {
        Copy(m_errorText, sizeof m_errorText, text);
    } else if ((code >= 600 && code <= 752) || code == 4096 || code == 4097 || code == 4098 ||
               code == 4099 || code == RasStateDisconnected) {
        RasStatusText(static_cast<uint32_t>(code), m_errorText, sizeof m_errorText);
    } else {
        Copy(m_errorText, sizeof m_errorText, SocketCoreErrorText(code, nullptr));
    }
    SetLastErrorText(m_errorText);
    return code;
}

void CNetDial::Status(uint32_t operation, uint32_t code, const char* operationText, const char* text) {
    if (Events) Events->FireStatus(operation, code, operationText, text);
}

int CNetDial::LoadRasApi() {
    if (!m_library) {
        m_library = LoadLibraryA("RASAPI32.DLL");
        if (!m_library) return Fail(ndNoLibrary, "Can't load the RASAPI library.");
    }
    // Kept for the life of the process once loaded.
    m_rasDial = Entry<RasDialFn>(m_library, "RasDialA");
    m_rasEnumEntries = Entry<RasEnumEntriesFn>(m_library, "RasEnumEntriesA");
    m_rasEnumConnections =
        Entry<RasEnumConnectionsFn>(m_library, "RasEnumConnectionsA");
    m_rasHangUp = Entry<RasHangUpFn>(m_library, "RasHangUpA");
    m_rasGetConnectStatus =
        Entry<RasGetConnectStatusFn>(m_library, "RasGetConnectStatusA");
    m_rasGetEntryDialParams =
        Entry<RasGetEntryDialParamsFn>(m_library, "RasGetEntryDialParamsA");
    m_rasGetCredentials = nullptr;
    if (IsNt4OrLater() && !IsWineBuiltin(m_library))
        m_rasGetCredentials = Entry<RasGetCredentialsFn>(m_library, "RasGetCredentialsA");
    const bool credentialsMissing = IsNt4OrLater() && !IsWineBuiltin(m_library) && !m_rasGetCredentials;
    if (!m_rasDial || !m_rasEnumEntries || !m_rasEnumConnections || !m_rasHangUp ||
        !m_rasGetConnectStatus || !m_rasGetEntryDialParams || credentialsMissing) {
        m_rasDial = nullptr;  // not bound: the next action tries again and fails the same way
        return Fail(ndNoFunctions, "Can't access the functions of RASAPI library. Corrupted file?");
    }
    return 0;
}

int CNetDial::DoAction(int action) {
    if (action != ntdIdle && !m_rasDial) {
        const int loaded = LoadRasApi();
        if (loaded) return loaded;
    }
    if (m_action != 0 && (m_action != ntdConnect || action != ntdIdle))
        return Fail(ieFtpBusy, "Busy performing current action.");
    ClearLastErrorText();
    m_errorText[0] = '\0';

    if (action == ntdIdle) {
        // During a dial: give it up. Its wait sees the dial finished, and failed.
        if (m_action == ntdConnect && m_dialHandle) {
            HangUpAndWait(m_dialHandle);
            if (!m_dialError) m_dialError = 631;  // "The port was disconnected by the user."
            m_dialFinished = true;
        }
        return 0;
    }

    CoreOwner::ActionScope scope(Owner);
    m_action = static_cast<uint8_t>(action);
    int result = 0;
    switch (action) {
    case ntdConnect: result = Dial(); break;
    case ntdDisconnect:
        if (Handle) result = HangUpAndWait(Handle);
        Handle = 0;
        break;
    case ntdListPhonebook: result = ListPhonebook(); break;
    case ntdListConnections: result = ListConnections(); break;
    default: break;
    }
    m_action = 0;
    return result;
}

int CNetDial::Dial() {
    std::unique_ptr<RasDialParams> params(new (std::nothrow) RasDialParams());
    if (!params) return Fail(ieOutOfMemory, "Out of memory.");
    params->dwSize = sizeof(RasDialParams);
    if (!PhonebookEntry.empty()) {
        Copy(params->szEntryName, sizeof params->szEntryName, PhonebookEntry);
        const char* book = Phonebook.empty() ? nullptr : Phonebook.c_str();
        if (m_rasGetCredentials) {
            RasCredentials credentials = {};
            credentials.dwSize = sizeof credentials;
            credentials.dwMask = 7;
            const DWORD r = m_rasGetCredentials(book, params->szEntryName, &credentials);
            if (r) return Fail(static_cast<int>(r));
            if (credentials.dwMask & 1) Copy(params->szUserName, sizeof params->szUserName, credentials.szUserName);
            if (credentials.dwMask & 2) Copy(params->szPassword, sizeof params->szPassword, credentials.szPassword);
            if (credentials.dwMask & 4) Copy(params->szDomain, sizeof params->szDomain, credentials.szDomain);
        } else {
            BOOL hasPassword = FALSE;
            const DWORD r = m_rasGetEntryDialParams(book, params.get(), &hasPassword);
            if (r) return Fail(static_cast<int>(r));
        }
    } else {
        Copy(params->szPhoneNumber, sizeof params->szPhoneNumber, PhoneNumber);
        Copy(params->szCallbackNumber, sizeof params->szCallbackNumber, CallbackNumber);
        Copy(params->szUserName, sizeof params->szUserName, User);
        Copy(params->szPassword, sizeof params->szPassword, Password);
        Copy(params->szDomain, sizeof params->szDomain, Domain);
    }

    m_dialFinished = false;
    m_dialError = 0;
    m_dialHandle = 0;
    const DWORD started = m_rasDial(nullptr, Phonebook.empty() ? nullptr : Phonebook.c_str(),
                                    params.get(), 0xFFFFFFFFu, Owner ? Owner->Window : nullptr,
                                    &m_dialHandle);
    if (started) {
        // The library may have made a handle even so; it must not stay open.
        if (m_dialHandle) HangUpAndWait(m_dialHandle);
        Handle = m_dialHandle;
        return Fail(static_cast<int>(started));
    }
    int waited = Owner ? Owner->WaitFor([this] { return m_dialFinished ? 0 : -1; }) : ieInterrupted;
    Handle = m_dialHandle;
    if (waited) {
        // Past the deadline or asked to stop: the half-made connection is hung up.
        if (m_dialHandle) HangUpAndWait(m_dialHandle);
        return Fail(waited);
    }
    // A dial that ended in failure is no connection: its code is the action's result.
    if (m_dialError) return Fail(static_cast<int>(m_dialError));
    return 0;
}

int CNetDial::HangUpAndWait(uint32_t handle) {
    m_rasHangUp(handle);
    if (!Owner) return 0;
    const int waited = Owner->WaitFor(
        [this, handle] {
            RasConnStatus status = {};
            status.dwSize = sizeof status;
            const DWORD r = m_rasGetConnectStatus(handle, &status);
            if (r == RasInvalidHandle || (r == 0 && status.rasconnstate == RasStateDisconnected)) {
                Status(RasStateDisconnected, 0, "Disconnected", "OK");
                return 0;
            }
            // Any other refusal: the library can tell nothing more about this handle.
            if (r) return 0;
            char stateText[150], errorText[150];
            RasStatusText(status.rasconnstate, stateText, sizeof stateText);
            RasStatusText(status.dwError, errorText, sizeof errorText);
            Status(status.rasconnstate, status.dwError, stateText, errorText);
            return -1;
        },
        {}, kHangUpLimitMs);
    return waited ? Fail(waited) : 0;
}

int CNetDial::ListPhonebook() {
    const char* book = Phonebook.empty() ? nullptr : Phonebook.c_str();
    RasEntryName one = {};
    one.dwSize = sizeof one;
    DWORD size = sizeof one, count = 0;
    int result = static_cast<int>(m_rasEnumEntries(nullptr, book, &one, &size, &count));
    if (result == 0) {
        for (DWORD i = 0; i < count && i < 1; ++i)
            if (Events) Events->FirePhonebookEntry(one.szEntryName);
    } else if (size != 0) {
        // The library asks for room: a block of the size it names, its first record sized.
        DWORD bytes = size < sizeof(RasEntryName) ? DWORD(sizeof(RasEntryName)) : size;
        std::unique_ptr<char[]> block = RecordBlock<RasEntryName>(bytes);
        if (!block) return Fail(ieOutOfMemory, "Out of memory.");
        auto* entries = reinterpret_cast<RasEntryName*>(block.get());
        size = bytes;
        count = 0;
        result = static_cast<int>(m_rasEnumEntries(nullptr, book, entries, &size, &count));
        // Never read past the block, whatever the count says.
        const DWORD fits = bytes / sizeof(RasEntryName);
        for (DWORD i = 0; result == 0 && i < count && i < fits; ++i)
            if (Events) Events->FirePhonebookEntry(entries[i].szEntryName);
    }
    if (Events) Events->FirePhonebookEntry("");
    return result ? Fail(result) : 0;
}

int CNetDial::ListConnections() {
    RasConn one = {};
    one.dwSize = sizeof one;
    DWORD size = 0, count = 0;
    m_rasEnumConnections(&one, &size, &count);
    if (size == 0 || size < sizeof(RasConn)) size = 20 * sizeof(RasConn);
    DWORD bytes = size;
    std::unique_ptr<char[]> block = RecordBlock<RasConn>(bytes);
    if (!block) return Fail(ieOutOfMemory, "Out of memory.");
    auto* connections = reinterpret_cast<RasConn*>(block.get());
    size = bytes;
    count = 0;
    const int result = static_cast<int>(m_rasEnumConnections(connections, &size, &count));
    const DWORD fits = bytes / sizeof(RasConn);
    for (DWORD i = 0; result == 0 && i < count && i < fits; ++i) {
        RasConnStatus status = {};
        status.dwSize = sizeof status;
        m_rasGetConnectStatus(connections[i].hrasconn, &status);
        char stateText[150];
        RasStatusText(status.rasconnstate, stateText, sizeof stateText);
        status.szDeviceName[sizeof status.szDeviceName - 1] = '\0';
        status.szDeviceType[sizeof status.szDeviceType - 1] = '\0';
        connections[i].szEntryName[sizeof connections[i].szEntryName - 1] = '\0';
        if (Events)
            Events->FireConnectedEntry(connections[i].hrasconn, connections[i].szEntryName,
                                       status.szDeviceName, status.szDeviceType, stateText);
    }
    if (Events) Events->FireConnectedEntry(0, "", "", "", "");
    return result ? Fail(result) : 0;
}

void CNetDial::OnRasDialEvent(UINT message, WPARAM state, LPARAM error) {
    if (static_cast<uint16_t>(message) != static_cast<uint16_t>(m_dialEventMessage)) return;
    const uint32_t s = static_cast<uint32_t>(state);
    const uint32_t e = static_cast<uint32_t>(error);
    char stateText[150], errorText[150];
    RasStatusText(s, stateText, sizeof stateText);
    if (e) RasStatusText(e, errorText, sizeof errorText);
    else std::strcpy(errorText, "OK");
    Status(s, e, stateText, errorText);

    bool failed = false;
    if (s <= 17) {
        // progress only
    } else if (s == RasStateConnected) {
        m_dialFinished = true;
    } else if (s == RasStateDisconnected) {
        // A dial that ends disconnected made no connection.
        failed = true;
    } else if ((s >= 601 && s <= 752) || (s >= 4096 && s <= 4099)) {
        failed = true;
    }
    if (failed || e) {
        if (!m_dialError) m_dialError = e ? e : s;
        if (m_dialHandle) m_rasHangUp(m_dialHandle);
        m_dialFinished = true;
    }
}
