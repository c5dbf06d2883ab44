// The few file operations the task model needs, with one implementation per platform
// (Win32 in win/FileIOWin.cpp, POSIX in native/FileIOPosix.cpp for the native tests).
// Each says what it came to (a TOutcome where another program's hold may refuse it, else
// false on failure) and, when err is given, a text saying why it was not done. Every call
// that may wait for another program names how (TWaitPolicy): there is no default, so that a
// window thread never sleeps here by oversight.
#pragma once

#include "AnsiString.h"
#include "Retry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace fileio {

// How long a reader waits out a sharing violation while another program's save moves the
// file (about a second, sleeping), and how long a move waits for the readers that hold its
// target (a few seconds, sleeping): for worker threads and tools only. A window thread tries
// once or serves its messages while it waits (taskmodel's FileReadPolicy, FileMovePolicy).
TWaitPolicy ReadWait();
TWaitPolicy MoveWait();

bool Exists(const AnsiString& path);
// Exists, after waiting out an absence of a moment as wait allows: another program's replace
// may be half-way (an older one's two steps, or a copy tool's).
bool ExistsAfterWait(const AnsiString& path, const TWaitPolicy& wait);
// The file exists and is marked read-only (Windows' attribute; on POSIX no one may write it).
bool IsReadOnly(const AnsiString& path);
// Reads the whole file as bytes. Refused while another program holds it unshared.
TOutcome ReadAll(const AnsiString& path, std::string& out, AnsiString* err, const TWaitPolicy& wait);
// Reads at most maxBytes from the start of the file (a header check need not read it all).
TOutcome ReadHead(const AnsiString& path, size_t maxBytes, std::string& out, AnsiString* err, const TWaitPolicy& wait);
// Creates or truncates path, writes data, forces it to disk and closes it.
bool WriteAllDurable(const AnsiString& path, const std::string& data, AnsiString* err = nullptr);
// Creates an empty file when none exists; true when the file exists afterwards.
bool CreateEmpty(const AnsiString& path);
// Moves src over dst in one step, replacing dst, and waits until the move is on disk: at no
// moment is dst missing. A dst that another program holds open refuses the move (under Wine
// however the holder shares it); the move is tried again as wait allows, and when that ends
// first both files stay as they were (Refused). A read-only dst, or one this user may not
// replace, fails at once, as Windows answers it: no wait cures that (Wine would replace a
// read-only file).
TOutcome MoveOver(const AnsiString& src, const AnsiString& dst, AnsiString* err, const TWaitPolicy& wait);
bool Remove(const AnsiString& path);
// True, err saying so, when path is marked read-only: it is left as it is, as Windows refuses to
// replace it (Wine and POSIX would let a move do it).
bool ReadOnlyRefused(const AnsiString& path, AnsiString* err);
// Replaces path with data whole or not at all: written beside it (under a name no file has,
// path + ".<number>.tmp", forced to disk) and moved over it. A read-only path is refused and
// left as it is, as Windows does; Wine and POSIX would let the move replace it.
TOutcome WriteAllAtomic(const AnsiString& path, const std::string& data, AnsiString* err, const TWaitPolicy& wait);
// The same through the file beside named: a file whose own recovery looks for its new text
// there (the task file's path + ".new", which a start takes when the task file is missing).
TOutcome WriteAllAtomicVia(const AnsiString& path, const AnsiString& beside, const std::string& data, AnsiString* err,
                           const TWaitPolicy& wait);

// What tells a file from another that has taken its name since, and how far it was written.
struct TFileFacts {
    uint64_t Size = 0;
    // The file's identity: its volume and its number there (0 and 0 when not known).
    uint64_t Volume = 0, Index = 0;
    // When it was last written, in the platform's own units: only compared with another.
    uint64_t Written = 0;
};

// A file read from its start in pieces, for files too large to hold whole. Opening waits out
// a momentary sharing violation, as ReadAll does; the file is shared every way meanwhile. Error() is the system's code of the first
// failure (0 while none); a failed open or read leaves every later Read returning 0.
class TPieceReader {
public:
    TPieceReader(const AnsiString& path, const TWaitPolicy& wait);
    ~TPieceReader() { Close(); }
    TPieceReader(const TPieceReader&) = delete;
    TPieceReader& operator=(const TPieceReader&) = delete;
    // Up to max bytes into into; 0 at the end or on an error.
    size_t Read(char* into, size_t max);
    // Back to the start of the file for another pass.
    bool Rewind() { return Seek(0); }
    // The next Read starts at offset.
    bool Seek(uint64_t offset);
    // The open file's size, identity and write time; false when they cannot be had.
    bool Facts(TFileFacts& facts) const;
    // The file can be replaced only once nobody holds it open.
    void Close();
    unsigned long Error() const { return FError; }
    // The open was refused by another program's hold for the whole wait (Error says how).
    bool Held() const { return FHeld; }

private:
    intptr_t FHandle;  // the platform's handle, or -1
    unsigned long FError = 0;
    bool FHeld = false;
};

// A file created (or truncated) and written in pieces, then forced to disk by Finish. The
// first failure stops every later write; Finish then says which ("Cannot create ...",
// "Cannot write ..."). A writer dropped without Finish just closes the file.
class TDurableWriter {
public:
    // Replace: a file of that name is truncated. New: only a file that does not exist yet is
    // made; one that does fails the writer (Exists() then says so).
    enum class TMake { Replace, New };
    explicit TDurableWriter(const AnsiString& path, TMake make = TMake::Replace);
    ~TDurableWriter();
    TDurableWriter(const TDurableWriter&) = delete;
    TDurableWriter& operator=(const TDurableWriter&) = delete;
    // False once anything failed.
    bool Write(const char* data, size_t size);
    // Forces what was written so far to disk, the file staying open for more: a long file
    // forced as it goes leaves Finish little to wait for. False once anything failed.
    bool Flush();
    // The same beside the writes that follow, on a thread of the system's pool, so that the
    // writes do not wait for the disk: while one such forcing runs, a further call starts
    // none (the next one takes in what came meanwhile). Flush, Finish and the writer's end
    // wait for it first. False once anything failed, a forcing behind the writes included.
    bool FlushBehind();
    // Forces what was written to disk and closes the file; false (err says why) when
    // anything failed on the way.
    bool Finish(AnsiString* err = nullptr);
    unsigned long Error() const { return FError; }
    // The writer failed because a TMake::New file had a name already taken.
    bool Exists() const;

    // The forcing behind the writes, shared with the thread that runs it (the platform's own).
    struct TBehind;

private:
    // Waits until no forcing runs behind the writes, and takes in its failure.
    void WaitBehind();

    AnsiString FPath;
    intptr_t FHandle;  // the platform's handle, or -1
    unsigned long FError = 0;
    bool FCreated = false;
    std::shared_ptr<TBehind> FBehind;  // made at the first FlushBehind
};

// Replaces path whole or not at all, as WriteAllAtomic does, with what fill writes in pieces to
// the file beside it. fill returns false (saying why in err) to leave path as it is.
TOutcome ReplaceAtomic(const AnsiString& path, const std::function<bool(TDurableWriter& out, AnsiString* err)>& fill,
                       AnsiString* err, const TWaitPolicy& wait);
TOutcome ReplaceAtomicVia(const AnsiString& path, const AnsiString& beside,
                          const std::function<bool(TDurableWriter& out, AnsiString* err)>& fill, AnsiString* err,
                          const TWaitPolicy& wait);

// The system's own text for one of its error codes (Windows: GetLastError's, POSIX: errno's),
// without a line break at its end.
AnsiString SystemErrorText(unsigned long code);

// Folder part of a path including its final separator ("C:\\x\\" of "C:\\x\\y.txt"), or "".
AnsiString ExtractFilePath(const AnsiString& path);
AnsiString ExtractFileName(const AnsiString& path);

}  // namespace fileio
