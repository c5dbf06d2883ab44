// The FTP component against real servers on loopback (pyftpdlib with a user, vsftpd with
// anonymous write rights in pub/) and against a scripted server that misbehaves on purpose.
// The servers are started by tests/servers/with_ftp_servers.py, which names them in the
// environment; their folders are read here through Z:.
#include "held_file.h"
#include "inet_peer.h"
#include "inet_test_util.h"

#include "classlib/Wait.h"
#include "internet/TinetFTP.h"
#include "internet/ctlclass/util/PieceRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Show texts as texts in failure messages, not as lists of characters.

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string TempFolder() {
    char p[MAX_PATH];
    GetTempPathA(MAX_PATH, p);
    std::string folder = std::string(p) + "tv_ftp_tests\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool ReadBytes(const std::string& path, std::string& out) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    out.clear();
    char buf[65536];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return true;
}

std::string Bytes(const std::string& path) {
    std::string s;
    EXPECT_TRUE(ReadBytes(path, s)) << path;
    return s;
}

void WriteBytes(const std::string& path, const std::string& data) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(h);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Nobody else has the file open: it could be opened without sharing.
bool Closed(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string Binary(size_t size, unsigned seed) {
    std::string s(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

std::string Text(size_t lines) {
    std::string s;
    for (size_t i = 0; i < lines; ++i) s += "line " + std::to_string(i) + " of the text\r\n";
    return s;
}

std::string Unix(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

struct Server {
    std::string name;
    uint16_t port = 0;
    std::string root;   // Windows path of the server's root folder
    std::string user, password;
    std::string dir;    // where we may write, relative to the root ("" or "pub")

    std::string Remote(const std::string& file) const { return dir.empty() ? file : dir + "/" + file; }
    std::string Local(const std::string& file) const {
        return root + "\\" + (dir.empty() ? file : dir + "\\" + file);
    }
};

Server PyFtpd() {
    return {"pyftpdlib", static_cast<uint16_t>(std::atoi(Env("TV_FTP_PYFTPD_PORT").c_str())),
            WinPath(Env("TV_FTP_PYFTPD_ROOT")), "tvuser", "tvpass", ""};
}
Server Vsftpd() {
    return {"vsftpd", static_cast<uint16_t>(std::atoi(Env("TV_FTP_VSFTPD_PORT").c_str())),
            WinPath(Env("TV_FTP_VSFTPD_ROOT")), "anonymous", "guest@example.com", "pub"};
}
// The server a row of the real-server cases runs against, by name in the test's log.
const char* ServerName(Server (*make)()) { return make == &PyFtpd ? "pyftpdlib" : make == &Vsftpd ? "vsftpd" : "unknown"; }
void PrintTo(Server (*make)(), std::ostream* os) { *os << ServerName(make); }

// An action that must end "at once" - on a reply, a refusal or a stop - is given a time-out far
// beyond the slowest run of a busy machine, and must end well before it: what ended it is then
// never the time-out.
const unsigned kFarTimeout = 120;      // seconds
const DWORD kWellBeforeTimeout = 60000;  // milliseconds

uint16_t Scripted(const char* which = "TV_FTP_SCRIPTED_PORT") {
    return static_cast<uint16_t>(std::atoi(Env(which).c_str()));
}

// Temporary download files a failed download might have left in folder.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "tvd*.tmp").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(f.cFileName);
    while (FindNextFileA(h, &f));
    FindClose(h);
    return names;
}

// A component with everything the tests look at recorded.
struct Session {
    std::unique_ptr<TinetFTP> ftp;
    std::vector<std::pair<int, std::string>> trail;
    std::vector<std::pair<int, std::string>> errors;
    std::vector<std::string> listing;
    std::string received;  // data of downloads without a local file
    int starts = 0, ends = 0;
    int32_t lastCount = -1;

    Session(uint16_t port, const std::string& user, const std::string& password) : ftp(new TinetFTP) {
        ftp->SetWinsockLoaded(true);
        ftp->SetTimeout(10);
        ftp->SetRemoteHost("127.0.0.1");
        ftp->SetRemotePort(port);
        ftp->SetUser(user);
        ftp->SetPassword(password);
        ftp->OnPITrail = [this](TinetFTP*, TPIDirections d, const AnsiString& m) { trail.push_back({d, m}); };
        ftp->OnError = [this](InetCore*, int code, const AnsiString& d) { errors.push_back({code, d}); };
        ftp->OnDirList = [this](TinetFTP*, const AnsiString& e) { listing.push_back(e); };
        ftp->OnStartTransfer = [this](TinetFTP*) { ++starts; };
        ftp->OnEndTransfer = [this](TinetFTP*) { ++ends; };
        ftp->OnTransfer = [this](TinetFTP*, int32_t n, const char* text, uint16_t len) {
            received.append(text, len);
            lastCount = n;
        };
    }
    explicit Session(const Server& s) : Session(s.port, s.user, s.password) {}

    bool TrailHas(int direction, const std::string& text) const {
        for (const auto& [d, m] : trail)
            if (d == direction && m == text) return true;
        return false;
    }
    bool TrailContains(const std::string& part) const {
        for (const auto& t : trail)
            if (t.second.find(part) != std::string::npos) return true;
        return false;
    }
};

using inet_test::Catch;
using inet_test::Failure;
using inet_test::ServerSpokeOrLeft;

#define REQUIRE_SERVERS()                                                               \
    if (Env("TV_FTP_PYFTPD_PORT").empty())                                               \
    GTEST_SKIP() << "run through tests/servers/with_ftp_servers.py"

// --- real servers ---------------------------------------------------------------------------

class RealServer : public ::testing::TestWithParam<Server (*)()> {
protected:
    void SetUp() override {
        REQUIRE_SERVERS();
        server = GetParam()();
    }
    Server server;
};

TEST_P(RealServer, LogonShowsNoPasswordAndLogoffSaysGoodbye) {
    Session s(server);
    s.ftp->SetAction(ftpLogon);
    EXPECT_TRUE(s.ftp->GetConnected());
    EXPECT_TRUE(s.TrailHas(piInfo, "Connecting to FTP server."));
    EXPECT_TRUE(s.TrailHas(piInfo, "Connected."));
    EXPECT_TRUE(s.TrailHas(piCommand, "USER " + server.user));
    EXPECT_FALSE(s.TrailContains(server.password));
    if (server.name == "vsftpd") {
        // Logged in on USER alone: a PASS would be refused.
        EXPECT_FALSE(s.TrailContains("PASS"));
    } else {
        EXPECT_TRUE(s.TrailHas(piCommand, "PASS ****"));
    }
    s.ftp->SetAction(ftpLogoff);
    EXPECT_EQ(s.ftp->GetLastReply().substr(0, 3), "221");
    EXPECT_FALSE(s.ftp->GetConnected());
}

TEST_P(RealServer, DirectoriesMadeEnteredLeftAndRemoved) {
    Session s(server);
    const std::string dir = server.Remote("tv_dir");
    s.ftp->SetRemoteFile(dir);
    s.ftp->SetAction(ftpMakeDirectory);
    EXPECT_TRUE(Exists(server.Local("tv_dir")));
    s.ftp->SetRemotePath(dir);
    EXPECT_EQ(s.ftp->GetRemotePath(), "/" + dir);
    s.ftp->SetRemotePath("..");
    EXPECT_TRUE(s.TrailHas(piCommand, "CDUP"));
    EXPECT_EQ(s.ftp->GetRemotePath(), server.dir.empty() ? "/" : "/" + server.dir);
    s.ftp->SetRemotePath("/");
    s.ftp->SetAction(ftpRemoveDirectory);
    EXPECT_FALSE(Exists(server.Local("tv_dir")));
    const Failure r = Catch([&] { s.ftp->SetAction(ftpRemoveDirectory); });
    EXPECT_EQ(r.code, 141);
    EXPECT_EQ(r.message.substr(0, 8), "141: 550");
}

struct TransferCase {
    bool passive;
    TFTPTransferModes type;
};

TEST_P(RealServer, UploadAndDownloadInBothModesAndBothTypes) {
    const TransferCase cases[] = {{false, tmBinary}, {true, tmBinary}, {false, tmASCII}, {true, tmASCII}};
    const std::string folder = TempFolder();
    for (const TransferCase& c : cases) {
        const std::string label = server.name + (c.passive ? " passive" : " active") +
                                  (c.type == tmBinary ? " binary" : " ascii");
        const std::string content = c.type == tmBinary ? Binary(300000, c.passive) : Text(2000);
        const std::string name = std::string("tv_") + (c.passive ? "p" : "a") + (c.type == tmBinary ? "b" : "t");
        WriteBytes(folder + name, content);
        Session s(server);
        s.ftp->SetPassive(c.passive);
        s.ftp->SetTransferMode(c.type);  // sent at logon
        s.ftp->SetLocalFile(folder + name);
        s.ftp->SetRemoteFile(server.Remote(name));
        s.ftp->SetAction(ftpUpload);
        EXPECT_TRUE(s.TrailHas(piCommand, c.type == tmBinary ? "TYPE I" : "TYPE A")) << label;
        EXPECT_TRUE(c.passive ? s.TrailHas(piCommand, "PASV") : s.TrailContains("PORT 127,0,0,1,")) << label;
        const std::string stored = Bytes(server.Local(name));
        if (c.type == tmBinary) {
            EXPECT_TRUE(stored == content) << label;
        } else {
            EXPECT_EQ(Unix(stored), Unix(content)) << label;  // the server keeps its own line ends
        }
        EXPECT_EQ(s.lastCount, static_cast<int32_t>(content.size())) << label;

        s.ftp->SetLocalFile(folder + name + ".back");
        s.ftp->SetAction(ftpDownload);
        const std::string back = Bytes(folder + name + ".back");
        EXPECT_TRUE(back == content) << label << ": " << back.size() << " bytes back of " << content.size();
        EXPECT_EQ(s.starts, 2) << label;
        EXPECT_EQ(s.ends, 2) << label;
        s.ftp->SetAction(ftpLogoff);
    }
}

TEST_P(RealServer, SeveralMegabytesBothWaysAndFreedAtOnce) {
    const std::string folder = TempFolder();
    // Past the first 8 MB, which a transfer moves without its file thread.
    const std::string content = Binary(12 * 1024 * 1024 + 123, 7);
    WriteBytes(folder + "tv_big", content);
    for (bool passive : {false, true}) {
        {
            Session s(server);
            s.ftp->SetPassive(passive);
            s.ftp->SetTransferMode(tmBinary);
            s.ftp->SetLocalFile(folder + "tv_big");
            s.ftp->SetRemoteFile(server.Remote("tv_big"));
            s.ftp->SetAction(ftpUpload);
        }
        EXPECT_TRUE(Bytes(server.Local("tv_big")) == content) << server.name << " passive " << passive;
        {
            Session s(server);
            s.ftp->SetPassive(passive);
            s.ftp->SetTransferMode(tmBinary);
            s.ftp->SetLocalFile(folder + "tv_big.back");
            s.ftp->SetRemoteFile(server.Remote("tv_big"));
            s.ftp->SetAction(ftpDownload);
            // Freed right after the action: the file must already be whole and closed.
        }
        EXPECT_TRUE(Closed(folder + "tv_big.back"));
        EXPECT_TRUE(Bytes(folder + "tv_big.back") == content) << server.name << " passive " << passive;
        DeleteFileA((folder + "tv_big.back").c_str());
    }
}

TEST_P(RealServer, ResumeDownloadAndUploadFromAnOffset) {
    const std::string folder = TempFolder();
    const std::string content = Binary(100000, 3);
    WriteBytes(server.Local("tv_resume"), content);
    // The local copy holds the first part and something longer after it.
    WriteBytes(folder + "tv_resume", content.substr(0, 40000) + std::string(90000, 'z'));
    Session s(server);
    s.ftp->SetTransferMode(tmBinary);
    s.ftp->SetPassive(true);
    s.ftp->SetRemoteFile(server.Remote("tv_resume"));
    s.ftp->SetLocalFile(folder + "tv_resume");
    s.ftp->SetStartByte(40000);
    s.ftp->SetAction(ftpDownload);
    EXPECT_TRUE(s.TrailHas(piCommand, "REST 40000"));
    EXPECT_TRUE(Bytes(folder + "tv_resume") == content);
    EXPECT_EQ(s.lastCount, 100000);  // counted from the offset

    // The first part goes up as a file of the server's own (anonymous uploads may only
    // write to those), then the rest from the offset.
    WriteBytes(folder + "tv_resume_part", content.substr(0, 30000));
    s.ftp->SetRemoteFile(server.Remote("tv_resume_up"));
    s.ftp->SetLocalFile(folder + "tv_resume_part");
    s.ftp->SetStartByte(0);
    s.ftp->SetAction(ftpUpload);
    s.ftp->SetLocalFile(folder + "tv_resume");
    s.ftp->SetStartByte(30000);
    s.ftp->SetAction(ftpUpload);
    EXPECT_TRUE(Bytes(server.Local("tv_resume_up")) == content);
}

TEST_P(RealServer, RenameDeleteAndListings) {
    WriteBytes(server.Local("tv_old"), "renamed\r\n");
    Session s(server);
    s.ftp->SetRemoteFile(server.Remote("tv_old"));
    s.ftp->SetAltFile(server.Remote("tv_new"));
    s.ftp->SetAction(ftpRenameFile);
    EXPECT_FALSE(Exists(server.Local("tv_old")));
    EXPECT_EQ(Bytes(server.Local("tv_new")), "renamed\r\n");

    for (bool passive : {false, true}) {
        s.ftp->SetPassive(passive);
        s.listing.clear();
        s.ftp->SetRemoteFile(server.dir);
        s.ftp->SetAction(ftpListDirectory);
        bool found = false;
        for (const auto& e : s.listing) found = found || e.find("tv_new") != std::string::npos;
        EXPECT_TRUE(found) << "NLST passive " << passive;
        s.listing.clear();
        s.ftp->SetAction(ftpListDirectoryLong);
        found = false;
        for (const auto& e : s.listing) found = found || (e.find("tv_new") != std::string::npos && e.size() > 20);
        EXPECT_TRUE(found) << "LIST passive " << passive;
    }

    s.ftp->SetRemoteFile(server.Remote("tv_new"));
    s.ftp->SetAction(ftpDeleteFile);
    EXPECT_FALSE(Exists(server.Local("tv_new")));
    const Failure r = Catch([&] { s.ftp->SetAction(ftpDeleteFile); });
    EXPECT_EQ(r.code, 141);
    EXPECT_EQ(r.message.substr(0, 8), "141: 550");
}

TEST_P(RealServer, ARefusedDownloadLeavesTheLocalFileAlone) {
    const std::string folder = TempFolder();
    for (bool passive : {false, true}) {
        WriteBytes(folder + "tv_precious", "precious");
        Session s(server);
        s.ftp->SetPassive(passive);
        s.ftp->SetRemoteFile(server.Remote("tv_no_such_file"));
        s.ftp->SetLocalFile(folder + "tv_precious");
        const Failure r = Catch([&] { s.ftp->SetAction(ftpDownload); });
        EXPECT_EQ(r.code, 141);
        EXPECT_EQ(r.message.substr(0, 8), "141: 550") << r.message;
        EXPECT_EQ(Bytes(folder + "tv_precious"), "precious") << "passive " << passive;
        EXPECT_TRUE(Closed(folder + "tv_precious"));
        EXPECT_EQ(s.ftp->GetAction(), ftpIdle);
    }
}

enum class CutShort { Interrupted, Aborted, Refused, LocalFileError };

struct CutShortCase {
    const char* what;
    bool upload;
    CutShort how;
    // Bytes moved before the cut.
    int32_t cutAt = 1024 * 1024;
};

// Past this many bytes a download's file is written behind on a thread of its own, and an
// upload is well into the first view of its mapped file: a cut there meets them at work.
const int32_t kPastTheFileThread = static_cast<int32_t>(CPieceRing::kInlineBytes) + 2 * 1024 * 1024;

// Every kind of transfer that ends before its time, in both modes: the action ends as it
// should, and the next commands get their own replies (not one left behind by the transfer).
TEST_P(RealServer, CommandsAfterATransferThatFailedWasInterruptedOrAborted) {
    const CutShortCase cases[] = {
        {"download interrupted", false, CutShort::Interrupted},
        {"download aborted", false, CutShort::Aborted},
        {"upload interrupted", true, CutShort::Interrupted},
        {"upload aborted", true, CutShort::Aborted},
        {"upload interrupted while reading ahead", true, CutShort::Interrupted, kPastTheFileThread},
        {"upload aborted while reading ahead", true, CutShort::Aborted, kPastTheFileThread},
        {"download interrupted while writing behind", false, CutShort::Interrupted, kPastTheFileThread},
        {"download aborted while writing behind", false, CutShort::Aborted, kPastTheFileThread},
        {"download refused", false, CutShort::Refused},
        {"download to a folder that is not there", false, CutShort::LocalFileError},
    };
    const std::string folder = TempFolder();
    const std::string big = Binary(24 * 1024 * 1024, 11);
    WriteBytes(folder + "tv_cut_big", big);
    WriteBytes(server.Local("tv_cut_big"), big);
    for (const CutShortCase& c : cases) {
        for (bool passive : {false, true}) {
            const std::string label = server.name + ": " + c.what + (passive ? " (passive)" : " (active)");
            WriteBytes(folder + "tv_cut_local", "the previous version");
            Session s(server);
            s.ftp->SetPassive(passive);
            s.ftp->SetTransferMode(tmBinary);
            s.ftp->SetAction(ftpLogon);
            s.ftp->SetRemoteFile(c.how == CutShort::Refused ? server.Remote("tv_not_there")
                                 : c.upload                ? server.Remote("tv_cut_up")
                                                           : server.Remote("tv_cut_big"));
            s.ftp->SetLocalFile(c.how == CutShort::LocalFileError ? "Z:\\no\\such\\folder\\x"
                                : c.upload                        ? folder + "tv_cut_big"
                                                                  : folder + "tv_cut_local");
            Failure abort;
            bool cut = false;
            s.ftp->OnTransfer = [&](TinetFTP* f, int32_t n, const char*, uint16_t) {
                if (cut || n < c.cutAt) return;
                cut = true;
                if (c.how == CutShort::Interrupted) f->SetAction(ftpIdle);
                if (c.how == CutShort::Aborted) abort = Catch([&] { f->SetAction(ftpAbort); });
            };
            const Failure r = Catch([&] { s.ftp->SetAction(c.upload ? ftpUpload : ftpDownload); });
            s.ftp->OnTransfer = nullptr;
            switch (c.how) {
            case CutShort::Interrupted:
                EXPECT_EQ(r.code, 301) << label;
                break;
            case CutShort::Aborted:
                EXPECT_TRUE(cut) << label;
                EXPECT_EQ(abort.code, 0) << label << ": " << abort.message;
                EXPECT_NE(r.code, 0) << label;  // the transfer did not complete
                break;
            case CutShort::Refused:
                EXPECT_EQ(r.message.substr(0, 8), "141: 550") << label;
                break;
            case CutShort::LocalFileError:
                EXPECT_EQ(r.message.substr(0, 29), "4: Error opening local file. ") << label << ": " << r.message;
                break;
            }
            EXPECT_EQ(s.ftp->GetAction(), ftpIdle) << label;
            // (compared as a flag: a failure must not print megabytes)
            if (!c.upload) {
                EXPECT_TRUE(Bytes(folder + "tv_cut_local") == "the previous version") << label;
            } else {
                EXPECT_TRUE(Closed(folder + "tv_cut_big")) << label;  // nothing reads it any more
            }
            EXPECT_TRUE(Leftovers(folder).empty()) << label;
            // The next command gets its own reply, never another command's: when the server
            // does not answer the cut-off transfer, the command logs on again itself.
            const Failure noop = Catch([&] { s.ftp->SetCommand("NOOP"); });
            EXPECT_EQ(noop.code, 0) << label << ": " << noop.message;
            EXPECT_EQ(s.ftp->GetLastReply().substr(0, 3), "200") << label;
            WriteBytes(server.Local("tv_cut_del"), "x");
            s.ftp->SetRemoteFile(server.Remote("tv_cut_del"));
            s.ftp->SetAction(ftpDeleteFile);
            EXPECT_EQ(s.ftp->GetLastReply().substr(0, 3), "250") << label;
            EXPECT_FALSE(Exists(server.Local("tv_cut_del"))) << label;
            s.ftp->SetAction(ftpLogoff);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServer, ::testing::Values(&PyFtpd, &Vsftpd),
                         [](const ::testing::TestParamInfo<Server (*)()>& i) { return std::string(ServerName(i.param)); });

TEST(FtpLogon, AWrongPasswordIsRefusedWithTheServersLine) {
    REQUIRE_SERVERS();
    Server server = PyFtpd();
    Session s(server.port, server.user, "wrong");
    const Failure r = Catch([&] { s.ftp->SetAction(ftpLogon); });
    EXPECT_EQ(r.code, 141);
    EXPECT_EQ(r.message.substr(0, 8), "141: 530") << r.message;
    EXPECT_EQ(s.ftp->GetLastReply().substr(0, 3), "530");
    // A second try on the same connection with the right one.
    s.ftp->SetPassword(server.password);
    s.ftp->SetAction(ftpLogon);
    EXPECT_EQ(s.ftp->GetLastReply().substr(0, 3), "230");
}

TEST(FtpLocalFiles, DownloadFileErrorsFailTheActionAndFireError) {
    REQUIRE_SERVERS();
    Server server = PyFtpd();
    WriteBytes(server.Local("tv_small"), "small file\r\n");
    Session s(server);
    s.ftp->SetRemoteFile("tv_small");
    s.ftp->SetLocalFile("Z:\\no\\such\\folder\\tv_small");
    const Failure r = Catch([&] { s.ftp->SetAction(ftpDownload); });
    EXPECT_EQ(r.code, 4);
    // With the system's reason after the component's text.
    EXPECT_EQ(r.message.substr(0, 29), "4: Error opening local file. ") << r.message;
    EXPECT_GT(r.message.size(), 29u) << r.message;
    ASSERT_FALSE(s.errors.empty());
    EXPECT_EQ(s.errors.front().first, 4);
    // The component is ready for the next action.
    s.ftp->SetLocalFile(TempFolder() + "tv_small");
    s.ftp->SetAction(ftpDownload);
    EXPECT_EQ(Bytes(TempFolder() + "tv_small"), "small file\r\n");
}

// A LocalFile marked read-only is not replaced (Windows refuses the move, Wine would make it):
// the download fails saying so, and the file keeps its bytes and its mark. What a download
// killed midway left beside it is removed by the next download there; another program's file
// of another pattern stays.
TEST(FtpLocalFiles, AReadOnlyLocalFileAndWhatKilledDownloadsLeft) {
    REQUIRE_SERVERS();
    Server server = PyFtpd();
    WriteBytes(server.Local("tv_small"), "small file\r\n");
    const std::string folder = TempFolder();
    const std::string local = folder + "tv_read_only";
    SetFileAttributesA(local.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteBytes(local, "what was there");
    ASSERT_TRUE(SetFileAttributesA(local.c_str(), FILE_ATTRIBUTE_READONLY));
    for (const char* left : {"tvd0A1F.tmp", "tvh0A1F.tmp"}) WriteBytes(folder + left, "left by a killed download");
    Session s(server);
    s.ftp->SetRemoteFile("tv_small");
    s.ftp->SetLocalFile(local);
    const Failure r = Catch([&] { s.ftp->SetAction(ftpDownload); });
    EXPECT_EQ(r.code, 7) << r.message;
    EXPECT_NE(r.message.find("is read-only"), std::string::npos) << r.message;
    EXPECT_EQ(Bytes(local), "what was there");
    EXPECT_NE(GetFileAttributesA(local.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(Leftovers(folder).empty());
    EXPECT_NE(GetFileAttributesA((folder + "tvh0A1F.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    // Without the mark it is replaced.
    ASSERT_TRUE(SetFileAttributesA(local.c_str(), FILE_ATTRIBUTE_NORMAL));
    s.ftp->SetAction(ftpDownload);
    EXPECT_EQ(Bytes(local), "small file\r\n");
    DeleteFileA(local.c_str());
    DeleteFileA((folder + "tvh0A1F.tmp").c_str());
}

TEST(FtpLocalFiles, UploadPreconditionsAndFilesThatEndEarly) {
    REQUIRE_SERVERS();
    Server server = PyFtpd();
    const std::string folder = TempFolder();
    Session s(server);
    s.ftp->SetRemoteFile("tv_up");
    Failure r = Catch([&] { s.ftp->SetAction(ftpUpload); });
    EXPECT_EQ(r.message, "145: Please specify a local file for upload.");
    s.ftp->SetLocalFile(folder + "tv_missing_local");
    r = Catch([&] { s.ftp->SetAction(ftpUpload); });
    EXPECT_EQ(r.message, "145: Can't open LocalFile for reading.");

    // A file that shrinks while it is sent: the upload ends at its new end.
    const std::string content = Binary(3 * 1024 * 1024, 5);
    WriteBytes(folder + "tv_shrink", content);
    bool cut = false;
    s.ftp->OnTransfer = [&](TinetFTP*, int32_t n, const char*, uint16_t) {
        if (cut || n < 100000) return;
        cut = true;
        HANDLE h = CreateFileA((folder + "tv_shrink").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        SetFilePointer(h, 200000, nullptr, FILE_BEGIN);
        SetEndOfFile(h);
        CloseHandle(h);
    };
    s.ftp->SetTransferMode(tmBinary);
    s.ftp->SetLocalFile(folder + "tv_shrink");
    // Ended by the file's end, not by the time-out, which lies far beyond the slowest upload.
    s.ftp->SetTimeout(kFarTimeout);
    const DWORD start = GetTickCount();
    s.ftp->SetAction(ftpUpload);
    EXPECT_LT(GetTickCount() - start, kWellBeforeTimeout);
    EXPECT_TRUE(cut);
    const std::string stored = Bytes(server.Local("tv_up"));
    EXPECT_LE(stored.size(), content.size());
    EXPECT_TRUE(stored == content.substr(0, stored.size()));
}

// --- the scripted server --------------------------------------------------------------------

class ScriptedServer : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_SERVERS(); }
    std::unique_ptr<Session> As(const std::string& user, uint16_t port = 0) {
        auto s = std::make_unique<Session>(port ? port : Scripted(), user, "pw");
        s->ftp->SetPassive(true);
        return s;
    }
};

TEST_F(ScriptedServer, MultiLineAndSeventeenThousandByteReplies) {
    auto s = As("longreply");
    s->ftp->SetAction(ftpLogon);
    // The three greeting lines each reach the trail once, as replies.
    EXPECT_TRUE(s->TrailHas(piReply, "220-Scripted FTP server"));
    EXPECT_TRUE(s->TrailHas(piReply, "220 Ready"));
    EXPECT_TRUE(s->TrailHas(piReply, "331 " + std::string(1020, 'y')));
    EXPECT_EQ(s->ftp->GetLastReply(), "230 Logged in.");  // still in step after the long line

    auto g = As("anyone", Scripted("TV_FTP_SCRIPTED_LONG_PORT"));
    g->ftp->SetAction(ftpLogon);
    EXPECT_TRUE(g->TrailHas(piReply, "220 " + std::string(1020, 'g')));
    EXPECT_EQ(g->ftp->GetLastReply(), "230 Logged in.");
    g->ftp->SetCommand("NOOP");
    EXPECT_EQ(g->ftp->GetLastReply(), "200 NOOP ok.");
}

TEST_F(ScriptedServer, MalformedPasvRepliesFailWithUnexpectedReply) {
    for (const char* user : {"badpasv1", "badpasv2", "badpasv3", "badpasv4"}) {
        auto s = As(user);
        s->ftp->SetRemoteFile("hello.txt");
        const Failure r = Catch([&] { s->ftp->SetAction(ftpDownload); });
        EXPECT_EQ(r.code, 141) << user;
        EXPECT_EQ(r.message, "141: Unexpected server reply.") << user;
        ASSERT_FALSE(s->errors.empty()) << user;
        EXPECT_EQ(s->errors.back(), std::make_pair(141, std::string("Unexpected server reply."))) << user;
        // The control connection is still usable.
        s->ftp->SetCommand("NOOP");
    }
}

TEST_F(ScriptedServer, RefusalsCarryTheServersLine) {
    struct Refusal {
        const char* user;
        TFTPActions action;
        const char* remote;
        const char* message;
    } cases[] = {
        {"refusepasv", ftpDownload, "hello.txt", "141: 425 Can't open data connection."},
        {"anyone", ftpDownload, "busy.txt", "141: 450 File busy."},
        {"anyone", ftpDownload, "missing.txt", "141: 550 No such file."},
        {"anyone", ftpDeleteFile, "protected", "141: 550 Permission denied."},
        {"user230", ftpLogon, "", ""},  // logged in on USER: no PASS goes out to be refused
    };
    for (const Refusal& c : cases) {
        auto s = As(c.user);
        s->ftp->SetRemoteFile(c.remote);
        const Failure r = Catch([&] { s->ftp->SetAction(c.action); });
        EXPECT_EQ(r.message, c.message) << c.user << " " << c.remote;
        EXPECT_EQ(s->ftp->GetAction(), ftpIdle);
    }
}

TEST_F(ScriptedServer, ASilentServerTimesOutAndAStopRequestEndsTheWait) {
    auto s = As("anyone", Scripted("TV_FTP_SCRIPTED_SILENT_PORT"));
    s->ftp->SetTimeout(1);
    DWORD start = GetTickCount();
    Failure r = Catch([&] { s->ftp->SetAction(ftpLogon); });
    EXPECT_EQ(r.message, "10060: [10060] Connection timed out");
    EXPECT_LT(GetTickCount() - start, 20000u);  // the server never answers: ended, however busy the machine

    // On a task thread with a long time-out: the task's stop request ends the logon.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> code{-1};
    std::thread worker([&] {
        SetCurrentThreadStopEvent(stop);
        auto t = As("anyone", Scripted("TV_FTP_SCRIPTED_SILENT_PORT"));
        t->ftp->SetTimeout(kFarTimeout);
        code = Catch([&] { t->ftp->SetAction(ftpLogon); }).code;
        SetCurrentThreadStopEvent(nullptr);
    });
    Sleep(300);
    start = GetTickCount();
    SetEvent(stop);
    worker.join();
    CloseHandle(stop);
    EXPECT_EQ(code.load(), 301);
    EXPECT_LT(GetTickCount() - start, kWellBeforeTimeout);
}

TEST_F(ScriptedServer, ADataConnectionThatDropsOrNeverComes) {
    const std::string folder = TempFolder();
    for (bool passive : {false, true}) {
        // 426 after the first 1000 bytes: the file from before stays as it was.
        WriteBytes(folder + "tv_dropped", "the previous version");
        auto s = As("dropdata");
        s->ftp->SetPassive(passive);
        s->ftp->SetRemoteFile("data.bin");
        s->ftp->SetLocalFile(folder + "tv_dropped");
        const Failure r = Catch([&] { s->ftp->SetAction(ftpDownload); });
        EXPECT_EQ(r.message, "141: 426 Connection closed; transfer aborted.") << passive;
        EXPECT_EQ(Bytes(folder + "tv_dropped"), "the previous version") << passive;
        EXPECT_TRUE(Closed(folder + "tv_dropped")) << passive;
        EXPECT_TRUE(Leftovers(folder).empty()) << passive;
    }
    // PASV names a port where nobody listens: the connect failure ends the action at once.
    WriteBytes(folder + "tv_dead", "untouched");
    auto s = As("deadpasv");
    s->ftp->SetRemoteFile("hello.txt");
    s->ftp->SetLocalFile(folder + "tv_dead");
    s->ftp->SetTimeout(kFarTimeout);
    const DWORD start = GetTickCount();
    const Failure r = Catch([&] { s->ftp->SetAction(ftpDownload); });
    EXPECT_EQ(r.code, 10061);
    EXPECT_LT(GetTickCount() - start, kWellBeforeTimeout);
    EXPECT_EQ(Bytes(folder + "tv_dead"), "untouched");
    // The failure belongs to that download only, and the server's late answer to it ("425")
    // is no answer to the commands that follow.
    s->ftp->SetCommand("NOOP");
    EXPECT_EQ(s->ftp->GetLastReply(), "200 NOOP ok.");
    s->ftp->SetRemoteFile("old.txt");
    s->ftp->SetAction(ftpDeleteFile);
    EXPECT_EQ(s->ftp->GetLastReply(), "250 Deleted.");
}

TEST_F(ScriptedServer, AnActionAfterAnInterruptedTransferTheServerNeverAnswersLogsOnAgain) {
    const std::string folder = TempFolder();
    auto s = As("slowquiet");
    s->ftp->SetAction(ftpLogon);
    for (const char* path : {"sub", "deeper", "..", "other"}) s->ftp->SetRemotePath(path);
    s->ftp->SetRemoteFile("slow.bin");
    s->ftp->OnTransfer = [&](TinetFTP* f, int32_t n, const char*, uint16_t) {
        if (n >= 8192) f->SetAction(ftpIdle);
    };
    EXPECT_EQ(Catch([&] { s->ftp->SetAction(ftpDownload); }).code, 301);
    s->ftp->OnTransfer = nullptr;
    // The server owes the download its reply and gives none: the next action is not refused
    // as not connected, it logs on again and is answered.
    const Failure noop = Catch([&] { s->ftp->SetCommand("NOOP"); });
    EXPECT_EQ(noop.code, 0) << noop.message;
    EXPECT_EQ(s->ftp->GetLastReply(), "200 NOOP ok.");
    s->ftp->SetRemoteFile("hello.txt");
    s->ftp->SetLocalFile(folder + "tv_after_quiet");
    s->ftp->SetAction(ftpDownload);
    EXPECT_EQ(Bytes(folder + "tv_after_quiet"), "hello world\r\n");
    // In the directory the session had reached, not at the new logon's start.
    s->ftp->SetRemoteFile("where.txt");
    s->ftp->SetAction(ftpDownload);
    EXPECT_EQ(Bytes(folder + "tv_after_quiet"), "/sub/other");

    // A logoff ends the session: the next logon starts where the server puts it.
    s->ftp->SetAction(ftpLogoff);
    s->ftp->SetAction(ftpDownload);
    EXPECT_EQ(Bytes(folder + "tv_after_quiet"), "/");
}

// "221-" and "221 " in one write with the close right behind: the goodbye is read whole
// before the close counts, so the logoff succeeds, every time.
TEST_F(ScriptedServer, AGoodbyeOfTwoLinesInOneWriteEndsTheLogoff) {
    for (int i = 0; i < 20; ++i) {
        auto s = As("bye2");
        s->ftp->SetAction(ftpLogon);
        const Failure r = Catch([&] { s->ftp->SetAction(ftpLogoff); });
        EXPECT_EQ(r.code, 0) << i << ": " << r.message;
        EXPECT_EQ(s->ftp->GetLastReply(), "221 Bye.") << i;
        EXPECT_TRUE(s->TrailHas(piReply, "221-Goodbye from the scripted server.")) << i;
        EXPECT_FALSE(s->ftp->GetConnected()) << i;
        EXPECT_EQ(s->ftp->GetAction(), ftpIdle) << i;
    }
}

TEST(FtpLogoff, PyftpdlibsGoodbyeOfTwoLines) {
    REQUIRE_SERVERS();
    for (int i = 0; i < 8; ++i) {
        Session s(PyFtpd().port, "tvbye", "tvpass");
        s.ftp->SetAction(ftpLogon);
        const Failure r = Catch([&] { s.ftp->SetAction(ftpLogoff); });
        EXPECT_EQ(r.code, 0) << i << ": " << r.message;
        EXPECT_EQ(s.ftp->GetLastReply(), "221 ") << i;
        EXPECT_TRUE(s.TrailContains("221-Goodbye from pyftpdlib")) << i;
        EXPECT_FALSE(s.ftp->GetConnected()) << i;
    }
}

TEST_F(ScriptedServer, AnInterruptedTransferLeavesTheRepliesInStep) {
    auto s = As("slow");
    s->ftp->SetRemoteFile("slow.bin");
    s->ftp->OnTransfer = [&](TinetFTP* f, int32_t n, const char*, uint16_t) {
        if (n >= 8192) f->SetAction(ftpIdle);
    };
    EXPECT_EQ(Catch([&] { s->ftp->SetAction(ftpDownload); }).code, 301);
    s->ftp->OnTransfer = nullptr;
    s->ftp->SetCommand("NOOP");
    EXPECT_EQ(s->ftp->GetLastReply(), "200 NOOP ok.");
    s->ftp->SetRemoteFile("protected");
    EXPECT_EQ(Catch([&] { s->ftp->SetAction(ftpDeleteFile); }).message, "141: 550 Permission denied.");
}

struct Hostile {
    const char* what;
    const char* portVariable;
    const char* user;
    TFTPActions action;
    // Seconds. The replies that are cut off for what they are get a long one, so that a busy
    // machine cannot turn them into time-outs; the ones only the deadline can end a short one.
    unsigned timeout;
    const char* message;
};

TEST_F(ScriptedServer, HostileRepliesEndWithinTheDeadlineAndLeaveTheComponentUsable) {
    const Hostile cases[] = {
        {"bare 2 greeting", "TV_FTP_SCRIPTED_BARE2_PORT", "anyone", ftpLogon, 30, "141: Unexpected server reply."},
        {"endless 220- lines", "TV_FTP_SCRIPTED_ENDLESS_PORT", "anyone", ftpLogon, 30,
         "141: The server's reply is too long."},
        {"endless reply line", "TV_FTP_SCRIPTED_PORT", "endlessline", ftpLogon, 30,
         "141: The server's reply is too long."},
        // The reply would be whole after 12.5 s, and the server repeats "150" for ever: a
        // time-out that each byte or line restarted would end neither with 10060.
        {"one byte each half second", "TV_FTP_SCRIPTED_PORT", "trickle", ftpLogon, 2,
         "10060: [10060] Connection timed out"},
        {"150 each half second", "TV_FTP_SCRIPTED_PORT", "keepalive", ftpDownload, 2,
         "10060: [10060] Connection timed out"},
    };
    for (const Hostile& c : cases) {
        auto s = As(c.user, Scripted(c.portVariable));
        s->ftp->SetTimeout(c.timeout);
        s->ftp->SetRemoteFile("hello.txt");
        const DWORD start = GetTickCount();
        const Failure r = Catch([&] { s->ftp->SetAction(c.action); });
        const DWORD spent = GetTickCount() - start;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_LT(spent, 20000u) << c.what;  // ended, however busy the machine
        EXPECT_EQ(s->ftp->GetAction(), ftpIdle) << c.what;
        // Usable: the same component logs on to a sound server.
        EXPECT_FALSE(s->ftp->GetConnected()) << c.what;
        s->ftp->SetTimeout(10);
        s->ftp->SetRemotePort(Scripted());
        s->ftp->SetUser("anyone");
        s->ftp->SetAction(ftpLogon);
        s->ftp->SetCommand("NOOP");
        EXPECT_EQ(s->ftp->GetLastReply(), "200 NOOP ok.") << c.what;
    }
}

TEST_F(ScriptedServer, PassiveDataGoesToTheServerNotToTheAddressItNames) {
    const std::string folder = TempFolder();
    WriteBytes(folder + "tv_pasv_other", "abc");
    auto s = As("pasvother");
    s->ftp->SetRemoteFile("other");
    s->ftp->SetLocalFile(folder + "tv_pasv_other");
    s->ftp->SetAction(ftpUpload);
    EXPECT_EQ(s->ftp->GetLastReply(), "226 Received 3 bytes at 0.");
    s->ftp->SetCommand("STAT TRAP");
    EXPECT_EQ(s->ftp->GetLastReply(), "211 Trap took 0.");
}

TEST_F(ScriptedServer, TheFinalReplyBeforeTheLastDataStillGivesTheWholeFile) {
    const std::string folder = TempFolder();
    for (bool passive : {false, true}) {
        {
            auto s = As("late226");
            s->ftp->SetPassive(passive);
            s->ftp->SetRemoteFile("late.bin");
            s->ftp->SetLocalFile(folder + "tv_late");
            s->ftp->SetAction(ftpDownload);
        }
        EXPECT_TRUE(Closed(folder + "tv_late"));
        EXPECT_EQ(Bytes(folder + "tv_late").size(), 64u * 1024) << passive;
    }
}

TEST_F(ScriptedServer, DownloadsToTheEventAndEmptyFiles) {
    const std::string folder = TempFolder();
    auto s = As("anyone");
    s->ftp->SetRemoteFile("hello.txt");
    s->ftp->SetAction(ftpDownload);
    EXPECT_EQ(s->received, "hello world\r\n");
    EXPECT_EQ(s->lastCount, 13);

    WriteBytes(folder + "tv_empty", "old contents");
    s->ftp->SetRemoteFile("empty.txt");
    s->ftp->SetLocalFile(folder + "tv_empty");
    s->ftp->SetAction(ftpDownload);
    EXPECT_TRUE(Exists(folder + "tv_empty"));
    EXPECT_EQ(Bytes(folder + "tv_empty"), "");
}

TEST_F(ScriptedServer, AnUploadStartingPastTheEndSendsNothingAndEnds) {
    const std::string folder = TempFolder();
    WriteBytes(folder + "tv_short", std::string(100, 'q'));
    auto s = As("anyone");
    s->ftp->SetRemoteFile("sink");
    s->ftp->SetLocalFile(folder + "tv_short");
    s->ftp->SetStartByte(5000);
    s->ftp->SetTimeout(kFarTimeout);
    const DWORD start = GetTickCount();
    s->ftp->SetAction(ftpUpload);
    EXPECT_LT(GetTickCount() - start, kWellBeforeTimeout);
    EXPECT_EQ(s->ftp->GetLastReply(), "226 Received 0 bytes at 5000.");
}

TEST_F(ScriptedServer, AnUploadGoesOnWhenTheServerShutsItsSideOfTheDataConnection) {
    const std::string folder = TempFolder();
    WriteBytes(folder + "tv_half", Binary(3 * 1024 * 1024, 9));
    for (bool passive : {false, true}) {
        auto s = As("halfclose");
        s->ftp->SetPassive(passive);
        s->ftp->SetRemoteFile("half");
        s->ftp->SetLocalFile(folder + "tv_half");
        s->ftp->SetAction(ftpUpload);
        EXPECT_EQ(s->ftp->GetLastReply(), "226 Received 3145728 bytes at 0.") << passive;
    }
}

TEST_F(ScriptedServer, LeftoverInterruptsDoNotFailLaterActions) {
    auto s = As("anyone");
    s->ftp->SetAction(ftpIdle);  // nothing runs: the interrupt has nothing to end
    s->ftp->SetAction(ftpLogon);
    EXPECT_EQ(s->ftp->GetLastReply(), "230 Logged in.");
    s->ftp->SetAction(ftpLogoff);

    auto t = As("anyone", ClosedLoopbackPort());
    const Failure r = Catch([&] { t->ftp->SetAction(ftpLogon); });
    EXPECT_EQ(r.message, "10061: [10061] Connection refused");
    ASSERT_FALSE(t->errors.empty());
    EXPECT_EQ(t->errors.back(), std::make_pair(142, std::string("Failed to connect:  [10061] Connection refused")));
    t->ftp->SetRemotePort(Scripted());
    t->ftp->SetAction(ftpLogon);
    EXPECT_EQ(t->ftp->GetLastReply(), "230 Logged in.");
}

// "slowabor" answers ABOR only after four seconds, as a loaded server may: the abort has the
// component's Timeout for its reply, and the session goes on.
TEST_F(ScriptedServer, ActionsFromEventHandlersWhileATransferRuns) {
    for (const char* user : {"slow", "slowabor"}) {
        auto s = As(user);
        // What ends each wait is a reply, never the deadline, however loaded the machine.
        s->ftp->SetTimeout(kFarTimeout);
        s->ftp->SetRemoteFile("slow.bin");
        Failure busy, abort;
        bool aborted = false;
        s->ftp->OnTransfer = [&](TinetFTP* f, int32_t n, const char*, uint16_t) {
            if (n < 8192 || aborted) return;
            busy = Catch([&] { f->SetAction(ftpDeleteFile); });
            aborted = true;
            abort = Catch([&] { f->SetAction(ftpAbort); });
        };
        // The abort succeeds; the download it cut short fails with the server's word for it.
        const Failure download = Catch([&] { s->ftp->SetAction(ftpDownload); });
        EXPECT_TRUE(aborted) << user;
        EXPECT_EQ(busy.message, "143: Busy performing current action.") << user;
        EXPECT_EQ(abort.code, 0) << user << ": " << abort.message;
        EXPECT_EQ(download.message, "141: 426 Transfer aborted.") << user;
        EXPECT_EQ(s->ftp->GetLastReply(), "226 ABOR command successful.") << user;
        EXPECT_EQ(s->ftp->GetAction(), ftpIdle) << user;
        s->trail.clear();
        s->ftp->SetCommand("NOOP");
        EXPECT_EQ(s->ftp->GetLastReply(), "200 NOOP ok.") << user;
        EXPECT_FALSE(s->TrailHas(piInfo, "Connecting to FTP server.")) << user << ": the session was kept";
    }
}

// The scripted server ends a session that was idle for two seconds with "421 Timeout." and
// its close, as real servers do after their idle time. The next action finds the session
// gone, whether or not the thread served its messages meanwhile: a transfer logs on again
// (into the directory the session had reached), a logoff has nothing left to do. Neither
// takes the 421 for its own reply.
TEST_F(ScriptedServer, ASessionTheServerEndedWhileIdleCountsAsNone) {
    const std::string folder = TempFolder();
    const struct {
        bool pump;
        TFTPActions action;
    } cases[] = {{false, ftpDownload}, {true, ftpDownload}, {false, ftpLogoff}, {true, ftpLogoff}};
    for (const auto& c : cases) {
        const std::string label = std::string(c.action == ftpDownload ? "download" : "logoff") +
                                  (c.pump ? ", messages served" : ", no messages served");
        auto s = As("idle");
        s->ftp->SetTimeout(kFarTimeout);
        s->ftp->SetAction(ftpLogon);
        s->ftp->SetRemotePath("sub");
        ASSERT_TRUE(ServerSpokeOrLeft(*s->ftp, c.pump)) << label;
        s->trail.clear();
        s->errors.clear();
        s->ftp->SetRemoteFile("where.txt");
        s->ftp->SetLocalFile(folder + "tv_after_idle");
        const Failure r = Catch([&] { s->ftp->SetAction(c.action); });
        EXPECT_EQ(r.code, 0) << label << ": " << r.message;
        EXPECT_TRUE(s->errors.empty()) << label << ": " << s->errors.front().second;
        if (c.action == ftpDownload) {
            EXPECT_TRUE(s->TrailHas(piInfo, "Connecting to FTP server.")) << label;
            EXPECT_EQ(Bytes(folder + "tv_after_idle"), "/sub") << label;
            EXPECT_EQ(s->ftp->GetLastReply(), "226 Transfer complete.") << label;
        } else {
            EXPECT_FALSE(s->TrailHas(piCommand, "QUIT")) << label;
            EXPECT_FALSE(s->ftp->GetConnected()) << label;
        }
    }
}

// A reset that reaches the session after the action found it open, before its first command
// goes out: the send meets the reset, and the session counts as none all the same.
TEST_F(ScriptedServer, ASendThatMeetsAResetLogsOnAgain) {
    auto s = As("anyone");
    s->ftp->SetTimeout(kFarTimeout);
    s->ftp->SetAction(ftpLogon);
    bool reset = false;
    s->ftp->OnPITrail = [&](TinetFTP* f, TPIDirections d, const AnsiString& m) {
        s->trail.push_back({d, m});
        if (reset || d != piCommand || m != "DELE gone.txt") return;
        reset = true;
        // The server resets the session on this word; the reset must be here before DELE goes.
        const SOCKET sock = static_cast<SOCKET>(f->GetSocketHandle());
        Winsock.send(sock, "NOOP RESET\r\n", 12, 0);
        ServerSpokeOrLeft(*f, false);
    };
    s->ftp->SetRemoteFile("gone.txt");
    const Failure r = Catch([&] { s->ftp->SetAction(ftpDeleteFile); });
    EXPECT_TRUE(reset);
    EXPECT_EQ(r.code, 0) << r.message;
    EXPECT_EQ(s->ftp->GetLastReply(), "250 Deleted.");
    EXPECT_TRUE(s->TrailHas(piInfo, "Connecting to FTP server."));
    EXPECT_TRUE(s->ftp->GetConnected());
}

// The scripted server answers ABOR only while a transfer runs. An abort with no transfer to
// stop, or one whose final reply is in, sends no ABOR and the session goes on; an ABOR the
// server leaves unanswered costs the component's Timeout, however long the transfer's
// deadline has been put off by its data.
TEST_F(ScriptedServer, AnAbortTheServerHasNothingToAnswerFor) {
    const std::string folder = TempFolder();
    {
        auto s = As("anyone");
        s->ftp->SetTimeout(kFarTimeout);
        s->ftp->SetAction(ftpLogon);
        const DWORD start = GetTickCount();
        const Failure abort = Catch([&] { s->ftp->SetAction(ftpAbort); });
        EXPECT_LT(GetTickCount() - start, kWellBeforeTimeout);
        EXPECT_EQ(abort.code, 0) << abort.message;
        EXPECT_FALSE(s->TrailHas(piCommand, "ABOR"));
        s->ftp->SetCommand("NOOP");
        EXPECT_EQ(s->ftp->GetLastReply(), "200 NOOP ok.");
    }
    for (bool passive : {false, true}) {
        // The final reply comes while half of the data is still to come: the abort lands there.
        WriteBytes(folder + "tv_abort_late", "the previous version");
        auto s = As("late226");
        s->ftp->SetTimeout(kFarTimeout);
        s->ftp->SetPassive(passive);
        s->ftp->SetRemoteFile("late.bin");
        s->ftp->SetLocalFile(folder + "tv_abort_late");
        Failure abort;
        bool aborted = false;
        s->ftp->OnTransfer = [&](TinetFTP* f, int32_t, const char*, uint16_t) {
            if (aborted || f->GetLastReply().substr(0, 3) != "226") return;
            aborted = true;
            abort = Catch([&] { f->SetAction(ftpAbort); });
        };
        const DWORD start = GetTickCount();
        const Failure download = Catch([&] { s->ftp->SetAction(ftpDownload); });
        s->ftp->OnTransfer = nullptr;
        EXPECT_LT(GetTickCount() - start, kWellBeforeTimeout) << passive;
        ASSERT_TRUE(aborted) << passive;
        EXPECT_EQ(abort.code, 0) << abort.message;
        EXPECT_FALSE(s->TrailHas(piCommand, "ABOR")) << passive;
        // Cut off: not the whole file, whatever the server said of it.
        EXPECT_EQ(download.message, "301: Interrupted.") << passive;
        EXPECT_EQ(Bytes(folder + "tv_abort_late"), "the previous version") << passive;
        EXPECT_TRUE(Leftovers(folder).empty()) << passive;
        s->ftp->SetCommand("NOOP");
        EXPECT_EQ(s->ftp->GetLastReply(), "200 NOOP ok.") << passive;
    }
    {
        // The server drops the transfer and then says nothing for 20 s: the abort gives up on
        // it once the component's Timeout has passed, and the next action logs on again.
        auto s = As("slowquiet");
        s->ftp->SetTimeout(8);
        s->ftp->SetRemoteFile("slow.bin");
        Failure abort;
        bool aborted = false;
        s->ftp->OnTransfer = [&](TinetFTP* f, int32_t n, const char*, uint16_t) {
            if (aborted || n < 8192) return;
            aborted = true;
            abort = Catch([&] { f->SetAction(ftpAbort); });
        };
        const DWORD start = GetTickCount();
        const Failure download = Catch([&] { s->ftp->SetAction(ftpDownload); });
        s->ftp->OnTransfer = nullptr;
        EXPECT_LT(GetTickCount() - start, kWellBeforeTimeout);
        ASSERT_TRUE(aborted);
        EXPECT_TRUE(s->TrailHas(piCommand, "ABOR"));
        EXPECT_EQ(abort.code, 10060) << abort.message;
        EXPECT_NE(download.code, 0);
        EXPECT_FALSE(s->ftp->GetConnected());
        s->ftp->SetCommand("NOOP");
        EXPECT_EQ(s->ftp->GetLastReply(), "200 NOOP ok.");
    }
}

// A download over a LocalFile that another program holds open, sharing reading only: held
// past the replace's wait, the download fails saying so and LocalFile keeps the old file
// whole; let go while the replace waits, the download replaces it.
TEST_F(ScriptedServer, ADownloadOverALocalFileAnotherProgramHolds) {
    const std::string folder = TempFolder();
    const std::string target = folder + "tv_held";
    for (bool letGo : {false, true}) {
        WriteBytes(target, "the previous version");
        Failure f;
        {
            HeldFile held(target);
            ASSERT_TRUE(held.Held());
            if (letGo) held.ReleaseWhenRefused();
            auto s = As("anyone");
            s->ftp->SetRemoteFile("hello.txt");
            s->ftp->SetLocalFile(target);
            f = Catch([&] { s->ftp->SetAction(ftpDownload); });
            if (letGo) {
                EXPECT_TRUE(held.ReleasedOnRefusal()) << "the replace never waited for the holder";
            }
        }
        if (letGo) {
            EXPECT_EQ(f.code, 0) << f.message;
            EXPECT_EQ(Bytes(target), "hello world\r\n");
        } else {
            EXPECT_EQ(f.message.substr(0, 32), "7: Error writing to local file: ") << f.message;
            EXPECT_EQ(Bytes(target), "the previous version");
        }
        EXPECT_TRUE(Leftovers(folder).empty()) << letGo;
    }
}

TEST_F(ScriptedServer, PathsModesAndAServerThatHangsUp) {
    auto s = As("anyone");
    s->ftp->SetAction(ftpLogon);
    EXPECT_EQ(s->ftp->GetRemotePath(), "/home/scripted \"quoted\"");
    s->ftp->SetRemotePath("../x");
    EXPECT_TRUE(s->TrailHas(piCommand, "CWD ../x"));
    s->ftp->SetTransferMode(tmASCII);
    EXPECT_TRUE(s->TrailHas(piCommand, "TYPE A"));
    EXPECT_EQ(s->ftp->GetTransferMode(), tmASCII);
    s->ftp->SetRemoteFile("");
    s->ftp->SetAction(ftpListDirectory);
    EXPECT_TRUE(s->TrailHas(piCommand, "NLST "));
    EXPECT_EQ(s->listing, (std::vector<std::string>{"a.txt", "b.txt"}));

    auto c = As("closer");
    const Failure r = Catch([&] { c->ftp->SetAction(ftpLogon); });
    EXPECT_EQ(r.message, "301: Interrupted.");
    EXPECT_FALSE(c->ftp->GetConnected());
}

}  // namespace
