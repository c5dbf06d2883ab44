// The SMTP client core (RFC 821 with an RFC 822 header block): greets the server with HELO and
// sends one message per action: sender, recipients, the header block built from the
// properties, the message text and an optional file, each line-initial dot doubled.
#pragma once

#include "internet/ctlclass/IPPortMsg.h"

#include <functional>
#include <string>
#include <vector>

enum TSMTPActions : int {
    smtpIdle = 0, smtpConnect = 1, smtpDisconnect = 2, smtpSend = 3, smtpResetHeaders = 4,
    smtpRawCommand = 5,  // run by the core for a Command write
};

// The SMTP component's own codes.
enum SmtpErrorCode : int {
    ieSmtpReply = 161,     // the server refused; the reply line is the text
    ieSmtpEvent = 162,     // connect/disconnect trouble, Error event only
    ieSmtpNoFrom = 164,
    ieSmtpNoTo = 165,
    ieSmtpBusy = 166,
};

// What the SMTP core reports to its component.
class SMTPEvents {
public:
    virtual ~SMTPEvents() = default;
    virtual void FirePITrail(TPIDirections direction, const char* text) = 0;
    virtual void FireStartTransfer() = 0;
    virtual void FireTransfer(uint32_t bytes) = 0;
    virtual void FireEndTransfer() = 0;
};

// A header value as it was before folding: each CR LF with the blank or tab after it is one
// blank again, and no other CR or LF is kept. Pure code.
std::string Unfold(const char* text);

// The addresses of a recipient list ("a.box, Name <b.box>, c.box (comment)"), in order, cut
// from its unfolded text. Double-quoted display names, comments and angle brackets are
// understood. Pure code.
std::vector<std::string> CutAddresses(const char* list);

// The address part of the MAIL FROM line for a From value (see CSMTP::SendMessage). Pure code.
std::string SenderLine(const char* from);

class CSMTP : public CIPPortMsgPlusFile {
public:
    static constexpr unsigned kMaxAddress = 255;
    static constexpr uint32_t kTextPiece = 8192;
    // The longest command text the protocol trail shows.
    static constexpr size_t kMaxTrail = 512;

    bool Init() override;

    int DoAction(int action);
    int GetAction() const { return m_action; }
    // One command and its complete reply (continuation lines and 1xx lines are read on).
    // Without a line only the next reply is read.
    int Command(const char* line, const char* argument);

    // Header values are folded with the MaxHeaderLength in force when they are set.
    int SetHeader(DynStrRFC822& field, const char* value);
    DynStrRFC822 From, To, Cc, BCc, ReplyTo, Date, Subject;
    DynStr OtherHeaders, AttachedFile, Hello;
    DynStrRFC822 MessageText;  // held dot-stuffed
    int SetMessageText(const char* text);
    uint16_t MaxHeaderLength = 80;
    int SetCommand(const char* text);

    int OnFileProgress(uint32_t sent) override;

    SMTPEvents* Events = nullptr;
    void OnPITrail(TPIDirections direction, const char* text) override;

private:
    int RunAction(int action);
    int Greet();
    int SendMessage();
    // After DATA: the header block, the text, the file and the end of the message.
    int SendData();
    // stopOnRefusal false: a refused recipient only fires the Error event.
    int SendRecipients(const char* list, bool stopOnRefusal);

    uint8_t m_action = 0;
    bool m_sendingBody = false;
    // Where the body stands after MessageText: the attached file goes on from there, as one
    // body with the text.
    MailLines m_afterText;
    DynStr m_command;
    AnsiString m_trail;
};
