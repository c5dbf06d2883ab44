#include "taskmodel/LogIndex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <emmintrin.h>
#define TV_LINE_FEEDS_BY_SSE2 1
#endif

namespace {

// Large pieces: under Wine every read is a round trip to the server.
const size_t ScanBlock = 1024 * 1024;
// Around a piece shown on screen: the lines above and below it are drawn next.
const size_t ViewBlock = 64 * 1024;
// The bytes kept of the start of the file read and of its end, to know it again.
const size_t MarkBytes = 64;

// The first LF in [p, end), or NULL. A word at a time: the runtime's memchr under Wine looks
// at a byte at a time, and a large log has a line every few dozen bytes.
const char* FindLineFeed(const char* p, const char* end) {
    constexpr size_t ones = ~size_t(0) / 255;
    constexpr size_t highs = ones * 0x80, feeds = ones * '\n';
    for (; p < end && reinterpret_cast<uintptr_t>(p) % sizeof(size_t) != 0; ++p)
        if (*p == '\n') return p;
    for (; static_cast<size_t>(end - p) >= sizeof(size_t); p += sizeof(size_t)) {
        size_t word;
        std::memcpy(&word, p, sizeof word);
        const size_t x = word ^ feeds;  // a zero byte where word has an LF
        if (((x - ones) & ~x & highs) != 0) break;
    }
    for (; p < end; ++p)
        if (*p == '\n') return p;
    return nullptr;
}

#ifdef TV_LINE_FEEDS_BY_SSE2
// Whether the processor has SSE2 (every one that runs a Windows of this century does; the
// 32-bit build is for processors that may not, so it asks).
bool HasSse2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2") != 0;
    }();
    return has;
}
#endif

}  // namespace

// What TakeLines carries from one line to the next, kept in registers while it runs.
struct TLogIndex::TLineRun {
    uint64_t Start;  // where the next piece starts
    size_t Count, Longest;
    uint64_t LongestBytes;
    const char* Line;  // where the bytes of the next line start
};

namespace {

// The work of TakeLines with the LFs found sixteen bytes at a time (a large log has a line every
// few dozen bytes: a byte or a word at a time the looking cost more than the reading) or, on a
// processor without SSE2, a word at a time. Each LF hands its line to take, which says whether
// to go on.
template <typename Take>
#ifdef TV_LINE_FEEDS_BY_SSE2
__attribute__((target("sse2")))
#endif
inline void EachLineFeed(const char* p, const char* end, bool sse2, Take&& take) {
#ifdef TV_LINE_FEEDS_BY_SSE2
    if (sse2) {
        const __m128i feeds = _mm_set1_epi8('\n');
        for (; end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds))); mask != 0;
                 mask &= mask - 1)
                if (!take(p + __builtin_ctz(mask))) return;
        }
        for (; p < end; ++p)
            if (*p == '\n' && !take(p)) return;
        return;
    }
#else
    (void)sse2;
#endif
    for (const char* lf; p < end && (lf = FindLineFeed(p, end)) != nullptr; p = lf + 1)
        if (!take(lf)) return;
}

// Whether in holds exactly bytes at offset at.
bool BytesAre(fileio::TPieceReader& in, uint64_t at, const std::string& bytes) {
    if (bytes.empty()) return true;
    std::string got(bytes.size(), '\0');
    return in.Seek(at) && in.Read(&got[0], got.size()) == got.size() && got == bytes;
}

}  // namespace

TLogIndex::TLogIndex(size_t maxPiece, const TWaitPolicy& readWait) : FMaxPiece(maxPiece ? maxPiece : 1), FReadWait(readWait) {}

void TLogIndex::Reset() {
    FStarts.clear();
    FStarts.shrink_to_fit();
    FFirst = 0;
    FLongest = 0;
    FLongestBytes = 0;
    FCommitted = FScanned = FPieceStart = 0;
    FPieceChars = 0;
    FMidLine = false;
    FBlock.clear();
    FBlockStart = 0;
    FStale = false;
    FFacts = fileio::TFileFacts();
    FHead.clear();
    FTail.clear();
}

void TLogIndex::Forget() {
    FFirst += FStarts.size();
    FStarts.clear();
    FLongest = FFirst;
    FLongestBytes = 0;
}

void TLogIndex::AddPiece(uint64_t end) {
    if (end - FPieceStart > FLongestBytes || FLongest >= Count()) {
        FLongest = Count();
        FLongestBytes = end - FPieceStart;
    }
    FStarts.push_back(FPieceStart | (FMidLine ? ContinuedBit : 0));
    FCommitted = end;
    FPieceStart = end;
    FPieceChars = 0;
}

#ifdef TV_LINE_FEEDS_BY_SSE2
__attribute__((target("sse2")))
#endif
void TLogIndex::TakeRun(const char* p, const char* end, uint64_t at, bool sse2, TLineRun& state) {
    // AddPiece's work, on locals: this runs once a line, sixteen million times a gigabyte.
    TLineRun run = state;
    const size_t maxPiece = FMaxPiece;
    std::vector<uint64_t>& starts = FStarts;
    EachLineFeed(p, end, sse2, [&](const char* lf) {
        if (static_cast<size_t>(lf - run.Line) >= maxPiece) return false;
        const uint64_t next = at + static_cast<size_t>(lf + 1 - p);
        if (next - run.Start > run.LongestBytes || run.Longest >= run.Count) {
            run.Longest = run.Count;
            run.LongestBytes = next - run.Start;
        }
        starts.push_back(run.Start);
        ++run.Count;
        run.Start = next;
        run.Line = lf + 1;
        return true;
    });
    state = run;
}

const char* TLogIndex::TakeLines(const char* p, const char* end, uint64_t at) {
    // The first piece starts where the CR or NULs passed over before p began.
    TLineRun run{FPieceStart, Count(), FLongest, FLongestBytes, p};
#ifdef TV_LINE_FEEDS_BY_SSE2
    TakeRun(p, end, at, HasSse2(), run);
#else
    TakeRun(p, end, at, false, run);
#endif
    FLongest = run.Longest;
    FLongestBytes = run.LongestBytes;
    if (run.Line != p) FCommitted = FPieceStart = run.Start;
    return run.Line;
}

void TLogIndex::Scan(const char* data, size_t size) {
    const char* p = data;
    const char* const end = data + size;
    const auto offsetOf = [&](const char* q) { return FScanned + static_cast<uint64_t>(q - data); };
    while (p < end) {
        if (FPieceChars == 0 && !FMidLine) {
            // At the start of a line: the lines that fit a piece each make one, nothing else to
            // look at (a log is made of them, millions in a large one).
            p = TakeLines(p, end, offsetOf(p));
            if (p >= end) break;
        }
        const char* lf = FindLineFeed(p, end);
        if (lf && FPieceChars + static_cast<size_t>(lf - p) < FMaxPiece) {
            // The usual case: the rest of the line fits the piece, so only whether it shows any
            // character at all matters (a line that ended right after a full piece has been
            // shown whole and makes no empty line).
            bool empty = FPieceChars == 0 && FMidLine;
            for (const char* q = p; empty && q < lf; ++q) empty = *q == '\0';
            if (empty) {
                FCommitted = FPieceStart = offsetOf(lf + 1);
                FPieceChars = 0;
            } else {
                AddPiece(offsetOf(lf + 1));
            }
            FMidLine = false;
            p = lf + 1;
            continue;
        }
        // A line that may fill a piece, or one not yet ended: byte by byte.
        const char* stop = lf ? lf + 1 : end;
        for (; p < stop; ++p) {
            const char c = *p;
            if (c == '\n') {
                if (FPieceChars == 0 && FMidLine) {
                    FCommitted = FPieceStart = offsetOf(p + 1);
                } else {
                    AddPiece(offsetOf(p + 1));
                }
                FMidLine = false;
            } else if (c == '\0' || (c == '\r' && FPieceChars == 0 && !FMidLine)) {
                // NULs are left out; the CR that follows the line feed before is no text.
            } else if (++FPieceChars == FMaxPiece) {
                AddPiece(offsetOf(p + 1));
                FMidLine = true;
            }
        }
    }
    FScanned += size;
}

bool TLogIndex::SameFile(fileio::TPieceReader& in, const fileio::TFileFacts& now) const {
    if (FScanned == 0) return true;
    if (now.Size < FScanned || now.Volume != FFacts.Volume || now.Index != FFacts.Index || now.Written < FFacts.Written)
        return false;
    return BytesAre(in, 0, FHead) && BytesAre(in, FScanned - FTail.size(), FTail);
}

bool TLogIndex::Update(const AnsiString& path, bool* restarted) {
    if (restarted) *restarted = false;
    FHeld = false;
    if (path.IsEmpty()) return false;
    // Opened afresh each time and closed again, shared every way: the file may be replaced or
    // renamed meanwhile, and an open handle would keep the user from deleting it.
    fileio::TPieceReader in(path, FReadWait);
    FHeld = in.Held();
    fileio::TFileFacts now;
    if (in.Error() != 0 || !in.Facts(now)) return false;
    if (path != FPath) {
        Reset();
        FPath = path;
    }
    if (!SameFile(in, now)) {
        // Cleared (the logger empties it in place) or replaced.
        Reset();
        FPath = path;
        if (restarted) *restarted = true;
    }
    FFacts = now;
    FBlock.clear();  // what was read before may have changed
    FStale = false;
    bool ok = in.Seek(FScanned);
    std::vector<char> buf(ScanBlock);
    const uint64_t from = FScanned;
    for (size_t got; ok && (got = in.Read(buf.data(), buf.size())) > 0;) {
        if (FScanned < MarkBytes) FHead.append(buf.data(), std::min<size_t>(got, MarkBytes - FScanned));
        const size_t before = FStarts.size();
        Scan(buf.data(), got);
        // The starts of a long read are made room for at once, as many again as the first block
        // had for each of its bytes and a little over: a list grown by doubling would copy
        // itself (a gigabyte of log makes 130 MB of starts) and hold two copies at a time.
        if (FScanned - got == from && now.Size > FScanned) {
            const double perByte = static_cast<double>(FStarts.size() - before) / static_cast<double>(got);
            const double more = perByte * static_cast<double>(now.Size - FScanned) * 1.05;
            try {
                if (more < static_cast<double>(FStarts.max_size() - FStarts.size()))
                    FStarts.reserve(FStarts.size() + static_cast<size_t>(more) + 16);
            } catch (const std::bad_alloc&) {
                // No room for all at once: the list grows as it goes, as far as it can.
            }
        }
        if (got >= MarkBytes) {
            FTail.assign(buf.data() + got - MarkBytes, MarkBytes);
        } else {
            FTail.append(buf.data(), got);
            if (FTail.size() > MarkBytes) FTail.erase(0, FTail.size() - MarkBytes);
        }
    }
    return true;
}

bool TLogIndex::Load(uint64_t begin, uint64_t end, size_t blockSize, size_t before) const {
    if (begin >= FBlockStart && end <= FBlockStart + FBlock.size() && !FBlock.empty()) return true;
    const uint64_t from = begin > before ? begin - before : 0;
    const uint64_t to = std::min(std::max(end, from + blockSize), std::max(end, FCommitted));
    FBlock.clear();
    if (FPath.IsEmpty()) return false;
    fileio::TPieceReader in(FPath, FReadWait);
    fileio::TFileFacts now;
    if (in.Error() != 0 || !in.Facts(now)) return false;
    // Pieces drawn from another file at the offsets of this one would be lines it never held.
    if (!SameFile(in, now)) {
        FStale = true;
        return false;
    }
    if (in.Seek(from)) {
        FBlock.resize(static_cast<size_t>(to - from));
        size_t got = 0;
        for (size_t n; got < FBlock.size() && (n = in.Read(&FBlock[got], FBlock.size() - got)) > 0;) got += n;
        FBlock.resize(got);
    }
    FBlockStart = from;
    return end <= FBlockStart + FBlock.size();
}

AnsiString TLogIndex::TextOf(size_t i) const {
    const uint64_t start = FStarts[i - FFirst];
    const uint64_t begin = start & ~ContinuedBit;
    const uint64_t end = i + 1 < Count() ? FStarts[i + 1 - FFirst] & ~ContinuedBit : FCommitted;
    const bool continued = (start & ContinuedBit) != 0;
    std::string text;
    text.reserve(static_cast<size_t>(std::min<uint64_t>(end - begin, FMaxPiece)));
    const char* p = FBlock.data() + (begin - FBlockStart);
    for (const char* q = p, *e = p + (end - begin); q < e; ++q) {
        const char c = *q;
        if (c == '\n' || c == '\0' || (c == '\r' && text.empty() && !continued)) continue;
        text += c;
    }
    return AnsiString(text);
}

AnsiString TLogIndex::Piece(size_t i) const {
    if (i < FFirst || i >= Count()) return AnsiString();
    const uint64_t begin = FStarts[i - FFirst] & ~ContinuedBit;
    const uint64_t end = i + 1 < Count() ? FStarts[i + 1 - FFirst] & ~ContinuedBit : FCommitted;
    return Load(begin, end, ViewBlock, ViewBlock / 4) ? TextOf(i) : AnsiString();
}

bool TLogIndex::ForEach(const std::function<void(const AnsiString&)>& sink, size_t from) const {
    for (size_t i = from > FFirst ? from : FFirst; i < Count(); ++i) {
        const uint64_t begin = FStarts[i - FFirst] & ~ContinuedBit;
        const uint64_t end = i + 1 < Count() ? FStarts[i + 1 - FFirst] & ~ContinuedBit : FCommitted;
        if (!Load(begin, end, ScanBlock, 0)) return false;
        sink(TextOf(i));
    }
    return true;
}
