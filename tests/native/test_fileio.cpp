/*
 * Exercises the file layer on real files: durable and atomic writes that keep every byte, replaces
 * and moves that either put the new content in place or leave the target and its neighbours as
 * they were, failures that return false with an error text naming the path, a rewinding piece
 * reader, and path splitting. Each fixture test gets its own temporary folder from SetUp, which
 * TearDown removes, and checks every write by reading the file back.
 */
#include "classlib/FileIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;
using namespace fileio;

namespace {

// A fresh folder per test, removed afterwards.
class FileIO : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // A random_device value and the steady clock count make the name differ between runs;
        // create_directory returns false for a folder that already exists, which fails the setup.
        dir = fs::temp_directory_path() / ("tv_fileio_" + std::to_string(rd()) + "_" +
                                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        ASSERT_TRUE(fs::create_directory(dir));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    AnsiString Path(const char* name) const { return AnsiString((dir / name).string()); }
    std::string Read(const AnsiString& path) const {
        std::string data;
        // EXPECT, not ASSERT: a failed read is recorded and the caller gets an empty string;
        // nullptr asks for no error text.
        EXPECT_TRUE(ReadAll(path, data, nullptr, fileio::ReadWait()));
        return data;
    }

    fs::path dir;
};

// Bytes a text-mode or "helpful" layer would change: CR LF, a lone LF, NUL, ^Z, high bytes.
const char awkwardBytes[] = "line\r\nlf\nnul\0ctrlz\x1A\xE9\xFF";
// Taking sizeof minus the literal's closing NUL keeps the NUL after "nul" and gives 21 bytes;
// building the string from the pointer alone would stop at that NUL.
const std::string awkward(awkwardBytes, sizeof awkwardBytes - 1);

}  // namespace

TEST_F(FileIO, WriteThenReadGivesTheBytesBack) {
    const AnsiString p = Path("data.bin");
    std::string big(200000, '\0');
    // 7 * 256 is a multiple of 256 and i / 251 grows by 1 or 2 over 256 bytes, so byte i and byte
    // i + 256 always differ and a block written at the wrong offset shows up.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    // All three go to one file in this order, so each write follows a file of another length, and
    // the size check proves that each leaves exactly its own length.
    for (const std::string& data : {awkward, std::string(), big}) {
        AnsiString err;
        ASSERT_TRUE(WriteAllDurable(p, data, &err)) << err;
        EXPECT_TRUE(Exists(p));
        EXPECT_EQ(fs::file_size(dir / "data.bin"), data.size());
        EXPECT_EQ(Read(p), data);
    }
}

TEST_F(FileIO, WriteReplacesALongerFile) {
    const AnsiString p = Path("t.txt");
    ASSERT_TRUE(WriteAllDurable(p, std::string(1000, 'x')));
    ASSERT_TRUE(WriteAllDurable(p, "short"));
    EXPECT_EQ(Read(p), "short");
}

TEST_F(FileIO, FailuresSayWhyAndLeaveTheOutputAlone) {
    const AnsiString missing = Path("missing.txt");
    const AnsiString inMissingFolder = Path("no-such-folder/x.txt");
    const AnsiString existing = Path("existing.txt");
    ASSERT_TRUE(WriteAllDurable(existing, "keep"));

    std::string out = "untouched";
    AnsiString err;
    EXPECT_FALSE(ReadAll(missing, out, &err, fileio::ReadWait()));
    EXPECT_EQ(out, "untouched");
    // Pos gives 0 when the text is absent, so a nonzero result means the error text names the
    // path.
    EXPECT_NE(err.Pos(missing), 0) << err;
    EXPECT_FALSE(ReadAll(missing, out, nullptr, fileio::ReadWait()));  // no error text wanted

    // Captureless lambdas convert to op, folding MoveOver's wait argument and its result into one
    // signature for the table.
    struct Case { const char* what; bool (*op)(const AnsiString&, const AnsiString&, AnsiString*); };
    const Case cases[] = {
        {"MoveOver", [](const AnsiString& s, const AnsiString& d, AnsiString* e) { return static_cast<bool>(MoveOver(s, d, e, fileio::MoveWait())); }},
    };
    for (const Case& c : cases) {
        err.clear();
        EXPECT_FALSE(c.op(missing, existing, &err)) << c.what;
        EXPECT_NE(err.Pos(missing), 0) << c.what << ": " << err;
        EXPECT_EQ(Read(existing), "keep") << c.what;
    }

    err.clear();
    EXPECT_FALSE(WriteAllDurable(inMissingFolder, "x", &err));
    EXPECT_NE(err.Pos(inMissingFolder), 0) << err;
    EXPECT_FALSE(CreateEmpty(inMissingFolder));
    EXPECT_FALSE(Remove(missing));
}

// A whole write that cannot be made leaves the target as it was, and nothing beside it.
TEST_F(FileIO, WholeWriteThatFailsLeavesTheTarget) {
    const AnsiString target = Path("TASKS.TVD");
    struct Case {
        const char* what;
        void (*block)(const AnsiString& target);
        const char* says;
    } cases[] = {
        {"the target is read-only",
         [](const AnsiString& t) { fs::permissions(std::string(t), fs::perms::owner_read | fs::perms::group_read); },
         "read-only"},
        {"the file beside it cannot be made",
         [](const AnsiString& t) { fs::create_directory(std::string(t) + ".new"); }, ".new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This succeeds on the second pass only because the first pass ends by giving write
        // permission back.
        ASSERT_TRUE(WriteAllDurable(target, "keep"));
        // The first block replaces all permissions with read bits only; the second puts a folder
        // where target.new would go.
        c.block(target);
        AnsiString err;
        // The task file writes through its own ".new", which its start-up looks for.
        EXPECT_FALSE(WriteAllAtomicVia(target, target + ".new", "replaced", &err, fileio::MoveWait()));
        EXPECT_NE(err.Pos(target), 0) << err;
        EXPECT_NE(err.Pos(c.says), 0) << err;
        EXPECT_EQ(Read(target), "keep");
        std::error_code ec;
        // An empty folder is removed like a file; the error_code form keeps the first case, where
        // nothing is there, from throwing.
        fs::remove(std::string(target) + ".new", ec);
        // add sets owner_write without touching the other permission bits.
        fs::permissions(std::string(target), fs::perms::owner_write, fs::perm_options::add);
    }
    EXPECT_FALSE(IsReadOnly(target));
    EXPECT_FALSE(IsReadOnly(Path("missing")));
}

// A file the user keeps beside the target under the name a replace might have used for its new
// text stays as it was, and the replace leaves nothing else behind.
TEST_F(FileIO, AReplaceLeavesTheUsersOwnFilesBesideTheTargetAlone) {
    const AnsiString target = Path("report.txt");
    const auto beside = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> own = {"report.txt.new", "report.txt.new.tmp", "report.txt.tmp"};
    for (const std::string& name : own) ASSERT_TRUE(WriteAllDurable(Path(name.c_str()), "mine: " + name));
    ASSERT_EQ(beside(), own);
    AnsiString err;
    ASSERT_TRUE(WriteAllAtomic(target, "saved", &err, fileio::MoveWait())) << err;
    ASSERT_TRUE(ReplaceAtomic(
        target, [](TDurableWriter& out, AnsiString*) { return out.Write("saved again", 11); }, &err,
        fileio::MoveWait()))
        << err;
    EXPECT_EQ(Read(target), "saved again");
    // The writer writes part of its text and then gives up, so the replace must fail and keep the
    // last good content.
    EXPECT_FALSE(ReplaceAtomic(
        target,
        [](TDurableWriter& out, AnsiString* why) {
            out.Write("half", 4);
            *why = "given up";
            return false;
        },
        &err, fileio::MoveWait()));
    EXPECT_EQ(Read(target), "saved again");
    for (const std::string& name : own) EXPECT_EQ(Read(Path(name.c_str())), "mine: " + name) << name;
    std::vector<std::string> after = own;
    after.push_back("report.txt");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(beside(), after);
}

TEST_F(FileIO, CreateEmptyNeverTruncates) {
    // CreateEmpty makes a missing file empty and, on an existing file, succeeds while keeping its
    // bytes.
    const AnsiString p = Path("lock");
    EXPECT_FALSE(Exists(p));
    EXPECT_TRUE(CreateEmpty(p));
    EXPECT_EQ(Read(p), "");
    ASSERT_TRUE(WriteAllDurable(p, "content"));
    EXPECT_TRUE(CreateEmpty(p));
    EXPECT_EQ(Read(p), "content");
}

TEST_F(FileIO, WholeWritesAndMovesReplaceTheTarget) {
    const AnsiString src = Path("TASKS.NEW"), dst = Path("TASKS.TVD"), backup = Path("TASKS.BAK");
    ASSERT_TRUE(WriteAllDurable(dst, "old and longer"));
    ASSERT_TRUE(WriteAllDurable(src, awkward));

    AnsiString err;
    // The first atomic write makes a new file and the second replaces it; neither may leave a
    // ".new" beside it.
    ASSERT_TRUE(WriteAllAtomic(backup, "old and longer", &err, fileio::MoveWait())) << err;
    EXPECT_EQ(Read(backup), "old and longer");
    ASSERT_TRUE(WriteAllAtomic(backup, awkward, &err, fileio::MoveWait())) << err;
    EXPECT_EQ(Read(backup), awkward);
    EXPECT_FALSE(Exists(backup + ".new"));

    ASSERT_TRUE(MoveOver(src, dst, &err, fileio::MoveWait())) << err;
    EXPECT_FALSE(Exists(src));
    EXPECT_EQ(Read(dst), awkward);

    // Into another folder as well.
    const fs::path sub = dir / "sub";
    ASSERT_TRUE(fs::create_directory(sub));
    const AnsiString moved((sub / "TASKS.TVD").string());
    ASSERT_TRUE(MoveOver(dst, moved, &err, fileio::MoveWait())) << err;
    EXPECT_EQ(Read(moved), awkward);
    EXPECT_FALSE(Exists(dst));

    EXPECT_TRUE(Remove(moved));
    EXPECT_FALSE(Exists(moved));
}

TEST_F(FileIO, APieceReaderReadsTheBytesAgainAfterARewindAndTellsAMissingFile) {
    const AnsiString p = Path("pieces.bin");
    std::string data(100000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 97);
    data += awkward;
    ASSERT_TRUE(WriteAllDurable(p, data));
    TPieceReader in(p, fileio::ReadWait());
    ASSERT_EQ(in.Error(), 0u);
    for (int pass = 0; pass < 2; ++pass) {
        std::string got;
        // The file is 100021 bytes and 4093 does not divide it: 24 full pieces make 98232 bytes,
        // the 25th read gives the last 1789, and the next read returns 0, which ends the loop.
        char piece[4093];
        for (size_t n; (n = in.Read(piece, sizeof piece)) > 0;) got.append(piece, n);
        EXPECT_EQ(got, data) << "pass " << pass;
        ASSERT_TRUE(in.Rewind());
    }
    EXPECT_EQ(in.Error(), 0u);

    TPieceReader missing(Path("missing.bin"), fileio::ReadWait());
    // A missing file shows as a nonzero Error at once; after that Read gives 0 and Rewind fails.
    EXPECT_NE(missing.Error(), 0u);
    char c;
    EXPECT_EQ(missing.Read(&c, 1), 0u);
    EXPECT_FALSE(missing.Rewind());
}

TEST_F(FileIO, ExistsMeansAFileNotAFolder) {
    EXPECT_FALSE(Exists(AnsiString(dir.string())));
    EXPECT_FALSE(Exists(Path("nothing")));
}

TEST(FilePath, BothSlashesAndTheDriveColonSeparate) {
    struct Case { const char* path; const char* folder; const char* name; };
    const Case cases[] = {
        {"C:\\Program Files\\Taskvane\\TASKS.TVD", "C:\\Program Files\\Taskvane\\", "TASKS.TVD"},
        {"/tmp/run/TASKS.TVD", "/tmp/run/", "TASKS.TVD"},
        {"C:\\mixed/sep\\x.txt", "C:\\mixed/sep\\", "x.txt"},
        {"C:x.txt", "C:", "x.txt"},
        {"C:", "C:", ""},
        {"folder\\", "folder\\", ""},
        {"\\\\server\\share\\f", "\\\\server\\share\\", "f"},
        {"name.ext", "", "name.ext"},
        {"", "", ""},
    };
    // The folder keeps its trailing separator or drive colon, so in every case the folder followed
    // by the name gives back the path.
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    }
}
