// The log viewer's reads of the log file: whole, incremental, after a clear, long lines and
// bytes a text-mode read would stop at.
#include "administrator/LogReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Each test gets a fresh empty file from mkstemp. Lines is the list the reader fills, and Reader
// keeps its position from one Read to the next.
class LogReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tvlogXXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // Only the name is needed, because Write reopens the file with fopen.
        close(fd);
        Path = name;
    }
    void TearDown() override { std::remove(Path.c_str()); }
    // The default "wb" replaces the file, while "ab" appends to it.
    void Write(const std::string& data, const char* mode = "wb") {
        std::FILE* f = std::fopen(Path.c_str(), mode);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    std::vector<AnsiString> Shown() const {
        std::vector<AnsiString> out;
        for (int i = 0; i < Lines.Count(); ++i) out.push_back(Lines[i]);
        return out;
    }
    std::string Path;
    TStringList Lines;
    TLogReader Reader;
};

// With false the whole file is read. With true only the bytes added since the last read are
// appended, so an unchanged file adds nothing.
TEST_F(LogReaderTest, WholeThenOnlyWhatWasAdded) {
    Write("(1) - one\n\r(2) - two\n\r");
    ASSERT_TRUE(Reader.Read(Path, Lines, false));
    EXPECT_EQ(Shown(), (std::vector<AnsiString>{"(1) - one", "(2) - two"}));
    ASSERT_TRUE(Reader.Read(Path, Lines, true));
    EXPECT_EQ(Lines.Count(), 2);
    Write("(3) - three\n\r", "ab");
    ASSERT_TRUE(Reader.Read(Path, Lines, true));
    EXPECT_EQ(Shown(), (std::vector<AnsiString>{"(1) - one", "(2) - two", "(3) - three"}));
}

// A file shorter than the last read is read from its start again. When it is cleared and regrown
// past its old length, the size cannot show this, so Restart must be called.
TEST_F(LogReaderTest, AShorterFileOrAClearReadsFromTheStartAgain) {
    Write("(1) - a long first line\n\r(2) - two\n\r");
    ASSERT_TRUE(Reader.Read(Path, Lines, false));
    Write("(3) - new\n\r");  // emptied by the launcher, then written again
    ASSERT_TRUE(Reader.Read(Path, Lines, true));
    EXPECT_EQ(Shown().back(), "(3) - new");
    // Cleared and written past the old length before the next refresh: only Restart knows.
    Lines.Clear();
    Reader.Restart();
    Write("(4) - after a clear, longer than everything before it\n\r");
    ASSERT_TRUE(Reader.Read(Path, Lines, true));
    EXPECT_EQ(Shown(), (std::vector<AnsiString>{"(4) - after a clear, longer than everything before it"}));
}

// 2500 bytes split into 1023 + 1023 + 454. Ctrl-Z (0x1A), where a text-mode read would stop, is
// kept as text.
TEST_F(LogReaderTest, LongLinesInPiecesAndEveryByteShown) {
    Write(std::string(2500, 'x') + "\n\r" + "a\x1A" + "b\n\r");
    ASSERT_TRUE(Reader.Read(Path, Lines, false));
    const std::vector<AnsiString> shown = Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].size(), 1023u);
    EXPECT_EQ(shown[1].size(), 1023u);
    EXPECT_EQ(shown[2].size(), 2500u - 2046u);
    EXPECT_EQ(shown[3], std::string("a\x1A" "b"));
}

// A missing or empty path returns false and leaves Lines as it was.
TEST_F(LogReaderTest, AMissingFileIsReportedAndChangesNothing) {
    Lines.Add("kept");
    EXPECT_FALSE(Reader.Read(Path + ".missing", Lines, false));
    EXPECT_FALSE(Reader.Read("", Lines, false));
    EXPECT_EQ(Shown(), (std::vector<AnsiString>{"kept"}));
}

}  // namespace
