// Win32 file operations (ANSI entry points).
#include "classlib/FileIO.h"

#include "classlib/SysUtils.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <new>


namespace fileio {

AnsiString SystemErrorText(unsigned long code) {
    char* buf = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&buf), 0, nullptr);
    AnsiString text;
    if (n && buf) text.assign(buf, n);
    if (buf) LocalFree(buf);
    text = text.Trim();
    if (text.empty()) text = Format("System error %lu", static_cast<unsigned long>(code));
    return text;
}

namespace {

bool Fail(AnsiString* err, const AnsiString& what, DWORD code) {
    if (err) *err = what + ": " + SystemErrorText(code);
    return false;
}

// The same for an operation that says what it came to: a hold or a failure, with its reason.
TOutcome Fail(AnsiString* err, const AnsiString& what, const TOutcome& why) {
    if (err) *err = what + ": " + SystemErrorText(why.Code);
    return why;
}

AnsiString Quoted(const char* what, const AnsiString& path) { return Format("%s '%s'", what, path.c_str()); }

// A writer that replaces a file holds the target for a moment (Wine's MoveFileEx opens it
// unshared), so a reader waits out a sharing violation for up to a second.
const DWORD ReadWaitMs = 1000;
// A reader holds the file for as long as one read of it takes; a save that found it held waits
// a few seconds before it says the file could not be replaced.
const DWORD MoveWaitMs = 5000;

// Why a move of src over dst was refused with code: another program's hold, which lets go
// (Refused), or a reason that no wait cures (Failed). Both Wine and Windows answer a move over
// a file that someone holds open with ERROR_ACCESS_DENIED, however the holder shares it - the
// same code as for a read-only file, a folder of that name, or a file this user may not
// delete. Those are told apart by dst's attributes and by opening dst for deleting: a holder
// that does not share delete refuses that open with a sharing violation, and one that does
// lets it be opened; a user who may not delete it is denied it.
TTry MoveRefusal(const AnsiString& src, const AnsiString& dst, DWORD code) {
    if (!Exists(src)) return TTry::Failed;
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return TTry::Refused;
    if (code != ERROR_ACCESS_DENIED) return TTry::Failed;
    const DWORD attr = GetFileAttributesA(dst.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return TTry::Failed;
    HANDLE h = CreateFileA(dst.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return TTry::Refused;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? TTry::Refused : TTry::Failed;
}

// Opens a file for reading. Shared every way, delete too: a reader must never be what keeps
// a save from replacing the file. how says what the opening came to.
HANDLE OpenToRead(const AnsiString& path, const TWaitPolicy& wait, TOutcome& how) {
    HANDLE h = INVALID_HANDLE_VALUE;
    how = RetryRefused(wait, "read", [&]() -> TOutcome {
        h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return TTry::Done;
        const DWORD code = GetLastError();
        return TOutcome(code == ERROR_SHARING_VIOLATION ? TTry::Refused : TTry::Failed, code);
    });
    return h;
}

}  // namespace

TWaitPolicy ReadWait() { return TWaitPolicy::Sleeping(ReadWaitMs); }
TWaitPolicy MoveWait() { return TWaitPolicy::Sleeping(MoveWaitMs); }

TPieceReader::TPieceReader(const AnsiString& path, const TWaitPolicy& wait) {
    TOutcome how;
    HANDLE h = OpenToRead(path, wait, how);
    if (h == INVALID_HANDLE_VALUE) {
        FError = how.Code;
        FHeld = how.Held();
    }
    FHandle = reinterpret_cast<intptr_t>(h);
}

size_t TPieceReader::Read(char* into, size_t max) {
    DWORD got = 0;
    if (FError != 0) return 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(FHandle), into, static_cast<DWORD>(max), &got, nullptr)) {
        FError = GetLastError();
        return 0;
    }
    return got;
}

bool TPieceReader::Seek(uint64_t offset) {
    if (FError != 0) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(reinterpret_cast<HANDLE>(FHandle), to, nullptr, FILE_BEGIN)) return true;
    FError = GetLastError();
    return false;
}

bool TPieceReader::Facts(TFileFacts& facts) const {
    BY_HANDLE_FILE_INFORMATION info;
    if (FError != 0 || !GetFileInformationByHandle(reinterpret_cast<HANDLE>(FHandle), &info)) return false;
    facts.Size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.Volume = info.dwVolumeSerialNumber;
    facts.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.Written = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    return true;
}

void TPieceReader::Close() {
    HANDLE h = reinterpret_cast<HANDLE>(FHandle);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    FHandle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

bool Exists(const AnsiString& path) {
    DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool ExistsAfterWait(const AnsiString& path, const TWaitPolicy& wait) {
    return static_cast<bool>(RetryRefused(wait, "exists", [&] { return Exists(path) ? TTry::Done : TTry::Refused; }));
}

bool IsReadOnly(const AnsiString& path) {
    DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY) && (attr & FILE_ATTRIBUTE_READONLY);
}

TOutcome ReadAll(const AnsiString& path, std::string& out, AnsiString* err, const TWaitPolicy& wait) {
    return ReadHead(path, std::string::npos, out, err, wait);
}

TOutcome ReadHead(const AnsiString& path, size_t maxBytes, std::string& out, AnsiString* err, const TWaitPolicy& wait) {
    TOutcome how;
    HANDLE h = OpenToRead(path, wait, how);
    if (h == INVALID_HANDLE_VALUE) return Fail(err, Quoted("Cannot open", path), how);
    std::string data;
    DWORD high = 0;
    const DWORD low = GetFileSize(h, &high);
    if (low != INVALID_FILE_SIZE && high == 0) data.reserve(low < maxBytes ? low : maxBytes);
    char buf[65536];
    DWORD code = 0;
    while (data.size() < maxBytes) {
        const size_t want = maxBytes - data.size() < sizeof buf ? maxBytes - data.size() : sizeof buf;
        DWORD n = 0;
        if (!ReadFile(h, buf, static_cast<DWORD>(want), &n, nullptr)) {
            code = GetLastError();
            break;
        }
        if (n == 0) break;
        data.append(buf, n);
    }
    CloseHandle(h);
    if (code) return Fail(err, Quoted("Cannot read", path), TOutcome(TTry::Failed, code));
    out.swap(data);
    return TTry::Done;
}

TDurableWriter::TDurableWriter(const AnsiString& path, TMake make) : FPath(path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           make == TMake::New ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    FCreated = h != INVALID_HANDLE_VALUE;
    if (!FCreated) FError = GetLastError();
    FHandle = reinterpret_cast<intptr_t>(h);
}

struct TDurableWriter::TBehind {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Set by each forcing as it ends (auto-reset: a waiter looks at running again).
    HANDLE ended = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> running{false};
    std::atomic<unsigned long> error{0};
    ~TBehind() {
        if (ended) CloseHandle(ended);
    }
};

namespace {
// A forcing behind the writes, on a thread of the pool. It holds the shared state, not the
// writer, which may be gone by the time it has signalled its end.
DWORD WINAPI ForceBehind(void* param) {
    std::unique_ptr<std::shared_ptr<TDurableWriter::TBehind>> job(
        static_cast<std::shared_ptr<TDurableWriter::TBehind>*>(param));
    TDurableWriter::TBehind& behind = **job;
    if (!FlushFileBuffers(behind.file)) behind.error.store(GetLastError());
    behind.running.store(false);
    SetEvent(behind.ended);
    return 0;
}
}  // namespace

TDurableWriter::~TDurableWriter() {
    if (!FCreated) return;
    // A forcing that still runs uses the handle.
    WaitBehind();
    CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

void TDurableWriter::WaitBehind() {
    if (!FBehind) return;
    while (FBehind->running.load()) WaitForSingleObject(FBehind->ended, INFINITE);
    const unsigned long e = FBehind->error.exchange(0);
    if (e && FError == 0) FError = e;
}

bool TDurableWriter::FlushBehind() {
    if (!FCreated || FError) return false;
    if (!FBehind) {
        FBehind.reset(new (std::nothrow) TBehind);
        if (!FBehind || !FBehind->ended) {
            FBehind.reset();
            return Flush();
        }
        FBehind->file = reinterpret_cast<HANDLE>(FHandle);
    }
    // One at a time: the one running, or the next, takes in what is written meanwhile.
    if (FBehind->running.load()) return true;
    if (const unsigned long e = FBehind->error.exchange(0)) {
        FError = e;
        return false;
    }
    FBehind->running.store(true);
    auto* job = new (std::nothrow) std::shared_ptr<TBehind>(FBehind);
    if (!job || !QueueUserWorkItem(ForceBehind, job, WT_EXECUTEDEFAULT)) {
        delete job;
        FBehind->running.store(false);
        return Flush();
    }
    return true;
}

bool TDurableWriter::Write(const char* data, size_t size) {
    // Bulk data goes in pieces of a megabyte: one call a piece, each a round trip under Wine.
    while (FError == 0 && size > 0) {
        const DWORD piece = size < 0x100000 ? static_cast<DWORD>(size) : 0x100000;
        DWORD n = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(FHandle), data, piece, &n, nullptr)) FError = GetLastError();
        // A write that takes nothing would take nothing the next time either.
        else if (n == 0) FError = ERROR_WRITE_FAULT;
        data += n;
        size -= n;
    }
    return FError == 0;
}

bool TDurableWriter::Exists() const { return FError == ERROR_FILE_EXISTS || FError == ERROR_ALREADY_EXISTS; }

bool TDurableWriter::Flush() {
    WaitBehind();
    if (FCreated && FError == 0 && !FlushFileBuffers(reinterpret_cast<HANDLE>(FHandle))) FError = GetLastError();
    return FCreated && FError == 0;
}

bool TDurableWriter::Finish(AnsiString* err) {
    if (!FCreated) return Fail(err, Quoted("Cannot create", FPath), FError);
    WaitBehind();
    HANDLE h = reinterpret_cast<HANDLE>(FHandle);
    FCreated = false;
    if (FError == 0 && !FlushFileBuffers(h)) FError = GetLastError();
    if (!CloseHandle(h) && FError == 0) FError = GetLastError();
    if (FError) return Fail(err, Quoted("Cannot write", FPath), FError);
    return true;
}

bool WriteAllDurable(const AnsiString& path, const std::string& data, AnsiString* err) {
    TDurableWriter out(path);
    out.Write(data.data(), data.size());
    return out.Finish(err);
}

bool CreateEmpty(const AnsiString& path) {
    // OPEN_ALWAYS leaves an existing file as it is.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return Exists(path);
}

TOutcome MoveOver(const AnsiString& src, const AnsiString& dst, AnsiString* err, const TWaitPolicy& wait) {
    const AnsiString what = Format("Cannot move '%s' to '%s'", src.c_str(), dst.c_str());
    // Windows refuses to replace a read-only file; Wine would replace it. The user's mark holds.
    if (IsReadOnly(dst)) return Fail(err, what, TOutcome(TTry::Failed, ERROR_ACCESS_DENIED));
    // One step, the only way: at every moment dst names the old file or the new one. A holder
    // reads for a moment and lets go, so a refused move is simply made again, within the
    // caller's budget; when that is spent both files stay as they were.
    const TOutcome moved = RetryRefused(wait, "move", [&]() -> TOutcome {
        // WRITE_THROUGH: the call returns only once the move is on disk.
        if (MoveFileExA(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return TTry::Done;
        const DWORD code = GetLastError();
        return TOutcome(MoveRefusal(src, dst, code), code);
    });
    if (moved) return moved;
    return Fail(err, what, moved);
}

bool Remove(const AnsiString& path) { return DeleteFileA(path.c_str()) != 0; }

}  // namespace fileio
