/*
 * Carries encfile's portable handle calls out with the Win32 file API. INVALID_HANDLE_VALUE
 * becomes kNoFile, Read and Size return -1 on failure, and Create tells an existing file apart
 * from other failures.
 */
#include "internet/ctlclass/EncoderFile.h"

#include <windows.h>

namespace encfile {

namespace {
HANDLE H(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle FromHandle(HANDLE h) { return h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<Handle>(h); }
}  // namespace

Handle OpenRead(const char* name) {
    return FromHandle(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// replace picks CREATE_ALWAYS over CREATE_NEW. No sharing is allowed while the file is open.
Handle Create(const char* name, bool replace, CreateFailure& failure) {
    HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, replace ? CREATE_ALWAYS : CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        failure = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? CreateFailure::Exists : CreateFailure::Other;
        return kNoFile;
    }
    failure = CreateFailure::None;
    return FromHandle(h);
}

// Returns the bytes read, 0 at the end of the file, or -1 on error.
int64_t Read(Handle h, void* into, uint32_t count) {
    DWORD got = 0;
    if (!ReadFile(H(h), into, count, &got, nullptr)) return -1;
    return got;
}

bool Write(Handle h, const void* data, uint32_t count) {
    const char* p = static_cast<const char*>(data);
    // Loops until every byte is out. A write that makes no progress ends the loop as a failure, so
    // it cannot spin forever.
    while (count) {
        DWORD done = 0;
        if (!WriteFile(H(h), p, count, &done, nullptr) || done == 0) return false;
        p += done;
        count -= done;
    }
    return true;
}

int64_t Size(Handle h) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(H(h), &size)) return -1;
    return size.QuadPart;
}

// kNoFile is ignored, so closing an unopened handle does nothing.
void Close(Handle h) {
    if (h != kNoFile) CloseHandle(H(h));
}

}  // namespace encfile
