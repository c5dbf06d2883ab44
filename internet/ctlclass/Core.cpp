/*
 * Builds the components' exception text and keeps a core's last error text, which RaiseError and
 * SocketCoreErrorText turn into a raised code or a message.
 */
#include "internet/ctlclass/Core.h"

#include "internet/ctlclass/SocketErrors.h"

EInetCore::EInetCore(uint16_t code, const char* text)
    : Exception(Format("%u: %s", static_cast<unsigned>(code), text ? text : "")), Code(code) {}

bool CCore::Init() {
    ClearLastErrorText();
    return true;
}

void CCore::SetLastErrorText(const char* text) {
    if (!text) {
        ClearLastErrorText();
        return;
    }
    m_lastError = text;
    m_hasError = true;
}

void CCore::RaiseError(int code) const {
    if (code == 0) return;
    if (code == ieOutOfMemory) throw EInetCore(static_cast<uint16_t>(code), "Out of memory.");
    // A code raised while no error text is set gets an empty text, since EInetCore takes null as
    // "".
    throw EInetCore(static_cast<uint16_t>(code), LastErrorText());
}

AnsiString SocketCoreErrorText(int code, const char* lastError) {
    if (code == ieInterrupted) return "Interrupted.";
    if (code == ieOutOfMemory) return "Out of memory.";
    if (lastError) return lastError;
    return SocketErrorText(code);
}
