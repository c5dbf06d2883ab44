#include "classlib/ProgramDir.h"

#include <windows.h>

#include <vector>

AnsiString GetProgramDir() {
    // Paths longer than MAX_PATH are possible; grow until the name fits.
    std::vector<char> buf(MAX_PATH);
    DWORD len = 0;
    for (;;) {
        len = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (len == 0) return AnsiString();
        if (len < buf.size()) break;
        buf.resize(buf.size() * 2);
    }
    // The path keeps whatever case the program was started with, so cut at the last
    // separator instead of looking for the executable's name.
    AnsiString path(buf.data(), len);
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? AnsiString() : AnsiString(path.substr(0, slash + 1));
}
