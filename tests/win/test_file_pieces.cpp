// A transfer's file in pieces on a thread of its own. An upload's reads ahead of its sends
// arrive whole and in order, whether the sender is slower than the reader or faster. A
// download's writes behind its reads reach the file in order, whether a piece is the whole of
// the line buffer it was read into or other memory, and a write that fails fails the file
// however far behind the reads it happened.
#include "inet_test_util.h"

#include "internet/ctlclass/WsockBuffer.h"
#include "internet/ctlclass/util/ReadAhead.h"
#include "internet/ctlclass/util/WriteBehind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBufferSize = 1024 * 1024;
// What the caller writes itself before the writer's thread takes over.
constexpr size_t kInline = static_cast<size_t>(CWriteBehind::kInlineBytes);

std::string Pattern(size_t size) {
    std::string s(size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

std::string TempPath(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

// Hands content to the writer as a download does: each piece read into the line buffer's
// free area, taken whole and written from where it lies (fromBuffer), or from memory of its own.
bool WriteAll(CWriteBehind& writer, CWsockBuffer& buffer, const std::string& content, uint32_t piece, bool fromBuffer) {
    bool ok = true;
    for (size_t at = 0; at < content.size();) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, content.size() - at));
        if (fromBuffer) {
            uint32_t room = 0;
            char* area = buffer.GetFreeArea(room);
            // A read takes what fits; the test then reads on into what the buffer now holds.
            const uint32_t take = std::min(n, room);
            if (!area || take == 0) return false;
            std::memcpy(area, content.data() + at, take);
            buffer.Commit(take);
            const char* data;
            uint32_t length;
            if (!buffer.TakeBlock(data, length)) return false;
            ok = writer.Write(buffer, data, length) && ok;
            at += take;
        } else {
            ok = writer.Write(buffer, content.data() + at, n) && ok;
            at += n;
        }
    }
    return ok;
}

struct ReadCase {
    const char* name;
    DWORD pauseMs;  // the sender's time for a piece
};

class ReadAheadPieces : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadAheadPieces, TheFileArrivesWholeAndInOrder) {
    const std::string path = TempPath("tv_read_ahead.bin");
    // Past the pieces read inline, so that most of the file comes through the reader's ring.
    const std::string content = Pattern(20 * CReadAhead::kPiece + 5);
    ASSERT_TRUE(inet_test::WriteBytes(path, content));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CReadAhead reader;
    reader.Begin(file);
    std::string back;
    const char* data = nullptr;
    uint32_t length = 0;
    while (reader.Next(data, length) && length) {
        back.append(data, length);
        if (GetParam().pauseMs) Sleep(GetParam().pauseMs);
    }
    EXPECT_EQ(length, 0u);  // the end of the file, not a failure
    reader.End();
    CloseHandle(file);
    EXPECT_EQ(back.size(), content.size());
    EXPECT_TRUE(back == content);
    DeleteFileA(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Senders, ReadAheadPieces,
                         ::testing::Values(ReadCase{"SlowerThanTheReader", 2}, ReadCase{"AsFastAsItCan", 0}),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

struct WriteCase {
    const char* name;
    size_t size;
    uint32_t piece;
    bool fromBuffer;
};

class WriteBehindPieces : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteBehindPieces, EveryByteReachesTheFileInOrder) {
    const WriteCase& c = GetParam();
    const std::string path = TempPath("tv_write_behind.bin");
    const std::string content = Pattern(c.size);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CWsockBuffer buffer;
    ASSERT_TRUE(buffer.SetSize(kBufferSize));
    CWriteBehind writer;
    writer.Begin(file);
    EXPECT_TRUE(WriteAll(writer, buffer, content, c.piece, c.fromBuffer));
    EXPECT_TRUE(writer.Finish());
    CloseHandle(file);
    std::string back;
    ASSERT_TRUE(inet_test::ReadBytes(path, back));
    EXPECT_EQ(back.size(), content.size());
    EXPECT_TRUE(back == content);
    // The buffer reads on into whatever storage it was left with, and frees it.
    uint32_t room = 0;
    char* area = buffer.GetFreeArea(room);
    ASSERT_NE(area, nullptr);
    std::memset(area, 'x', room);
    DeleteFileA(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, WriteBehindPieces,
    ::testing::Values(WriteCase{"ShortFileWrittenByTheCaller", 3000, 1000, true},
                      WriteCase{"WholeBuffersPastTheFirstPieces", kInline + 9 * kBufferSize + 77, kBufferSize, true},
                      WriteCase{"UnevenReads", kInline + 7 * kBufferSize, 300 * 1024 + 11, true},
                      WriteCase{"OtherMemoryLargerThanABuffer", kInline + 6 * kBufferSize + 5, 3 * kBufferSize / 2, false}),
    [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

TEST(WriteBehind, AFileThatCannotBeWrittenFailsAtOnce) {
    const std::string path = TempPath("tv_write_behind_ro.bin");
    ASSERT_TRUE(inet_test::WriteBytes(path, "old"));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CWsockBuffer buffer;
    ASSERT_TRUE(buffer.SetSize(kBufferSize));
    CWriteBehind writer;
    writer.Begin(file);
    EXPECT_FALSE(writer.Write(buffer, "data", 4));
    EXPECT_FALSE(writer.Write(buffer, "more", 4));
    EXPECT_FALSE(writer.Finish());
    CloseHandle(file);
    DeleteFileA(path.c_str());
}

// The thread's writes go into a pipe whose reader stops after a while: the writes behind fail,
// and the download learns it at a later write or at the end, without hanging on the pieces
// still queued.
TEST(WriteBehind, AWriteThatFailsBehindTheReadsFailsTheFile) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 64 * 1024));
    const size_t readerTakes = kInline + kBufferSize;
    std::thread reader([&] {
        std::vector<char> piece(64 * 1024);
        size_t got = 0;
        DWORD n = 0;
        while (got < readerTakes &&
               ReadFile(readEnd, piece.data(), static_cast<DWORD>(std::min(piece.size(), readerTakes - got)), &n, nullptr) && n)
            got += n;
        CloseHandle(readEnd);
    });
    CWsockBuffer buffer;
    ASSERT_TRUE(buffer.SetSize(kBufferSize));
    CWriteBehind writer;
    writer.Begin(writeEnd);
    WriteAll(writer, buffer, Pattern(kInline + 4 * kBufferSize), kBufferSize, true);
    EXPECT_FALSE(writer.Finish());
    reader.join();
    CloseHandle(writeEnd);
}

}  // namespace
