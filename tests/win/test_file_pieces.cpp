// A transfer's file in pieces. An upload's pieces arrive whole and in order, whether the
// sender is slow or as fast as it can be, from any start in the file (as a resumed upload
// begins), across the views the file is mapped in, with whatever the file grew by meanwhile,
// and from an empty file. A download's writes behind its reads (on a thread of their own) reach
// the file in order, whether a piece is the whole of
// the line buffer it was read into or other memory, and a write that fails fails the file
// however far behind the reads it happened. The ring under the writes ends, and frees its storage,
// however it is stopped: full, with pieces queued, dropped unfinished, or after a failed write;
// the transfer's own thread asked to stop is not held by a ring thread that hangs in its file.
// A download's file, forced to disk beside its writes, is whole once it replaces its target and
// leaves nothing behind when dropped, also while a forcing still runs. A file writer whose write
// takes nothing fails rather than trying again for ever.
#include "inet_test_util.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/FileIO.h"
#include "classlib/Thread.h"
#include "classlib/Wait.h"
#include "internet/ctlclass/WsockBuffer.h"
#include "internet/ctlclass/util/DownloadFile.h"
#include "internet/ctlclass/util/PieceRing.h"
#include "internet/ctlclass/util/ReadAhead.h"
#include "internet/ctlclass/util/WriteBehind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBufferSize = 1024 * 1024;
// What the caller writes itself before the writer's thread takes over.
constexpr size_t kInline = static_cast<size_t>(CPieceRing::kInlineBytes);
// The suite's deadline for anything that must end.
constexpr DWORD kDeadlineMs = 60000;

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

using inet_test::TempPath;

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
    DWORD pauseMs;     // the sender's time for a piece
    size_t size;       // of the file when the upload begins
    size_t start;      // where the upload begins
    size_t grownBy;    // appended to the file once the first piece is read
};

class ReadAheadPieces : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadAheadPieces, TheFileArrivesWholeAndInOrder) {
    const ReadCase& c = GetParam();
    const std::string path = TempPath("tv_read_ahead.bin");
    const std::string content = Pattern(c.size + c.grownBy);
    ASSERT_TRUE(inet_test::WriteBytes(path, content.substr(0, c.size)));
    // Shared for writing, as an upload opens its file: another program may append to it.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER start;
    start.QuadPart = static_cast<LONGLONG>(c.start);
    ASSERT_TRUE(SetFilePointerEx(file, start, nullptr, FILE_BEGIN));
    CReadAhead reader;
    reader.Begin(file);
    std::string back;
    const char* data = nullptr;
    uint32_t length = 0;
    bool grown = c.grownBy == 0;
    while (reader.Next(data, length) && length) {
        EXPECT_LE(length, CReadAhead::kPiece);
        back.append(data, length);
        if (!grown) {
            HANDLE other = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(other, INVALID_HANDLE_VALUE);
            DWORD n = 0;
            EXPECT_TRUE(WriteFile(other, content.data() + c.size, static_cast<DWORD>(c.grownBy), &n, nullptr));
            CloseHandle(other);
            grown = true;
        }
        if (c.pauseMs) Sleep(c.pauseMs);
    }
    EXPECT_EQ(length, 0u);  // the end of the file, not a failure
    // Asked again at the end, the reader stays there.
    EXPECT_TRUE(reader.Next(data, length));
    EXPECT_EQ(length, 0u);
    reader.End();
    CloseHandle(file);
    const std::string expected = content.substr(c.start);
    EXPECT_EQ(back.size(), expected.size());
    EXPECT_TRUE(back == expected);  // (compared as a flag: a failure must not print megabytes)
    DeleteFileA(path.c_str());
}

// Larger than a view of the file (16 MB), so that a file crosses from one view to the next.
constexpr size_t kReadSize = 20 * CReadAhead::kPiece + 5;

INSTANTIATE_TEST_SUITE_P(Senders, ReadAheadPieces,
                         ::testing::Values(ReadCase{"SlowerThanTheReader", 2, kReadSize, 0, 0},
                                           ReadCase{"AsFastAsItCan", 0, kReadSize, 0, 0},
                                           ReadCase{"FromAStartOffTheViewsGrain", 0, kReadSize, 1024 * 1024 + 12345, 0},
                                           ReadCase{"FromAStartInTheLastView", 0, kReadSize, 17 * 1024 * 1024 + 3, 0},
                                           ReadCase{"AFileThatGrowsMeanwhile", 0, kReadSize, 0, 3 * 1024 * 1024 + 7},
                                           ReadCase{"AnEmptyFile", 0, 0, 0, 0},
                                           ReadCase{"FromItsEnd", 0, 1000, 1000, 0}),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// Written in the pieces a download writes, forced to disk beside the writes every few
// megabytes: the last piece starts a forcing that still runs as the file replaces its target or
// is dropped. Replaced, the target holds every byte; dropped, no file is left, the target's
// or the one beside it (a forcing that kept the file open would leave it behind).
TEST(DownloadFile, ForcedBesideItsWritesWholeWhenReplacedGoneWhenDropped) {
    const std::string content = Pattern(24 * CReadAhead::kPiece);
    for (const bool replace : {true, false}) {
        const std::string target = TempPath("tv_forced_download.bin");
        DeleteFileA(target.c_str());
        AnsiString beside;
        {
            CDownloadFile file;
            ASSERT_TRUE(file.Create(target, "tvf"));
            beside = file.Name();
            for (size_t at = 0; at < content.size(); at += CReadAhead::kPiece)
                ASSERT_TRUE(file.Write(content.data() + at, CReadAhead::kPiece));
            if (replace) {
                AnsiString why;
                EXPECT_TRUE(file.Replace(&why)) << why;
            }
        }
        std::string back;
        EXPECT_EQ(inet_test::ReadBytes(target, back), replace);
        if (replace) {
            EXPECT_TRUE(back == content);  // (compared as a flag: a failure must not print megabytes)
        }
        EXPECT_EQ(GetFileAttributesA(beside.c_str()), INVALID_FILE_ATTRIBUTES) << beside;
        DeleteFileA(target.c_str());
    }
}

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

// Runs fn on a thread of its own and returns once it has ended. One that has not ended within
// the deadline is a hang: it is reported and the test program ends there, as nothing the
// thread still uses may be freed - so there is no failure to return.
void EndsInTime(const std::function<void()>& fn) {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread t([&] {
        fn();
        SetEvent(done);
    });
    if (WaitForSingleObject(done, kDeadlineMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "did not end within " << kDeadlineMs << " ms";
        std::fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    t.join();
    CloseHandle(done);
}

// Waits until what says it is so, within the deadline.
bool Becomes(const std::function<bool()>& what) {
    const DWORD start = GetTickCount();
    while (!what()) {
        if (GetTickCount() - start > kDeadlineMs) return false;
        Sleep(1);
    }
    return true;
}

struct RingStops : ::testing::Test {
    long heldBefore = CPieceRing::HeldStorage();
    void TearDown() override { EXPECT_EQ(CPieceRing::HeldStorage(), heldBefore) << "storage left behind"; }
};

// A reader whose caller takes nothing fills the ring and waits for room; a stop ends it there.
TEST_F(RingStops, AStopWithTheRingFull) {
    std::atomic<unsigned> filled{0};
    CPieceRing ring;
    ASSERT_TRUE(ring.Start(CPieceRing::ThreadSide::Fills, 4096, [&](CPieceRing::Piece& piece) {
        piece.length = 4096;
        ++filled;
        return true;
    }));
    ASSERT_TRUE(Becomes([&] { return filled.load() == CPieceRing::kSlots; }));
    EndsInTime([&] { ring.Stop(); });
    EXPECT_EQ(filled.load(), CPieceRing::kSlots);  // nothing read past the full ring
    EXPECT_EQ(ring.Take(), nullptr);
}

// A writer held in a write that lasts until the thread is asked to stop, every other piece
// queued behind it: the stop ends the thread without writing the queued pieces.
TEST_F(RingStops, AStopWithPiecesQueued) {
    std::atomic<unsigned> written{0};
    std::atomic<bool> inWrite{false};
    CPieceRing ring;
    ASSERT_TRUE(ring.Start(CPieceRing::ThreadSide::Empties, 4096, [&](CPieceRing::Piece&) {
        inWrite = true;
        WaitForSingleObject(CurrentThreadStopEvent(), kDeadlineMs);
        ++written;
        return true;
    }));
    for (unsigned i = 0; i < CPieceRing::kSlots; ++i) {
        CPieceRing::Piece* piece = ring.Take();
        ASSERT_NE(piece, nullptr);
        piece->length = 10;
        ring.Give();
    }
    ASSERT_TRUE(Becomes([&] { return inWrite.load(); }));
    EndsInTime([&] { ring.Stop(); });
    EXPECT_EQ(written.load(), 1u);
}

// A download's writer and an upload's reader dropped half-way (the writer's thread running, the
// reader's view of the file mapped), without Finish or End: each ends with its owner and lets
// go of the file (a mapping left open would keep the file from being made anew below).
TEST_F(RingStops, DestroyedWithoutFinishing) {
    const std::string path = TempPath("tv_ring_dropped.bin");
    const std::string content = Pattern(kInline + 6 * kBufferSize);
    ASSERT_TRUE(inet_test::WriteBytes(path, content));
    EndsInTime([&] {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        {
            CReadAhead reader;
            reader.Begin(file);
            const char* data;
            uint32_t length;
            // Into the file's first view, and past the pieces the writer below writes inline.
            for (size_t got = 0; got <= kInline + kBufferSize && reader.Next(data, length) && length;) got += length;
        }
        CloseHandle(file);
    });
    EndsInTime([&] {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CWsockBuffer buffer;
        ASSERT_TRUE(buffer.SetSize(kBufferSize));
        {
            CWriteBehind writer;
            writer.Begin(file);
            WriteAll(writer, buffer, content, kBufferSize, true);
        }
        CloseHandle(file);
    });
    DeleteFileA(path.c_str());
}

// A writer whose writes fail: the caller is not kept waiting for room the thread will never
// make, learns it at its next piece and at the end, and every piece of storage is freed.
TEST_F(RingStops, AWriterWhoseWritesFail) {
    CPieceRing ring;
    ASSERT_TRUE(ring.Start(CPieceRing::ThreadSide::Empties, 4096, [](CPieceRing::Piece&) { return false; }));
    EndsInTime([&] {
        unsigned given = 0;
        for (; given < 4 * CPieceRing::kSlots; ++given) {
            CPieceRing::Piece* piece = ring.Take();
            if (!piece) break;
            piece->length = 10;
            ring.Give();
        }
        EXPECT_LT(given, 4 * CPieceRing::kSlots);
        EXPECT_FALSE(ring.Drain());
        EXPECT_TRUE(ring.Failed());
        ring.Stop();
    });
}

// A thread whose work throws, reading ahead or writing behind: the exception goes to the
// program's handler, and the caller learns the transfer failed instead of waiting for pieces
// that never come.
TEST_F(RingStops, AWorkThatThrows) {
    for (const CPieceRing::ThreadSide side : {CPieceRing::ThreadSide::Fills, CPieceRing::ThreadSide::Empties}) {
        SCOPED_TRACE(side == CPieceRing::ThreadSide::Fills ? "reading ahead" : "writing behind");
        std::atomic<int> reports{0};
        std::string where;
        SetExceptionHandler([&](const ExceptionReport& report) {
            where = report.Where.c_str();
            ++reports;
        });
        CPieceRing ring;
        ASSERT_TRUE(ring.Start(side, 4096, [](CPieceRing::Piece&) -> bool { throw std::runtime_error("disk gone"); }));
        EndsInTime([&] {
            if (side == CPieceRing::ThreadSide::Fills) {
                EXPECT_EQ(ring.Take(), nullptr);
            } else {
                for (unsigned given = 0; given < 4 * CPieceRing::kSlots; ++given) {
                    CPieceRing::Piece* piece = ring.Take();
                    if (!piece) break;
                    piece->length = 10;
                    ring.Give();
                }
                EXPECT_FALSE(ring.Drain());
            }
            EXPECT_TRUE(ring.Failed());
            ring.Stop();
        });
        SetExceptionHandler(nullptr);
        EXPECT_EQ(reports.load(), 1);
        EXPECT_EQ(where, "piece ring thread");
    }
}

// The transfer's thread waits for the ring's thread (for room to give a piece, for a piece to
// take, for every piece to be written) while that thread hangs in its file, as on a network
// folder gone away; the transfer's thread is asked to stop, and its wait ends.
TEST_F(RingStops, TheTransfersThreadAskedToStopIsNotHeldByTheFile) {
    enum class Waits { ForRoom, ForAPiece, ForTheDrain };
    for (const Waits waits : {Waits::ForRoom, Waits::ForAPiece, Waits::ForTheDrain}) {
        SCOPED_TRACE(waits == Waits::ForRoom ? "for room" : waits == Waits::ForAPiece ? "for a piece" : "for the drain");
        const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::atomic<bool> inFile{false};
        CPieceRing ring;
        ASSERT_TRUE(ring.Start(waits == Waits::ForAPiece ? CPieceRing::ThreadSide::Fills : CPieceRing::ThreadSide::Empties,
                               4096, [&](CPieceRing::Piece& piece) {
                                   inFile = true;
                                   WaitForSingleObject(release, kDeadlineMs);
                                   piece.length = 4096;
                                   return true;
                               }));
        std::atomic<bool> gotNothing{false};
        class Transfer final : public TThread {
        public:
            explicit Transfer(std::function<void()> body) : m_body(std::move(body)) { Start(); }
            ~Transfer() override { StopAndWait(); }

        protected:
            void Execute() override { m_body(); }

        private:
            std::function<void()> m_body;
        } transfer([&] {
            if (waits == Waits::ForAPiece) {
                gotNothing = ring.Take() == nullptr;
                return;
            }
            // Pieces given until the ring is full behind the hanging write (or two, to drain).
            for (unsigned given = 0; given < (waits == Waits::ForRoom ? 4 * CPieceRing::kSlots : 2); ++given) {
                CPieceRing::Piece* piece = ring.Take();
                if (!piece) {
                    gotNothing = true;
                    return;
                }
                piece->length = 10;
                ring.Give();
            }
            if (waits == Waits::ForTheDrain) gotNothing = !ring.Drain();
        });
        ASSERT_TRUE(Becomes([&] { return inFile.load(); }));
        transfer.Terminate();
        EXPECT_TRUE(Becomes([&] { return transfer.Finished(); })) << "held by the file";
        EXPECT_TRUE(gotNothing.load());
        SetEvent(release);
        EndsInTime([&] { ring.Stop(); });
        CloseHandle(release);
    }
}

// Replaces, in this program's import table, the address through which it calls a function of
// a system library, for as long as the patch lives: the way to have the system answer as it
// seldom does.
class ImportPatch {
public:
    ImportPatch(const char* library, const char* function, void* replacement) {
        BYTE* const base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
            if (_stricmp(reinterpret_cast<const char*>(base + d->Name), library) != 0) continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
                m_slot = reinterpret_cast<void**>(&slots->u1.Function);
                m_original = Put(replacement);
                return;
            }
        }
    }
    ~ImportPatch() {
        if (m_slot) Put(m_original);
    }
    void* Original() const { return m_original; }

private:
    void* Put(void* address) {
        DWORD was = 0;
        VirtualProtect(m_slot, sizeof *m_slot, PAGE_READWRITE, &was);
        void* const before = *m_slot;
        *m_slot = address;
        VirtualProtect(m_slot, sizeof *m_slot, was, &was);
        return before;
    }
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

// The thread whose file writes the system takes whole and says wrote nothing.
std::atomic<DWORD> g_writesTakeNothing{0};
decltype(&WriteFile) g_writeFile = nullptr;
BOOL WINAPI WriteTakingNothing(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (GetCurrentThreadId() != g_writesTakeNothing.load()) return g_writeFile(file, data, size, written, overlapped);
    if (written) *written = 0;
    return TRUE;
}

// A write that succeeds and takes nothing would take nothing the next time either: the writer
// fails, and says so, rather than trying again for ever.
TEST(DurableWriter, AWriteThatTakesNothingFails) {
    const std::string path = TempPath("tv_takes_nothing.bin");
    ImportPatch patch("kernel32.dll", "WriteFile", reinterpret_cast<void*>(&WriteTakingNothing));
    ASSERT_NE(patch.Original(), nullptr) << "WriteFile is not among this program's imports";
    g_writeFile = reinterpret_cast<decltype(&WriteFile)>(patch.Original());
    {
        fileio::TDurableWriter out(path);
        ASSERT_EQ(out.Error(), 0u);
        EndsInTime([&] {
            g_writesTakeNothing = GetCurrentThreadId();
            EXPECT_FALSE(out.Write("some bytes", 10));
            g_writesTakeNothing = 0;
        });
        AnsiString why;
        EXPECT_FALSE(out.Finish(&why));
        EXPECT_EQ(why.substr(0, 12), "Cannot write") << why.c_str();
    }
    DeleteFileA(path.c_str());
}

}  // namespace
