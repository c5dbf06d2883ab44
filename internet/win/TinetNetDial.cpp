/*
 * Wraps a CNetDial engine as a component, attached in the constructor and detached in the
 * destructor. Dial events arrive as a registered window message that CtlProc forwards to the
 * engine. Engine callbacks come back through the Fire methods, which turn null C strings into
 * empty AnsiStrings and run the handler under Guarded.
 */
#include "internet/TinetNetDial.h"

namespace {
// Null becomes an empty string, so handlers always receive a usable AnsiString.
AnsiString Text(const char* s) { return AnsiString(s ? s : ""); }
}  // namespace

TinetNetDial::TinetNetDial(TComponent* owner, bool designing) : TInetComponent(owner, designing) {
    const UINT registered = RegisterWindowMessageA("RasDialEvent");
    // RegisterWindowMessageA returns 0 when registration fails; a fixed message number is used
    // then, so CtlProc still has a number to compare against.
    m_dialEventMessage = registered ? registered : 52429;
    CNetDial* core = new CNetDial;
    core->Events = this;
    AttachCore(core, "NetDial");
}

TinetNetDial::~TinetNetDial() { DetachCore(); }

TNTDActions TinetNetDial::GetAction() const { return static_cast<TNTDActions>(Engine().GetAction()); }

void TinetNetDial::SetAction(TNTDActions action) { Raise(Engine().DoAction(action)); }

void TinetNetDial::CtlProc(TMessage& message) {
    // Compares with the number chosen in the constructor. The engine receives the message number
    // along with both parameters, and the base handler is skipped.
    if (message.Msg == m_dialEventMessage && Core) {
        Engine().OnRasDialEvent(message.Msg, message.WParam, message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

void TinetNetDial::FireConnectedEntry(uint32_t handle, const char* entry, const char* deviceName,
                                      const char* deviceType, const char* statusText) {
    if (!OnConnectedEntry) return;
    Guarded("dial-up connection event", [&] {
        // Every text argument goes through Text, so any of them may be null.
        OnConnectedEntry(this, handle, Text(entry), Text(deviceName), Text(deviceType), Text(statusText));
    });
}

void TinetNetDial::FirePhonebookEntry(const char* entry) {
    if (!OnPhonebookEntry) return;
    Guarded("dial-up phone-book event", [&] { OnPhonebookEntry(this, Text(entry)); });
}

void TinetNetDial::FireStatus(uint32_t operation, uint32_t statusCode, const char* operationText,
                              const char* statusText) {
    if (!OnStatus) return;
    Guarded("dial-up status event", [&] {
        OnStatus(this, operation, statusCode, Text(operationText), Text(statusText));
    });
}
