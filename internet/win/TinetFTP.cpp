#include "internet/TinetFTP.h"

#include "internet/ctlclass/WinsockLib.h"

#include <new>

TinetFTP::TinetFTP(TComponent* owner, bool designing) : InetCore(owner, designing) {
    CFTP* core = new CFTP;
    core->Events = this;
    AttachCore(core, "FTP");
}

TinetFTP::~TinetFTP() {
    DetachCore();
}

CFTP& TinetFTP::Ftp() const { return *static_cast<CFTP*>(Core); }

void TinetFTP::Raise(int code) const {
    if (code) Ftp().RaiseError(code);
}

void TinetFTP::CtlProc(TMessage& message) {
    if (message.Msg == SocketEventMessage && Core) {
        CFTP& ftp = Ftp();
        const SOCKET s = static_cast<SOCKET>(message.WParam);
        if (ftp.GetSocketHandle() != INVALID_SOCKET && s == ftp.GetSocketHandle())
            ftp.OnSocketEvent(s, message.LParam);
        else
            ftp.DataChannel().OnListenSocketEvent(s, message.LParam);
        message.Result = 0;
        return;
    }
    InetCore::CtlProc(message);
}

TFTPActions TinetFTP::GetAction() const { return static_cast<TFTPActions>(Ftp().GetAction()); }
void TinetFTP::SetAction(TFTPActions action) { Raise(Ftp().DoAction(action)); }
AnsiString TinetFTP::GetAltFile() const { return Ftp().GetAltFile(); }
void TinetFTP::SetAltFile(const AnsiString& v) { Ftp().SetAltFile(v.c_str()); }
AnsiString TinetFTP::GetLastReply() const { return Ftp().LastReply(); }
AnsiString TinetFTP::GetLocalFile() const { return Ftp().GetLocalFile(); }
void TinetFTP::SetLocalFile(const AnsiString& v) { Ftp().SetLocalFile(v.c_str()); }
AnsiString TinetFTP::GetLocalHost() { return Ftp().GetLocalHost(); }
bool TinetFTP::GetPassive() const { return Ftp().GetPassive(); }
void TinetFTP::SetPassive(bool v) { Ftp().SetPassive(v); }
AnsiString TinetFTP::GetPassword() const { return Ftp().GetPassword(); }
void TinetFTP::SetPassword(const AnsiString& v) { Ftp().SetPassword(v.c_str()); }
AnsiString TinetFTP::GetRemoteFile() const { return Ftp().GetRemoteFile(); }
void TinetFTP::SetRemoteFile(const AnsiString& v) { Ftp().SetRemoteFile(v.c_str()); }
AnsiString TinetFTP::GetRemoteHost() { return Ftp().GetRemoteHost(); }
void TinetFTP::SetRemoteHost(const AnsiString& v) { Raise(Ftp().SetRemoteHost(v.c_str())); }
AnsiString TinetFTP::GetRemotePath() { return Ftp().GetRemotePath(); }
void TinetFTP::SetRemotePath(const AnsiString& v) { Raise(Ftp().SetRemotePath(v.c_str())); }
uint16_t TinetFTP::GetRemotePort() const { return Ftp().GetRemotePort(); }
void TinetFTP::SetRemotePort(uint16_t port) { Raise(Ftp().SetRemotePort(port)); }
uint32_t TinetFTP::GetStartByte() const { return Ftp().GetStartByte(); }
void TinetFTP::SetStartByte(uint32_t v) { Ftp().SetStartByte(v); }
TFTPTransferModes TinetFTP::GetTransferMode() const { return static_cast<TFTPTransferModes>(Ftp().GetTransferMode()); }
void TinetFTP::SetTransferMode(TFTPTransferModes mode) { Raise(Ftp().SetTransferMode(mode)); }
AnsiString TinetFTP::GetUser() const { return Ftp().GetUser(); }
void TinetFTP::SetUser(const AnsiString& v) { Ftp().SetUser(v.c_str()); }
void TinetFTP::SetCommand(const AnsiString& command) { Raise(Ftp().SetCommand(command.c_str())); }
uintptr_t TinetFTP::GetSocketHandle() const { return Ftp().GetSocketHandle(); }
bool TinetFTP::GetConnected() const { return Ftp().GetConnected(); }

bool TinetFTP::GetWinsockLoaded() const { return Ftp().GetWinsockLoaded(); }
void TinetFTP::SetWinsockLoaded(bool loaded) { Raise(Ftp().SetWinsockLoaded(loaded)); }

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
    const AnsiString entry(text ? text : "", length < 120 ? length : 120);
    Guarded("FTP listing event", [&] { OnDirList(this, entry); });
}
