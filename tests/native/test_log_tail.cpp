// Following the log file: new lines only, a cleared or replaced file, a line still being
// written, long lines in pieces, and the bytes a text-mode read would drop or stop at.
#include "taskmodel/LogTail.h"
#include "TempName.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

namespace {

class LogTail : public ::testing::Test {
protected:
    void SetUp() override {
        Path = CaseTempPath("tv_logtail", ".log");
        std::remove(Path.c_str());
    }
    void TearDown() override { std::remove(Path.c_str()); }
    void Write(const std::string& text, const char* mode = "ab") {
        std::FILE* f = std::fopen(Path.c_str(), mode);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> Read() {
        std::vector<std::string> got;
        Ok = Tail.ReadNewLines(Path, [&](const AnsiString& l) { got.push_back(l); });
        return got;
    }
    std::string Path;
    TLogTail Tail;
    bool Ok = false;
};

TEST_F(LogTail, HandsOnNewLinesOnlyWithoutTheirLineEnds) {
    Write("(1) - one\n\r(2) - two\n\r");
    ASSERT_TRUE(Tail.Open(Path));
    EXPECT_EQ(Read(), (std::vector<std::string>{"(1) - one", "(2) - two"}));
    EXPECT_EQ(Read(), std::vector<std::string>{});
    Write("(3) - three\n\r");
    EXPECT_EQ(Read(), std::vector<std::string>{"(3) - three"});
    EXPECT_TRUE(Ok);
}

#ifdef _WIN32
// The tail is read on a window's timer, which tries once: a log that another program holds
// without sharing it is read on a later tick, the tail staying open meanwhile.
TEST_F(LogTail, ALogHeldByAnotherProgramIsReadOnceItLetsGo) {
    Write("(1) - one\n\r");
    ASSERT_TRUE(Tail.Open(Path));
    EXPECT_EQ(Read(), std::vector<std::string>{"(1) - one"});
    Write("(2) - two\n\r");
    HANDLE held = CreateFileA(Path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Read(), std::vector<std::string>{});
    EXPECT_FALSE(Ok);
    EXPECT_TRUE(Tail.IsOpen());
    CloseHandle(held);
    EXPECT_EQ(Read(), std::vector<std::string>{"(2) - two"});
    EXPECT_TRUE(Ok);
}
#endif

TEST_F(LogTail, AClearedFileIsReadAgainFromItsStart) {
    Write("(1) - a line of some length\n\r");
    ASSERT_TRUE(Tail.Open(Path));
    Read();
    Write("(2) - x\n\r", "wb");
    EXPECT_EQ(Read(), std::vector<std::string>{"(2) - x"});
    Write("(3) - and now it is longer\n\r");
    EXPECT_EQ(Read(), std::vector<std::string>{"(3) - and now it is longer"});
    // Emptied and written past the old length before the next read, by another program that
    // says nothing: the file is not the one read, and is read whole again.
    Write("(4) - after a clear, longer than everything that stood there before\n\r", "wb");
    EXPECT_EQ(Read(), std::vector<std::string>{"(4) - after a clear, longer than everything that stood there before"});
    // The one who emptied it may say so.
    Write("(5) - after a clear, longer than everything that stood there before, and then some\n\r", "wb");
    Tail.Restart();
    EXPECT_EQ(Read(), std::vector<std::string>{"(5) - after a clear, longer than everything that stood there before, and then some"});
}

TEST_F(LogTail, NulBytesArePassedOverAndCtrlZIsText) {
    const char text[] = "(1) - one\n\r\0\0\0(2) - t\0wo\n\r(3) - a\x1A" "b\n\r(4) - after\n\r";
    Write(std::string(text, sizeof text - 1));
    ASSERT_TRUE(Tail.Open(Path));
    EXPECT_EQ(Read(), (std::vector<std::string>{"(1) - one", "(2) - two", "(3) - a\x1A" "b", "(4) - after"}));
    Write("(5) - five\n\r");
    EXPECT_EQ(Read(), std::vector<std::string>{"(5) - five"});
}

TEST_F(LogTail, ALineBeingWrittenWaitsUntilItIsWhole) {
    Write("(1) - one\n\r(2) - tw");
    ASSERT_TRUE(Tail.Open(Path));
    EXPECT_EQ(Read(), std::vector<std::string>{"(1) - one"});
    Write("o\n\r");
    EXPECT_EQ(Read(), std::vector<std::string>{"(2) - two"});
}

TEST_F(LogTail, ALongLineComesInPiecesAndAMissingFileEndsTheTail) {
    Write(std::string(600, 'x') + "\n\r" + std::string(511, 'y') + "\n\r" + std::string(530, 'z'));
    ASSERT_TRUE(Tail.Open(Path));
    const std::vector<std::string> got = Read();
    // A piece that fills exactly one piece gives no empty line after it; a long line still
    // being written goes on in pieces, and its rest comes once it is whole.
    EXPECT_EQ(got, (std::vector<std::string>{std::string(511, 'x'), std::string(89, 'x'), std::string(511, 'y'),
                                             std::string(511, 'z')}));
    Write("zz\n\r");
    EXPECT_EQ(Read(), std::vector<std::string>{std::string(21, 'z')});
    std::remove(Path.c_str());
    EXPECT_TRUE(Read().empty());
    EXPECT_FALSE(Ok);
    EXPECT_FALSE(Tail.IsOpen());
    EXPECT_FALSE(Tail.Open(Path));
    EXPECT_FALSE(Tail.Open(""));
}

TEST_F(LogTail, AReaderThatKeepsFewLinesGetsOnlyTheLastOfALongLog) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "(" + std::to_string(i) + ") - line\n\r";
    Write(text);
    ASSERT_TRUE(Tail.Open(Path));
    std::vector<std::string> got;
    ASSERT_TRUE(Tail.ReadNewLines(Path, [&](const AnsiString& l) { got.push_back(l); }, 3));
    EXPECT_EQ(got, (std::vector<std::string>{"(4997) - line", "(4998) - line", "(4999) - line"}));
    // What comes after is read whole, as long as it is not more than the reader keeps.
    Write("(5000) - line\n\r(5001) - line\n\r");
    got.clear();
    ASSERT_TRUE(Tail.ReadNewLines(Path, [&](const AnsiString& l) { got.push_back(l); }, 3));
    EXPECT_EQ(got, (std::vector<std::string>{"(5000) - line", "(5001) - line"}));
}

TEST(LogTailPieces, ThePieceLengthIsTheReadersOwn) {
    const std::string path = CaseTempPath("tv_logtail", ".log");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const std::string text = std::string(2500, 'x') + "\n\r";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    TLogTail tail(1023);
    ASSERT_TRUE(tail.Open(path));
    std::vector<size_t> sizes;
    tail.ReadNewLines(path, [&](const AnsiString& l) { sizes.push_back(l.size()); });
    EXPECT_EQ(sizes, (std::vector<size_t>{1023, 1023, 454}));
    std::remove(path.c_str());
}

}  // namespace
