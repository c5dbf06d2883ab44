// Roots shared by every internet component: the protocol core base CCore, the exception the
// components raise, and the error codes of their own. Pure code: no Windows header.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/SysUtils.h"

#include <cstdint>

class CoreOwner;

// Codes below 10000 are the components' own; 10004 to 11004 are socket errors passed through.
enum InetErrorCode : int {
    ieOK = 0,
    ieRemotePortBusy = 100,    // RemotePort while a socket exists
    ieRemoteHostBusy = 101,    // RemoteHost while a socket exists
    ieRemoteHostZero = 102,    // connect to 0.0.0.0
    ieAlreadyConnected = 104,
    ieLocalPortBusy = 106,
    ieMaxLineSize = 112,       // MaxLineLength while a socket exists, or below 1
    ieTimeoutValue = 113,      // Timeout below one second
    ieRemotePortZero = 116,
    ieFtpReply = 141,          // the server refused or answered what we did not expect
    ieFtpEvent = 142,          // connect/disconnect trouble, Error event only
    ieFtpBusy = 143,
    ieFtpFileRead = 144,       // reading or seeking the local file of an upload
    ieFtpLocalFile = 145,      // upload precondition
    ieOutOfMemory = 200,
    ieInterrupted = 301,
    ieSendFileOpen = 302,
    ieAcceptFailed = 311,
    ieAcceptSelect = 312,
    // Local-file trouble of a download (the data channel's own codes).
    ieDataOpenRead = 3,
    ieDataOpenWrite = 4,
    ieDataNoFile = 5,
    ieSendFileRead = 6,
    ieDataWrite = 7,
    ieDataSeek = 8,
    // Socket codes the cores produce themselves.
    ieWouldBlock = 10035,
    ieNotSocket = 10038,
    ieNotConnected = 10057,
    ieTimedOut = 10060,
    ieNotInitialised = 10093,
};

// The exception of every internet component. Message is the decimal code, ": " and the text.
class EInetCore : public Exception {
public:
    EInetCore(uint16_t code, const char* text);
    const char* ClassName() const override { return "EInetCore"; }
    uint16_t Code;
};

// Root of every protocol core. A core holds the protocol state; the component that owns it
// forwards its properties and actions here and raises what comes back.
class CCore {
public:
    CCore() = default;
    virtual ~CCore() = default;
    CCore(const CCore&) = delete;
    CCore& operator=(const CCore&) = delete;

    // Clears the last error text; true when the core is usable.
    virtual bool Init();

    // The text that describes the last failure, or null when none was set.
    const char* LastErrorText() const { return m_hasError ? m_lastError.c_str() : nullptr; }
    void SetLastErrorText(const char* text);
    void ClearLastErrorText() { m_hasError = false; m_lastError.clear(); }

    // For cores without a socket: throws EInetCore for a nonzero code (200 "Out of memory.",
    // else the last error text or an empty one). Returns for 0.
    void RaiseError(int code) const;

    // The component that owns the core (its window, waits and Error event), or none.
    CoreOwner* Owner = nullptr;

private:
    AnsiString m_lastError;
    bool m_hasError = false;
};

// The text a socket core raises a nonzero code with: 301 "Interrupted.", 200 "Out of memory.",
// else the last error text when one is set, else the socket error text of the code.
AnsiString SocketCoreErrorText(int code, const char* lastError);
