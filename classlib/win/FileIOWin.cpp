// Win32 file operations (ANSI entry points).
#include "classlib/FileIO.h"

#include "classlib/SysUtils.h"

#include <windows.h>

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

AnsiString Quoted(const char* what, const AnsiString& path) { return Format("%s '%s'", what, path.c_str()); }

// Opens a file for reading. A writer that replaces a file by moving another over it holds
// the target unshared for a moment (Wine's MoveFileEx does), so a sharing violation is tried
// again for up to a second before it counts; a file held longer than that is an error.
HANDLE OpenToRead(const AnsiString& path) {
    for (int tries = 0;; ++tries) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION || tries == 50) return h;
        Sleep(20);
    }
}

}  // namespace

TPieceReader::TPieceReader(const AnsiString& path) {
    HANDLE h = OpenToRead(path);
    if (h == INVALID_HANDLE_VALUE) FError = GetLastError();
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

bool TPieceReader::Rewind() {
    if (FError != 0) return false;
    if (SetFilePointer(reinterpret_cast<HANDLE>(FHandle), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) return true;
    FError = GetLastError();
    return false;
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

bool IsReadOnly(const AnsiString& path) {
    DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY) && (attr & FILE_ATTRIBUTE_READONLY);
}

bool ReadAll(const AnsiString& path, std::string& out, AnsiString* err) {
    return ReadHead(path, std::string::npos, out, err);
}

bool ReadHead(const AnsiString& path, size_t maxBytes, std::string& out, AnsiString* err) {
    HANDLE h = OpenToRead(path);
    if (h == INVALID_HANDLE_VALUE) return Fail(err, Quoted("Cannot open", path), GetLastError());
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
    if (code) return Fail(err, Quoted("Cannot read", path), code);
    out.swap(data);
    return true;
}

TDurableWriter::TDurableWriter(const AnsiString& path) : FPath(path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    FCreated = h != INVALID_HANDLE_VALUE;
    if (!FCreated) FError = GetLastError();
    FHandle = reinterpret_cast<intptr_t>(h);
}

TDurableWriter::~TDurableWriter() {
    if (FCreated) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

bool TDurableWriter::Write(const char* data, size_t size) {
    // Bulk data goes in pieces of a megabyte: one call a piece, each a round trip under Wine.
    while (FError == 0 && size > 0) {
        const DWORD piece = size < 0x100000 ? static_cast<DWORD>(size) : 0x100000;
        DWORD n = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(FHandle), data, piece, &n, nullptr)) FError = GetLastError();
        data += n;
        size -= n;
    }
    return FError == 0;
}

bool TDurableWriter::Finish(AnsiString* err) {
    if (!FCreated) return Fail(err, Quoted("Cannot create", FPath), FError);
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

bool MoveOver(const AnsiString& src, const AnsiString& dst, AnsiString* err) {
    // WRITE_THROUGH: the call returns only once the move is on disk.
    if (MoveFileExA(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    return Fail(err, Format("Cannot move '%s' to '%s'", src.c_str(), dst.c_str()), GetLastError());
}

bool Remove(const AnsiString& path) { return DeleteFileA(path.c_str()) != 0; }

}  // namespace fileio
