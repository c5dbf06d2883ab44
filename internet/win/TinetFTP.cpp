/*
 * Wraps a CFTP engine as a component. The constructor creates the engine, makes itself the
 * engine's event sink and attaches it, and the destructor detaches it again. Property getters and
 * setters pass straight through to the engine, and each setter whose engine call returns a status
 * hands that status to Raise. Socket notifications arrive as window messages in CtlProc. They go
 * to the control connection when the handle matches it, and to the data channel's listening socket
 * otherwise. The engine reports progress through the Fire methods, each of which does nothing
 * without a handler and runs the handler under Guarded.
 */
#include "internet/TinetFTP.h"

TinetFTP::TinetFTP(TComponent* owner, bool designing) : TInetSocketComponent(owner, designing) {
    CFTP* core = new CFTP;
    // The engine's events point back at this component, so engine events reach the Fire methods
    // below.
    core->Events = this;
    AttachCore(core, "FTP");
}

TinetFTP::~TinetFTP() {
    // Pairs with AttachCore in the constructor.
    DetachCore();
}

void TinetFTP::CtlProc(TMessage& message) {
    // Only socket messages are handled here, and only while a core is attached; every other
    // message, and any socket message arriving with no core, falls through to InetCore::CtlProc.
    if (message.Msg == SocketEventMessage && Core) {
        CFTP& ftp = Engine();
        // WParam names the socket the notification is about; LParam is passed on untouched as the
        // event.
        const SOCKET s = static_cast<SOCKET>(message.WParam);
        // The INVALID_SOCKET test keeps a notification from matching a control socket that is not
        // open; any socket that does not match is handed to the data channel's listener.
        if (ftp.GetSocketHandle() != INVALID_SOCKET && s == ftp.GetSocketHandle())
            ftp.OnSocketEvent(s, message.LParam);
        else
            ftp.DataChannel().OnListenSocketEvent(s, message.LParam);
        // A result of 0 marks the message handled, and returning here skips the base handler.
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

TFTPActions TinetFTP::GetAction() const { return static_cast<TFTPActions>(Engine().GetAction()); }
// Setting Action starts that action on the engine; its status goes to Raise.
void TinetFTP::SetAction(TFTPActions action) { Raise(Engine().DoAction(action)); }
AnsiString TinetFTP::GetAltFile() const { return Engine().GetAltFile(); }
void TinetFTP::SetAltFile(const AnsiString& v) { Engine().SetAltFile(v.c_str()); }
AnsiString TinetFTP::GetLastReply() const { return Engine().LastReply(); }
AnsiString TinetFTP::GetLocalFile() const { return Engine().GetLocalFile(); }
void TinetFTP::SetLocalFile(const AnsiString& v) { Engine().SetLocalFile(v.c_str()); }
bool TinetFTP::GetPassive() const { return Engine().GetPassive(); }
void TinetFTP::SetPassive(bool v) { Engine().SetPassive(v); }
AnsiString TinetFTP::GetPassword() const { return Engine().GetPassword(); }
void TinetFTP::SetPassword(const AnsiString& v) { Engine().SetPassword(v.c_str()); }
AnsiString TinetFTP::GetRemoteFile() const { return Engine().GetRemoteFile(); }
void TinetFTP::SetRemoteFile(const AnsiString& v) { Engine().SetRemoteFile(v.c_str()); }
AnsiString TinetFTP::GetRemoteHost() { return Engine().GetRemoteHost(); }
void TinetFTP::SetRemoteHost(const AnsiString& v) { Raise(Engine().SetRemoteHost(v.c_str())); }
AnsiString TinetFTP::GetRemotePath() { return Engine().GetRemotePath(); }
void TinetFTP::SetRemotePath(const AnsiString& v) { Raise(Engine().SetRemotePath(v.c_str())); }
uint16_t TinetFTP::GetRemotePort() const { return Engine().GetRemotePort(); }
void TinetFTP::SetRemotePort(uint16_t port) { Raise(Engine().SetRemotePort(port)); }
uint32_t TinetFTP::GetStartByte() const { return Engine().GetStartByte(); }
void TinetFTP::SetStartByte(uint32_t v) { Engine().SetStartByte(v); }
TFTPTransferModes TinetFTP::GetTransferMode() const { return static_cast<TFTPTransferModes>(Engine().GetTransferMode()); }
void TinetFTP::SetTransferMode(TFTPTransferModes mode) { Raise(Engine().SetTransferMode(mode)); }
AnsiString TinetFTP::GetUser() const { return Engine().GetUser(); }
void TinetFTP::SetUser(const AnsiString& v) { Engine().SetUser(v.c_str()); }
void TinetFTP::SetCommand(const AnsiString& command) { Raise(Engine().SetCommand(command.c_str())); }
uintptr_t TinetFTP::GetSocketHandle() const { return Engine().GetSocketHandle(); }
bool TinetFTP::GetConnected() const { return Engine().GetConnected(); }

void TinetFTP::FirePITrail(TPIDirections direction, const char* text) {
    if (!OnPITrail) return;
    Guarded("FTP trail event", [&] { OnPITrail(this, direction, AnsiString(text ? text : "")); });
}

void TinetFTP::FireStartTransfer() {
    if (!OnStartTransfer) return;
    Guarded("FTP start-transfer event", [&] { OnStartTransfer(this); });
}

void TinetFTP::FireTransfer(uint32_t bytes, const char* text, uint16_t length) {
    if (!OnTransfer) return;
    // A zero-terminated copy of exactly the piece, its length beside it.
    const AnsiString copy(text ? text : "", text ? length : 0);
    // A null text gives an empty copy of length 0, so the handler never gets a null pointer, and
    // the length passed is the copy's own size. The unsigned byte count is cast to signed 32 bits,
    // so counts above 2147483647 arrive negative.
    Guarded("FTP transfer event", [&] {
        OnTransfer(this, static_cast<int32_t>(bytes), copy.c_str(), static_cast<uint16_t>(copy.size()));
    });
}

void TinetFTP::FireEndTransfer() {
    if (!OnEndTransfer) return;
    Guarded("FTP end-transfer event", [&] { OnEndTransfer(this); });
}

void TinetFTP::FireDirList(const char* text, uint16_t length) {
    if (!OnDirList) return;
    // A listing line is cut to at most 120 characters: a 200-byte line reaches OnDirList as its
    // first 120.
    const AnsiString entry(text ? text : "", length < 120 ? length : 120);
    Guarded("FTP listing event", [&] { OnDirList(this, entry); });
}
