#include "internet/ctlclass/util/DownloadFile.h"

HANDLE CreateDownloadFile(const AnsiString& target, const char* prefix, AnsiString& name) {
    name.clear();
    const size_t slash = target.find_last_of("\\/:");
    const AnsiString folder = slash == AnsiString::npos ? AnsiString(".") : AnsiString(target.substr(0, slash + 1));
    char temp[MAX_PATH + 16];
    if (GetTempFileNameA(folder.c_str(), prefix, 0, temp) == 0) return INVALID_HANDLE_VALUE;
    // The file was just made, empty: opened as it is, not created again. A create that
    // truncates (even an empty file) makes the Linux file system under Wine write the whole
    // download out at its close, which then takes as long as a tenth of the transfer.
    const HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temp);
        return INVALID_HANDLE_VALUE;
    }
    name = temp;
    return file;
}
