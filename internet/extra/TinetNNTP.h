// The news client component. Every action is one call that returns when the exchange is
// over; any action but connect and disconnect connects first when needed (with AUTHINFO when
// User and Password are set). Listings arrive as GroupList and GroupOverview events, articles
// as Header, StartTransfer, Transfer and EndTransfer events. Failures are raised as EInetCore
// (181 with the server's reply line).
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/NNTP.h"

// Declared early so the event types below can name the sender.
class TinetNNTP;
using TNNTPNotifyEvent = std::function<void(TinetNNTP* Sender)>;
using TNNTPGroupListEvent = std::function<void(TinetNNTP* Sender, const AnsiString& Group, int32_t FirstArticle,
                                               int32_t LastArticle, bool CanPost)>;
using TNNTPGroupOverviewEvent = std::function<void(
    TinetNNTP* Sender, int32_t ArticleNumber, const AnsiString& Subject, const AnsiString& From,
    const AnsiString& ArticleDate, const AnsiString& MessageID, const AnsiString& References,
    int32_t ArticleSize, int32_t ArticleLines, const AnsiString& OtherHeaders)>;
using TNNTPHeaderEvent = std::function<void(TinetNNTP* Sender, const AnsiString& Field, const AnsiString& Value)>;
using TNNTPPITrailEvent = std::function<void(TinetNNTP* Sender, TPIDirections Direction, const AnsiString& Message)>;
using TNNTPTransferEvent =
    std::function<void(TinetNNTP* Sender, int32_t BytesTransferred, const char* Text, uint16_t lenText)>;

// NNTPEvents is a private base: the core can call the Fire overrides through that interface, but
// users of the component cannot.
class TinetNNTP : public TInetSocketComponent<CNNTP>, private NNTPEvents {
public:
    explicit TinetNNTP(TComponent* owner = nullptr, bool designing = false);
    ~TinetNNTP() override;

    TNNTPNotifyEvent OnEndTransfer;
    TNNTPGroupListEvent OnGroupList;
    TNNTPGroupOverviewEvent OnGroupOverview;
    TNNTPHeaderEvent OnHeader;
    TNNTPPITrailEvent OnPITrail;
    TNNTPNotifyEvent OnStartTransfer;
    TNNTPTransferEvent OnTransfer;

    TNNTPActions GetAction() const;
    void SetAction(TNNTPActions action);

    // Read-only counts and bounds: none of them has a setter.
    int32_t GetArticleCount() const;
    int32_t GetFirstArticle() const;
    int32_t GetLastArticle() const;
    AnsiString GetArticleText() const;
    void SetArticleText(const AnsiString& v);
    AnsiString GetAttachedFile() const;
    void SetAttachedFile(const AnsiString& v);
    AnsiString GetCheckDate() const;
    void SetCheckDate(const AnsiString& v);
    // Write-only: there is no getter.
    void SetCommand(const AnsiString& v);
    AnsiString GetCurrentArticle() const;
    void SetCurrentArticle(const AnsiString& v);
    AnsiString GetCurrentGroup() const;
    void SetCurrentGroup(const AnsiString& v);
    AnsiString GetFrom() const;
    void SetFrom(const AnsiString& v);
    // Read-only: there is no setter.
    AnsiString GetLastReply() const;
    uint16_t GetMaxHeaderLength() const;
    void SetMaxHeaderLength(uint16_t v);
    AnsiString GetNewsgroups() const;
    void SetNewsgroups(const AnsiString& v);
    uint16_t GetNewsPort() const;
    void SetNewsPort(uint16_t v);
    AnsiString GetNewsServer();
    void SetNewsServer(const AnsiString& v);
    AnsiString GetOrganization() const;
    void SetOrganization(const AnsiString& v);
    AnsiString GetOtherHeaders() const;
    void SetOtherHeaders(const AnsiString& v);
    AnsiString GetOverviewRange() const;
    void SetOverviewRange(const AnsiString& v);
    AnsiString GetPassword() const;
    void SetPassword(const AnsiString& v);
    AnsiString GetReferences() const;
    void SetReferences(const AnsiString& v);
    AnsiString GetReplyTo() const;
    void SetReplyTo(const AnsiString& v);
    AnsiString GetSubject() const;
    void SetSubject(const AnsiString& v);
    AnsiString GetUser() const;
    void SetUser(const AnsiString& v);
    uintptr_t GetSocketHandle() const;
    bool GetConnected() const;

private:
    // Private, so these are reached only through an NNTPEvents pointer or reference.
    void FireEndTransfer() override;
    // The interface passes article numbers as long, while OnGroupList takes int32_t.
    void FireGroupList(const char* group, long first, long last, bool canPost) override;
    void FireGroupOverview(const OverviewLine& line) override;
    void FireHeader(const char* field, const char* value) override;
    void FirePITrail(TPIDirections direction, const char* text) override;
    void FireStartTransfer() override;
    void FireTransfer(uint32_t bytes, const char* text, uint16_t length) override;
};
