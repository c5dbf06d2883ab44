#include "internet/extra/TinetDgram.h"

void TinetDgram::Raise(int code) const {
    if (code) Dgram().RaiseError(code);
}

void TinetDgram::CtlProc(TMessage& message) {
    if (Core && message.Msg == Dgram().EventMessage()) {
        Dgram().OnSocketEvent(static_cast<SOCKET>(message.WParam), message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

bool TinetDgram::GetAcceptData() const { return Dgram().GetAcceptData(); }
void TinetDgram::SetAcceptData(bool v) { Raise(Dgram().SetAcceptData(v)); }
bool TinetDgram::GetActive() const { return Dgram().GetActive(); }
void TinetDgram::SetActive(bool v) { Raise(Dgram().SetActive(v)); }
void TinetDgram::SetDataToSend(const AnsiString& bytes) {
    Raise(Dgram().Send(bytes.data(), static_cast<uint32_t>(bytes.size())));
}
void TinetDgram::SetDataToSend(const char* bytes, uint16_t length) { Raise(Dgram().Send(bytes, bytes ? length : 0)); }
uint16_t TinetDgram::GetInBufferSize() const { return Dgram().GetInBufferSize(); }
void TinetDgram::SetInBufferSize(uint16_t v) { Raise(Dgram().SetInBufferSize(v)); }
uint16_t TinetDgram::GetOutBufferSize() const { return Dgram().GetOutBufferSize(); }
void TinetDgram::SetOutBufferSize(uint16_t v) { Raise(Dgram().SetOutBufferSize(v)); }
AnsiString TinetDgram::GetLocalHost() { return Dgram().GetLocalHost(); }
void TinetDgram::SetLocalHost(const AnsiString& v) { Raise(Dgram().SetLocalHost(v.c_str())); }
AnsiString TinetDgram::GetRemoteHost() { return Dgram().GetRemoteHost(); }
void TinetDgram::SetRemoteHost(const AnsiString& v) { Raise(Dgram().SetRemoteHost(v.c_str())); }
uintptr_t TinetDgram::GetSocketHandle() const { return Dgram().GetSocketHandle(); }

bool TinetDgram::GetWinsockLoaded() const { return Dgram().GetWinsockLoaded(); }
void TinetDgram::SetWinsockLoaded(bool loaded) { Raise(Dgram().SetWinsockLoaded(loaded)); }
