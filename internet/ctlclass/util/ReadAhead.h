// Reads an upload's file ahead on a thread of its own, so that the next piece comes from the
// file while the last one goes out through the socket. Under Wine a read from the file costs
// about half as much as sending it, and the sending thread then only sends.
//
// The pieces are read into the storage of a ring (CPieceRing) and sent from there, not copied.
// The first pieces of a file are read by the caller itself: a short upload would not repay the
// thread (started after the first two pieces, a 5 MB upload ran at 0.5 to 0.6 of the speed of
// a plain blocking loop, after eight at 0.75 to 0.9 of it).
#pragma once

#include "internet/ctlclass/util/PieceRing.h"

#include <windows.h>

#include <cstdint>
#include <memory>

class CReadAhead {
public:
    CReadAhead() = default;
    ~CReadAhead() { End(); }
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    static constexpr uint32_t kPiece = 1024 * 1024;

    // Reads file from its present position on (it stays the caller's: End before closing it).
    void Begin(HANDLE file);
    // The next piece of the file (length 0 at its end), valid until the next call of Next or
    // End. False when the file could not be read, or out of memory.
    bool Next(const char*& data, uint32_t& length);
    // Stops reading ahead; harmless when nothing began.
    void End();

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    uint64_t m_inline = 0;        // bytes read so far without the ring
    bool m_ringFailed = false;    // no ring could start (memory, thread): read inline to the end
    int m_ended = 0;              // 1 at the end of the file, -1 after a failure
    std::unique_ptr<char[]> m_piece;  // the caller's own piece, before the ring starts
    CPieceRing m_ring;
};
