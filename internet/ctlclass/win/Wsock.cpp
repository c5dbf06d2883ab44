/*
 * Implements CWsock, the socket base class. It holds at most one reference on the shared socket
 * library, turns error codes into EInetCore exceptions or owner error events, and resolves host
 * text into the address used for the local host.
 */
#include "internet/ctlclass/IPPort.h"

#include "internet/ctlclass/CoreOwner.h"
#include "internet/ctlclass/SocketErrors.h"

#include <cstring>

CWsock::~CWsock() {
    // Gives back a reference only if this object took one, so the shared count stays balanced.
    if (m_winsockLoaded) UnloadWinsock();
    m_winsockLoaded = false;
}

bool CWsock::Init() {
    CCore::Init();
    m_winsockLoaded = false;
    m_localAddress = 0;
    m_host[0] = '\0';
    return true;
}

HWND CWsock::OwnerWindow() const { return Owner ? Owner->Window : nullptr; }

int CWsock::SetWinsockLoaded(bool loaded) {
    if (loaded) {
        // A failed load leaves m_winsockLoaded false, with the reason in WinsockInfo; 0 is
        // returned either way.
        if (!m_winsockLoaded) m_winsockLoaded = LoadWinsock();
    } else if (m_winsockLoaded) {
        UnloadWinsock();
        m_winsockLoaded = false;
    }
    return 0;
}

void CWsock::RaiseError(int code) const {
    if (code == 0) return;
    const AnsiString text = SocketCoreErrorText(code, LastErrorText());
    // The code is cut to 16 bits for the exception.
    throw EInetCore(static_cast<uint16_t>(code), text.c_str());
}

void CWsock::OnError(int code, const char* text) {
    if (Owner) Owner->FireError(static_cast<uint16_t>(code), text);
}

const char* CWsock::GetLocalHost() {
    if (m_localAddress) {
        in_addr a;
        a.s_addr = m_localAddress;
        const char* dotted = Winsock.inet_ntoa(a);
        if (dotted) {
            std::strncpy(m_host, dotted, sizeof m_host - 1);
            m_host[sizeof m_host - 1] = '\0';
            return m_host;
        }
    } else if (Winsock.gethostname(m_host, sizeof m_host - 1) == 0) {
        m_host[sizeof m_host - 1] = '\0';
        return m_host;
    }
    // On failure the error text is written into m_host and returned in place of a host name.
    SocketErrorText(Winsock.WSAGetLastError(), m_host, sizeof m_host);
    return m_host;
}

int CWsock::ResolveHost(const char* text, uint32_t& address) {
    address = 0;
    if (Winsock.WSAIsBlocking()) Winsock.WSACancelBlockingCall();
    const unsigned long dotted = Winsock.inet_addr(text);
    if (dotted != INADDR_NONE || std::strcmp(text, "255.255.255.255") == 0) {
        address = static_cast<uint32_t>(dotted);
        return 0;
    }
    const hostent* host = Winsock.gethostbyname(text);
    if (!host || !host->h_addr_list || !host->h_addr_list[0] || host->h_length < 4) {
        const int error = Winsock.WSAGetLastError();
        // With no library loaded, the address stays 0 and 0 is returned.
        if (error == WSANOTINITIALISED) return 0;
        return error ? error : WSAHOST_NOT_FOUND;
    }
    // Only the first four bytes of the first address listed are used.
    std::memcpy(&address, host->h_addr_list[0], 4);
    return 0;
}

int CWsock::SetLocalHost(const char* text) {
    if (!text || !*text) {
        m_localAddress = 0;
        return 0;
    }
    ClearLastErrorText();
    return ResolveHost(text, m_localAddress);
}
