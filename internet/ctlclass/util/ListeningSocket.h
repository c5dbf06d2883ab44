// A socket core that listens on a local port and accepts one incoming connection, which it
// then serves as its own connection (the FTP data channel in active mode).
#pragma once

#include "classlib/AnsiString.h"
#include "internet/ctlclass/IPPort.h"

class CListeningSocket : public CIPPort {
public:
    ~CListeningSocket() override;
    bool Init() override;

    // Listens on port (0 = any free one) for one connection; a previous listening socket is
    // closed first. Returns the socket error on failure.
    int Listen(uint16_t port);
    void StopListening();
    bool Listening() const { return m_listenSocket != INVALID_SOCKET; }
    SOCKET GetListenSocket() const { return m_listenSocket; }
    // The bound port of the listening socket, 0 on failure.
    uint16_t GetListenPort();
    // The PORT argument for this listener as seen through the control connection's local
    // address: "h1,h2,h3,h4,p1,p2".
    int FormatPortArgument(AnsiString& argument, SOCKET control);

    // Notifications of the listening socket (accept) and of the accepted connection.
    void OnListenSocketEvent(SOCKET socket, LPARAM codeWord);

    // Quiet by default; the data channel overrides them.
    void OnError(int code, const char* text) override {}
    void OnConnected(int code) override {}
    void OnDisconnected(int code) override {}
    int OnDataIn(const char* data, uint32_t length, bool eol) override { return 0; }
    void OnReadyToSend() override {}

    // The core this socket serves.
    CCore* m_lpContainer = nullptr;

protected:
    SOCKET m_listenSocket = INVALID_SOCKET;
};
