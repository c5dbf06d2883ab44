// The FTP client component. Every action is one call that returns when the exchange is over:
// set the properties, then write Action. Failures are raised as EInetCore (141 with the
// server's reply line when the server refuses). Every command sent, reply line received and
// notice of the component goes to OnPITrail; a password is shown as "PASS ****".
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/FTP.h"

class TinetFTP;
using TNotifyEvent = std::function<void(TinetFTP* Sender)>;
using TFTPDirListEvent = std::function<void(TinetFTP* Sender, const AnsiString& DirEntry)>;
using TPITrailEvent =
    std::function<void(TinetFTP* Sender, TPIDirections Direction, const AnsiString& Message)>;
using TFTPTransferEvent = std::function<void(TinetFTP* Sender, int32_t BytesTransferred,
                                             const char* Text, uint16_t lenText)>;

class TinetFTP : public TInetSocketComponent<CFTP>, private FTPEvents {
public:
    explicit TinetFTP(TComponent* owner = nullptr, bool designing = false);
    ~TinetFTP() override;

    // Events, fired on the thread that uses the component, inside its actions.
    TFTPDirListEvent OnDirList;  // one listing line, at most 120 characters
    TNotifyEvent OnEndTransfer;
    TPITrailEvent OnPITrail;
    TNotifyEvent OnStartTransfer;
    TFTPTransferEvent OnTransfer;  // downloads without LocalFile carry the data

    TFTPActions GetAction() const;
    void SetAction(TFTPActions action);
    AnsiString GetAltFile() const;
    void SetAltFile(const AnsiString& v);
    AnsiString GetLastReply() const;
    AnsiString GetLocalFile() const;
    void SetLocalFile(const AnsiString& v);
    bool GetPassive() const;
    void SetPassive(bool v);
    AnsiString GetPassword() const;
    void SetPassword(const AnsiString& v);
    AnsiString GetRemoteFile() const;
    void SetRemoteFile(const AnsiString& v);
    AnsiString GetRemoteHost();
    void SetRemoteHost(const AnsiString& v);
    AnsiString GetRemotePath();
    void SetRemotePath(const AnsiString& v);
    uint16_t GetRemotePort() const;
    void SetRemotePort(uint16_t port);
    uint32_t GetStartByte() const;
    void SetStartByte(uint32_t v);
    TFTPTransferModes GetTransferMode() const;
    void SetTransferMode(TFTPTransferModes mode);
    AnsiString GetUser() const;
    void SetUser(const AnsiString& v);
    void SetCommand(const AnsiString& command);
    uintptr_t GetSocketHandle() const;
    bool GetConnected() const;

    // The control connection's notifications go to the core, the others to its data channel.
    void CtlProc(TMessage& message) override;

private:
    void FirePITrail(TPIDirections direction, const char* text) override;
    void FireStartTransfer() override;
    void FireTransfer(uint32_t bytes, const char* text, uint16_t length) override;
    void FireEndTransfer() override;
    void FireDirList(const char* text, uint16_t length) override;
};
