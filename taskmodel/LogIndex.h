// TLogIndex: where each shown line of the log file (Logger.h) lies in the file, so that a window
// can show any part of a log of any size by reading only the lines on screen, and can follow it
// by reading only the bytes added since its last look.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/FileIO.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Lines end in LF (the logger writes LF then CR, so every line after the first starts with the
// CR of the one before); a line is shown without its LF and without that leading CR. The file
// is read as bytes, so every other byte is text (a Ctrl-Z ends nothing); only NUL bytes, which a
// crash in the middle of a write leaves and no window can show, are passed over. A line longer
// than the piece length is shown in several pieces. A line still being written is not shown
// until it is whole, unless it is already longer than a piece.
class TLogIndex {
public:
    // readWait: how an open of the file that another program refuses is tried again (the
    // reader is a window's: it tries once, or serves its messages while it waits).
    TLogIndex(size_t maxPiece, const TWaitPolicy& readWait);

    // A long read is read in parts, each by a thread of its own, when the caller gives a
    // runner: the lines of a gigabyte are found in about the time one thread takes to read it.
    // The first job runs on the calling thread and calls Between after each of its pieces (the
    // caller's chance to serve its window); the runner runs the others beside it and returns
    // once every job has ended. A job looks at Stop after each of its pieces and ends when it
    // is set; the runner sets it when the read is to end.
    struct TJobs {
        std::vector<std::function<void()>> Run;
        std::function<void()> Between;
        std::atomic<bool> Stop{false};
    };
    using TRunParts = std::function<void(TJobs& jobs)>;
    // Reads of at least two parts of partBytes are read in parts, most of them at a time.
    void SetParts(TRunParts run, uint64_t partBytes = 16 * 1024 * 1024, unsigned most = 4) {
        FRunParts = std::move(run);
        FPartBytes = partBytes ? partBytes : 1;
        FMostParts = most ? most : 1;
    }

    // Reads the bytes path holds beyond those read before (the whole file after Reset) and adds
    // their pieces. A file that is not the one read before was cleared or replaced: it is read
    // again from its start, and restarted (when given) is set. False when path cannot be opened,
    // the pieces already known staying, and Held() says whether another program held it; also
    // when the runner of the parts stopped the read (the pieces then go as far as the first
    // part got, and a later Update reads on from there).
    bool Update(const AnsiString& path, bool* restarted = nullptr);
    bool Held() const { return FHeld; }
    // No pieces; the next Update reads from the start of the file.
    void Reset();
    // Forgets the pieces known so far without reading them again: the next one keeps its number,
    // and only pieces from Count() on can be read. For a reader that wants each piece once.
    void Forget();

    size_t Count() const { return FFirst + FEarlierCount + FStarts.size(); }
    // The text of piece i (First() <= i < Count()), read from the file of the last Update. Empty
    // when the file no longer holds it; Stale() then says whether that is because the file was
    // cleared or replaced since (the next Update reads it again).
    AnsiString Piece(size_t i) const;
    bool Stale() const { return FStale; }
    size_t First() const { return FFirst; }
    // The piece with the most bytes among those known (Count() when none), the likely widest.
    size_t Longest() const { return FLongest; }
    // Hands every known piece from number from on (from First() when smaller) to sink in
    // order, reading the file in large blocks; false when the file could not be read to the
    // end of the known pieces, or is no longer the file they were found in (Stale()).
    bool ForEach(const std::function<void(const AnsiString&)>& sink, size_t from = 0) const;

    // The scanner itself: bytes that follow those scanned before, at file offset Scanned().
    void Scan(const char* data, size_t size);
    uint64_t Scanned() const { return FScanned; }

private:
    static constexpr uint64_t ContinuedBit = uint64_t(1) << 63;
    // Whether the file open in in, of which now was just found, is the one the pieces were
    // found in: not shorter than what was read, the same file (not one that took its name),
    // written no earlier than when it was read, with the same bytes at its start and just
    // before the end that was read. A log cleared and written past its old length, or a copy
    // moved over it, fails one of these.
    bool SameFile(fileio::TPieceReader& in, const fileio::TFileFacts& now) const;
    void AddPiece(uint64_t end);
    // The next got bytes of an Update that began at from and reads to about end.
    void Take(const char* data, size_t got, uint64_t from, uint64_t end);
    // Keeps the last bytes scanned, to know the file again.
    void MarkEnd(const char* data, size_t got);
    // Reads in from its position, at offset at, handing each piece to take, up to the start of
    // the first line that begins at or after until below size (the file's size when the read
    // began, below which the bytes stay as they are), or to the end of the file when there is
    // none; false when stop ended it first. between, when given, is called after each piece.
    static bool ReadUntil(fileio::TPieceReader& in, uint64_t at, uint64_t until, uint64_t size,
                          const std::function<void(const char*, size_t)>& take, const std::atomic<bool>& stop,
                          const std::function<void()>& between);
    // This index, empty, scans the part of a read from the start of the first line that begins
    // at or after from below size, up to where ReadUntil(until) stops (to the end of the file
    // when last); it is empty when no line begins there. False when stop ended it first.
    bool ScanPart(fileio::TPieceReader& in, uint64_t from, uint64_t until, uint64_t size, bool last,
                  const std::atomic<bool>& stop);
    // Adds the pieces of part, which was scanned from where this index's scan ends; false,
    // adding nothing, when it was not (the file changed under the read: cut short).
    bool Append(TLogIndex& part);
    // At the start of a line, p at file offset at: takes each whole line from p on that is
    // shorter than a piece as a piece; returns where the first other line starts (end when
    // none), left to the byte by byte look.
    const char* TakeLines(const char* p, const char* end, uint64_t at);
    struct TLineRun;
    void TakeRun(const char* p, const char* end, uint64_t at, bool sse2, TLineRun& run);
    // The file range [begin, end) in FBlock, read in a block of blockSize from before bytes
    // ahead of it; false when the file does not hold it.
    bool Load(uint64_t begin, uint64_t end, size_t blockSize, size_t before) const;
    AnsiString TextOf(size_t i) const;  // piece i from FBlock, which holds it

    size_t FMaxPiece;
    TWaitPolicy FReadWait;
    TRunParts FRunParts;
    uint64_t FPartBytes = 1;
    unsigned FMostParts = 1;
    uint64_t FPartFrom = 0;  // where the scan of a part (ScanPart) began
    bool FHeld = false;  // the last Update's open was refused by another program's hold
    AnsiString FPath;
    // Start offset of each known piece, with ContinuedBit when it goes on a line begun by the
    // piece before; a piece ends where the next one starts, the last one at FCommitted. The
    // starts found by the parts of a read before the last stay in lists of their own (a copy
    // of them into one would cost the window's thread a third of the read), the newest in
    // FStarts.
    std::vector<std::vector<uint64_t>> FEarlier;
    size_t FEarlierCount = 0;  // starts in FEarlier
    std::vector<uint64_t> FStarts;
    size_t FFirst = 0;  // number of the first piece known (pieces before it forgotten)
    // The start of the j-th piece known (j = i - FFirst).
    uint64_t StartAt(size_t j) const;
    // Makes room at once for the starts of bytes more bytes, as many as the got bytes just
    // scanned had found for each of theirs and a little over.
    void MakeRoom(size_t found, size_t got, uint64_t bytes);
    size_t FLongest = 0;
    uint64_t FLongestBytes = 0;
    uint64_t FCommitted = 0;  // end of the last piece
    uint64_t FScanned = 0;    // bytes scanned; those past FCommitted belong to the piece being read
    uint64_t FPieceStart = 0;
    size_t FPieceChars = 0;   // shown characters of the piece being read
    bool FMidLine = false;    // the piece being read goes on a line begun by an earlier piece

    mutable std::string FBlock;  // a part of the file, read for Piece and ForEach
    mutable uint64_t FBlockStart = 0;
    mutable bool FStale = false;

    // The file as it was read: its facts at the last Update, its first bytes and those before
    // FScanned (MarkBytes of each at most).
    fileio::TFileFacts FFacts;
    std::string FHead, FTail;
};
