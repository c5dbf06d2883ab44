// The other program of the tests that need a file changed or held from outside: what a
// reader, a log writer or a copy tool does to a file while our programs use it.
//
//   file_peer hold PATH SHARE EVENT      opens PATH to read, sharing as SHARE says (letters r,
//                                        w, d; "-" for none), sets the named event EVENT.held,
//                                        and keeps the file open until EVENT is set
//   file_peer replace PATH FROM          moves a copy of FROM over PATH, as a program that
//                                        saves beside a file and renames does
//   file_peer rewrite PATH FROM          empties PATH in place and writes FROM's bytes into it
//   file_peer append PATH FROM           adds FROM's bytes at the end of PATH, shared as a log
//                                        writer shares it
//
// Exit code: 0 done, 2 usage, 3 the file could not be opened or written (the system's code is
// printed), 4 the events could not be made.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Failed(const char* what) {
    std::fprintf(stderr, "%s: %lu\n", what, GetLastError());
    return 3;
}

bool ReadWhole(const char* path, std::string& out) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return true;
}

bool WriteTo(HANDLE h, const std::string& data) {
    DWORD n = 0;
    const bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) && n == data.size();
    CloseHandle(h);
    return ok;
}

int Hold(const char* path, const char* share, const std::string& event) {
    DWORD mode = 0;
    for (const char* c = share; *c; ++c) {
        if (*c == 'r') mode |= FILE_SHARE_READ;
        if (*c == 'w') mode |= FILE_SHARE_WRITE;
        if (*c == 'd') mode |= FILE_SHARE_DELETE;
    }
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, (event + ".held").c_str());
    if (!release || !held) return 4;
    HANDLE f = CreateFileA(path, GENERIC_READ, mode, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return Failed("open");
    SetEvent(held);
    WaitForSingleObject(release, INFINITE);
    CloseHandle(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string verb = argv[1];
    const char* path = argv[2];
    if (verb == "hold") return argc < 5 ? 2 : Hold(path, argv[3], argv[4]);
    std::string data;
    if (!ReadWhole(argv[3], data)) return Failed("read");
    if (verb == "replace") {
        const std::string temp = std::string(path) + ".peer";
        HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE || !WriteTo(h, data)) return Failed("write");
        if (!MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING)) return Failed("move");
        return 0;
    }
    const bool append = verb == "append";
    if (!append && verb != "rewrite") return 2;
    HANDLE h = CreateFileA(path, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, append ? OPEN_ALWAYS : TRUNCATE_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || !WriteTo(h, data)) return Failed(append ? "append" : "rewrite");
    return 0;
}
