// The dial-up component. Every action is one call that returns when the exchange is over:
// ntdConnect dials PhonebookEntry (with the entry's stored credentials) or, without one,
// PhoneNumber with User, Password and Domain, and leaves the connection in Handle;
// ntdDisconnect hangs Handle up; ntdListPhonebook and ntdListConnections report each entry
// or connection through their events and end with an empty one. A dial that fails (busy, no
// answer, refused credentials) raises EInetCore with the remote-access code and its text.
// The library is loaded by name when the first action needs it: a missing library raises 300,
// an incomplete one 301.
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/NetDial.h"

class TinetNetDial;
using TConnectedEntryEvent =
    std::function<void(TinetNetDial* Sender, uint32_t Handle, const AnsiString& Entry,
                       const AnsiString& DeviceName, const AnsiString& DeviceType,
                       const AnsiString& StatusDescription)>;
using TPhonebookEntryEvent = std::function<void(TinetNetDial* Sender, const AnsiString& DirEntry)>;
using TNetDialStatusEvent =
    std::function<void(TinetNetDial* Sender, uint32_t Operation, uint32_t StatusCode,
                       const AnsiString& OperationDescription, const AnsiString& StatusDescription)>;

class TinetNetDial : public TInetComponent<CNetDial>, private NetDialEvents {
public:
    explicit TinetNetDial(TComponent* owner = nullptr, bool designing = false);
    ~TinetNetDial() override;

    TConnectedEntryEvent OnConnectedEntry;
    TPhonebookEntryEvent OnPhonebookEntry;
    TNetDialStatusEvent OnStatus;

    TNTDActions GetAction() const;
    void SetAction(TNTDActions action);
    AnsiString GetCallbackNumber() const { return Engine().CallbackNumber; }
    void SetCallbackNumber(const AnsiString& v) { Engine().SetText(Engine().CallbackNumber, v); }
    AnsiString GetDomain() const { return Engine().Domain; }
    void SetDomain(const AnsiString& v) { Engine().SetText(Engine().Domain, v); }
    AnsiString GetPassword() const { return Engine().Password; }
    void SetPassword(const AnsiString& v) { Engine().SetText(Engine().Password, v); }
    AnsiString GetPhonebook() const { return Engine().Phonebook; }
    void SetPhonebook(const AnsiString& v) { Engine().SetText(Engine().Phonebook, v); }
    AnsiString GetPhonebookEntry() const { return Engine().PhonebookEntry; }
    void SetPhonebookEntry(const AnsiString& v) { Engine().SetText(Engine().PhonebookEntry, v); }
    AnsiString GetPhoneNumber() const { return Engine().PhoneNumber; }
    void SetPhoneNumber(const AnsiString& v) { Engine().SetText(Engine().PhoneNumber, v); }
    AnsiString GetUser() const { return Engine().User; }
    void SetUser(const AnsiString& v) { Engine().SetText(Engine().User, v); }
    uint32_t GetHandle() const { return Engine().Handle; }
    void SetHandle(uint32_t v) { Engine().Handle = v; }

    // The dial-up library's progress notifications go to the core.
    void CtlProc(TMessage& message) override;

private:
    void FireConnectedEntry(uint32_t handle, const char* entry, const char* deviceName,
                            const char* deviceType, const char* statusText) override;
    void FirePhonebookEntry(const char* entry) override;
    void FireStatus(uint32_t operation, uint32_t statusCode, const char* operationText,
                    const char* statusText) override;

    UINT m_dialEventMessage = 52429;
};
