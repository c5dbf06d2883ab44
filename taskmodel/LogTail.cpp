#include "taskmodel/LogTail.h"

#include <cstdio>
#include <string>
#include <vector>

bool TLogTail::Open(const AnsiString& path) {
    std::FILE* f = path.IsEmpty() ? nullptr : std::fopen(path.c_str(), "rb");
    FFollowing = f != nullptr;
    Restart();
    if (f) std::fclose(f);
    return FFollowing;
}

void TLogTail::Restart() {
    FPosition = 0;
    FMidLine = false;
}

bool TLogTail::ReadNewLines(const AnsiString& path, const std::function<void(const AnsiString&)>& sink) {
    if (!FFollowing) return false;
    // Opened afresh each time and closed again: the file may be replaced or renamed
    // meanwhile, and an open handle would keep the user from deleting it.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        FFollowing = false;
        return false;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    if (size >= 0 && size < FPosition) Restart();  // cleared (the logger truncates) or replaced
    std::fseek(f, FPosition, SEEK_SET);

    // Read in large pieces: under Wine every read is a round trip to the server.
    std::string line;
    long offset = FPosition;
    bool midLine = FMidLine;
    std::vector<char> buf(64 * 1024);
    for (size_t got; (got = std::fread(buf.data(), 1, buf.size(), f)) > 0;) {
        for (size_t i = 0; i < got; ++i) {
            const char c = buf[i];
            ++offset;
            if (c == '\n') {
                // A line that ended right after a full piece has been handed on whole.
                if (!(line.empty() && midLine)) sink(line);
                line.clear();
                midLine = false;
                FPosition = offset;
                FMidLine = false;
            } else if (c == '\0' || (c == '\r' && line.empty() && !midLine)) {
                // NULs are left out; the CR that follows the line feed before is no text.
            } else {
                line += c;
                if (line.size() == FMaxPiece) {
                    sink(line);
                    line.clear();
                    midLine = true;
                    FPosition = offset;
                    FMidLine = true;
                }
            }
        }
    }
    std::fclose(f);
    return true;
}
