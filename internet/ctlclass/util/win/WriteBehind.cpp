/*
 * Writes data to a sink, either a file through WriteFile or any callable, first directly on the
 * caller's thread and then, once kInlineBytes have gone that way, through a CPieceRing whose
 * thread calls the sink for each piece. Begin (which calls End first) must come before Write.
 * Finish drains the ring and reports whether everything was written. End stops the ring and drops
 * the sink. After a failure on either path, later Writes return false.
 */
#include "internet/ctlclass/util/WriteBehind.h"

#include <algorithm>
#include <cstring>

void CWriteBehind::Begin(HANDLE file) {
    Begin([file](const char* data, uint32_t length) {
        DWORD written = 0;
        // A short write counts as a failure, so it reaches m_failed like a refused one.
        return WriteFile(file, data, length, &written, nullptr) && written == length;
    });
}

void CWriteBehind::Begin(Sink sink) {
    End();
    m_sink = std::move(sink);
}

bool CWriteBehind::Write(CWsockBuffer& buffer, const char* data, uint32_t length) {
    if (!m_sink || m_failed || m_ring.Failed()) return false;
    if (length == 0) return true;
    // Past the first pieces the ring's thread takes over; one that cannot start is not asked
    // again.
    if (!m_ring.Running() && m_inline >= CPieceRing::kInlineBytes && !m_ringFailed) {
        // The thread empties pieces sized to the buffer's capacity and writes each through the
        // same sink.
        m_ringFailed = !m_ring.Start(CPieceRing::ThreadSide::Empties, buffer.Capacity(),
                                     [this](CPieceRing::Piece& piece) { return m_sink(piece.data, piece.length); });
    }
    if (!m_ring.Running()) {
        m_failed = !m_sink(data, length);
        m_inline += length;
        return !m_failed;
    }
    const uint32_t size = m_ring.PieceSize();
    for (uint32_t at = 0; at < length;) {
        CPieceRing::Piece* piece = m_ring.Take();
        if (!piece) return false;  // the thread's write failed: nothing more is written
        uint32_t n;
        // No copy is made only when the whole data is the buffer's own storage and fits one piece.
        // Otherwise it is copied in chunks: 150000 bytes with pieces of 65536 go out as 65536,
        // 65536 and 18928.
        if (at == 0 && data == buffer.Storage() && length <= size && buffer.Capacity() == size &&
            buffer.ExchangeStorage(piece->data)) {
            n = length;  // the buffer's storage, holding the data, is now the piece
        } else {
            n = std::min(length - at, size);
            std::memcpy(piece->data, data + at, n);
        }
        piece->length = n;
        m_ring.Give();
        at += n;
    }
    return !m_ring.Failed();
}

bool CWriteBehind::Finish() {
    // Drain runs before End, so queued pieces are written and counted before the ring stops.
    const bool whole = m_ring.Drain() && !m_failed;
    End();
    return whole;
}

void CWriteBehind::End() {
    m_ring.Stop();
    m_inline = 0;
    m_ringFailed = false;
    m_failed = false;
    m_sink = nullptr;
}
