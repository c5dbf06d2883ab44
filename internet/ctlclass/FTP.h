// The FTP client core (RFC 959, client side): a command-reply core on the control connection
// with an embedded data channel that either listens for the server's data connection (PORT)
// or connects to the address the server names (PASV), and moves file data between that
// connection and a local file or the component's events.
#pragma once

#include "classlib/AnsiString.h"
#include "internet/ctlclass/IPPortMsg.h"
#include "internet/ctlclass/util/DownloadFile.h"
#include "internet/ctlclass/util/ListeningSocket.h"
#include "internet/ctlclass/util/ReadAhead.h"
#include "internet/ctlclass/util/WriteBehind.h"

#include <vector>

enum TFTPActions : int {
    ftpIdle = 0, ftpAbort = 1, ftpLogon = 2, ftpLogoff = 3, ftpDownload = 4, ftpUpload = 5,
    ftpDeleteFile = 6, ftpRenameFile = 7, ftpListDirectory = 8, ftpListDirectoryLong = 9,
    ftpMakeDirectory = 10, ftpRemoveDirectory = 11,
    // Run by the core itself for property writes.
    ftpTypeAscii = 12, ftpTypeBinary = 13, ftpChangeDirectory = 14, ftpRawCommand = 15,
};

enum TFTPTransferModes : int { tmDefault = 0, tmASCII = 1, tmBinary = 2 };

// What the FTP core reports to its component.
class FTPEvents {
public:
    virtual ~FTPEvents() = default;
    virtual void FirePITrail(TPIDirections direction, const char* text) = 0;
    virtual void FireStartTransfer() = 0;
    virtual void FireTransfer(uint32_t bytes, const char* text, uint16_t length) = 0;
    virtual void FireEndTransfer() = 0;
    virtual void FireDirList(const char* text, uint16_t length) = 0;
};

class CFTP;

// The data channel.
class CDataInterface : public CListeningSocket {
public:
    enum Mode : uint8_t {
        dmNone = 0,
        dmToEvent = 1,   // download to the Transfer event
        dmUpload = 2,    // upload from LocalFile
        dmToFile = 3,    // download to LocalFile
        dmListing = 4,   // directory listing, one DirList event per line
    };

    // File data moves in pieces of this size (see FTP.cpp). Not larger: a piece is received
    // into memory and written out of it at once, and one of 1 MB is still in the processor's
    // cache when it is written; with 2 MB pieces the downloads of a loaded machine fell
    // further behind the bare loop (bench/ftp_bench.md).
    static constexpr uint32_t kPiece = 1024 * 1024;

    ~CDataInterface() override;
    bool Init() override;

    // A new transfer: mode, terminator and buffer for it, counts and errors cleared.
    void BeginTransfer(Mode mode);
    Mode GetMode() const { return m_mode; }
    // Resets the connection and closes the listener and the local file (a failed transfer).
    void Abandon();
    // After the action: abandons what is left, removes a download file that was not
    // committed, and forgets the transfer's mode and trouble.
    void EndTransfer();
    void ForgetError();
    // The connection of this transfer has come and gone (or never will).
    bool Finished() const;
    // The first trouble of this transfer (a local file error or the connection failing), and
    // whether it must end the transfer at once.
    int Error() const { return m_error; }
    const char* ErrorText() const { return m_errorText.empty() ? nullptr : m_errorText.c_str(); }
    bool ErrorIsFatal() const { return m_errorFatal; }
    void SetError(int code, const char* text, bool fatal);
    // After the final success reply: the downloaded file replaces the target (a download
    // without data gives an empty one). False, with the error set, when that fails.
    bool Commit();

    // Upload pumping: sends what the socket takes; 0, or an error that ends the transfer.
    int PumpUpload();
    // Tries sending again without waiting for a write notification.
    void RetrySending() { m_writable = true; }

    void OnError(int code, const char* text) override;
    void OnConnected(int code) override;
    void OnDisconnected(int code) override;
    int OnDataIn(const char* data, uint32_t length, bool eol) override;
    // A server may shut its side of the connection as an upload starts: the upload goes on.
    bool CloseOnPeerClose() override { return !(m_mode == dmUpload && m_file != INVALID_HANDLE_VALUE); }
    // A download to a file is bulk data that only this transfer waits for.
    bool ReadsInBulk() const override { return m_mode == dmToFile; }

    CFTP* Container() const;

private:
    bool OpenDownloadFile();
    bool FileOpen() const { return m_file != INVALID_HANDLE_VALUE || m_download.IsOpen(); }
    // Closes the local file; false when a download's writes did not all reach it. A file not
    // kept (a failed transfer) gets no more writes, and a new download's is removed.
    bool CloseFile(bool keep = true);
    // Removes the file a new download was written to, unless it was committed.
    void Discard();

    uint32_t m_count = 0;
    Mode m_mode = dmNone;
    HANDLE m_file = INVALID_HANDLE_VALUE;  // an upload's file, or the file a download resumes
    CDownloadFile m_download;  // where a new download goes until it is complete
    bool m_fileOpened = false;   // this transfer opened its local file (it may be closed again)
    bool m_resumedFile = false;  // the local file is written from an offset into what it held
    bool m_wasConnected = false;
    int m_error = 0;
    AnsiString m_errorText;
    bool m_errorFatal = false;
    // An upload's reads of m_file; the piece read last and the part the socket has not taken.
    CReadAhead m_reader;
    // A download's writes to m_file.
    CWriteBehind m_writer;
    const char* m_unsent = nullptr;
    uint32_t m_unsentFrom = 0;
    uint32_t m_unsentLength = 0;
};

class CFTP : public CIPPortMsg {
public:
    // The longest command text the protocol trail shows.
    static constexpr size_t kMaxTrail = 256;

    CFTP();
    ~CFTP() override;
    bool Init() override;

    // Runs an action (TFTPActions); 0 or the code to raise.
    int DoAction(int action);
    int GetAction() const { return m_action; }
    // One command and its complete reply. Without a verb only the next reply is read.
    int Command(const char* verb, const char* argument);

    // Properties.
    const AnsiString& GetUser() const { return m_user; }
    void SetUser(const char* v) { Store(m_user, v, 32); }
    const AnsiString& GetPassword() const { return m_password; }
    void SetPassword(const char* v) { Store(m_password, v, 64); }
    const AnsiString& GetLocalFile() const { return m_localFile; }
    void SetLocalFile(const char* v) { Store(m_localFile, v, 256); }
    const AnsiString& GetRemoteFile() const { return m_remoteFile; }
    void SetRemoteFile(const char* v) { Store(m_remoteFile, v, 256); }
    const AnsiString& GetAltFile() const { return m_altFile; }
    void SetAltFile(const char* v) { Store(m_altFile, v, 256); }
    // While connected and idle asks the server (PWD); else the stored path.
    AnsiString GetRemotePath();
    int SetRemotePath(const char* v);
    int GetTransferMode() const { return m_transferMode; }
    int SetTransferMode(int mode);
    bool GetPassive() const { return m_passive; }
    void SetPassive(bool v) { m_passive = v; }
    uint32_t GetStartByte() const { return m_startByte; }
    void SetStartByte(uint32_t v) { m_startByte = v; }
    int SetCommand(const char* text);

    int OnWaitTurn() override;
    void OnQuietTurn() override;
    bool AnswersAllOwed(const char* line, unsigned length) override;

    // Routed here by the component: notifications of the data channel's sockets.
    CDataInterface& DataChannel() { return m_data; }

    // Towards the component.
    FTPEvents* Events = nullptr;
    void OnPITrail(TPIDirections direction, const char* text) override;
    void OnStartTransfer();
    void OnTransfer(uint32_t bytes, const char* text, uint16_t length);
    void OnEndTransfer();
    void OnDirList(const char* text, uint16_t length);

private:
    static void Store(AnsiString& field, const char* value, size_t limit);
    int RunAction(int action);
    int Logon();
    // Makes the changes of directory of the lost connection again on a new one.
    int ReturnToDirectory();
    int OpenDataChannel();
    // After the final reply of a transfer: waits until the data connection has closed and the
    // local file is complete; the first local-file error of the transfer is the result.
    int FinishTransfer();

    uint8_t m_action = 0;
    uint8_t m_transferMode = tmDefault;
    bool m_passive = false;
    bool m_uploadArmed = false;  // STOR has gone out: the data channel may send
    bool m_transferCut = false;  // an abort ended the transfer before its data did
    bool m_aborting = false;     // ABOR is out and not yet answered
    bool m_abandonData = false;  // an abort resets the data connection at its wait's first turn
    uint32_t m_startByte = 0;
    CDataInterface m_data;
    AnsiString m_user, m_password, m_localFile, m_remotePath, m_remoteFile, m_altFile;
    // The changes of directory made since the logon, in order: when the connection is lost
    // and an action logs on again by itself, they are made again, so that the action works
    // where the one before it did. A logon or logoff asked for starts afresh.
    std::vector<AnsiString> m_directories;
    AnsiString m_trail;
    AnsiString m_answer;  // the final reply of the last command
    DynStr m_command;

    friend class CDataInterface;
};
