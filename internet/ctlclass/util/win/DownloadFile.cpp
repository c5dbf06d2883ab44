#include "internet/ctlclass/util/DownloadFile.h"

#include <cstdio>

HANDLE CreateDownloadFile(const AnsiString& target, const char* prefix, AnsiString& name) {
    name.clear();
    const size_t slash = target.find_last_of("\\/:");
    const AnsiString folder = slash == AnsiString::npos ? AnsiString(".\\") : AnsiString(target.substr(0, slash + 1));
    // Made new in one call, under a name no other file has (the system's temporary names take
    // a create, a close and an open again). Opened as made: a create that truncates (even an
    // empty file) makes the Linux file system under Wine write the whole download out at its
    // close, which then takes as long as a tenth of the transfer.
    const unsigned first = GetTickCount() & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
        char temp[MAX_PATH + 16];
        const int n = std::snprintf(temp, sizeof temp, "%s%.3s%04X.tmp", folder.c_str(), prefix, (first + i) & 0xFFFF);
        if (n < 0 || n >= MAX_PATH) return INVALID_HANDLE_VALUE;
        const HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            name = temp;
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}
