// The text rules of the HTTP client: URLs, Basic authorization, request lines, status lines.
#include "internet/ctlclass/HttpText.h"

#include <gtest/gtest.h>

TEST(HttpUrl, PartsOfAUrl) {
    // Each row is a URL and the parts SplitUrl should give. A missing port falls back to 80, even
    // for ftp, and a port that is not a number gives 0. The row for 99999 expects the value the
    // cast produces, which is 34463 in 16 bits.
    const struct {
        const char* url;
        const char* scheme;
        bool hasServer;
        const char* server;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"http://server:8080/a/b", "http", true, "server", 8080, "/a/b"},
        {"http://server", "http", true, "server", 80, "/"},
        {"ftp://host/x", "ftp", true, "host", 80, "/x"},
        {"server/x", "http", false, "", 80, "/"},  // no ":": the server stays as it was
        {"http://host:x/y", "http", true, "host", 0, "/y"},
        {"http://host:99999/", "http", true, "host", static_cast<uint16_t>(99999), "/"},
        {"", "http", false, "", 80, "/"},
    };
    for (const auto& c : cases) {
        const UrlParts p = SplitUrl(c.url);
        EXPECT_EQ(p.scheme, c.scheme) << c.url;
        EXPECT_EQ(p.hasServer, c.hasServer) << c.url;
        EXPECT_EQ(p.server, c.server) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
        EXPECT_EQ(p.path, c.path) << c.url;
    }
    // A null URL is accepted and gives the root path, as the empty string does.
    EXPECT_EQ(SplitUrl(nullptr).path, "/");
}

TEST(HttpAuthorization, BasicValue) {
    EXPECT_EQ(BasicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(BasicAuthorization("u", "\xff\xfe"), "Basic dTr//g==");  // bytes above 127
    EXPECT_EQ(BasicAuthorization("ab", "c"), "Basic YWI6Yw==");
    // An empty user or an empty password yields no header value at all.
    EXPECT_EQ(BasicAuthorization("user", ""), "");
    EXPECT_EQ(BasicAuthorization("", "pw"), "");
    EXPECT_EQ(Base64Text("", 0), "");
    // Long credentials stay on one line.
    const std::string user(100, 'u');
    const AnsiString value = BasicAuthorization(user.c_str(), "pw");
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
    // "Basic " is 6 characters. The encoded text is 100 u's, a colon and "pw", 103 bytes, which
    // become (103 + 2) / 3 = 35 groups of 4, so 140 characters and 146 in all.
    EXPECT_EQ(value.size(), 6u + (103 + 2) / 3 * 4);
}

TEST(HttpRequest, RequestLine) {
    EXPECT_EQ(RequestLine("GET", true, "http", "server", 8080, "/a/b", "HTTP/1.0"),
              "GET http://server:8080/a/b HTTP/1.0\r\n");
    // Port 80 is left out of the absolute URL.
    EXPECT_EQ(RequestLine("GET", true, "http", "server", 80, "/a/b", "HTTP/1.0"),
              "GET http://server/a/b HTTP/1.0\r\n");
    // Without a server the line carries only the path, whatever the scheme, server and port say.
    EXPECT_EQ(RequestLine("HEAD", false, "http", "server", 8080, "/a/b", "HTTP/1.0"),
              "HEAD /a/b HTTP/1.0\r\n");
}

TEST(HttpStatus, Verdicts) {
    AnsiString reason;
    EXPECT_EQ(JudgeStatusLine("HTTP/1.0 200 OK", reason), StatusVerdict::Success);
    EXPECT_EQ(JudgeStatusLine("HTTP/1.1 204 No Content", reason), StatusVerdict::Success);
    EXPECT_EQ(JudgeStatusLine("HTTP/1.0 404 Not Found", reason), StatusVerdict::Refused);
    EXPECT_EQ(reason, "404 Not Found");
    EXPECT_EQ(JudgeStatusLine("garbage", reason), StatusVerdict::Refused);
    // reason still held "404 Not Found" from the call before, so this shows that an unreadable
    // line clears it.
    EXPECT_EQ(reason, "");
    // An empty or null line counts as no response, which is a different verdict from a refusal.
    EXPECT_EQ(JudgeStatusLine("", reason), StatusVerdict::NoResponse);
    EXPECT_EQ(JudgeStatusLine(nullptr, reason), StatusVerdict::NoResponse);
}

// Field names match without regard to case, spaces around the value are trimmed, and lengths use
// up to 64 bits. Twenty digits are refused even when the value would fit. A length repeated in a
// list counts once, while differing values keep the first value and set lengthUnreadable. For
// chunked, the token may come anywhere in the list and in any case, but "chunkedx" does not count.
TEST(HttpBodyFraming, HeaderLinesThatDecideWhereTheBodyEnds) {
    const struct {
        const char* field;
        const char* value;
        bool lengthKnown;
        uint64_t length;
        bool unreadable;
        bool chunked;
    } cases[] = {
        {"Content-Length", "100000", true, 100000, false, false},
        {"content-length", " 1073741824 ", true, 1073741824, false, false},
        {"Content-Length", "5000000000", true, 5000000000ull, false, false},  // beyond 32 bits
        {"Content-Length", "9999999999999999999", true, 9999999999999999999ull, false, false},
        {"Content-Length", "7, 7", true, 7, false, false},  // one value, repeated
        // Present but unreadable: no length to rely on, which is not the same as none.
        {"Content-Length", "", false, 0, true, false},
        {"Content-Length", "12abc", false, 0, true, false},
        {"Content-Length", "-1", false, 0, true, false},
        {"Content-Length", "12345678901234567890", false, 0, true, false},  // 20 digits
        {"Content-Length", "18446744073709551615", false, 0, true, false},  // 2^64-1
        {"Content-Length", "7, 8", true, 7, true, false},
        {"Transfer-Encoding", "chunked", false, 0, false, true},
        {"TRANSFER-ENCODING", "gzip, Chunked", false, 0, false, true},
        {"Transfer-Encoding", "chunkedx", false, 0, false, false},
        {"Transfer-Encoding", "identity", false, 0, false, false},
        {"X-Content-Length", "7", false, 0, false, false},
    };
    for (const auto& c : cases) {
        // A fresh BodyFraming for each row, so no flag carries over from the row before.
        BodyFraming f;
        f.Note(c.field, c.value);
        EXPECT_EQ(f.lengthKnown, c.lengthKnown) << c.field << ": " << c.value;
        EXPECT_EQ(f.length, c.length) << c.field << ": " << c.value;
        EXPECT_EQ(f.lengthUnreadable, c.unreadable) << c.field << ": " << c.value;
        EXPECT_EQ(f.chunked, c.chunked) << c.field << ": " << c.value;
    }
    // Two lines: the same length twice is that length; two that differ are no length at all.
    BodyFraming same, differ;
    same.Note("Content-Length", "5");
    same.Note("Content-Length", "5");
    EXPECT_TRUE(same.lengthKnown && !same.lengthUnreadable);
    differ.Note("Content-Length", "5");
    differ.Note("content-length", "5000");
    // A lower-case field name still counts as the same field. The differing value keeps the first
    // length, 5, but marks it unreadable.
    EXPECT_TRUE(differ.lengthUnreadable);
    EXPECT_EQ(differ.length, 5u);
}
