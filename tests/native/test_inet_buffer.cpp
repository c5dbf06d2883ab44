// The socket cores' line buffer and the read loop over it, fed by a scripted peer.
#include "internet/ctlclass/WsockBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// One delivered piece. eol is false for a line cut at the capacity, for a partial handed over by
// flush or drain, and for a line the peer closed inside.
struct Piece {
    std::string text;
    bool eol;
    bool operator==(const Piece& o) const { return text == o.text && eol == o.eol; }
};

std::ostream& operator<<(std::ostream& os, const Piece& p) {
    std::string shown;
    for (char c : p.text) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return os << '"' << shown << '"' << (p.eol ? "+eol" : "");
}

// A peer: each read takes what is left of the current chunk (up to the room); an empty
// chunk stands for "nothing more yet" (would block); kClose for the peer closing.
const std::string kClose = "\x01<close>";

// Plays both the peer and the consumer for ReceiveInto: Read serves the queued chunks, Deliver
// records each piece, and the two flags answer Accepting and ClosePending.
class ScriptedPeer : public ReceiveHooks {
public:
    std::deque<std::string> chunks;
    std::vector<Piece> got;
    bool accepting = true;
    bool closePending = false;
    // Called after each piece; lets a case switch accepting off mid-way.
    std::function<void(ScriptedPeer&)> afterPiece;

    // Errors come back as negative codes. ReceiveInto reports -10035 as 10035, which is the
    // would-block end of a read.
    int Read(char* into, uint32_t room) override {
        if (chunks.empty()) return -10035;
        std::string& c = chunks.front();
        // The close marker is never popped, so every read after it also returns 0.
        if (c == kClose) return 0;
        if (c.empty()) {
            // An empty chunk is used up by the one would-block it produces, so the next call goes
            // on with the chunk after it.
            chunks.pop_front();
            return -10035;
        }
        // A chunk larger than room is served over several reads: 10 bytes with room 4 give 4, 4
        // and 2.
        const size_t n = c.size() < room ? c.size() : room;
        std::memcpy(into, c.data(), n);
        c.erase(0, n);
        if (c.empty()) chunks.pop_front();
        return static_cast<int>(n);
    }
    int Deliver(const char* piece, uint32_t length, bool eol) override {
        got.push_back({std::string(piece, length), eol});
        if (afterPiece) afterPiece(*this);
        return 0;
    }
    bool Accepting() override { return accepting; }
    bool ClosePending() override { return closePending; }
};

struct BufferCase {
    const char* name;
    uint32_t size;
    // In block mode each read becomes a piece of its own with eol set, split only at the capacity.
    const char* terminator;  // "" = block mode
    bool anyOf;
    std::vector<std::string> reads;  // each run as one read notification ("" = would block)
    std::vector<Piece> expected;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class LineBufferTable : public ::testing::TestWithParam<BufferCase> {};

TEST_P(LineBufferTable, DeliversThePiecesInOrder) {
    const BufferCase& c = GetParam();
    CWsockBuffer buffer;
    ASSERT_TRUE(buffer.SetSize(c.size));
    ASSERT_TRUE(buffer.SetTerminator(c.terminator, static_cast<uint32_t>(std::strlen(c.terminator)), c.anyOf));
    ScriptedPeer peer;
    bool closed = false;
    // Each scripted read is fed alone and followed by a would-block, so one ReceiveInto call
    // handles exactly that read. The close marker replaces the would-block and must make the call
    // ask for a close.
    for (const std::string& r : c.reads) {
        peer.chunks.push_back(r);
        if (r == kClose) {
            const ReceiveResult res = ReceiveInto(buffer, peer, ReceiveMode::Read);
            EXPECT_TRUE(res.closeNow);
            closed = true;
            break;
        }
        peer.chunks.push_back("");  // the notification's data ends here
        const ReceiveResult res = ReceiveInto(buffer, peer, ReceiveMode::Read);
        EXPECT_FALSE(res.closeNow);
        EXPECT_EQ(res.code, 10035);  // would block: the normal end of a read
        // Whatever the call left unread is dropped, so no chunk carries over into the next
        // notification.
        peer.chunks.clear();
    }
    (void)closed;
    EXPECT_EQ(peer.got, c.expected);
}

// Against a capacity of 2048 this gives two full 2048-byte pieces without eol, then a last piece
// of 5000 - 4096 = 904 bytes that ends the line.
const std::string k5000 = Repeat('x', 5000);

// In the any-of cases a lone CR or LF ends a line. An LF right after a CR, even a CR from the
// previous read, only completes that terminator, while CR CR ends two lines. In the 8-byte case
// "ab\r\ncdef" fills the buffer; once "ab" is delivered, "cdef" moves to the front so that
// "gh\r\n" fits in the 4 bytes freed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineBufferTable,
    ::testing::Values(
        BufferCase{"SequenceSplitAcrossReads", 2048, "\r\n", false,
                   {"abc\r\ndef", "\r\n"}, {{"abc", true}, {"def", true}}},
        BufferCase{"SequenceTerminatorCutBetweenItsBytes", 2048, "\r\n", false,
                   {"abc\r", "\nxyz\r\n"}, {{"abc", true}, {"xyz", true}}},
        BufferCase{"SequenceLoneLfIsData", 2048, "\r\n", false,
                   {"a\nb\r\n"}, {{"a\nb", true}}},
        BufferCase{"AnyOfLfCompletesTheCrOfTheLastRead", 2048, "\r\n", true,
                   {"abc\r", "\nxyz\r\n"}, {{"abc", true}, {"xyz", true}}},
        BufferCase{"AnyOfEmptyLineAfterACompleteTerminatorSurvives", 2048, "\r\n", true,
                   {"Subject: x\r\n", "\r\nbody\r\n"},
                   {{"Subject: x", true}, {"", true}, {"body", true}}},
        BufferCase{"AnyOfBareLfAndBareCrEndLines", 2048, "\r\n", true,
                   {"a\nb\rc\r\n"}, {{"a", true}, {"b", true}, {"c", true}}},
        BufferCase{"AnyOfCrCrIsTwoLineEnds", 2048, "\r\n", true,
                   {"a\r", "\rb\r\n"}, {{"a", true}, {"", true}, {"b", true}}},
        BufferCase{"LongLineCutAtTheMaximum", 2048, "\r\n", false,
                   {k5000 + "\r\n"},
                   {{Repeat('x', 2048), false}, {Repeat('x', 2048), false}, {Repeat('x', 904), true}}},
        BufferCase{"LineOfExactlyTheCapacityWithTerminatorLater", 8, "\r\n", false,
                   {"12345678", "\r\nok\r\n"},
                   {{"12345678", false}, {"", true}, {"ok", true}}},
        BufferCase{"PartialLineMovesToTheFrontToGrow", 8, "\r\n", false,
                   {"ab\r\ncdef", "gh\r\n"}, {{"ab", true}, {"cdefgh", true}}},
        BufferCase{"BlockModeEveryReadIsAPiece", 2048, "", false,
                   {"abc", "de\r\nf"}, {{"abc", true}, {"de\r\nf", true}}},
        BufferCase{"BlockModeBigReadInBufferSizedPieces", 4, "", false,
                   {"0123456789"}, {{"0123", true}, {"4567", true}, {"89", true}}},
        BufferCase{"PeerClosesInsideALine", 2048, "\r\n", false,
                   {"one\r\ntw", kClose}, {{"one", true}, {"tw", false}}},
        BufferCase{"PeerClosesAfterWholeLines", 2048, "\r\n", true,
                   {"one\r\n", kClose}, {{"one", true}}}),
    [](const ::testing::TestParamInfo<BufferCase>& i) { return std::string(i.param.name); });

// A size of 0 is refused and leaves nothing to read into. The free area is null with its room set
// to 0, and ReceiveInto ends with code 0 and delivers nothing.
TEST(LineBuffer, RefusesASizeOfZero) {
    CWsockBuffer buffer;
    EXPECT_FALSE(buffer.SetSize(0));
    EXPECT_EQ(buffer.Capacity(), 0);
    uint32_t room = 1;
    EXPECT_EQ(buffer.GetFreeArea(room), nullptr);
    EXPECT_EQ(room, 0);
    // The read loop over a buffer that cannot hold anything ends instead of spinning.
    ScriptedPeer peer;
    peer.chunks = {"abc"};
    const ReceiveResult r = ReceiveInto(buffer, peer, ReceiveMode::Read);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(peer.got.empty());
}

// Setting a size again, even the same size, drops the 4 held bytes. Committing more than the 16
// bytes of capacity fails.
TEST(LineBuffer, ResizingEmptiesAndTheSameSizeKeepsTheStorage) {
    CWsockBuffer buffer;
    ASSERT_TRUE(buffer.SetSize(16));
    uint32_t room;
    char* area = buffer.GetFreeArea(room);
    ASSERT_EQ(room, 16);
    std::memcpy(area, "held", 4);
    buffer.Commit(4);
    EXPECT_EQ(buffer.Held(), 4);
    ASSERT_TRUE(buffer.SetSize(16));
    EXPECT_EQ(buffer.Held(), 0);
    EXPECT_FALSE(buffer.Commit(17));
}

// A read is offered an untouched area only a step at a time (the platform pays for every page
// it is offered), and yet the data comes through whole and the reads grow to the capacity.
TEST(ReadLoop, ALargeBufferOffersItsUntouchedStorageInGrowingSteps) {
    struct RoomsSeen : ScriptedPeer {
        std::vector<uint32_t> rooms;
        int Read(char* into, uint32_t room) override {
            rooms.push_back(room);
            return ScriptedPeer::Read(into, room);
        }
    } peer;
    CWsockBuffer buffer;
    const uint32_t capacity = 1024 * 1024;
    ASSERT_TRUE(buffer.SetSize(capacity));
    std::string sent;
    // Three times the capacity, cycling a to z, so one call must empty and refill the buffer
    // several times.
    for (int i = 0; sent.size() < 3 * capacity; ++i) sent += static_cast<char>('a' + i % 26);
    peer.chunks = {sent, ""};
    ReceiveInto(buffer, peer, ReceiveMode::Read);
    std::string got;
    for (const Piece& p : peer.got) got += p.text;
    EXPECT_EQ(got, sent);
    ASSERT_GE(peer.rooms.size(), 2u);
    // The first read is offered at most 64 KiB of untouched storage, while the largest offer
    // reaches the whole capacity.
    EXPECT_LE(peer.rooms.front(), 64u * 1024);
    EXPECT_EQ(*std::max_element(peer.rooms.begin(), peer.rooms.end()), capacity);
    // Once written, the storage is offered whole again after a resize to the same size.
    ASSERT_TRUE(buffer.SetSize(capacity));
    peer.rooms.clear();
    peer.chunks = {"x", ""};
    ReceiveInto(buffer, peer, ReceiveMode::Read);
    ASSERT_FALSE(peer.rooms.empty());
    EXPECT_EQ(peer.rooms.front(), capacity);
}

TEST(ReadLoop, DeliveryStopsWhileDataIsNotAcceptedAndResumesWithTheHeldLines) {
    CWsockBuffer buffer;
    buffer.SetSize(2048);
    buffer.SetTerminator("\r\n", 2, true);
    ScriptedPeer peer;
    peer.chunks = {"220 one\r\n230 two\r\n", ""};
    // Accepting goes off after the first line, so the second line, already received, must stay
    // held in the buffer.
    peer.afterPiece = [](ScriptedPeer& p) { p.accepting = false; };  // a reply was taken
    ReceiveInto(buffer, peer, ReceiveMode::Read);
    ASSERT_EQ(peer.got.size(), 1u);
    EXPECT_EQ(peer.got[0].text, "220 one");
    // The next wait switches it on again: the second line comes from the buffer.
    peer.accepting = true;
    peer.afterPiece = nullptr;
    ReceiveInto(buffer, peer, ReceiveMode::Read);
    ASSERT_EQ(peer.got.size(), 2u);
    EXPECT_EQ(peer.got[1].text, "230 two");
}

TEST(ReadLoop, FlushAndDrainHandOverEverythingHeld) {
    // Both modes deliver the complete line and then the held partial without eol, instead of
    // keeping the partial for more data.
    for (ReceiveMode mode : {ReceiveMode::Flush, ReceiveMode::Drain}) {
        CWsockBuffer buffer;
        buffer.SetSize(2048);
        buffer.SetTerminator("\r\n", 2);
        ScriptedPeer peer;
        peer.chunks = {"a\r\npartial"};
        const ReceiveResult r = ReceiveInto(buffer, peer, mode);
        EXPECT_FALSE(r.closeNow);
        const std::vector<Piece> expected{{"a", true}, {"partial", false}};
        EXPECT_EQ(peer.got, expected);
    }
}

TEST(ReadLoop, AClosePendingEndsTheReadBeforeTheNextRecv) {
    CWsockBuffer buffer;
    buffer.SetSize(2048);
    buffer.SetTerminator("\r\n", 2);
    ScriptedPeer peer;
    peer.chunks = {"a\r\n", "b\r\n"};
    // Set after the first piece, so the loop must stop with closeNow before it reads the second
    // chunk.
    peer.afterPiece = [](ScriptedPeer& p) { p.closePending = true; };
    const ReceiveResult r = ReceiveInto(buffer, peer, ReceiveMode::Read);
    EXPECT_TRUE(r.closeNow);
    ASSERT_EQ(peer.got.size(), 1u);
    EXPECT_EQ(peer.chunks.size(), 1u);  // "b" was never read
}

TEST(ReadLoop, AReadErrorIsReturnedAsItsCode) {
    CWsockBuffer buffer;
    buffer.SetSize(64);
    struct Failing : ScriptedPeer {
        // Every read fails with the same code. ReceiveInto reports it as a positive code with
        // readError set, and does not ask for a close by itself.
        int Read(char*, uint32_t) override { return -10054; }
    } peer;
    const ReceiveResult r = ReceiveInto(buffer, peer, ReceiveMode::Read);
    EXPECT_EQ(r.code, 10054);
    EXPECT_TRUE(r.readError);
    EXPECT_FALSE(r.closeNow);
}

}  // namespace
