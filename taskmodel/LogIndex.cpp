#include "taskmodel/LogIndex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Large pieces: under Wine every read is a round trip to the server.
const size_t ScanBlock = 1024 * 1024;
// Around a piece shown on screen: the lines above and below it are drawn next.
const size_t ViewBlock = 64 * 1024;

bool SeekTo(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

int64_t SizeOf(std::FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    return _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    return ftello(f);
#endif
}

}  // namespace

TLogIndex::TLogIndex(size_t maxPiece) : FMaxPiece(maxPiece ? maxPiece : 1) {}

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

void TLogIndex::Scan(const char* data, size_t size) {
    const char* p = data;
    const char* const end = data + size;
    const auto offsetOf = [&](const char* q) { return FScanned + static_cast<uint64_t>(q - data); };
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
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

bool TLogIndex::Update(const AnsiString& path, bool* restarted) {
    if (restarted) *restarted = false;
    // Opened afresh each time and closed again: the file may be replaced or renamed meanwhile,
    // and an open handle would keep the user from deleting it.
    std::FILE* f = path.IsEmpty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return false;
    if (path != FPath) {
        Reset();
        FPath = path;
    }
    const int64_t size = SizeOf(f);
    if (size >= 0 && static_cast<uint64_t>(size) < FScanned) {
        // Cleared (the logger truncates) or replaced.
        Reset();
        FPath = path;
        if (restarted) *restarted = true;
    }
    FBlock.clear();  // what was read before may have changed
    bool ok = SeekTo(f, FScanned);
    std::vector<char> buf(ScanBlock);
    for (size_t got; ok && (got = std::fread(buf.data(), 1, buf.size(), f)) > 0;) Scan(buf.data(), got);
    std::fclose(f);
    return true;
}

bool TLogIndex::Load(uint64_t begin, uint64_t end, size_t blockSize, size_t before) const {
    if (begin >= FBlockStart && end <= FBlockStart + FBlock.size() && !FBlock.empty()) return true;
    const uint64_t from = begin > before ? begin - before : 0;
    const uint64_t to = std::min(std::max(end, from + blockSize), std::max(end, FCommitted));
    FBlock.clear();
    std::FILE* f = FPath.IsEmpty() ? nullptr : std::fopen(FPath.c_str(), "rb");
    if (!f) return false;
    if (SeekTo(f, from)) {
        FBlock.resize(static_cast<size_t>(to - from));
        FBlock.resize(std::fread(&FBlock[0], 1, FBlock.size(), f));
    }
    std::fclose(f);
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
