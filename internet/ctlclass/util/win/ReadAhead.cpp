#include "internet/ctlclass/util/ReadAhead.h"

#include <new>

void CReadAhead::Begin(HANDLE file) {
    End();
    m_file = file;
}

bool CReadAhead::Next(const char*& data, uint32_t& length) {
    data = nullptr;
    length = 0;
    if (m_file == INVALID_HANDLE_VALUE || m_ended < 0) return false;
    if (m_ended > 0) return true;
    // Past the first pieces the ring's thread takes over; one that cannot start is not asked
    // again.
    if (!m_ring.Running() && m_inline >= CPieceRing::kInlineBytes && !m_ringFailed) {
        const HANDLE file = m_file;
        m_ringFailed = !m_ring.Start(CPieceRing::ThreadSide::Fills, kPiece, [file](CPieceRing::Piece& piece) {
            DWORD got = 0;
            if (!ReadFile(file, piece.data, kPiece, &got, nullptr)) return false;
            piece.length = got;
            return true;
        });
        if (!m_ringFailed) m_piece.reset();
    }
    if (!m_ring.Running()) {
        if (!m_piece) m_piece.reset(new (std::nothrow) char[kPiece]);
        if (!m_piece) return false;
        DWORD got = 0;
        if (!ReadFile(m_file, m_piece.get(), kPiece, &got, nullptr)) return false;
        m_inline += got;
        data = m_piece.get();
        length = got;
        return true;
    }
    // The piece the caller had is sent: its storage is the reader's again.
    m_ring.Give();
    const CPieceRing::Piece* piece = m_ring.Take();
    if (!piece || piece->failed) {
        m_ended = -1;
        return false;
    }
    if (piece->length == 0) {
        // The reader has stopped after this piece: later calls must not wait for another.
        m_ended = 1;
        return true;
    }
    data = piece->data;
    length = piece->length;
    return true;
}

void CReadAhead::End() {
    m_ring.Stop();
    m_piece.reset();
    m_inline = 0;
    m_ringFailed = false;
    m_ended = 0;
    m_file = INVALID_HANDLE_VALUE;
}
