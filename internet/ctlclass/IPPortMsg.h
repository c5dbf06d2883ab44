// Command-reply cores: send a command line, then wait (running the thread's messages) until
// the server's reply line has arrived. CIPPortMsgRFC822 also receives a message of header
// lines, an empty line and a dot-terminated body; CIPPortMsgPlusFile sends a file over the
// connection with line-initial dots doubled.
#pragma once

#include "internet/ctlclass/DynStr.h"
#include "internet/ctlclass/IPPort.h"
#include "internet/ctlclass/util/ReplyReader.h"

// Direction of a protocol trail line: a command sent, a reply line, a notice of our own.
enum TPIDirections : int { piCommand = 0, piReply = 1, piInfo = 2 };

class CIPPortMsg : public CIPPort {
public:
    static constexpr unsigned kMaxReply = 1024;

    ~CIPPortMsg() override;
    bool Init() override;

    // Sends text and waits for the reply line.
    int SendText(const char* text);
    // Sends verb, a blank and the argument (the blank only with an argument) and the
    // terminator, and waits for the reply. An empty verb sends nothing: the call only waits for
    // the next reply (a server's greeting).
    int SendCommand(const char* verb, const char* argument, const char* terminator);
    int WaitForConnect();
    int WaitForDisconnect();
    int WaitForReply();
    // Reads the replies to a command just sent (sent: the result of sending it) until reader
    // has the final one. A refusal keeps its line as the error text and gives refusedCode.
    int AwaitFinalReply(ReplyReader& reader, int sent, int refusedCode);
    // The protocol trail: each command sent and reply line read; components show it.
    virtual void OnPITrail(TPIDirections direction, const char* text) {}
    // Ends the wait in progress (and the action's further waits) with 301.
    void Interrupt();

    const char* LastReply() const { return m_reply; }
    unsigned LastReplyLength() const { return m_replyLength; }

    void OnConnected(int code) override;
    void OnDisconnected(int code) override;
    int OnDataIn(const char* data, uint32_t length, bool eol) override;
    void OnReadyToSend() override {}
    // Called after every round of messages of a reply wait; nonzero ends the wait with it.
    virtual int OnWaitTurn() { return 0; }
    // A reply wait has seen no message for a while.
    virtual void OnQuietTurn();

protected:
    bool m_replyAwaited = false;
    bool m_acceptOffAfterReply = true;
    int m_status = 0;  // code of the last connect or disconnect notification
    char m_reply[kMaxReply + 1] = {};
    unsigned m_replyLength = 0;
    // A reply line longer than the line buffer arrives in pieces: the first one is kept, the
    // rest is dropped, and the line counts as received only with its end.
    bool m_inLongLine = false;
};

class CIPPortMsgRFC822 : public CIPPortMsg {
public:
    enum MessageState { msReplies = 0, msHeaders = 1, msBody = 2 };

    bool Init() override;
    int OnDataIn(const char* data, uint32_t length, bool eol) override;
    // After a command whose reply announced a message: receives it up to the "." line.
    int WaitForMessageEnd();

    virtual void OnHeader(const char* field, const char* value) = 0;
    virtual void OnHeadersEnd() = 0;
    virtual void OnBodyLine(uint32_t total, const char* text, uint16_t length) = 0;
    virtual void OnBodyEnd() = 0;

protected:
    int m_state = msReplies;
    uint32_t m_total = 0;
    // A body line longer than the line buffer arrives in pieces; only the first piece of a
    // line may be the end mark or carry a stuffed dot.
    bool m_atLineStart = true;
    DynStrRFC822 m_header;
};

class CIPPortMsgPlusFile : public CIPPortMsg {
public:
    // Sends the file's bytes with every line-initial '.' doubled; the caller sends the
    // terminating line. 302 "Can't open file for reading.", 6 on a read error.
    int SendFile(const char* fileName);

    int OnSendProgress(uint32_t sent) override;
    virtual int OnFileProgress(uint32_t sent) { return 0; }

protected:
    bool m_sendingFile = false;
    uint32_t m_fileSent = 0;  // bytes of the file sent before the current piece
    char m_readBuffer[2048];
};
