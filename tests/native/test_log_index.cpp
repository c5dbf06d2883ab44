// The index of a log's lines: the same lines as a plain reading of the whole file, however the
// file grew between looks; a cleared or replaced file; lines read back from anywhere.
#include "taskmodel/LogIndex.h"
#include "TempName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <utime.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The lines of a whole log as the viewers show them, read the plain way: a byte at a time.
std::vector<std::string> PlainReading(const std::string& text, size_t maxPiece) {
    std::vector<std::string> lines;
    std::string line;
    bool midLine = false;
    for (char c : text) {
        if (c == '\n') {
            if (!(line.empty() && midLine)) lines.push_back(line);
            line.clear();
            midLine = false;
        } else if (c == '\0' || (c == '\r' && line.empty() && !midLine)) {
        } else {
            line += c;
            if (line.size() == maxPiece) {
                lines.push_back(line);
                line.clear();
                midLine = true;
            }
        }
    }
    return lines;
}

class LogIndex : public ::testing::Test {
protected:
    void SetUp() override {
        Path = CaseTempPath("tv_logindex", ".log");
        std::remove(Path.c_str());
    }
    void TearDown() override { std::remove(Path.c_str()); }
    void Write(const std::string& text, const char* mode = "ab") {
        std::FILE* f = std::fopen(Path.c_str(), mode);
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    static std::vector<std::string> Shown(const TLogIndex& index) {
        std::vector<std::string> lines;
        for (size_t i = index.First(); i < index.Count(); ++i) lines.push_back(index.Piece(i));
        return lines;
    }
    static std::vector<std::string> Streamed(const TLogIndex& index) {
        std::vector<std::string> lines;
        EXPECT_TRUE(index.ForEach([&](const AnsiString& l) { lines.push_back(l); }));
        return lines;
    }
    std::string PathOther() const { return Path + ".other"; }
    std::string Path;
};

TEST_F(LogIndex, GrowingFilesGiveThePlainReadingsLines) {
    // Short pieces and a few kinds of byte make every boundary come up: a piece filled right
    // before the LF, NULs and CRs at a line's start, in it and right after a full piece, lines
    // still being written when the index looks.
    const char alphabet[] = {'a', 'b', '\n', '\r', '\0', '\x1A', 'c'};
    std::mt19937 random(20261213);
    for (size_t maxPiece : {1u, 2u, 5u, 1023u}) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE("piece " + std::to_string(maxPiece) + ", round " + std::to_string(round));
            std::string text;
            Write("", "wb");
            TLogIndex index(maxPiece, TWaitPolicy::OneTry());
            for (int look = 0; look < 8; ++look) {
                std::string more;
                const size_t n = random() % (maxPiece > 5 ? 3000 : 40);
                for (size_t i = 0; i < n; ++i) more += alphabet[random() % sizeof alphabet];
                Write(more);
                text += more;
                bool restarted = true;
                ASSERT_TRUE(index.Update(Path, &restarted));
                EXPECT_FALSE(restarted);
                const std::vector<std::string> plain = PlainReading(text, maxPiece);
                ASSERT_EQ(Shown(index), plain);
                ASSERT_EQ(Streamed(index), plain);
            }
        }
    }
}

TEST_F(LogIndex, ClearedOrReplacedFilesAreReadAgainAndAMissingOneKeepsWhatIsKnown) {
    Write("(1) - a line of some length\n\r(2) - and another\n\r");
    TLogIndex index(1023, TWaitPolicy::OneTry());
    ASSERT_TRUE(index.Update(Path));
    EXPECT_EQ(index.Count(), 2u);
    bool restarted = false;
    ASSERT_TRUE(index.Update(Path, &restarted));
    EXPECT_FALSE(restarted);
    EXPECT_EQ(index.Count(), 2u);

    Write("(3) - x\n\r", "wb");
    ASSERT_TRUE(index.Update(Path, &restarted));
    EXPECT_TRUE(restarted);
    EXPECT_EQ(Shown(index), std::vector<std::string>{"(3) - x"});

    // Emptied and written past the old length before the next look: the size cannot tell,
    // the one who emptied it says so.
    Write("(4) - after a clear, longer than everything that stood there before\n\r", "wb");
    index.Reset();
    ASSERT_TRUE(index.Update(Path));
    EXPECT_EQ(Shown(index), std::vector<std::string>{"(4) - after a clear, longer than everything that stood there before"});

    std::remove(Path.c_str());
    EXPECT_FALSE(index.Update(Path));
    EXPECT_EQ(index.Count(), 1u);
    EXPECT_FALSE(index.Update(""));
}

// Another program cleared the log and wrote it past its old length, or put another file in its
// place, as long or longer: lines found at the old offsets would be lines the file never
// held. Each case is told by one sign alone (the others agree with the old file).
TEST_F(LogIndex, AFileClearedOrReplacedByOneAsLongOrLongerIsReadAgain) {
    const std::string end = "(2) - the end of the log as it was read, longer than what is kept of it\n\r";
    const std::string old = "(1) - first\n\r" + std::string(200, 'o') + "\n\r" + end;
    const std::string other = PathOther();
    const auto inPlace = [&](const std::string& text) { Write(text, "wb"); };
    const struct {
        const char* Name;
        std::string Text;
        std::function<void(const std::string&)> Put;
    } cases[] = {
        // Cleared in place and regrown: another start.
        {"another start", "(9) - other\n\r" + std::string(200, 'o') + "\n\r" + end + "(3) - more\n\r", inPlace},
        // The same start, other bytes before the end that was read.
        {"other bytes before the end read",
         "(1) - first\n\r" + std::string(200, 'o') + "\n\r" + std::string(end.size(), 'x') + "\n\r" + end, inPlace},
        // The same bytes where they are compared, but another file moved over it.
        {"another file",
         "(1) - first\n\r" + std::string(100, 'o') + "\n\r" + std::string(99, 'p') + "\n" + end,
         [&](const std::string& text) {
             std::FILE* f = std::fopen(other.c_str(), "wb");
             ASSERT_NE(f, nullptr);
             std::fwrite(text.data(), 1, text.size(), f);
             std::fclose(f);
             // Taken away first: a rename does not replace a file on Windows.
             ASSERT_EQ(std::remove(Path.c_str()), 0);
             ASSERT_EQ(std::rename(other.c_str(), Path.c_str()), 0);
         }},
        // The same file and bytes where they are compared, written before it was read: an
        // older copy put back in place.
        {"an older write time",
         "(1) - first\n\r" + std::string(100, 'o') + "\n\r" + std::string(99, 'p') + "\n" + end,
         [&](const std::string& text) {
             inPlace(text);
             struct stat st;
             ASSERT_EQ(::stat(Path.c_str(), &st), 0);
             utimbuf times{st.st_atime, st.st_mtime - 3600};
             ASSERT_EQ(::utime(Path.c_str(), &times), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Write(old, "wb");
        TLogIndex index(1023, TWaitPolicy::OneTry());
        ASSERT_TRUE(index.Update(Path));
        ASSERT_EQ(index.Count(), PlainReading(old, 1023).size());
        ASSERT_GE(c.Text.size(), old.size());
        c.Put(c.Text);
        // Drawn before the next look (the lines not read yet): nothing the file does not hold.
        for (size_t i = 0; i < index.Count(); ++i) {
            const std::string piece = index.Piece(i);
            EXPECT_TRUE(piece.empty()) << i << ": " << piece;
        }
        EXPECT_TRUE(index.Stale());
        EXPECT_FALSE(index.ForEach([](const AnsiString&) {}));
        bool restarted = false;
        ASSERT_TRUE(index.Update(Path, &restarted));
        EXPECT_TRUE(restarted);
        EXPECT_FALSE(index.Stale());
        EXPECT_EQ(Shown(index), PlainReading(c.Text, 1023));
        EXPECT_EQ(Streamed(index), PlainReading(c.Text, 1023));
        // And followed from there as before.
        Write("(4) - added\n\r");
        ASSERT_TRUE(index.Update(Path, &restarted));
        EXPECT_FALSE(restarted);
        EXPECT_EQ(Shown(index), PlainReading(c.Text + "(4) - added\n\r", 1023));
    }
}

TEST_F(LogIndex, AnyLineOfALargeLogIsReadBackAndTheLongestIsKnown) {
    std::string text;
    std::mt19937 random(7);
    for (int i = 0; i < 60000; ++i)
        text += "(" + std::to_string(i) + ") - " + std::string(random() % 60, 'x') + "\n\r";
    text.insert(text.find("\n\r", text.size() / 2) + 2, std::string(900, 'w') + "\n\r");
    Write(text, "wb");
    TLogIndex index(1023, TWaitPolicy::OneTry());
    ASSERT_TRUE(index.Update(Path));
    const std::vector<std::string> plain = PlainReading(text, 1023);
    ASSERT_EQ(index.Count(), plain.size());
    // Backwards, from the end, and jumping about: as a user scrolls.
    for (size_t i = plain.size(); i-- > plain.size() - 3000;) ASSERT_EQ(index.Piece(i), plain[i]) << i;
    for (int k = 0; k < 2000; ++k) {
        const size_t i = random() % plain.size();
        ASSERT_EQ(index.Piece(i), plain[i]) << i;
    }
    EXPECT_EQ(index.Piece(index.Longest()), std::string(900, 'w'));
    EXPECT_EQ(index.Piece(plain.size()), "");
}

}  // namespace
