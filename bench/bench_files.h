// Files of the Windows benchmarks: compared byte for byte, and written out to the disk outside
// the times.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

namespace bench {

inline bool SameFiles(const char* a, const char* b) {
    HANDLE fa = CreateFileA(a, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE fb = CreateFileA(b, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    bool same = fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (same) {
        DWORD na = 0, nb = 0;
        ReadFile(fa, ba.data(), 1 << 20, &na, nullptr);
        ReadFile(fb, bb.data(), 1 << 20, &nb, nullptr);
        same = na == nb && std::memcmp(ba.data(), bb.data(), na) == 0;
        if (na == 0) break;
    }
    if (fa != INVALID_HANDLE_VALUE) CloseHandle(fa);
    if (fb != INVALID_HANDLE_VALUE) CloseHandle(fb);
    return same;
}

// The file goes to the disk now, outside the times: not in the middle of the next transfer.
inline void WriteOut(const char* path) {
    HANDLE written = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (written == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(written);
    CloseHandle(written);
}

}  // namespace bench
