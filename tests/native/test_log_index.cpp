// The index of a log's lines: the same lines as a plain reading of the whole file, however the
// file grew between looks; a cleared or replaced file; lines read back from anywhere.
#include "taskmodel/LogIndex.h"
#include "TempName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <random>
#include <string>
#include <thread>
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

// A long read in parts, each on a thread of its own: the same lines, the same longest, and the
// same following of the file afterwards as one read from the start, wherever the parts' bounds
// fall (in a line, in a run of NULs, in a line longer than a piece, past the last LF). A read
// stopped between two pieces adds nothing of the parts after it, and the next look reads on.
TEST_F(LogIndex, AReadInPartsFindsTheLinesOfOneRead) {
    const auto threads = [](TLogIndex::TJobs& jobs) {
        std::vector<std::thread> others;
        for (size_t i = 1; i < jobs.Run.size(); ++i) others.emplace_back(jobs.Run[i]);
        jobs.Run[0]();
        for (std::thread& t : others) t.join();
    };
    std::mt19937 random(20261214);
    const char alphabet[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '\n', '\r', '\0'};
    const auto text = [&](size_t n, size_t nulRun, size_t longLine) {
        std::string t;
        while (t.size() < n) {
            const unsigned pick = random() % 40;
            if (pick == 0) t += std::string(nulRun, '\0');
            else if (pick == 1) t += std::string(longLine, 'L') + "\n\r";
            else t += "(" + std::to_string(t.size()) + ") " + std::string(random() % 50, alphabet[random() % sizeof alphabet]) + "\n\r";
        }
        return t;
    };
    struct Case {
        const char* Name;
        size_t MaxPiece, PartBytes;
        std::string Text;
    };
    const Case cases[] = {
        {"short lines, many parts", 1023, 97, text(20000, 3, 200)},
        {"lines longer than a piece across the bounds", 64, 301, text(30000, 1, 700)},
        {"runs of NULs across the bounds", 1023, 150, text(20000, 400, 10)},
        {"no LF after the first bound", 1023, 1000, "(1) - one\n\r" + std::string(5000, 'x')},
        {"no LF at all", 16, 100, std::string(3000, 'y')},
        {"one byte parts", 5, 1, text(300, 2, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Write(c.Text, "wb");
        TLogIndex whole(c.MaxPiece, TWaitPolicy::OneTry());
        ASSERT_TRUE(whole.Update(Path));
        TLogIndex parts(c.MaxPiece, TWaitPolicy::OneTry());
        parts.SetParts(threads, c.PartBytes, 4);
        ASSERT_TRUE(parts.Update(Path));
        const std::vector<std::string> plain = PlainReading(c.Text, c.MaxPiece);
        ASSERT_EQ(Shown(parts), plain);
        EXPECT_EQ(Streamed(parts), plain);
        EXPECT_EQ(Shown(whole), plain);
        EXPECT_EQ(parts.Longest(), whole.Longest());
        EXPECT_EQ(parts.Scanned(), whole.Scanned());
        // Followed from there, the line still being written at the end completed.
        Write("z\n\r" + c.Text);
        bool restarted = true;
        ASSERT_TRUE(parts.Update(Path, &restarted));
        EXPECT_FALSE(restarted);
        EXPECT_EQ(Shown(parts), PlainReading(c.Text + "z\n\r" + c.Text, c.MaxPiece));
    }

    // Cut short by another program once the read had begun, in the first part or in a later
    // one, or after the later parts were read: the lines the file still holds, and the next
    // look reads on from there.
    const struct {
        size_t Keep;
        bool OthersFirst;
    } cuts[] = {{3000, false}, {19000, false}, {3000, true}};
    for (const auto& cut : cuts) {
        const size_t keep = cut.Keep;
        SCOPED_TRACE("cut to " + std::to_string(keep) + (cut.OthersFirst ? " after the later parts" : ""));
        const std::string log = text(30000, 2, 100);
        Write(log, "wb");
        TLogIndex index(1023, TWaitPolicy::OneTry());
        index.SetParts(
            [&](TLogIndex::TJobs& jobs) {
                if (cut.OthersFirst)
                    for (size_t i = 1; i < jobs.Run.size(); ++i) jobs.Run[i]();
                ASSERT_EQ(::truncate(Path.c_str(), static_cast<off_t>(keep)), 0);
                if (cut.OthersFirst)
                    jobs.Run[0]();
                else
                    threads(jobs);
            },
            1000, 4);
        ASSERT_TRUE(index.Update(Path));
        EXPECT_EQ(Shown(index), PlainReading(log.substr(0, keep), 1023));
        index.SetParts({});
        Write(log.substr(keep));
        ASSERT_TRUE(index.Update(Path));
        EXPECT_EQ(Shown(index), PlainReading(log, 1023));
    }

    // Stopped after the first piece (a megabyte) of the first part.
    const std::string log = text(6 << 20, 2, 100);
    Write(log, "wb");
    TLogIndex index(1023, TWaitPolicy::OneTry());
    bool stop = true;
    index.SetParts(
        [&](TLogIndex::TJobs& jobs) {
            jobs.Between = [&] {
                if (stop) jobs.Stop = true;
            };
            threads(jobs);
        },
        1 << 20, 4);
    EXPECT_FALSE(index.Update(Path));
    const std::vector<std::string> plain = PlainReading(log, 1023);
    ASSERT_LE(index.Count(), plain.size() / 2);
    EXPECT_EQ(Shown(index), std::vector<std::string>(plain.begin(), plain.begin() + index.Count()));
    stop = false;
    ASSERT_TRUE(index.Update(Path));
    EXPECT_EQ(Shown(index), plain);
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
