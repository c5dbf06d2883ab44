// The news client core (NNTP, RFC 977 with AUTHINFO and XOVER): one connection that stays open
// across actions; lists groups and new groups, selects a group, reads overview lines, fetches
// articles, their headers or bodies, posts, and sends raw commands. Every command and reply
// goes to the protocol trail.
#pragma once

#include "internet/ctlclass/IPPortMsg.h"
#include "internet/ctlclass/NntpText.h"

enum TNNTPActions : int {
    nntpIdle = 0, nntpConnect = 1, nntpDisconnect = 2, nntpListGroups = 3, nntpListNewGroups = 4,
    nntpGroupOverview = 5, nntpGetArticle = 6, nntpGetArticleHeaders = 7, nntpGetArticleBody = 8,
    nntpPostArticle = 9, nntpResetHeaders = 10,
    nntpRawCommand = 11,   // run by the core for a Command write
    nntpSelectGroup = 13,  // run by the core for a CurrentGroup write
};

enum NntpErrorCode : int {
    ieNntpReply = 181,  // a reply that is not 1xx, 2xx or 3xx; also data cut off by a close
    ieNntpEvent = 182,  // connect/disconnect trouble, Error event only
    ieNntpNoFrom = 184,
    ieNntpNoSubject = 185,
    ieNntpNoGroup = 186,
    ieNntpBusy = 187,
};

class NNTPEvents {
public:
    virtual ~NNTPEvents() = default;
    virtual void FireEndTransfer() = 0;
    virtual void FireGroupList(const char* group, long first, long last, bool canPost) = 0;
    virtual void FireGroupOverview(const OverviewLine& line) = 0;
    virtual void FireHeader(const char* field, const char* value) = 0;
    virtual void FirePITrail(TPIDirections direction, const char* text) = 0;
    virtual void FireStartTransfer() = 0;
    virtual void FireTransfer(uint32_t bytes, const char* text, uint16_t length) = 0;
};

class CNNTP : public CIPPortMsgPlusFile {
public:
    bool Init() override;

    int DoAction(int action);
    int GetAction() const { return m_action; }
    int SetCurrentGroup(const char* group);
    int SetCommand(const char* text);
    // Header values of a post, folded at MaxHeaderLength (0: stored as given).
    int SetFolded(DynStrRFC822& holder, const char* text);
    int SetArticleText(const char* text, uint32_t length);
    void ResetHeaders();

    uint16_t MaxHeaderLength = 80;
    DynStr User, Password, OtherHeaders, AttachedFile, CurrentGroup, CurrentArticle, CheckDate,
        OverviewRange, Command;
    DynStrRFC822 From, ReplyTo, Newsgroups, References, Organization, Subject, ArticleText;
    long FirstArticle = 0, LastArticle = 0, ArticleCount = 0;

    NNTPEvents* Events = nullptr;

    int OnDataIn(const char* data, uint32_t length, bool eol) override;
    int OnFileProgress(uint32_t sent) override;
    void OnPITrail(TPIDirections direction, const char* text) override;

private:
    enum ReceiveModes { rmReplies = 0, rmHeaders = 1, rmBody = 2, rmGroups = 3, rmOverview = 4 };

    int RunAction(int action);
    // One line of a reply or of a data block, by the receive mode.
    int TakeLine(const char* data, uint32_t length, bool eol);
    int SendCommandLine(const char* verb, const char* argument);
    // A command whose reply announces data, then the data up to its "." line.
    int DataCommand(const char* verb, const char* argument, int mode);
    int WaitForDataEnd();
    // Before the next command: the rest of a block whose wait was interrupted is read and
    // dropped, or, when it does not end soon, the connection is given up.
    void SkipLeftOverData();
    int PostArticle();
    // The article after POST was accepted, up to (not with) its "." line.
    int SendArticle();
    int SelectGroup();
    void EndData();

    uint8_t m_action = 0;
    bool m_transfer = false;
    uint8_t m_mode = rmReplies;
    uint32_t m_count = 0;
    // Bytes of the data line that has not ended yet: a line without end is capped.
    uint32_t m_lineBytes = 0;
    // The data wait's own failure (a line without end), set while lines are delivered.
    int m_dataError = 0;
    // The lines of an interrupted block are dropped without events until its "." line.
    bool m_skipping = false;
    DotLines m_lines;
    DynStrRFC822 m_headerLine;
    // Where the article's body stands after ArticleText: the attached file goes on from
    // there, as one body with the text, and the post ends a line left open.
    MailLines m_afterText;
};
