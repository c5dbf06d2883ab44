// The HTTP component on loopback: against nginx (files, an error page, Basic authorization,
// PUT, a 200 MB download), through tinyproxy, and against a scripted server for the answers
// nginx does not give (an echo of the request, a close without a word, a split line end).
// The servers are started by tests/servers/with_http_servers.py, which names them in the
// environment.
#include "internet/extra/TinetHTTP.h"
#include "internet/ctlclass/util/PieceRing.h"
#include "ChildProcess.h"
#include "held_file.h"
#include "inet_peer.h"

#include "inet_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace inet_test;

// A path under the servers' document root as this program sees it.
std::string RootPath(const std::string& rel) { return WinPath(Env("TV_HTTP_ROOT") + "/" + rel); }

// Compares two files piece by piece; the first difference as text, "" when equal.
std::string CompareFiles(const std::string& a, const std::string& b) {
    HANDLE fa = CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE fb = CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string verdict;
    if (fa == INVALID_HANDLE_VALUE || fb == INVALID_HANDLE_VALUE) {
        verdict = "cannot open";
    } else {
        std::vector<char> ba(1 << 20), bb(1 << 20);
        uint64_t at = 0;
        for (;;) {
            DWORD na = 0, nb = 0;
            ReadFile(fa, ba.data(), 1 << 20, &na, nullptr);
            ReadFile(fb, bb.data(), 1 << 20, &nb, nullptr);
            if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) {
                verdict = "differ in the megabyte at " + std::to_string(at);
                break;
            }
            if (na == 0) break;
            at += na;
        }
    }
    if (fa != INVALID_HANDLE_VALUE) CloseHandle(fa);
    if (fb != INVALID_HANDLE_VALUE) CloseHandle(fb);
    return verdict;
}

// A body's file that a request left beside its LocalFile in the temporary folder, or "".
std::string LeftBeside() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(TempPath("tvh*.tmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return "";
    FindClose(h);
    return found.cFileName;
}

struct HttpTest : ::testing::Test {
    std::unique_ptr<TinetHTTP> http = std::make_unique<TinetHTTP>();
    std::vector<std::string> events;  // in order: connected, headers, start, end, disconnected
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int32_t lastCount = 0;
    std::vector<std::pair<int, std::string>> errors;

    void SetUp() override {
        ASSERT_NE(EnvPort("TV_HTTP_PORT"), 0) << "run through with_http_servers.py";
        http->SetWinsockLoaded(true);
        http->SetTimeout(20);
        http->OnConnected = [this](TinetHTTP*, int code, const AnsiString& text) {
            events.push_back("connected " + std::to_string(code) + " " + text);
        };
        http->OnDisconnected = [this](TinetHTTP*, int code, const AnsiString&) {
            events.push_back("disconnected " + std::to_string(code));
        };
        http->OnHeader = [this](TinetHTTP*, const AnsiString& f, const AnsiString& v) { headers.emplace_back(f, v); };
        http->OnStartTransfer = [this](TinetHTTP*) { events.push_back("start"); };
        http->OnEndTransfer = [this](TinetHTTP*) { events.push_back("end"); };
        http->OnTransfer = [this](TinetHTTP*, int32_t n, const char* text, uint16_t len) {
            body.append(text, len);
            lastCount = n;
        };
        http->OnError = [this](InetCore*, int code, const AnsiString& text) { errors.emplace_back(code, text); };
    }
    std::string Nginx(const char* path) { return "http://127.0.0.1:" + Env("TV_HTTP_PORT") + path; }
    std::string Scripted(const char* path) { return "http://127.0.0.1:" + Env("TV_HTTP_SCRIPT_PORT") + path; }
    std::string Header(const char* name) {
        for (const auto& h : headers)
            if (h.first == name) return h.second;
        return "<none>";
    }
};

TEST_F(HttpTest, GetDeliversHeadersAndBody) {
    http->SetURL(Nginx("/hello.txt").c_str());
    http->SetAction(httpGet);
    EXPECT_EQ(http->GetAction(), httpIdle);
    EXPECT_EQ(body, "Hello from nginx.\n");
    EXPECT_EQ(lastCount, 18);
    EXPECT_EQ(http->GetStatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(Header("Content-Length"), "18");
    EXPECT_EQ(Header("Server").substr(0, 5), "nginx");
    EXPECT_EQ(events, (std::vector<std::string>{"connected 0 OK", "start", "end", "disconnected 0"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(HttpTest, RequestFromAnEventHandlerLeavesTheRunningOneAlone) {
    const std::string file = TempPath("tv_http_nested.bin");
    http->SetLocalFile(file.c_str());
    http->SetURL(Nginx(("/" + Env("TV_HTTP_BIG")).c_str()).c_str());
    Failure nested;
    bool tried = false;
    http->OnTransfer = [&](TinetHTTP* h, int32_t, const char*, uint16_t) {
        if (tried) return;
        tried = true;
        nested = Catch([&] { h->SetAction(httpHead); });
    };
    http->SetAction(httpGet);
    EXPECT_EQ(nested.code, 101);
    EXPECT_EQ(CompareFiles(file, RootPath(Env("TV_HTTP_BIG"))), "");
    DeleteFileA(file.c_str());
}

TEST_F(HttpTest, HeadHasHeadersAndNoBody) {
    http->SetURL(Nginx("/hello.txt").c_str());
    http->SetAction(httpHead);
    EXPECT_EQ(Header("Content-Length"), "18");
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"connected 0 OK", "start", "end", "disconnected 0"}));
}

TEST_F(HttpTest, ErrorPageNeverReplacesTheLocalFile) {
    const std::string file = TempPath("tv_http_keep.txt");
    ASSERT_TRUE(WriteBytes(file, "what was there"));
    http->SetLocalFile(file.c_str());
    http->SetURL(Nginx("/missing.txt").c_str());
    const Failure f = Catch([&] { http->SetAction(httpGet); });
    EXPECT_EQ(f.code, 151);
    EXPECT_EQ(f.message, "151: 404 Not Found");
    EXPECT_EQ(http->GetStatusLine(), "HTTP/1.1 404 Not Found");
    EXPECT_NE(body.find("404"), std::string::npos);  // the page still reaches the events
    std::string kept;
    ASSERT_TRUE(ReadBytes(file, kept));
    EXPECT_EQ(kept, "what was there");

    // The same file name with a good answer takes the body.
    http->SetURL(Nginx("/hello.txt").c_str());
    http->SetAction(httpGet);
    ASSERT_TRUE(ReadBytes(file, kept));
    EXPECT_EQ(kept, "Hello from nginx.\n");
    DeleteFileA(file.c_str());
}

TEST_F(HttpTest, LocalFileThatCannotBeWrittenFailsTheRequest) {
    http->SetLocalFile(TempPath("no such folder\\hello.txt").c_str());
    http->SetURL(Nginx("/hello.txt").c_str());
    const Failure f = Catch([&] { http->SetAction(httpGet); });
    // With the system's reason after the component's text.
    const std::string text = "Can't open local file for writing. ";
    EXPECT_EQ(f.message.substr(0, 3 + text.size()), "4: " + text) << f.message;
    EXPECT_GT(f.message.size(), 3 + text.size()) << f.message;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0);
    EXPECT_EQ("4: " + errors[0].second, f.message);
    EXPECT_EQ(body, "Hello from nginx.\n");  // the events still carry the body
}

TEST_F(HttpTest, BigDownloadArrivesByteForByte) {
    const std::string file = TempPath("tv_http_big.bin");
    http->OnTransfer = nullptr;  // 200 MB need not be copied into the test
    http->SetLocalFile(file.c_str());
    http->SetURL(Nginx(("/" + Env("TV_HTTP_BIG")).c_str()).c_str());
    const DWORD start = GetTickCount();
    http->SetAction(httpGet);
    const DWORD ms = GetTickCount() - start;
    EXPECT_EQ(CompareFiles(file, RootPath(Env("TV_HTTP_BIG"))), "");
    std::printf("200 MB in %lu ms\n", static_cast<unsigned long>(ms));
    DeleteFileA(file.c_str());
}

TEST_F(HttpTest, ProxyPathThroughTinyproxy) {
    http->SetProxyServer("127.0.0.1");
    http->SetProxyPort(EnvPort("TV_PROXY_PORT"));
    http->SetURL(Nginx("/hello.txt").c_str());
    http->SetAction(httpGet);
    EXPECT_EQ(body, "Hello from nginx.\n");
    EXPECT_NE(Header("Via").find("tinyproxy"), std::string::npos) << Header("Via");
    // Through a proxy any scheme is the proxy's business; directly only "http" is spoken.
    http->SetProxyServer("");
    http->SetURLScheme("HTTP");
    EXPECT_EQ(Catch([&] { http->SetAction(httpGet); }).message, "153: Specified URLScheme is invalid.");
}

TEST_F(HttpTest, BasicAuthorization) {
    http->SetURL(Nginx("/private/secret.txt").c_str());
    EXPECT_EQ(Catch([&] { http->SetAction(httpGet); }).message, "151: 401 Unauthorized");
    http->SetUser("tvuser");
    EXPECT_EQ(http->GetAuthorization(), "");  // no password yet
    http->SetPassword("p\xe4ssword");
    EXPECT_EQ(http->GetAuthorization(), "Basic dHZ1c2VyOnDkc3N3b3Jk");
    body.clear();
    http->SetAction(httpGet);
    EXPECT_EQ(body, "secret\n");
    // Another server: the credentials are not handed to it.
    http->SetURL(("http://localhost:" + Env("TV_HTTP_SCRIPT_PORT") + "/echo").c_str());
    EXPECT_EQ(http->GetUser(), "");
    EXPECT_EQ(http->GetAuthorization(), "");
}

TEST_F(HttpTest, PutSendsTextThenFile) {
    const std::string attached = TempPath("tv_http_put.bin");
    std::string fileBytes;
    for (int i = 0; i < 70000; ++i) fileBytes += static_cast<char>(i * 7);
    fileBytes += "\n.\r\n";  // no dot is doubled over HTTP
    ASSERT_TRUE(WriteBytes(attached, fileBytes));
    http->SetURL(Nginx("/upload/put.bin").c_str());
    http->SetPostData("head;");
    http->SetAttachedFile(attached.c_str());
    http->SetAction(httpPut);
    EXPECT_EQ(http->GetStatusLine(), "HTTP/1.1 201 Created");
    std::string stored;
    ASSERT_TRUE(ReadBytes(RootPath("upload/put.bin"), stored));
    EXPECT_TRUE(stored == "head;" + fileBytes) << stored.size();
    DeleteFileA(attached.c_str());
}

TEST_F(HttpTest, PostRequestAsTheServerSeesIt) {
    http->SetURL(Scripted("/echo").c_str());
    http->SetPostData("a=1&b=2");
    http->SetContentType("application/x-www-form-urlencoded");
    http->SetAccept("text/plain");
    http->SetOtherHeaders("X-One: 1\r\n");
    http->SetAction(httpPost);
    EXPECT_EQ(body,
              "POST /echo HTTP/1.0\r\nAccept: text/plain\r\nUser-Agent: " + http->GetUserAgent() +
                  "\r\nX-One: 1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  "Content-Length: 7\r\n\r\na=1&b=2");
    // Through a proxy the request names the whole URL, the port only when it is not 80.
    body.clear();
    http->SetProxyServer("127.0.0.1");
    http->SetProxyPort(EnvPort("TV_HTTP_SCRIPT_PORT"));
    http->SetURLServer("server.test");
    http->SetURLPort(8080);
    http->SetPostData("");
    http->SetContentType("");
    http->SetAction(httpPost);
    EXPECT_EQ(body.substr(0, body.find("\r\n")), "POST http://server.test:8080/echo HTTP/1.0");
    EXPECT_NE(body.find("Content-Length: 0\r\n\r\n"), std::string::npos);
}

TEST_F(HttpTest, NoAnswerIsAFailureNotTheLastStatus) {
    http->SetURL(Nginx("/missing.txt").c_str());
    EXPECT_EQ(Catch([&] { http->SetAction(httpGet); }).code, 151);
    // A server that closes without answering: neither success nor the old 404.
    http->SetURL(Scripted("/silent-close").c_str());
    http->SetPostData("x");
    const Failure f = Catch([&] { http->SetAction(httpPost); });
    EXPECT_EQ(f.message, "151: No response from server.");
    EXPECT_EQ(http->GetStatusLine(), "");
    EXPECT_EQ(Catch([&] { http->SetAction(httpGet); }).message, "151: No response from server.");
}

TEST_F(HttpTest, UploadEndsWhenTheServerRefusesEarly) {
    const std::string attached = TempPath("tv_http_refused.bin");
    ASSERT_TRUE(WriteBytes(attached, std::string(4 << 20, 'x')));
    http->SetURL(Scripted("/refuse-early").c_str());
    http->SetAttachedFile(attached.c_str());
    EXPECT_EQ(Catch([&] { http->SetAction(httpPut); }).message, "151: 413 Too Large");
    // Nothing is left open: the next request goes out on a connection of its own.
    http->SetAttachedFile("");
    http->SetURL(Nginx("/hello.txt").c_str());
    http->SetAction(httpGet);
    EXPECT_NE(body.find("Hello from nginx."), std::string::npos);
    DeleteFileA(attached.c_str());
}

const char kUnreadableLength[] =
    "154: The server declared a length of the body that cannot be read, or two that differ.";

// A response cut anywhere (inside its status line, among its headers, after them, inside its
// body), and bodies whose end cannot be told: each fails, saying where, and LocalFile keeps
// what it held; a whole response replaces it.
TEST_F(HttpTest, BodyThatIsNotWholeFailsAndKeepsTheLocalFile) {
    const std::string file = TempPath("tv_http_cut.txt");
    static constexpr char kOld[] = "what was there";
    const struct {
        const char* path;
        const char* message;  // "0" for success
        const char* kept = kOld;
        const char* version = "HTTP/1.0";
        // The server resets the connection: the library may tell the reset as such, or as a
        // close after the bytes it read.
        bool reset = false;
    } cases[] = {
        {"/head-in-status", "154: The connection closed inside the status line."},
        {"/head-after-status",
         "154: The connection closed after the status line, before the empty line that ends the headers."},
        {"/head-in-header", "154: The connection closed inside header line 1."},
        {"/head-after-header",
         "154: The connection closed after 2 header lines, before the empty line that ends the headers."},
        {"/head-refused-in-header", "151: 404 Not Found"},  // the server's no stands
        {"/head-reset-after-status",
         "154: The connection was reset after the status line, before the empty line that ends the headers.",
         kOld, "HTTP/1.0", true},
        {"/head-reset-in-header", "154: The connection was reset inside header line 1.", kOld, "HTTP/1.0", true},
        // The headers ended: a body with no length ends at the close, one with a length must
        // have all of it.
        {"/empty", "0", ""},
        {"/head-ended-with-length", "154: The connection closed after 0 of the 100 bytes of the body."},
        {"/cut-short", "154: The connection closed after 1000 of the 100000 bytes of the body."},
        {"/cut-huge", "154: The connection closed after 5000 of the 1073741824 bytes of the body."},
        {"/cut-reset", "154: The connection closed after 1000 of the 100000 bytes of the body.", kOld, "HTTP/1.0",
         true},
        {"/chunked", "154: The server sent a chunked body, which this client does not read."},
        // Known to fail at its headers: not held until the server closes (two minutes, past
        // the time-out).
        {"/keep-chunked", "154: The server sent a chunked body, which this client does not read.", kOld, "HTTP/1.1"},
        {"/declared", "0", "whole"},
        // A length that cannot be read is no missing length: the 5,000 bytes and the close
        // that follow are not taken for a whole body.
        {"/len-minus", kUnreadableLength},
        {"/len-20digits", kUnreadableLength},
        {"/len-max", kUnreadableLength},
        {"/len-twice", kUnreadableLength},
        {"/len-over", "154: The server sent more than the 5 bytes of the body it declared."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(WriteBytes(file, kOld));
        http->SetLocalFile(file.c_str());
        http->SetHTTPVersion(c.version);
        http->SetURL(Scripted(c.path).c_str());
        const Failure f = Catch([&] { http->SetAction(httpGet); });
        const std::string got = f.code ? f.message : "0";
        if (c.reset) {
            // Told as a reset, or as the close of what was read.
            std::string asClose = c.message;
            const size_t at = asClose.find("was reset");
            if (at != std::string::npos) asClose.replace(at, 9, "closed");
            const bool inBody = at == std::string::npos;
            EXPECT_TRUE(got == c.message || got == asClose || (inBody && f.code == 10054)) << got;
        } else {
            EXPECT_EQ(got, c.message);
        }
        std::string kept;
        ASSERT_TRUE(ReadBytes(file, kept));
        EXPECT_EQ(kept, c.kept);
    }
    // No file beside it is left behind by the failed requests.
    EXPECT_EQ(LeftBeside(), "");
    DeleteFileA(file.c_str());
}

// A server that keeps the connection open after the body (HTTP/1.1 keep-alive) is never
// waited for: the declared length ends the response. The time-out is shorter than the time
// the servers keep the connection, so a request that waited for the close would fail.
TEST_F(HttpTest, TheDeclaredLengthEndsAResponseOnAConnectionKeptOpen) {
    const std::string file = TempPath("tv_http_keep_alive.txt");
    http->SetTimeout(15);
    const struct {
        std::string url;
        const char* otherHeaders;
        std::string body;
    } cases[] = {
        {Scripted("/keep-alive"), "", "hello, world!"},
        {Scripted("/keep-empty"), "", ""},
        // nginx keeps a connection the request asks it to keep for 75 s.
        {Nginx("/hello.txt"), "Connection: keep-alive\r\n", "Hello from nginx.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(WriteBytes(file, "what was there"));
        events.clear();
        body.clear();
        http->SetLocalFile(file.c_str());
        http->SetOtherHeaders(c.otherHeaders);
        http->SetURL(c.url.c_str());
        const Failure f = Catch([&] { http->SetAction(httpGet); });
        EXPECT_EQ(f.code, 0) << f.message;
        EXPECT_EQ(body, c.body);
        std::string kept;
        ASSERT_TRUE(ReadBytes(file, kept));
        EXPECT_EQ(kept, c.body);
        EXPECT_EQ(events, (std::vector<std::string>{"connected 0 OK", "start", "end", "disconnected 0"}));
    }
    // HEAD has no body to wait for either.
    http->SetLocalFile("");
    http->SetURL(Nginx("/hello.txt").c_str());
    EXPECT_EQ(Catch([&] { http->SetAction(httpHead); }).code, 0);
    DeleteFileA(file.c_str());
}

// A body that comes in pieces, with pauses within a read's slice and past it, arrives whole
// whichever way the read waits for more: on the socket's event, or in select where the
// library has no event notice.
TEST_F(HttpTest, ABodyInPiecesArrivesWholeWhicheverWayTheReadWaits) {
    const std::string file = TempPath("tv_http_trickle.txt");
    for (const EventNotice::Kind kind : {EventNotice::Counted, EventNotice::Missing}) {
        SCOPED_TRACE(kind == EventNotice::Counted ? "on the socket's event" : "in select");
        ASSERT_TRUE(WriteBytes(file, "what was there"));
        body.clear();
        Failure f;
        {
            EventNotice notice(kind);
            http->SetLocalFile(file.c_str());
            http->SetURL(Scripted("/trickle").c_str());
            f = Catch([&] { http->SetAction(httpGet); });
            // The system's library offers the event notice, and the read takes it.
            EXPECT_EQ(EventNotice::Taken() > 0, kind == EventNotice::Counted);
        }
        EXPECT_EQ(f.code, 0) << f.message;
        std::string kept;
        ASSERT_TRUE(ReadBytes(file, kept));
        EXPECT_EQ(kept, "part one,part two,part three.");
        EXPECT_EQ(body, kept);
    }
    DeleteFileA(file.c_str());
}

TEST_F(HttpTest, AnEmptySuccessfulBodyMakesAnEmptyLocalFile) {
    const std::string file = TempPath("tv_http_empty.txt");
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "over an old file" : "no file before");
        if (existed) ASSERT_TRUE(WriteBytes(file, "what was there"));
        else DeleteFileA(file.c_str());
        http->SetLocalFile(file.c_str());
        http->SetURL(Scripted("/empty").c_str());
        EXPECT_EQ(Catch([&] { http->SetAction(httpGet); }).code, 0);
        std::string kept = "<missing>";
        EXPECT_TRUE(ReadBytes(file, kept));
        EXPECT_EQ(kept, "");
    }
    DeleteFileA(file.c_str());
}

// httpIdle from an event handler, at the first block and once the body's writes run behind
// on a thread of their own: the request ends interrupted, LocalFile keeps what it held, and
// no file is left beside it.
TEST_F(HttpTest, IdleFromAnEventHandlerInterruptsTheRequest) {
    const std::string file = TempPath("tv_http_idle.bin");
    for (const uint64_t cutAt : {uint64_t{1}, CPieceRing::kInlineBytes + 2 * 1024 * 1024}) {
        SCOPED_TRACE(cutAt);
        ASSERT_TRUE(WriteBytes(file, "what was there"));
        http->SetLocalFile(file.c_str());
        http->SetURL(Nginx(("/" + Env("TV_HTTP_BIG")).c_str()).c_str());
        bool cut = false;
        http->OnTransfer = [&](TinetHTTP* h, int32_t n, const char*, uint16_t) {
            if (cut || static_cast<uint64_t>(n) < cutAt) return;
            cut = true;
            h->SetAction(httpIdle);
        };
        const Failure f = Catch([&] { http->SetAction(httpGet); });
        EXPECT_TRUE(cut);
        EXPECT_EQ(f.message, "301: Interrupted.");
        std::string kept;
        ASSERT_TRUE(ReadBytes(file, kept));
        EXPECT_EQ(kept, "what was there");
        EXPECT_EQ(LeftBeside(), "");
        // The component is ready for the next request.
        http->OnTransfer = nullptr;
        http->SetLocalFile("");
        http->SetURL(Nginx("/hello.txt").c_str());
        EXPECT_EQ(Catch([&] { http->SetAction(httpGet); }).code, 0);
    }
    DeleteFileA(file.c_str());
}

// A download over a LocalFile that another program holds open, sharing reading only: held
// past the replace's wait, the request fails saying so and LocalFile keeps the old file
// whole; let go while the replace waits, the body replaces it.
TEST_F(HttpTest, ADownloadOverALocalFileAnotherProgramHolds) {
    const std::string file = TempPath("tv_http_held.txt");
    for (bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "let go" : "held");
        ASSERT_TRUE(WriteBytes(file, "what was there"));
        Failure f;
        {
            HeldFile held(file);
            ASSERT_TRUE(held.Held());
            if (letGo) held.ReleaseWhenRefused();
            http->SetLocalFile(file.c_str());
            http->SetURL(Nginx("/hello.txt").c_str());
            f = Catch([&] { http->SetAction(httpGet); });
            if (letGo) {
                EXPECT_TRUE(held.ReleasedOnRefusal()) << "the replace never waited for the holder";
            }
        }
        std::string kept;
        ASSERT_TRUE(ReadBytes(file, kept));
        if (letGo) {
            EXPECT_EQ(f.code, 0) << f.message;
            EXPECT_EQ(kept, "Hello from nginx.\n");
        } else {
            EXPECT_EQ(f.message.substr(0, 31), "7: Error writing to LocalFile: ") << f.message;
            EXPECT_EQ(kept, "what was there");
        }
        EXPECT_EQ(LeftBeside(), "");
    }
    DeleteFileA(file.c_str());
}

// A LocalFile marked read-only is not replaced (Windows refuses the move, Wine would make it):
// the request fails saying so, and the file keeps its bytes and its mark.
TEST_F(HttpTest, AReadOnlyLocalFileIsNotReplaced) {
    const std::string file = TempPath("tv_http_read_only.txt");
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(file, "what was there"));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    http->SetLocalFile(file.c_str());
    http->SetURL(Nginx("/hello.txt").c_str());
    const Failure f = Catch([&] { http->SetAction(httpGet); });
    EXPECT_EQ(f.code, 7) << f.message;
    EXPECT_NE(f.message.find("is read-only"), std::string::npos) << f.message;
    std::string kept;
    ASSERT_TRUE(ReadBytes(file, kept));
    EXPECT_EQ(kept, "what was there");
    EXPECT_NE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(LeftBeside(), "");
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(file.c_str());
}

// The files of the pattern a download writes beside LocalFile, in folder.
std::vector<std::string> PatternFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "tvh*.tmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        // "tvh", four hexadecimal digits, ".tmp"
        const std::string name = found.cFileName;
        if (name.size() == 11 && name.find_first_not_of("0123456789ABCDEFabcdef", 3) == 7) names.push_back(name);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// What downloads killed midway left beside their LocalFile is removed by the next download
// there: files of its own pattern only, and never the one another program's download is
// writing, until that program is killed too.
TEST_F(HttpTest, ADownloadRemovesWhatKilledDownloadsLeftBesideIt) {
    const std::string folder = TempPath("tv_http_leftovers\\");
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const std::string& name : PatternFiles(folder)) DeleteFileA((folder + name).c_str());
    const char* const dead[] = {"tvh0000.tmp", "tvhBEEF.tmp"};
    const char* const others[] = {"tvhello.tmp", "tvh12345.tmp", "tvd0001.tmp", "tvh0001.tmp.x"};
    for (const char* name : dead) ASSERT_TRUE(WriteBytes(folder + name, "left"));
    for (const char* name : others) ASSERT_TRUE(WriteBytes(folder + name, "not a download's"));
    // Another program's download that runs on, its file open beside its own LocalFile.
    std::unique_ptr<ChildProcess> peer(new ChildProcess(
        ChildProcess::Beside("download_peer.exe"),
        Env("TV_HTTP_SCRIPT_PORT") + " /hold /hold \"" + folder + "peer.bin\" tv_download_peer_hold"));
    ASSERT_TRUE(peer->Started());
    std::string live;
    const DWORD start = GetTickCount();
    while (live.empty() && GetTickCount() - start < 60000) {
        for (const std::string& name : PatternFiles(folder))
            if (name != "tvh0000.tmp" && name != "tvhBEEF.tmp") live = name;
        if (live.empty()) Sleep(10);
    }
    ASSERT_FALSE(live.empty()) << "the other program's download wrote nothing";

    const std::string file = folder + "mine.txt";
    http->SetLocalFile(file.c_str());
    http->SetURL(Nginx("/hello.txt").c_str());
    EXPECT_EQ(Catch([&] { http->SetAction(httpGet); }).code, 0);
    std::string got;
    ASSERT_TRUE(ReadBytes(file, got));
    EXPECT_EQ(got, "Hello from nginx.\n");
    EXPECT_EQ(PatternFiles(folder), (std::vector<std::string>{live}));
    for (const char* name : others) EXPECT_TRUE(ReadBytes(folder + name, got)) << name;

    // Killed, it leaves its file for the next download to remove.
    peer->Kill();
    peer.reset();
    EXPECT_EQ(PatternFiles(folder), (std::vector<std::string>{live}));
    EXPECT_EQ(Catch([&] { http->SetAction(httpGet); }).code, 0);
    EXPECT_TRUE(PatternFiles(folder).empty());
    for (const char* name : others) DeleteFileA((folder + name).c_str());
    DeleteFileA(file.c_str());
    DeleteFileA((folder + "peer.bin").c_str());
    RemoveDirectoryA(folder.c_str());
}

// Reads the whole file, shared as share says ('r', 'w', 'd'), as a program that reads a
// download's LocalFile does; a momentary sharing violation (the writer's move holding it) is
// waited out. False when the file is not there or cannot be read.
bool ReadShared(const std::string& path, const char* share, std::string& out) {
    DWORD mode = 0;
    for (const char* c = share; *c; ++c)
        mode |= *c == 'r' ? FILE_SHARE_READ : *c == 'w' ? FILE_SHARE_WRITE : *c == 'd' ? FILE_SHARE_DELETE : 0;
    const DWORD start = GetTickCount();
    HANDLE h;
    while ((h = CreateFileA(path.c_str(), GENERIC_READ, mode, nullptr, OPEN_EXISTING, 0, nullptr)) == INVALID_HANDLE_VALUE &&
           GetLastError() == ERROR_SHARING_VIOLATION && GetTickCount() - start < 60000)
        Sleep(1);
    if (h == INVALID_HANDLE_VALUE) return false;
    out.clear();
    std::vector<char> piece(1 << 20);
    DWORD got = 0;
    bool ok;
    while ((ok = ReadFile(h, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr) != 0) && got) out.append(piece.data(), got);
    CloseHandle(h);
    return ok;
}

// download_peer downloads two bodies in turn over one LocalFile and is killed from outside,
// a hundred times, each time after a different number of this program's reads of LocalFile
// (sharing delete and not): every read, and the file after every kill, is the one body or the
// other, whole.
TEST_F(HttpTest, ADownloadKilledWhileAnotherProgramReadsLocalFile) {
    const std::string root = WinPath(Env("TV_HTTP_ROOT"));
    const std::string file = TempPath("tv_http_killed.bin");
    // Cleared however the test ends (a failed ASSERT_ in the rounds too). What a killed
    // download had written beside LocalFile is left there, as no one else knows it is not
    // wanted; left for good, it would fail every later test that finds nothing left beside.
    struct Cleared {
        std::vector<std::string> files;
        ~Cleared() {
            for (const std::string& f : files) DeleteFileA(f.c_str());
            for (std::string left; !(left = LeftBeside()).empty();)
                if (!DeleteFileA(TempPath(left.c_str()).c_str())) break;
        }
    } cleared{{file, root + "\\tv_kill_a.bin", root + "\\tv_kill_b.bin"}};
    std::string bodies[2] = {std::string(3 * 1024 * 1024, '\0'), std::string(2 * 1024 * 1024 + 17, '\0')};
    for (int b = 0; b < 2; ++b) {
        uint32_t x = 2463534242u + b;
        for (char& c : bodies[b]) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        ASSERT_TRUE(WriteBytes(root + (b ? "\\tv_kill_b.bin" : "\\tv_kill_a.bin"), bodies[b]));
    }
    ASSERT_TRUE(WriteBytes(file, bodies[1]));
    const std::string event = "tv_download_peer_" + std::to_string(GetCurrentProcessId());
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, event.c_str());
    ASSERT_NE(done, nullptr);
    for (const char* share : {"rwd", "r"}) {
        for (unsigned round = 0; round < 50; ++round) {
            SCOPED_TRACE(std::string(share) + " round " + std::to_string(round));
            ChildProcess peer(ChildProcess::Beside("download_peer.exe"),
                              Env("TV_HTTP_PORT") + " /tv_kill_a.bin /tv_kill_b.bin \"" + file + "\" " + event);
            ASSERT_TRUE(peer.Started());
            // Once it has made a download, so that the kill lands among the later ones.
            const HANDLE either[2] = {done, peer.Handle()};
            ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, 60000), WAIT_OBJECT_0);
            std::string got;
            for (unsigned k = 0; k < round % 7 + 1; ++k) {
                ASSERT_TRUE(ReadShared(file, share, got)) << GetLastError();
                ASSERT_TRUE(got == bodies[0] || got == bodies[1]) << got.size() << " bytes";
            }
            peer.Kill();
            ASSERT_TRUE(ReadShared(file, share, got)) << GetLastError();
            ASSERT_TRUE(got == bodies[0] || got == bodies[1]) << got.size() << " bytes";
        }
    }
    CloseHandle(done);
    // What a killed download had written beside LocalFile is removed by the next download
    // there: of a hundred kills, only what the last one left can be there.
    EXPECT_LE(PatternFiles(TempPath("")).size(), 1u);
}

TEST_F(HttpTest, LineEndSplitAfterTheHeaders) {
    http->SetURL(Scripted("/split-crlf").c_str());
    http->SetAction(httpGet);
    EXPECT_EQ(Header("X-Test"), "split");
    EXPECT_EQ(body, "body");
}

TEST_F(HttpTest, RefusedConnection) {
    http->SetURL(("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/").c_str());
    const Failure f = Catch([&] { http->SetAction(httpGet); });
    EXPECT_EQ(f.code, 10061);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "connected 10061 [10061] Connection refused");
    http->SetURLServer("");
    EXPECT_EQ(Catch([&] { http->SetAction(httpGet); }).message, "152: No server specified in URL");
}

TEST_F(HttpTest, ResetHeadersKeepsAgentVersionAndProxy) {
    http->SetURL(Nginx("/hello.txt").c_str());
    http->SetProxyServer("proxy.test");
    http->SetUserAgent("agent");
    http->SetFrom("me@x.test");
    http->SetAction(httpResetHeaders);
    EXPECT_EQ(http->GetURLServer(), "");
    EXPECT_EQ(http->GetFrom(), "");
    EXPECT_EQ(http->GetURLPort(), 80);
    EXPECT_EQ(http->GetUserAgent(), "agent");
    EXPECT_EQ(http->GetHTTPVersion(), "HTTP/1.0");
    EXPECT_EQ(http->GetProxyServer(), "proxy.test");
}

}  // namespace
