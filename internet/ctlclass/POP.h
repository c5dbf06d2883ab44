// The POP3 client core (RFC 1939, client side): logs on with USER and PASS, learns the count
// and total size of the mailbox (STAT) and the size of one message (LIST n), retrieves a
// message whole or its top lines as header and body events, deletes and resets.
#pragma once

#include "internet/ctlclass/IPPortMsg.h"

enum TPOPActions : int {
    popIdle = 0, popConnect = 1, popDisconnect = 2, popRetrieve = 3, popDelete = 4, popReset = 5,
    popRawCommand = 6,  // run by the core for a Command write
};

// The POP3 component's own codes.
enum PopErrorCode : int {
    iePopReply = 171,  // a reply that is not "+OK ..."; the reply line is the text
    iePopEvent = 172,  // connect/disconnect trouble, Error event only
    iePopBusy = 174,
};

class POPEvents {
public:
    virtual ~POPEvents() = default;
    virtual void FirePITrail(TPIDirections direction, const char* text) = 0;
    virtual void FireHeader(const char* field, const char* value) = 0;
    virtual void FireStartTransfer() = 0;
    virtual void FireTransfer(uint32_t bytes, const char* text, uint16_t length) = 0;
    virtual void FireEndTransfer() = 0;
};

// The two numbers of a "+OK count size" reply (STAT, LIST n). False unless the line starts
// with "+OK " followed by digits; the size is 0 when no blank and digits follow. Pure code.
bool ParseCountAndSize(const char* line, unsigned length, uint32_t& count, uint32_t& size);

class CPOP : public CIPPortMsgRFC822 {
public:
    // The longest command text the protocol trail shows.
    static constexpr size_t kMaxTrail = 512;

    bool Init() override;

    int DoAction(int action);
    int GetAction() const { return m_action; }
    // One command and its one reply line. Without a verb only the next reply is read.
    int Command(const char* verb, const char* argument);

    // While connected the first read of a connection asks the server (STAT); a failure gives
    // the stored value and leaves the code in LastQueryError.
    uint32_t GetMessageCount();
    uint32_t GetTotalSize();
    // While connected asks the server (LIST n) unless the size of MessageNumber is known.
    uint32_t GetMessageSize();
    int LastQueryError() const { return m_queryError; }

    uint32_t MessageNumber = 0;
    uint16_t MaxLines = 0;
    DynStr User, Password;
    int SetCommand(const char* text);

    void OnHeader(const char* field, const char* value) override;
    void OnHeadersEnd() override;
    void OnBodyLine(uint32_t total, const char* text, uint16_t length) override;
    void OnBodyEnd() override;

    POPEvents* Events = nullptr;
    void OnPITrail(TPIDirections direction, const char* text) override;

private:
    int RunAction(int action);
    int QueryStat();

    uint8_t m_action = 0;
    // Any action runs, marked or not.
    bool m_running = false;
    bool m_statDone = false;
    uint32_t m_sizeOf = 0;  // the message whose size is cached; 0 = none
    uint32_t m_messageCount = 0;
    uint32_t m_messageSize = 0;
    uint32_t m_totalSize = 0;
    int m_queryError = 0;
    DynStr m_command;
    AnsiString m_trail;
};
