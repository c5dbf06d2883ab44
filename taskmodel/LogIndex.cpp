#include "taskmodel/LogIndex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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
    FEarlier.clear();
    FEarlier.shrink_to_fit();
    FEarlierCount = 0;
    FPartFrom = 0;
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
    FFirst = Count();
    FEarlier.clear();
    FEarlierCount = 0;
    FStarts.clear();
    FLongest = FFirst;
    FLongestBytes = 0;
}

uint64_t TLogIndex::StartAt(size_t j) const {
    if (j >= FEarlierCount) return FStarts[j - FEarlierCount];
    for (const std::vector<uint64_t>& starts : FEarlier) {
        if (j < starts.size()) return starts[j];
        j -= starts.size();
    }
    return 0;
}

void TLogIndex::MakeRoom(size_t found, size_t got, uint64_t bytes) {
    // A list grown by doubling would copy itself (a gigabyte of log makes 130 MB of starts) and
    // hold two copies at a time.
    if (got == 0 || bytes == 0) return;
    const double more = static_cast<double>(found) / static_cast<double>(got) * static_cast<double>(bytes) * 1.05;
    try {
        if (more < static_cast<double>(FStarts.max_size() - FStarts.size()))
            FStarts.reserve(FStarts.size() + static_cast<size_t>(more) + 16);
    } catch (const std::bad_alloc&) {
        // No room for all at once: the list grows as it goes, as far as it can.
    }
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
    if (!in.Seek(FScanned)) return true;
    const uint64_t from = FScanned, size = now.Size, bytes = size > from ? size - from : 0;
    const unsigned parts = FRunParts ? static_cast<unsigned>(std::min<uint64_t>(FMostParts, bytes / FPartBytes)) : 1;
    TJobs jobs;
    if (parts <= 1)
        return ReadUntil(in, from, 0, size, [&](const char* data, size_t got) { Take(data, got, from, size); },
                         jobs.Stop, {});
    // Part k from the first line that begins at or after bounds[k]. Each thread reads its part
    // through a reader of its own, of the same file; where it could not, this thread reads the
    // part afterwards.
    std::vector<uint64_t> bounds(parts);
    for (unsigned k = 0; k < parts; ++k) bounds[k] = from + bytes * k / parts;
    std::vector<std::unique_ptr<TLogIndex>> rest;
    std::vector<char> read(parts, 0);
    jobs.Run.push_back([&] {
        read[0] = ReadUntil(in, from, bounds[1], size,
                            [&](const char* data, size_t got) { Take(data, got, from, bounds[1]); }, jobs.Stop,
                            jobs.Between);
    });
    for (unsigned k = 1; k < parts; ++k) {
        rest.emplace_back(new TLogIndex(FMaxPiece, TWaitPolicy::OneTry()));
        jobs.Run.push_back([&, k] {
            try {
                fileio::TPieceReader own(path, TWaitPolicy::OneTry());
                fileio::TFileFacts facts;
                if (own.Error() != 0 || !own.Facts(facts) || facts.Volume != now.Volume || facts.Index != now.Index)
                    return;
                read[k] = rest[k - 1]->ScanPart(own, bounds[k], k + 1 < parts ? bounds[k + 1] : 0, size, k + 1 == parts,
                                                jobs.Stop);
            } catch (...) {
                // No room for its lines, say: read again on the calling thread, which is told.
                rest[k - 1]->Reset();
            }
        });
    }
    FRunParts(jobs);
    if (jobs.Stop.load() || !read[0]) return false;
    for (unsigned k = 1; k < parts; ++k) {
        TLogIndex& part = *rest[k - 1];
        if (!read[k] && !part.ScanPart(in, bounds[k], k + 1 < parts ? bounds[k + 1] : 0, size, k + 1 == parts, jobs.Stop))
            return false;
        // A part that does not follow on (the file was cut short while it was read): the lines
        // found so far stand, and the next look goes on from their end.
        if (!Append(part)) break;
    }
    return true;
}

bool TLogIndex::ReadUntil(fileio::TPieceReader& in, uint64_t at, uint64_t until, uint64_t size,
                          const std::function<void(const char*, size_t)>& take, const std::atomic<bool>& stop,
                          const std::function<void()>& between) {
    std::vector<char> buf(ScanBlock);
    for (size_t got; !stop.load() && (got = in.Read(buf.data(), buf.size())) > 0; at += got) {
        if (until != 0 && at + got >= until) {
            // The cut: after the first LF at or after until - 1, among the bytes below size.
            const size_t lo = until - 1 > at ? static_cast<size_t>(until - 1 - at) : 0;
            const size_t hi = size > at ? static_cast<size_t>(std::min<uint64_t>(got, size - at)) : 0;
            if (const char* lf = lo < hi ? FindLineFeed(buf.data() + lo, buf.data() + hi) : nullptr) {
                take(buf.data(), static_cast<size_t>(lf + 1 - buf.data()));
                return true;
            }
            // No line begins there below size, nor in the parts after: this one reads on to the end.
            if (at + got >= size) until = 0;
        }
        take(buf.data(), got);
        if (between) between();
    }
    return !stop.load();
}

bool TLogIndex::ScanPart(fileio::TPieceReader& in, uint64_t from, uint64_t until, uint64_t size, bool last,
                         const std::atomic<bool>& stop) {
    Reset();
    // Where the first line at or after from begins: after the first LF at or after from - 1.
    uint64_t start = 0;
    {
        std::vector<char> buf(ScanBlock);
        uint64_t at = from - 1;
        if (!in.Seek(at)) return false;
        for (size_t got;; at += got) {
            if (stop.load()) return false;
            got = in.Read(buf.data(), buf.size());
            const size_t hi = size > at ? static_cast<size_t>(std::min<uint64_t>(got, size - at)) : 0;
            if (const char* lf = FindLineFeed(buf.data(), buf.data() + hi)) {
                start = at + static_cast<uint64_t>(lf + 1 - buf.data());
                break;
            }
            // No line begins in this part: the part before reads on.
            if (got == 0 || at + got >= size) return true;
        }
    }
    if (!in.Seek(start)) return false;
    FScanned = FCommitted = FPieceStart = FPartFrom = start;
    const uint64_t end = last || until == 0 ? size : until;
    return ReadUntil(in, start, last ? 0 : until, size,
                     [&](const char* data, size_t got) {
                         const size_t before = FStarts.size();
                         Scan(data, got);
                         MarkEnd(data, got);
                         if (FScanned - got == start && end > FScanned)
                             MakeRoom(FStarts.size() - before, got, end - FScanned);
                     },
                     stop, {});
}

bool TLogIndex::Append(TLogIndex& part) {
    // A part in which no line begins holds nothing; the part before read on over it.
    if (part.FScanned == 0) return true;
    if (part.FPartFrom != FScanned) return false;
    if (part.FLongest < part.Count() && (part.FLongestBytes > FLongestBytes || FLongest >= Count())) {
        FLongest = Count() + part.FLongest;
        FLongestBytes = part.FLongestBytes;
    }
    if (!part.FEarlier.empty() || part.Count() == 0) {
        for (size_t j = 0; j < part.Count(); ++j) FStarts.push_back(part.StartAt(j));
    } else {
        // Its list taken over as it is: the newest from now on.
        FEarlierCount += FStarts.size();
        FEarlier.push_back(std::move(FStarts));
        FStarts = std::move(part.FStarts);
    }
    FCommitted = part.FCommitted;
    FScanned = part.FScanned;
    FPieceStart = part.FPieceStart;
    FPieceChars = part.FPieceChars;
    FMidLine = part.FMidLine;
    FTail += part.FTail;
    if (FTail.size() > MarkBytes) FTail.erase(0, FTail.size() - MarkBytes);
    part.Reset();
    return true;
}

void TLogIndex::Take(const char* data, size_t got, uint64_t from, uint64_t end) {
    if (FScanned < MarkBytes) FHead.append(data, std::min<size_t>(got, MarkBytes - FScanned));
    const size_t before = FStarts.size();
    Scan(data, got);
    // The starts of a long read are made room for at once.
    if (FScanned - got == from && end > FScanned) MakeRoom(FStarts.size() - before, got, end - FScanned);
    MarkEnd(data, got);
}

void TLogIndex::MarkEnd(const char* data, size_t got) {
    if (got >= MarkBytes) {
        FTail.assign(data + got - MarkBytes, MarkBytes);
    } else {
        FTail.append(data, got);
        if (FTail.size() > MarkBytes) FTail.erase(0, FTail.size() - MarkBytes);
    }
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
    const uint64_t start = StartAt(i - FFirst);
    const uint64_t begin = start & ~ContinuedBit;
    const uint64_t end = i + 1 < Count() ? StartAt(i + 1 - FFirst) & ~ContinuedBit : FCommitted;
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
    const uint64_t begin = StartAt(i - FFirst) & ~ContinuedBit;
    const uint64_t end = i + 1 < Count() ? StartAt(i + 1 - FFirst) & ~ContinuedBit : FCommitted;
    return Load(begin, end, ViewBlock, ViewBlock / 4) ? TextOf(i) : AnsiString();
}

bool TLogIndex::ForEach(const std::function<void(const AnsiString&)>& sink, size_t from) const {
    for (size_t i = from > FFirst ? from : FFirst; i < Count(); ++i) {
        const uint64_t begin = StartAt(i - FFirst) & ~ContinuedBit;
        const uint64_t end = i + 1 < Count() ? StartAt(i + 1 - FFirst) & ~ContinuedBit : FCommitted;
        if (!Load(begin, end, ScanBlock, 0)) return false;
        sink(TextOf(i));
    }
    return true;
}
