/*
 * Routes the datagram engine's socket notifications from the component window into the engine, and
 * maps each property onto the engine, passing every setter's result code to Raise. Getters read
 * the engine back; only the setters, SetDataToSend among them, reach the socket.
 */
#include "internet/extra/TinetDgram.h"

void TinetDgram::CtlProc(TMessage& message) {
    // Core is tested before Engine() is used, and InetCore's destructor clears it, so late
    // notifications fall through to InetCore::CtlProc. WParam carries the socket and LParam the
    // event.
    if (Core && message.Msg == Engine().EventMessage()) {
        Engine().OnSocketEvent(static_cast<SOCKET>(message.WParam), message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

bool TinetDgram::GetAcceptData() const { return Engine().GetAcceptData(); }
void TinetDgram::SetAcceptData(bool v) { Raise(Engine().SetAcceptData(v)); }
bool TinetDgram::GetActive() const { return Engine().GetActive(); }
void TinetDgram::SetActive(bool v) { Raise(Engine().SetActive(v)); }
void TinetDgram::SetDataToSend(const AnsiString& bytes) {
    Raise(Engine().Send(bytes.data(), static_cast<uint32_t>(bytes.size())));
}
// A null pointer sends zero bytes, whatever length says.
void TinetDgram::SetDataToSend(const char* bytes, uint16_t length) { Raise(Engine().Send(bytes, bytes ? length : 0)); }
uint16_t TinetDgram::GetInBufferSize() const { return Engine().GetInBufferSize(); }
void TinetDgram::SetInBufferSize(uint16_t v) { Raise(Engine().SetInBufferSize(v)); }
uint16_t TinetDgram::GetOutBufferSize() const { return Engine().GetOutBufferSize(); }
void TinetDgram::SetOutBufferSize(uint16_t v) { Raise(Engine().SetOutBufferSize(v)); }
void TinetDgram::SetLocalHost(const AnsiString& v) { Raise(Engine().SetLocalHost(v.c_str())); }
AnsiString TinetDgram::GetRemoteHost() { return Engine().GetRemoteHost(); }
void TinetDgram::SetRemoteHost(const AnsiString& v) { Raise(Engine().SetRemoteHost(v.c_str())); }
uintptr_t TinetDgram::GetSocketHandle() const { return Engine().GetSocketHandle(); }
