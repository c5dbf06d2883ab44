/*
 * Reads the log file as bytes and appends its lines to a list, starting either at the beginning or
 * where the last read ended, and cuts any line longer than MaxPiece into pieces.
 */
#include "administrator/LogReader.h"

#include "classlib/FileIO.h"

bool TLogReader::Read(const AnsiString& path, TStringList& lines, bool incremental) {
    std::string data;
    if (path.IsEmpty() || !fileio::ReadAll(path, data)) return false;
    size_t pos = 0;
    // A file now shorter than the last read's end is read from the start.
    if (incremental && FPosition <= static_cast<long long>(data.size())) pos = static_cast<size_t>(FPosition);
    while (pos < data.size()) {
        // The CR that ends the line before (lines end with LF CR) is no part of this one.
        if (data[pos] == '\r') {
            ++pos;
            continue;
        }
        size_t end = data.find('\n', pos);
        const bool whole = end != std::string::npos;
        if (!whole) end = data.size();
        size_t next = whole ? end + 1 : end;
        // A 2500-byte line arrives as pieces of 1023, 1023 and 454 bytes.
        if (end - pos > static_cast<size_t>(MaxPiece)) {
            end = pos + MaxPiece;
            next = end;
        }
        lines.Add(data.substr(pos, end - pos));
        pos = next;
    }
    // A last line that has no LF yet is still counted as read.
    FPosition = static_cast<long long>(data.size());
    return true;
}
