// Writes a download's file behind its reads, on a thread of its own, so that the next piece
// comes from the socket while the last one goes to the file. Under Wine a 1 MB write costs
// about half as much as the read that brought it, and the reading thread then only reads.
//
// A piece read into the whole of a line buffer is not copied: the buffer's storage goes into
// the ring (CPieceRing) as it is and the buffer reads on into the ring's storage, of the same
// size. The first pieces of a file are written by the caller itself: a short download would
// not repay the thread.
#pragma once

#include "internet/ctlclass/WsockBuffer.h"
#include "internet/ctlclass/util/PieceRing.h"

#include <windows.h>

#include <cstdint>
#include <functional>

class CWriteBehind {
public:
    // Writes length bytes at data where the file goes on; false when they are not all written.
    using Sink = std::function<bool(const char* data, uint32_t length)>;

    CWriteBehind() = default;
    ~CWriteBehind() { End(); }
    CWriteBehind(const CWriteBehind&) = delete;
    CWriteBehind& operator=(const CWriteBehind&) = delete;

    // Writes to file from its present position on (it stays the caller's: Finish or End
    // before closing it).
    void Begin(HANDLE file);
    // Writes through sink (which must outlive Finish or End).
    void Begin(Sink sink);
    // Writes length bytes at data, which is either the whole of what buffer holds, just taken
    // from it (its storage then changes), or any other bytes. False once a write failed,
    // this one or an earlier one: the file is not whole.
    bool Write(CWsockBuffer& buffer, const char* data, uint32_t length);
    // Waits until every piece is in the file and stops the thread; false when a write failed.
    bool Finish();
    // Stops; what is not written yet is dropped. Harmless when nothing began.
    void End();

private:
    Sink m_sink;
    uint64_t m_inline = 0;        // bytes written so far without the ring
    bool m_ringFailed = false;    // no ring could start (memory, thread): write inline
    bool m_failed = false;        // a write by the caller failed
    CPieceRing m_ring;
};
