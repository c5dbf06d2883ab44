// What the two datagram components (UDP multicast and ICMP port) publish alike: Active,
// AcceptData, DataToSend, the buffer sizes, the local and remote hosts, the socket and the
// socket library; and the routing of their core's socket notifications. Neither blocks: each
// write returns at once and what arrives comes through events from the creating thread's
// message loop.
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/Datagram.h"

class TinetDgram : public TInetSocketComponent<CDgramPort> {
public:
    bool GetAcceptData() const;
    void SetAcceptData(bool v);
    bool GetActive() const;
    void SetActive(bool v);
    // One datagram (or message) of the string's bytes, zero bytes included.
    void SetDataToSend(const AnsiString& bytes);
    void SetDataToSend(const char* bytes, uint16_t length);
    uint16_t GetInBufferSize() const;
    void SetInBufferSize(uint16_t v);
    uint16_t GetOutBufferSize() const;
    void SetOutBufferSize(uint16_t v);
    void SetLocalHost(const AnsiString& v);
    AnsiString GetRemoteHost();
    void SetRemoteHost(const AnsiString& v);
    uintptr_t GetSocketHandle() const;

    // The socket notifications come under the message the core chose for its kind of socket.
    void CtlProc(TMessage& message) override;

protected:
    using TInetSocketComponent::TInetSocketComponent;
};
