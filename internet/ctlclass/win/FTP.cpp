#include "internet/ctlclass/FTP.h"

#include "internet/ctlclass/CoreOwner.h"
#include "internet/ctlclass/ReplyReader.h"

#include <cstring>

namespace {

// File data moves in pieces of this size: under Wine every socket call costs a fixed round
// trip to the Wine server, so the size of each call decides the speed of a transfer (see
// CDataInterface::kPiece for why not larger). The data
// of a download to the Transfer event goes out in pieces that its 16-bit length can carry.
// Listings keep lines of up to 2048 bytes whole.
constexpr uint32_t kFilePiece = CDataInterface::kPiece;
constexpr uint32_t kEventPiece = 65535;
constexpr uint32_t kListingLine = 2048;
// The data connection's socket buffers: big enough that every receive finds a whole piece
// waiting and every send finds room for one.
constexpr uint32_t kSocketBuffer = 4 * 1024 * 1024;
// Sent per round of messages during an upload, at most, so that the thread's other messages
// (the control connection's reply among them) are still served: the slice of time bounds a
// round, the bytes only a round on a machine faster than the slice can tell. A round costs
// several calls to the Wine server; at 4 MB a round, 200 MB took 50 of them.
constexpr uint32_t kUploadBurst = 64 * 1024 * 1024;
constexpr DWORD kUploadSliceMs = 30;

const char kBusy[] = "Busy performing current action.";

}  // namespace

// --- data channel -------------------------------------------------------------------------

CDataInterface::~CDataInterface() { CloseFile(false); }

bool CDataInterface::Init() {
    m_listenSocket = INVALID_SOCKET;
    m_lpContainer = nullptr;
    if (!CIPPort::Init()) return false;
    m_inBufferSize = kSocketBuffer;
    m_outBufferSize = kSocketBuffer;
    m_count = 0;
    m_mode = dmNone;
    return true;
}

CFTP* CDataInterface::Container() const { return static_cast<CFTP*>(m_lpContainer); }

void CDataInterface::BeginTransfer(Mode mode) {
    EndTransfer();
    m_mode = mode;
    if (mode == dmListing) {
        m_buffer.SetSize(kListingLine);
        m_buffer.SetTerminator("\r\n", 2, false);
    } else {
        m_buffer.SetSize(mode == dmToEvent ? kEventPiece : kFilePiece);
        m_buffer.SetTerminator(nullptr, 0);
    }
    m_count = 0;
    m_fileOpened = false;
    m_wasConnected = false;
    m_unsentFrom = m_unsentLength = 0;
}

void CDataInterface::Abandon() {
    StopListening();
    if (m_socket != INVALID_SOCKET) {
        // A reset, not a close: a server must not take a cut-off upload for a whole file.
        linger l{1, 0};
        Winsock.setsockopt(m_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
        CloseSocket();
    }
    // What a failed transfer wrote has no use: not forced to disk, and removed after.
    CloseFile(false);
}

void CDataInterface::EndTransfer() {
    Abandon();
    Discard();
    m_mode = dmNone;
    ForgetError();
}

void CDataInterface::ForgetError() {
    m_error = 0;
    m_errorText.clear();
    m_errorFatal = false;
}

void CDataInterface::Discard() { m_download.Discard(); }

bool CDataInterface::Commit() {
    if (m_mode != dmToFile) return true;
    // A file that came without any data still replaces the old one: it is what the server has.
    if (!m_fileOpened && !m_error && !Container()->m_startByte && OpenDownloadFile()) CloseFile();
    if (!CloseFile()) SetError(ieDataWrite, "Error writing to local file.", false);
    if (m_error) return false;
    if (!m_download.Exists()) return true;
    AnsiString why;
    if (!m_download.Replace(&why)) {
        // LocalFile is as it was; the text says why it was not replaced (another program
        // holding it past the wait, most often).
        SetError(ieDataWrite, ("Error writing to local file: " + why).c_str(), false);
        return false;
    }
    return true;
}

bool CDataInterface::Finished() const {
    if (m_socket != INVALID_SOCKET) return false;
    // A listener that was never connected to: the server has not come yet.
    return m_wasConnected || m_listenSocket == INVALID_SOCKET;
}

void CDataInterface::SetError(int code, const char* text, bool fatal) {
    if (m_error) return;  // the first trouble is the one reported
    m_error = code;
    m_errorText = text ? text : "";
    m_errorFatal = fatal;
    if (text) OnError(code, text);
}

void CDataInterface::OnError(int code, const char* text) {
    if (CFTP* ftp = Container()) ftp->OnError(code, text);
}

bool CDataInterface::CloseFile(bool keep) {
    if (!FileOpen()) return true;
    m_reader.End();
    bool whole = true;
    if (keep) whole = m_writer.Finish();
    else m_writer.End();
    m_unsentLength = 0;
    if (m_file != INVALID_HANDLE_VALUE) {
        // A resumed download ends where its data ended, also over a longer file.
        if (m_mode == dmToFile && m_resumedFile && keep) SetEndOfFile(m_file);
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    m_resumedFile = false;
    // A new download's file is forced to disk now, or, not to be kept, removed.
    if (!keep) m_download.Discard();
    else if (m_download.IsOpen()) whole = m_download.Finish() && whole;
    return whole;
}

bool CDataInterface::OpenDownloadFile() {
    CFTP* ftp = Container();
    const uint32_t start = ftp->m_startByte;
    m_fileOpened = true;
    if (start) {
        m_file = CreateFileA(ftp->m_localFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) {
            SetError(ieDataOpenWrite, "Error opening local file.", false);
            return false;
        }
        m_resumedFile = true;
        if (SetFilePointer(m_file, static_cast<LONG>(start), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR) {
            CloseFile(false);
            SetError(ieDataSeek, "Error opening local file.", false);
            return false;
        }
        m_writer.Begin(m_file);
        return true;
    }
    // A new download goes into a file of its own beside the target, which it replaces only
    // once the server has confirmed the whole transfer: a download that fails halfway must
    // leave the old file as it was.
    AnsiString why;
    if (!m_download.Create(ftp->m_localFile, "tvd", &why)) {
        SetError(ieDataOpenWrite, ("Error opening local file. " + why).c_str(), false);
        return false;
    }
    m_writer.Begin([this](const char* data, uint32_t length) { return m_download.Write(data, length); });
    return true;
}

void CDataInterface::OnConnected(int code) {
    if (code) {
        // The server cannot send or take anything now; waiting for its reply would only end
        // at the time-out.
        SetError(code, nullptr, true);
        return;
    }
    m_wasConnected = true;
    CFTP* ftp = Container();
    m_count = ftp->m_startByte;
    if (m_mode == dmUpload) {
        m_file = CreateFileA(ftp->m_localFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) {
            SetError(ieDataOpenRead, "Error opening local file.", true);
        } else if (ftp->m_startByte &&
                   SetFilePointer(m_file, static_cast<LONG>(ftp->m_startByte), nullptr, FILE_BEGIN) ==
                       INVALID_SET_FILE_POINTER &&
                   GetLastError() != NO_ERROR) {
            CloseFile();
            SetError(ieDataSeek, "Error opening local file.", true);
        } else {
            m_reader.Begin(m_file);
        }
    }
    // A download's file is created on its first data: the server may still refuse it.
    ftp->OnStartTransfer();
}

int CDataInterface::OnDataIn(const char* data, uint32_t length, bool eol) {
    CFTP* ftp = Container();
    m_count += length;
    // The transfer moves: a long one is no hang, however long it takes.
    if (Owner) Owner->NoteActivity();
    switch (m_mode) {
    case dmToEvent:
        ftp->OnTransfer(m_count, data, static_cast<uint16_t>(length));  // pieces of at most 65535
        break;
    case dmToFile:
        if (!m_fileOpened && !m_error) OpenDownloadFile();
        if (!FileOpen()) {
            SetError(ieDataNoFile, "Error writing to local file.", false);
        } else if (!m_writer.Write(m_buffer, data, length)) {
            CloseFile(false);
            SetError(ieDataWrite, "Error writing to local file.", false);
        }
        ftp->OnTransfer(m_count, "", 0);
        break;
    case dmListing:
        ftp->OnDirList(data, static_cast<uint16_t>(length));  // lines of at most 2048
        break;
    default:
        break;
    }
    return 0;
}

void CDataInterface::OnDisconnected(int code) {
    if (!CloseFile()) SetError(ieDataWrite, "Error writing to local file.", false);
    if (CFTP* ftp = Container()) ftp->OnEndTransfer();
}

int CDataInterface::PumpUpload() {
    if (m_mode != dmUpload || m_file == INVALID_HANDLE_VALUE || !m_connected) return 0;
    CFTP* ftp = Container();
    uint32_t burst = 0;
    const DWORD start = GetTickCount();
    while (burst < kUploadBurst && GetTickCount() - start < kUploadSliceMs && m_writable) {
        if (m_unsentLength == 0) {
            uint32_t got = 0;
            if (!m_reader.Next(m_unsent, got)) {
                ftp->SetLastErrorText("Error reading from local file.");
                return ieFtpFileRead;
            }
            if (got == 0) {
                // The end of the file, however long it turned out to be: closing the
                // connection ends the upload, and the server's reply ends STOR.
                CloseFile();
                Disconnect(0);
                return 0;
            }
            m_unsentFrom = 0;
            m_unsentLength = got;
        }
        const int r = Send(m_unsent + m_unsentFrom, static_cast<int>(m_unsentLength));
        if (r != 0 && r != ieWouldBlock) return r;
        // What the socket did not take waits in the buffer for room. A send the socket took
        // only part of is followed at once by one for the rest: only a refused send arms the
        // write notice (the socket's event included), and a wait after the partial one would
        // sit out the whole slice however soon room came (counted under Wine: up to 30 ms
        // after every partial send, half of a 200 MB upload's time on a busy machine).
        const uint32_t taken = r == 0 ? m_unsentLength : m_bytesSent;
        m_unsentFrom += taken;
        m_unsentLength -= taken;
        if (taken) {
            m_count += taken;
            burst += taken;
            if (Owner) Owner->NoteActivity();
            ftp->OnTransfer(m_count, "", 0);
            // An event handler may have aborted the transfer.
            if (m_file == INVALID_HANDLE_VALUE || !m_connected) return 0;
        }
        if (!m_writable) {
            // Refused: the socket is full. The system empties it within moments; waiting for
            // that here, within the round's slice, costs far less under Wine than a round of
            // messages for the write notification.
            const DWORD spent = GetTickCount() - start;
            if (spent >= kUploadSliceMs ||
                !WaitOnSocket(FD_WRITE | FD_CLOSE, kUploadSliceMs - spent, FD_READ | FD_WRITE | FD_CLOSE))
                break;
            m_writable = true;
        }
    }
    // The next round of messages sends on, also when the slice ended with the socket full: the
    // round tries again, and its refused send arms the wait anew. The notice the socket owes
    // is not waited for: under Wine it does not always come once the socket's event has been
    // waited on, and the upload then stood still until the wait helper's quiet slice.
    if (m_socket != INVALID_SOCKET) {
        m_writable = true;
        PostMessageA(OwnerWindow(), SocketEventMessage, m_socket, FD_WRITE);
    }
    return 0;
}

// --- control connection -----------------------------------------------------------------

CFTP::CFTP() = default;

CFTP::~CFTP() { m_data.Abandon(); }

void CFTP::Store(AnsiString& field, const char* value, size_t limit) {
    field = value ? value : "";
    if (field.size() > limit) field.resize(limit);
}

bool CFTP::Init() {
    if (!CIPPortMsg::Init()) return false;
    if (!m_data.Init()) return false;
    m_data.m_lpContainer = this;
    m_buffer.SetTerminator("\r\n", 2, true);
    m_numericReplies = true;
    m_refusedCode = ieFtpReply;
    m_connectionEventCode = ieFtpEvent;
    m_startByte = 0;
    m_remotePort = 21;
    m_action = 0;
    m_transferMode = tmDefault;
    m_passive = false;
    m_user.clear();
    m_password.clear();
    m_localFile.clear();
    m_remotePath.clear();
    m_remoteFile.clear();
    m_altFile.clear();
    m_command.Clear();
    m_data.Owner = Owner;
    return true;
}

void CFTP::OnPITrail(TPIDirections direction, const char* text) {
    if (Events) Events->FirePITrail(direction, text);
}
void CFTP::OnStartTransfer() {
    if (Events) Events->FireStartTransfer();
}
void CFTP::OnTransfer(uint32_t bytes, const char* text, uint16_t length) {
    if (Events) Events->FireTransfer(bytes, text, length);
}
void CFTP::OnEndTransfer() {
    if (Events) Events->FireEndTransfer();
}
void CFTP::OnDirList(const char* text, uint16_t length) {
    if (Events) Events->FireDirList(text, length);
}

int CFTP::OnWaitTurn() {
    if (m_abandonData) {
        // An abort's ABOR is out: the transfer it stops ends here.
        m_abandonData = false;
        m_data.Abandon();
        m_data.ForgetError();
    }
    if (m_data.GetMode() == CDataInterface::dmNone) return 0;
    if (m_data.Error() && m_data.ErrorIsFatal()) {
        if (m_data.ErrorText()) SetLastErrorText(m_data.ErrorText());
        return m_data.Error();
    }
    if (m_uploadArmed) return m_data.PumpUpload();
    return 0;
}

bool CFTP::AnswersAllOwed(const char* line, unsigned length) {
    // "225 No transfer to abort": the transfer had already ended, and a server that has
    // answered it since, or never will, gives no further reply for it.
    return m_aborting && length >= 3 && std::memcmp(line, "225", 3) == 0;
}

void CFTP::OnQuietTurn() {
    CIPPortMsg::OnQuietTurn();
    // An upload that waits for a write notification that never came tries again.
    if (m_uploadArmed) m_data.RetrySending();
}

int CFTP::Command(const char* verb, const char* argument) {
    if (verb) {
        m_trail = TrailText(verb, argument, kMaxTrail);
        OnPITrail(piCommand, m_trail.c_str());
    }
    uint32_t number = 0;
    int r;
    if (!verb) {
        r = SendCommand(nullptr, nullptr, "\r\n", &number);
    } else if (argument && std::strcmp(verb, "PORT") == 0) {
        r = SendText(Format("PORT %s\r\n", argument).c_str(), &number);
    } else {
        r = SendCommand(verb, argument, "\r\n", &number);
    }
    if (r) return r;
    // The reply of this command, also when an abort sent meanwhile read further replies.
    const char* line;
    unsigned length;
    if (AnswerTo(number, line, length)) m_answer.assign(line, length);
    else m_answer.clear();
    return CheckAnswer(number);
}

int CFTP::Logon() {
    int r = 0;
    if (!m_connected) {
        OnPITrail(piInfo, "Connecting to FTP server.");
        if ((r = WaitForConnect()) != 0) return r;
        if ((r = Command(nullptr, nullptr)) != 0) return r;
    }
    bool loggedIn = false;
    if (!m_user.empty()) {
        if ((r = Command("USER", m_user.c_str())) != 0) return r;
        // Some servers let a user in on USER alone; they refuse a PASS that follows.
        loggedIn = ReplyCode(m_answer.c_str(), static_cast<unsigned>(m_answer.size())) == 230;
    }
    if (!m_password.empty() && !loggedIn) {
        if ((r = Command("PASS", m_password.c_str())) != 0) return r;
    }
    if (m_transferMode == tmASCII) r = Command("TYPE", "A");
    else if (m_transferMode == tmBinary) r = Command("TYPE", "I");
    return r;
}

int CFTP::ReturnToDirectory() {
    for (const AnsiString& path : m_directories) {
        const int r = path == ".." ? Command("CDUP", nullptr) : Command("CWD", path.c_str());
        // An action in another directory than the one asked for could do harm there.
        if (r) return r;
    }
    return 0;
}

int CFTP::OpenDataChannel() {
    if (!m_passive) {
        int r = m_data.Listen(0);
        if (r) return r;
        AnsiString argument;
        if ((r = m_data.FormatPortArgument(argument, m_socket)) != 0) return r;
        return Command("PORT", argument.c_str());
    }
    if (m_data.GetSocketHandle() != INVALID_SOCKET) m_data.CloseSocket();
    int r = Command("PASV", nullptr);
    if (r) return r;
    uint8_t address[4];
    uint16_t port = 0;
    if (!ParsePasvReply(m_answer.c_str(), static_cast<unsigned>(m_answer.size()), address, port)) {
        OnError(ieFtpReply, "Unexpected server reply.");
        SetLastErrorText("Unexpected server reply.");
        return ieFtpReply;
    }
    // The data connection goes to the server we talk to, whatever address the reply names: a
    // server must not send our data to another host (and one behind a translating router
    // names an address we cannot reach anyway).
    m_data.SetRemoteAddress(m_remoteAddress);
    m_data.SetRemotePort(port);
    if (const int c = m_data.Connect(true)) m_data.SetError(c, nullptr, true);
    return 0;
}

int CFTP::FinishTransfer() {
    if (m_transferCut) {
        // Some servers confirm an upload that an abort cut off as if it were whole.
        SetLastErrorText("Interrupted.");
        return ieInterrupted;
    }
    // The final reply can overtake the last of the data: the action is over only when the
    // data connection has closed and the local file with it.
    int r = Owner->WaitFor([this] {
        if (m_data.Error() && m_data.ErrorIsFatal()) return m_data.Error();
        return m_data.Finished() ? 0 : -1;
    });
    if (r == 0 && m_transferCut) {
        // An abort from an event handler while the last of the data came in, after the final
        // reply: what arrived is not the whole file.
        SetLastErrorText("Interrupted.");
        return ieInterrupted;
    }
    if (r == 0 && m_data.Error()) r = m_data.Error();
    if (r) {
        const char* text = m_data.Error() == r ? m_data.ErrorText() : nullptr;
        if (text) SetLastErrorText(text);
        return r;
    }
    if (!m_data.Commit()) {
        SetLastErrorText(m_data.ErrorText());
        return m_data.Error();
    }
    return 0;
}

int CFTP::DoAction(int action) {
    ClearLastErrorText();
    if (m_action != 0 && action != ftpIdle && action != ftpAbort) {
        SetLastErrorText(kBusy);
        return ieFtpBusy;
    }
    if (action == ftpIdle) {
        Interrupt();
        return 0;
    }
    const uint8_t previous = m_action;
    CoreOwner::ActionScope scope(previous == 0 ? Owner : nullptr);
    if (previous == 0) m_transferCut = false;
    const auto run = [&]() -> int {
        int r = 0;
        if (previous == 0 && m_connected && RepliesOwed()) {
            // An earlier action ended before the server answered it (a transfer interrupted
            // half way). Its replies are read first; a server that does not give them within
            // moments has its connection closed by that, and this action logs on again below
            // instead of failing as not connected.
            r = CatchUp();
            if (r == ieInterrupted) return r;
            r = 0;
        }
        if (!m_connected && (action == ftpAbort || action >= ftpDownload)) {
            // The session is gone (never opened, logged off, or ended by the server while
            // idle): the component holds what logs it on again, in the directory it was in.
            m_action = ftpLogon;
            r = Logon();
            if (r == 0) r = ReturnToDirectory();
            if (r == ieInterrupted) return r;
        }
        if (r == 0) {
            m_action = static_cast<uint8_t>(action);
            r = RunAction(action);
        }
        return r;
    };
    // An abort sent from an event handler belongs to the running action's session.
    const int r = previous == 0 ? RunOnSession(run) : run();
    m_action = previous;
    // The transfer is over, however it ended: its connection, listener, file and trouble
    // must not reach the next action (an abort inside a transfer leaves that to the transfer).
    if (previous == 0) m_data.EndTransfer();
    m_uploadArmed = false;
    return r;
}

int CFTP::RunAction(int action) {
    int r = 0;
    switch (action) {
    case ftpAbort: {
        // Without a transfer, or once the transfer's final reply is in, there is nothing for
        // the server to abort, and some servers then say nothing at all to ABOR: it would only
        // wait out the deadline and cost the session.
        const bool transfer = m_data.GetMode() != CDataInterface::dmNone;
        const bool replyOwed = transfer && RepliesOwed() != 0;
        if (transfer) {
            // Cut short: whatever the server says of it later, the transfer is not whole. An
            // upload must not send on (the server drops the data connection, and the failed
            // send would end the abort).
            if (!m_data.Finished()) m_transferCut = true;
            m_uploadArmed = false;
        }
        if (replyOwed) {
            const BOOL on = TRUE;
            if (m_socket != INVALID_SOCKET)
                Winsock.setsockopt(m_socket, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on), sizeof on);
            // Telnet IAC IP IAC DM as urgent data: the server's signal to look at the control
            // connection before it finishes the transfer.
            const char urgent[4] = {'\xFF', '\xF4', '\xFF', '\xF2'};
            r = Send(urgent, 4, MSG_OOB);
            if (r == 0) {
                // The data connection is reset as soon as ABOR is out (the first turn of its
                // wait), so that the server answers the transfer at once; reset before, the
                // server may find the transfer over first and take ABOR for one without a
                // transfer. It answers ABOR (426, then 226 or 225) once it has stopped the
                // transfer, which a busy server may take a while to do: it has the whole
                // Timeout from now, however little the transfer had left; one that does not
                // answer within it never will.
                m_abandonData = transfer;
                m_aborting = true;
                if (Owner) Owner->AllowAtLeast(Owner->GetTimeout());
                m_replyBounded = true;
                r = Command("ABOR", nullptr);
                m_replyBounded = false;
                m_aborting = false;
            }
        }
        if (transfer && (m_abandonData || !replyOwed)) {
            m_abandonData = false;
            m_data.Abandon();
            m_data.ForgetError();
        }
        return r;
    }
    case ftpLogon:
        m_directories.clear();
        return Logon();
    case ftpLogoff:
        m_directories.clear();
        if (!m_connected) return 0;
        r = Command("QUIT", nullptr);
        if (r) OnPITrail(piInfo, "Forcing disconnection from FTP server.");
        Connect(false);
        return r;
    case ftpDownload:
        m_data.BeginTransfer(m_localFile.empty() ? CDataInterface::dmToEvent : CDataInterface::dmToFile);
        if ((r = OpenDataChannel()) != 0) return r;
        if (m_startByte) {
            if ((r = Command("REST", Format("%u", m_startByte).c_str())) != 0) return r;
        }
        if ((r = Command("RETR", m_remoteFile.c_str())) != 0) return r;
        return FinishTransfer();
    case ftpUpload: {
        if (m_localFile.empty()) {
            SetLastErrorText("Please specify a local file for upload.");
            return ieFtpLocalFile;
        }
        HANDLE test = CreateFileA(m_localFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (test == INVALID_HANDLE_VALUE) {
            SetLastErrorText("Can't open LocalFile for reading.");
            return ieFtpLocalFile;
        }
        CloseHandle(test);
        m_data.BeginTransfer(CDataInterface::dmUpload);
        if ((r = OpenDataChannel()) != 0) return r;
        if (m_startByte) {
            if ((r = Command("REST", Format("%u", m_startByte).c_str())) != 0) return r;
        }
        // Data goes out only once the server has the command that takes it.
        m_uploadArmed = true;
        r = Command("STOR", m_remoteFile.c_str());
        m_uploadArmed = false;
        if (r) return r;
        return FinishTransfer();
    }
    case ftpDeleteFile:
        return Command("DELE", m_remoteFile.c_str());
    case ftpRenameFile:
        if ((r = Command("RNFR", m_remoteFile.c_str())) != 0) return r;
        return Command("RNTO", m_altFile.c_str());
    case ftpListDirectory:
    case ftpListDirectoryLong:
        m_data.BeginTransfer(CDataInterface::dmListing);
        if ((r = OpenDataChannel()) != 0) return r;
        if ((r = Command(action == ftpListDirectory ? "NLST" : "LIST", m_remoteFile.c_str())) != 0) return r;
        return FinishTransfer();
    case ftpMakeDirectory:
        return Command("MKD", m_remoteFile.c_str());
    case ftpRemoveDirectory:
        return Command("RMD", m_remoteFile.c_str());
    case ftpTypeAscii:
        if ((r = Command("TYPE", "A")) == 0) m_transferMode = tmASCII;
        return r;
    case ftpTypeBinary:
        if ((r = Command("TYPE", "I")) == 0) m_transferMode = tmBinary;
        return r;
    case ftpChangeDirectory:
        r = m_remotePath == ".." ? Command("CDUP", nullptr) : Command("CWD", m_remotePath.c_str());
        if (r == 0) {
            // A path from the root makes the ones before it needless.
            if (!m_remotePath.empty() && m_remotePath[0] == '/') m_directories.clear();
            m_directories.push_back(m_remotePath);
        }
        return r;
    case ftpRawCommand:
        return Command(m_command.Text(), nullptr);
    default:
        return 0;
    }
}

AnsiString CFTP::GetRemotePath() {
    if (m_connected && m_action == 0) {
        CoreOwner::ActionScope scope(Owner);
        m_action = ftpChangeDirectory;
        AnsiString path;
        if (Command("PWD", nullptr) == 0 &&
            ParsePwdReply(m_answer.c_str(), static_cast<unsigned>(m_answer.size()), path))
            Store(m_remotePath, path.c_str(), 256);
        m_action = 0;
    }
    return m_remotePath;
}

int CFTP::SetRemotePath(const char* v) {
    ClearLastErrorText();
    if (m_action) {
        SetLastErrorText(kBusy);
        return ieFtpBusy;
    }
    Store(m_remotePath, v, 256);
    if (m_connected) return DoAction(ftpChangeDirectory);
    return 0;
}

int CFTP::SetTransferMode(int mode) {
    ClearLastErrorText();
    if (m_action) {
        SetLastErrorText(kBusy);
        return ieFtpBusy;
    }
    if (m_connected && mode == tmASCII) return DoAction(ftpTypeAscii);
    if (m_connected && mode == tmBinary) return DoAction(ftpTypeBinary);
    m_transferMode = static_cast<uint8_t>(mode);
    return 0;
}

int CFTP::SetCommand(const char* text) {
    if (m_action) {
        SetLastErrorText(kBusy);
        return ieFtpBusy;
    }
    if (const int r = m_command.Set(text)) return r;
    return DoAction(ftpRawCommand);
}
