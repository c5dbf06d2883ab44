// Command-reply cores: send a command line, then wait (running the thread's messages) until
// the server's reply line has arrived. CIPPortMsgRFC822 also receives a message of header
// lines, an empty line and a dot-terminated body; CIPPortMsgPlusFile sends a file over the
// connection with line-initial dots doubled.
#pragma once

#include "internet/ctlclass/DynStr.h"
#include "internet/ctlclass/IPPort.h"
#include "internet/ctlclass/ReplyReader.h"

#include <functional>
#include <string>

// Direction of a protocol trail line: a command sent, a reply line, a notice of our own.
enum TPIDirections : int { piCommand = 0, piReply = 1, piInfo = 2 };

class CIPPortMsg : public CIPPort {
public:
    static constexpr unsigned kMaxReply = 1024;
    // The most one reply may hold, all its lines together: a server that never ends a reply
    // line, or a multi-line reply, must not hold the action or the memory.
    static constexpr uint32_t kMaxReplyBytes = 256 * 1024;
    // How long the replies that an earlier, interrupted command still owes are waited for
    // before its connection is given up.
    static constexpr DWORD kCatchUpMs = 3000;

    ~CIPPortMsg() override;
    bool Init() override;

    // Sends text as it is (whole lines with their terminators) and waits for the final reply.
    int SendText(const char* text, uint32_t* number = nullptr);
    // Sends verb, a blank and the argument (the blank only with an argument) and the
    // terminator, and waits for the final reply. An empty verb sends nothing: the call only
    // waits for the next reply (a server's greeting). number, when given, receives the
    // command's number for AnswerTo and CheckAnswer.
    // Replies stay in step with the commands: before a command goes out, the final replies
    // that earlier commands still owe (an interrupted action left them) are read, or, when
    // they do not come, the connection is closed and the result is 10057. A line that is no
    // reply, or a reply longer than kMaxReplyBytes, closes the connection too (the
    // protocol's reply code, "Unexpected server reply." or "The server's reply is too long.").
    int SendCommand(const char* verb, const char* argument, const char* terminator, uint32_t* number = nullptr);
    int WaitForConnect();
    int WaitForDisconnect();
    // Waits for the next reply line (one line, whatever it is).
    int WaitForReply();
    // The final reply of command number (as given by SendCommand); false when it is not kept.
    bool AnswerTo(uint32_t number, const char*& line, unsigned& length) const;
    // 0 when the final reply of command number is positive (2xx and 3xx, or "+" for the
    // replies without codes); else its line becomes the error text and the result is
    // m_refusedCode.
    int CheckAnswer(uint32_t number);
    // The protocol trail: each command sent and reply line read; components show it.
    virtual void OnPITrail(TPIDirections direction, const char* text) {}
    // Ends the wait in progress (and the action's further waits) with 301.
    void Interrupt();
    // Drops the connection at once (a reset, not a close the server could take for an end
    // of data), without events: after it nothing the server says can be misread.
    void ResetConnection();
    // Final replies that commands sent on this connection still owe.
    uint32_t RepliesOwed() const { return m_sent - m_answered; }

    // Runs a top-level action (run) on the session as it is now. What the connection queued
    // since the last action is served first (its close, the line a server sends before it
    // hangs up on an idle session), so that the action starts from what the connection is:
    // a line that nobody asked for is the server's notice that it ends the session (FTP's and
    // SMTP's 421, POP3's "-ERR" at its autologout, NNTP's 400), and ours is closed too. A
    // session found closed counts as none: run connects (and logs on) again where its
    // protocol does. So does a session whose reset meets the action's first command as it
    // is sent: run is tried once more.
    int RunOnSession(const std::function<int()>& run);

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
    // A final reply that answers every command still owed, not only the oldest (an FTP
    // server's "nothing to abort" when the aborted command will get no reply of its own).
    virtual bool AnswersAllOwed(const char* line, unsigned length) { return false; }

protected:
    // Sends line as it is (nothing at all when empty) and waits for its final reply.
    int Exchange(const std::string& line, uint32_t* number);
    // Waits until command number has its final reply.
    int AwaitReply(uint32_t number);
    // Reads what earlier commands still owe (see SendCommand).
    int CatchUp();
    // The line just received, once: trail, reply structure, counting.
    void TakeReplyLine();
    // Closes the connection after a reply that cannot be followed.
    int GiveUp(const char* text);
    // See RunOnSession: serves the connection's queued notices; true while the session stands.
    bool ServeQueuedNotices();

    bool m_replyAwaited = false;
    bool m_acceptOffAfterReply = true;
    // The reply awaited comes within the component's Timeout or not at all: its wait ends
    // after that long from its start, not at the action's deadline (the caller allows the
    // action that long), and the connection is given up then.
    bool m_replyBounded = false;
    int m_status = 0;  // code of the last connect or disconnect notification
    char m_reply[kMaxReply + 1] = {};
    unsigned m_replyLength = 0;
    // A reply line longer than the line buffer arrives in pieces: the first one is kept, the
    // rest is dropped, and the line counts as received only with its end.
    bool m_inLongLine = false;

    // Replies with three-digit codes (multi-line replies, 1xx announcements) rather than one
    // line per command; set by the protocol cores that speak them.
    bool m_numericReplies = false;
    // The protocol's code for a refused or unreadable reply (141 FTP, 161 SMTP, 171 POP3).
    int m_refusedCode = 0;
    // The protocol's code for a connection that failed or ended with an error, raised as
    // the component's error; a made or closed connection goes to the trail. 0: the core
    // reports its connection events itself.
    int m_connectionEventCode = 0;

private:
    struct Answer {
        uint32_t number = 0;
        std::string line;
    };
    ReplyReader m_replyReader;
    uint32_t m_sent = 0;       // commands (and greetings) awaited on this connection
    uint32_t m_answered = 0;   // final replies read on it
    Answer m_answers[8];       // the last final replies, by command number
    uint32_t m_lineSeq = 0;    // reply lines received ...
    uint32_t m_lineTaken = 0;  // ... and taken (a nested wait may have taken one already)
    uint32_t m_replyBytes = 0; // bytes of the reply being received
    bool m_overflow = false;   // it passed kMaxReplyBytes
    bool m_unexpected = false; // a line that is no reply
    unsigned m_waitDepth = 0;  // reply waits on the stack (an abort is sent from inside one)
    bool m_catchingUp = false;
    // The action found its session open and has sent nothing on it yet (RunOnSession).
    bool m_firstSendOfSession = false;
    // That first send met a reset: the session was gone before the server saw the command.
    bool m_lostOnFirstSend = false;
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
    // How a file goes over the connection: as a mail or news body, every line break as CR LF
    // and every line-initial '.' doubled (the caller sends the terminating line), or byte for
    // byte.
    enum class FileBody { DotStuffed, AsIs };
    // Sends the file's bytes; 302 "Can't open file for reading.", 6 on a read error. A body
    // goes on from where lines stands (the text before it), and lines then stands after it;
    // without lines the file is a body of its own.
    int SendFile(const char* fileName, FileBody body = FileBody::DotStuffed, MailLines* lines = nullptr);

    int OnSendProgress(uint32_t sent) override;
    virtual int OnFileProgress(uint32_t sent) { return 0; }

protected:
    bool m_sendingFile = false;
    uint32_t m_fileSent = 0;  // bytes of the file sent before the current piece
};
