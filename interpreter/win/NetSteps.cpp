// The network steps: an FTP connection that stays open from FTPLOGIN to FTPLOGOUT with the
// steps on it, one-shot FTP transfers, SMTP, POP and INTERNET (dial-up). Every component is
// made on the run's thread and used only there; each action returns when its exchange is over,
// at the component's deadline or at once when the run is asked to stop.
#include "interpreter/TaskInterpreter.h"

#include "classlib/FileIO.h"
#include "classlib/StringList.h"
#include "classlib/SysUtils.h"
#include "internet/TinetFTP.h"
#include "internet/TinetNetDial.h"
#include "internet/TinetPOP.h"
#include "internet/TinetSMTP.h"
#include "taskmodel/Password.h"
#include "taskmodel/StepLine.h"

#include <cstdio>

namespace {

bool NamesTrailFile(const AnsiString& name) { return !name.empty() && name != "0"; }

// The port field of the FTP steps: empty keeps the component's default (21).
bool ReadPort(const AnsiString& field, uint16_t& port) {
    if (field.empty()) return false;
    const int value = StrToInt(field);
    if (value < 1 || value > 65535) throw EConvertError("'" + field + "' is not a valid port number");
    port = static_cast<uint16_t>(value);
    return true;
}

// The transfer-mode choice of FTPUPLOADEX and FTPDNLOADEX; any other value leaves the mode.
void SetTransferMode(TinetFTP& ftp, const AnsiString& field) {
    switch (StrToInt(field)) {
    case 0: ftp.SetTransferMode(tmDefault); break;
    case 1: ftp.SetTransferMode(tmASCII); break;
    case 2: ftp.SetTransferMode(tmBinary); break;
    default: break;
    }
}

}  // namespace

// --- Trail file ---

void TVTaskInterpreter::OpenFtpOutputFile() {
    if (!NamesTrailFile(FtpLogFile)) return;
    // A trail file that cannot be opened is skipped.
    if (FILE* f = std::fopen(FtpLogFile.c_str(), FtpLogOverwrite ? "w+" : "a+")) std::fclose(f);
}

void TVTaskInterpreter::AppendFtpOutput(const AnsiString& line) {
    // Opened for each line: the file named at this moment is the one written.
    if (!NamesTrailFile(FtpLogFile)) return;
    if (FILE* f = std::fopen(FtpLogFile.c_str(), "a+")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::unique_ptr<TinetFTP> TVTaskInterpreter::NewFtpComponent() {
    std::unique_ptr<TinetFTP> ftp(new TinetFTP);
    OpenFtpOutputFile();
    // The component shows a password as "PASS ****", so none reaches the file.
    ftp->OnPITrail = [this](TinetFTP*, TPIDirections, const AnsiString& line) { AppendFtpOutput(line); };
    return ftp;
}

// --- The connection that stays open ---

StepResult TVTaskInterpreter::DoFtpLogin(AnsiString params) {
    const AnsiString host = NextParameter(params);
    const AnsiString user = NextParameter(params);
    const AnsiString password = DecodePassword(NextParameter(params));
    const AnsiString port = NextParameter(params);
    FtpLogFile = NextParameter(params);
    FtpLogOverwrite = StrToInt(NextParameter(params));
    try {
        // A second login replaces the first connection without logging it off.
        FtpConnection.reset();
        FtpConnection = NewFtpComponent();
        TinetFTP& ftp = *FtpConnection;
        ftp.SetWinsockLoaded(true);
        ftp.SetUser(user);
        ftp.SetPassword(password);
        ftp.SetRemoteHost(host);
        uint16_t portNumber = 0;
        if (ReadPort(port, portNumber)) ftp.SetRemotePort(portNumber);
        ftp.SetAction(ftpLogon);
    } catch (const EInetCore& e) {
        Log("FTPLOGIN: " + e.Message, 0);
        PostStatus(StartName + ": Server Login FAILED.");
        return StepFailed;
    }
    PostStatus(StartName + ": Logged on to FTP server.");
    return StepOk;
}

StepResult TVTaskInterpreter::DoFtpLogout(AnsiString) {
    if (!FtpConnection) return StepOk;
    try {
        FtpConnection->SetAction(ftpLogoff);
    } catch (const EInetCore& e) {
        // A failed logoff still lets the run go on; the connection stays for another try.
        Log("FTPLOGOUT: " + e.Message, 0);
        PostStatus(StartName + ": FTP Logout FAILED.");
        return StepOk;
    }
    FtpConnection.reset();
    PostStatus(StartName + ": FTP Logout complete.");
    return StepOk;
}

void TVTaskInterpreter::CloseFtpConnection() {
    if (!FtpConnection) return;
    try {
        FtpConnection->SetAction(ftpLogoff);
    } catch (const EInetCore&) {
        // Asked to stop, or the server is gone: the connection is freed all the same.
    }
    FtpConnection.reset();
}

StepResult TVTaskInterpreter::OnConnection(const char* keyword, const char* failedText,
                                           const std::function<void(TinetFTP&)>& act) {
    if (!FtpConnection) {
        Log(AnsiString("(!) ") + keyword + ": no FTP connection is open (no FTPLOGIN before it)", 90);
        return StepFailed;
    }
    try {
        act(*FtpConnection);
    } catch (const EInetCore& e) {
        // The steps report nothing but a transfer's failure; the reason is there for debugging.
        Log(AnsiString(keyword) + ": " + e.Message, 0);
        if (failedText) PostStatus(StartName + failedText);
        return StepFailed;
    }
    return StepOk;
}

StepResult TVTaskInterpreter::DoFtpCd(AnsiString params) {
    const AnsiString folder = NextParameter(params);
    return OnConnection("FTPCD", nullptr, [&](TinetFTP& ftp) { ftp.SetRemotePath(folder); });
}

StepResult TVTaskInterpreter::DoFtpDelete(AnsiString params) {
    const AnsiString source = NextParameter(params);
    return OnConnection("FTPDELETE", nullptr, [&](TinetFTP& ftp) {
        ftp.SetRemoteFile(source);
        ftp.SetAction(ftpDeleteFile);
    });
}

StepResult TVTaskInterpreter::DoFtpRename(AnsiString params) {
    const AnsiString source = NextParameter(params);
    const AnsiString target = NextParameter(params);
    return OnConnection("FTPRENAME", nullptr, [&](TinetFTP& ftp) {
        ftp.SetRemoteFile(source);
        ftp.SetAltFile(target);
        ftp.SetAction(ftpRenameFile);
    });
}

StepResult TVTaskInterpreter::DoFtpMakeDir(AnsiString params) {
    const AnsiString folder = NextParameter(params);
    return OnConnection("FTPMAKEDIR", nullptr, [&](TinetFTP& ftp) {
        ftp.SetRemoteFile(folder);
        ftp.SetAction(ftpMakeDirectory);
    });
}

StepResult TVTaskInterpreter::DoFtpRemDir(AnsiString params) {
    const AnsiString folder = NextParameter(params);
    return OnConnection("FTPREMDIR", nullptr, [&](TinetFTP& ftp) {
        ftp.SetRemoteFile(folder);
        ftp.SetAction(ftpRemoveDirectory);
    });
}

// FTPUPLOADEX (local file, remote file, mode) and FTPDNLOADEX (remote file, local file, mode).
StepResult TVTaskInterpreter::TransferOnConnection(AnsiString params, bool upload) {
    const AnsiString first = NextParameter(params);
    const AnsiString second = NextParameter(params);
    const AnsiString mode = NextParameter(params);
    const AnsiString what = upload ? ": Upload" : ": Download";
    const AnsiString failed = what + " FAILED.";
    const StepResult result =
        OnConnection(upload ? "FTPUPLOADEX" : "FTPDNLOADEX", failed.c_str(), [&](TinetFTP& ftp) {
            ftp.SetLocalFile(upload ? first : second);
            ftp.SetRemoteFile(upload ? second : first);
            SetTransferMode(ftp, mode);
            PostStatus(StartName + what + " started.");
            // A download returns once the data connection has closed and the local file is
            // complete; every transfer fails at the component's deadline, or at once on a
            // stop request.
            ftp.SetAction(upload ? ftpUpload : ftpDownload);
        });
    if (result == StepOk) PostStatus(StartName + what + " complete.");
    return result;
}

StepResult TVTaskInterpreter::DoFtpUploadEx(AnsiString params) { return TransferOnConnection(params, true); }
StepResult TVTaskInterpreter::DoFtpDnloadEx(AnsiString params) { return TransferOnConnection(params, false); }

// --- One-shot transfers ---

StepResult TVTaskInterpreter::OneShotTransfer(AnsiString params, bool upload) {
    const AnsiString host = NextParameter(params);
    const AnsiString user = NextParameter(params);
    const AnsiString password = DecodePassword(NextParameter(params));
    const AnsiString port = NextParameter(params);
    const AnsiString localFile = NextParameter(params);
    const AnsiString remoteFile = NextParameter(params);
    FtpLogFile = NextParameter(params);
    FtpLogOverwrite = StrToInt(NextParameter(params));
    const char* keyword = upload ? "FTPUPLOAD" : "FTPDOWNLOAD";
    try {
        // A connection of its own; the open one, if any, is left as it is.
        std::unique_ptr<TinetFTP> ftp = NewFtpComponent();
        ftp->SetWinsockLoaded(true);
        ftp->SetUser(user);
        ftp->SetPassword(password);
        ftp->SetRemoteHost(host);
        uint16_t portNumber = 0;
        if (ReadPort(port, portNumber)) ftp->SetRemotePort(portNumber);
        ftp->SetRemoteFile(remoteFile);
        ftp->SetLocalFile(localFile);
        // These steps have no transfer-mode field: a server left at its default ASCII type
        // would rewrite the line ends of a binary file, so the logon sends TYPE I.
        ftp->SetTransferMode(tmBinary);
        // The component logs on by itself before the transfer.
        ftp->SetAction(upload ? ftpUpload : ftpDownload);
    } catch (const EInetCore& e) {
        Log(AnsiString(keyword) + ": " + e.Message, 0);
        return StepFailed;
    }
    return StepOk;
}

StepResult TVTaskInterpreter::DoFtpUpload(AnsiString params) { return OneShotTransfer(params, true); }
StepResult TVTaskInterpreter::DoFtpDownload(AnsiString params) { return OneShotTransfer(params, false); }

// --- Mail ---

StepResult TVTaskInterpreter::DoSmtp(AnsiString params) {
    const AnsiString server = NextParameter(params);
    const AnsiString from = NextParameter(params);
    const AnsiString to = NextParameter(params);
    const AnsiString cc = NextParameter(params);
    const AnsiString subject = NextParameter(params);
    const AnsiString mailFile = NextParameter(params);
    // Checked before any connection is made.
    std::string data;
    if (!fileio::Exists(mailFile) || !fileio::ReadAll(mailFile, data, nullptr, fileio::ReadWait())) {
        PostStatus("Couldn't locate mail file '" + mailFile + "' to send.");
        return StepFailed;
    }
    TStringList body;
    body.SetText(data);
    try {
        TinetSMTP smtp;
        smtp.SetWinsockLoaded(true);
        smtp.SetMailServer(server);
        smtp.SetFrom(from);
        smtp.SetTo(to);
        if (!cc.empty()) smtp.SetCc(cc);
        smtp.SetSubject(subject);
        // Every line followed by CR LF; the component doubles a line-initial dot on the wire.
        smtp.SetMessageText(body.Text());
        smtp.SetAction(smtpSend);
    } catch (const EInetCore& e) {
        // The status shows the reason to the user; the log keeps it, as for the FTP steps.
        Log("SMTP: " + e.Message, 0);
        PostStatus(e.Message);
        return StepFailed;
    }
    PostStatus("Mail message sent.");
    return StepOk;
}

StepResult TVTaskInterpreter::DoPop(AnsiString params) {
    const AnsiString server = NextParameter(params);
    const AnsiString user = NextParameter(params);
    const AnsiString password = DecodePassword(NextParameter(params));
    const int continueIfMail = StrToInt(NextParameter(params));
    const int continueIfNoMail = StrToInt(NextParameter(params));
    uint32_t count = 0;
    try {
        TinetPOP pop;
        pop.SetWinsockLoaded(true);
        pop.SetMailServer(server);
        pop.SetUser(user);
        pop.SetPassword(password);
        pop.SetAction(popConnect);
        count = pop.GetMessageCount();
        pop.SetAction(popDisconnect);
    } catch (const EInetCore& e) {
        // An error of its own never stops the run: with no mail counted, the no-mail choice
        // decides, as for an empty mailbox.
        Log(e.Message, 30);
    }
    if (count > 0) return continueIfMail ? StepOk : StepFailed;
    return continueIfNoMail ? StepOk : StepFailed;
}

// --- Dial-up ---

StepResult TVTaskInterpreter::DoInternet(AnsiString params) {
    // "<entry>",<flag>: the entry runs from the second character to the next double quote.
    const size_t quote = params.find('"', 1);
    const AnsiString entry = params.size() > 1 ? AnsiString(params.substr(1, quote == AnsiString::npos ? AnsiString::npos : quote - 1)) : AnsiString();
    const AnsiString flag =
        quote != AnsiString::npos && quote + 2 <= params.size() ? AnsiString(params.substr(quote + 2)) : AnsiString();
    try {
        TinetNetDial dial;
        DialUp = &dial;
        struct Clear {
            TinetNetDial*& field;
            ~Clear() { field = nullptr; }
        } clear{DialUp};
        TNTDActions action = ntdConnect;
        if (flag == "1") {
            dial.SetPhonebookEntry(entry);
        } else {
            HangUpEntry = entry;
            dial.OnConnectedEntry = [this](TinetNetDial* sender, uint32_t handle, const AnsiString& name,
                                           const AnsiString&, const AnsiString&, const AnsiString&) {
                // The list ends with handle 0 and an empty name, which an empty entry matches.
                if (name == HangUpEntry) sender->SetHandle(handle);
            };
            dial.SetAction(ntdListConnections);
            action = ntdDisconnect;
        }
        dial.SetAction(action);
    } catch (const EInetCore& e) {
        PostStatus("Dial-up error: " + e.Message);
        return StepFailed;
    }
    return StepOk;
}
