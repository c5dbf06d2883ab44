// The mail-sending component. Every action is one call that returns when the exchange is over:
// set the header properties and the text, then write Action (smtpSend connects and greets
// when needed). Failures are raised as EInetCore (161 with the server's reply line when the
// server refuses). A refused BCc recipient does not end the send: it goes to OnError.
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/SMTP.h"

class TinetSMTP;
using TSMTPNotifyEvent = std::function<void(TinetSMTP* Sender)>;
using TSMTPPITrailEvent =
    std::function<void(TinetSMTP* Sender, TPIDirections Direction, const AnsiString& Message)>;
using TSMTPTransferEvent = std::function<void(TinetSMTP* Sender, int32_t BytesTransferred)>;

class TinetSMTP : public TInetSocketComponent<CSMTP>, private SMTPEvents {
public:
    explicit TinetSMTP(TComponent* owner = nullptr, bool designing = false);
    ~TinetSMTP() override;

    TSMTPNotifyEvent OnEndTransfer;
    TSMTPPITrailEvent OnPITrail;
    TSMTPNotifyEvent OnStartTransfer;
    TSMTPTransferEvent OnTransfer;

    TSMTPActions GetAction() const;
    void SetAction(TSMTPActions action);
    AnsiString GetFrom() const;
    void SetFrom(const AnsiString& v);
    AnsiString GetTo() const;
    void SetTo(const AnsiString& v);
    AnsiString GetCc() const;
    void SetCc(const AnsiString& v);
    AnsiString GetBCc() const;
    void SetBCc(const AnsiString& v);
    AnsiString GetReplyTo() const;
    void SetReplyTo(const AnsiString& v);
    AnsiString GetDate() const;
    void SetDate(const AnsiString& v);
    AnsiString GetSubject() const;
    void SetSubject(const AnsiString& v);
    AnsiString GetOtherHeaders() const;
    void SetOtherHeaders(const AnsiString& v);
    // Reads back dot-stuffed.
    AnsiString GetMessageText() const;
    void SetMessageText(const AnsiString& v);
    AnsiString GetAttachedFile() const;
    void SetAttachedFile(const AnsiString& v);
    AnsiString GetHello() const;
    void SetHello(const AnsiString& v);
    uint16_t GetMaxHeaderLength() const;
    void SetMaxHeaderLength(uint16_t v);
    void SetCommand(const AnsiString& command);
    AnsiString GetLastReply() const;
    AnsiString GetMailServer();
    void SetMailServer(const AnsiString& v);
    uint16_t GetMailPort() const;
    void SetMailPort(uint16_t port);
    uintptr_t GetSocketHandle() const;
    bool GetConnected() const;

private:
    void FirePITrail(TPIDirections direction, const char* text) override;
    void FireStartTransfer() override;
    void FireTransfer(uint32_t bytes) override;
    void FireEndTransfer() override;
};
