// What the components do alike over the one core each owns, written once: reaching the core by
// its own type, raising a nonzero result of it as EInetCore, storing a text property in one of
// its text holders; and, for the components over a socket core, the socket library's
// properties and the routing of the hidden window's socket notifications to the core. What a
// property of one component means stays in that component.
#pragma once

#include "internet/InetCore.h"
#include "internet/ctlclass/DynStr.h"
#include "internet/ctlclass/WinsockLib.h"  // SOCKET

template <class CoreT>
class TInetComponent : public InetCore {
public:
    // The core, for what the component does not publish.
    CoreT& Engine() const { return *static_cast<CoreT*>(Core); }

protected:
    using InetCore::InetCore;

    void Raise(int code) const {
        if (code) Engine().RaiseError(code);
    }
    // A text property kept in one of the core's text holders (200 when it cannot take it).
    void Store(DynStr& field, const AnsiString& v) const { Raise(field.Set(v.c_str())); }
    // How much of a text a core's 16-bit length takes: all of it, or its first 65535 bytes.
    static uint16_t PieceLength(const AnsiString& s) {
        return static_cast<uint16_t>(s.size() < 0xFFFF ? s.size() : 0xFFFF);
    }
};

template <class CoreT>
class TInetSocketComponent : public TInetComponent<CoreT> {
public:
    // A load that fails raises nothing: WinsockLoaded stays false and WinsockInfo says why.
    bool GetWinsockLoaded() const { return this->Engine().GetWinsockLoaded(); }
    void SetWinsockLoaded(bool loaded) { this->Raise(this->Engine().SetWinsockLoaded(loaded)); }
    AnsiString GetLocalHost() const { return this->Engine().GetLocalHost(); }

    // The socket notifications go to the core; there is none once destruction has begun.
    void CtlProc(TMessage& message) override {
        if (message.Msg == SocketEventMessage) {
            if (this->Core) this->Engine().OnSocketEvent(static_cast<SOCKET>(message.WParam), message.LParam);
            message.Result = 0;
            return;
        }
        InetCore::CtlProc(message);
    }

protected:
    using TInetComponent<CoreT>::TInetComponent;
};
