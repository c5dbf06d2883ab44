// The mailbox component. Every action is one call that returns when the exchange is over:
// popConnect logs on, MessageCount and TotalSize ask the server once per connection (STAT),
// MessageSize once per message number (LIST n), popRetrieve delivers a message as Header
// events, StartTransfer, one Transfer per body line and EndTransfer. Failures are raised as
// EInetCore (171 with the server's "-ERR" line); a count query that fails raises too.
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/POP.h"

class TinetPOP;
using TPOPNotifyEvent = std::function<void(TinetPOP* Sender)>;
using TPOPHeaderEvent = std::function<void(TinetPOP* Sender, const AnsiString& Field, const AnsiString& Value)>;
using TPOPPITrailEvent =
    std::function<void(TinetPOP* Sender, TPIDirections Direction, const AnsiString& Message)>;
using TPOPTransferEvent =
    std::function<void(TinetPOP* Sender, int32_t BytesTransferred, const char* Text, uint16_t lenText)>;

class TinetPOP : public TInetSocketComponent<CPOP>, private POPEvents {
public:
    explicit TinetPOP(TComponent* owner = nullptr, bool designing = false);
    ~TinetPOP() override;

    TPOPNotifyEvent OnEndTransfer;
    TPOPHeaderEvent OnHeader;
    TPOPPITrailEvent OnPITrail;
    TPOPNotifyEvent OnStartTransfer;
    TPOPTransferEvent OnTransfer;

    TPOPActions GetAction() const;
    void SetAction(TPOPActions action);
    uint32_t GetMessageCount();
    uint32_t GetTotalSize();
    uint32_t GetMessageSize();
    uint32_t GetMessageNumber() const;
    void SetMessageNumber(uint32_t v);
    uint16_t GetMaxLines() const;
    void SetMaxLines(uint16_t v);
    AnsiString GetUser() const;
    void SetUser(const AnsiString& v);
    AnsiString GetPassword() const;
    void SetPassword(const AnsiString& v);
    void SetCommand(const AnsiString& command);
    uint16_t GetMaxLineLength() const;
    void SetMaxLineLength(uint16_t v);
    AnsiString GetLastReply() const;
    AnsiString GetMailServer();
    void SetMailServer(const AnsiString& v);
    uint16_t GetMailPort() const;
    void SetMailPort(uint16_t port);
    uintptr_t GetSocketHandle() const;
    bool GetConnected() const;

private:
    void FirePITrail(TPIDirections direction, const char* text) override;
    void FireHeader(const char* field, const char* value) override;
    void FireStartTransfer() override;
    void FireTransfer(uint32_t bytes, const char* text, uint16_t length) override;
    void FireEndTransfer() override;
};
