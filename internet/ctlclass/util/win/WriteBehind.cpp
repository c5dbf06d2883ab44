#include "internet/ctlclass/util/WriteBehind.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void CWriteBehind::Begin(HANDLE file) {
    End();
    m_file = file;
}

bool CWriteBehind::Write(CWsockBuffer& buffer, const char* data, uint32_t length) {
    if (m_file == INVALID_HANDLE_VALUE || m_failed || m_threadFailed) return false;
    if (length == 0) return true;
    // Past the first pieces the thread takes over; one that cannot start is not asked again.
    if (!m_thread && m_inline >= kInlineBytes && !m_writerFailed) m_writerFailed = !StartWriter(buffer.Capacity());
    if (!m_thread) {
        DWORD written = 0;
        m_failed = !WriteFile(m_file, data, length, &written, nullptr) || written != length;
        m_inline += length;
        return !m_failed;
    }
    for (uint32_t at = 0; at < length;) {
        char* storage = TakeFreeStorage();
        uint32_t n;
        if (at == 0 && data == buffer.Storage() && length <= m_pieceSize && buffer.Capacity() == m_pieceSize &&
            buffer.ExchangeStorage(storage)) {
            n = length;  // the buffer's storage, holding the data, is now the piece
        } else {
            n = std::min(length - at, m_pieceSize);
            std::memcpy(storage, data + at, n);
        }
        QueuePiece(storage, n);
        at += n;
    }
    return !m_threadFailed;
}

bool CWriteBehind::Finish() {
    m_draining = true;
    if (m_writerWaits.load()) SetEvent(m_queuedEvent);
    while (m_queued.load() != 0) {
        m_callerWaits = true;
        if (m_queued.load() != 0) WaitForSingleObject(m_freedEvent, INFINITE);
        m_callerWaits = false;
    }
    const bool whole = !m_failed && !m_threadFailed;
    End();
    return whole;
}

void CWriteBehind::End() {
    StopWriter();
    m_inline = 0;
    m_writerFailed = false;
    m_failed = false;
    m_threadFailed = false;
    m_file = INVALID_HANDLE_VALUE;
}

bool CWriteBehind::StartWriter(uint32_t pieceSize) {
    if (pieceSize == 0) return false;
    m_pieceSize = pieceSize;
    m_published = 0;
    for (char*& storage : m_storage) {
        // The size a line buffer's own storage has, so that the two can change places.
        storage = static_cast<char*>(std::malloc(static_cast<size_t>(pieceSize) + 1));
        if (!storage) {
            StopWriter();
            return false;
        }
    }
    m_queuedEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_freedEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_queueHead = m_queueTail = m_freeHead = m_freeTail = 0;
    m_queued = 0;
    m_freeCount = 0;
    m_stop = false;
    m_draining = false;
    m_writerWaits = m_callerWaits = false;
    if (m_queuedEvent && m_freedEvent) m_thread = CreateThread(nullptr, 0, WriterMain, this, 0, nullptr);
    if (m_thread) return true;
    StopWriter();
    return false;
}

void CWriteBehind::StopWriter() {
    if (m_thread) {
        m_stop = true;
        SetEvent(m_queuedEvent);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
        // The storage outside the line buffer: what is free, what is queued and what the
        // thread had not yet made ready. The buffer keeps the one it holds, whichever that is.
        for (; m_freeCount.load(); m_freeCount.fetch_sub(1), m_freeTail = (m_freeTail + 1) % kSlots)
            std::free(m_free[m_freeTail]);
        for (; m_queued.load(); m_queued.fetch_sub(1), m_queueTail = (m_queueTail + 1) % kSlots)
            std::free(m_queue[m_queueTail].data);
        for (unsigned i = m_published; i < kSlots; ++i) std::free(m_storage[i]);
    } else {
        for (char* storage : m_storage) std::free(storage);
    }
    for (char*& storage : m_storage) storage = nullptr;
    if (m_queuedEvent) CloseHandle(m_queuedEvent);
    if (m_freedEvent) CloseHandle(m_freedEvent);
    m_queuedEvent = m_freedEvent = nullptr;
}

char* CWriteBehind::TakeFreeStorage() {
    while (m_freeCount.load() == 0) {
        m_callerWaits = true;
        if (m_freeCount.load() == 0) WaitForSingleObject(m_freedEvent, INFINITE);
        m_callerWaits = false;
    }
    char* const storage = m_free[m_freeTail];
    m_freeTail = (m_freeTail + 1) % kSlots;
    m_freeCount.fetch_sub(1);
    return storage;
}

void CWriteBehind::QueuePiece(char* storage, uint32_t length) {
    m_queue[m_queueHead] = Piece{storage, length};
    m_queueHead = (m_queueHead + 1) % kSlots;
    if (m_queued.fetch_add(1) + 1 >= kBatch && m_writerWaits.load()) SetEvent(m_queuedEvent);
}

DWORD WINAPI CWriteBehind::WriterMain(void* self) {
    static_cast<CWriteBehind*>(self)->WriterLoop();
    return 0;
}

void CWriteBehind::WriterLoop() {
    auto giveBack = [this](char* storage) {
        m_free[m_freeHead] = storage;
        m_freeHead = (m_freeHead + 1) % kSlots;
        m_freeCount.fetch_add(1);
    };
    // Every page is written to here before a read is offered it: under Wine a read into
    // untouched memory pays for each page on the reading thread.
    for (; m_published < kSlots && !m_stop; ++m_published) {
        std::memset(m_storage[m_published], 0, static_cast<size_t>(m_pieceSize) + 1);
        giveBack(m_storage[m_published]);
        if (m_callerWaits.load()) SetEvent(m_freedEvent);
    }
    for (;;) {
        if (m_queued.load() == 0) {
            auto waiting = [this] { return m_queued.load() < (m_draining.load() ? 1u : kBatch) && !m_stop; };
            while (waiting()) {
                m_writerWaits = true;
                if (waiting()) WaitForSingleObject(m_queuedEvent, INFINITE);
                m_writerWaits = false;
            }
        }
        if (m_stop) return;
        const Piece piece = m_queue[m_queueTail];
        // After a failure the pieces are only given back: the file is not whole anyway.
        if (!m_threadFailed) {
            DWORD written = 0;
            if (!WriteFile(m_file, piece.data, piece.length, &written, nullptr) || written != piece.length)
                m_threadFailed = true;
        }
        m_queueTail = (m_queueTail + 1) % kSlots;
        giveBack(piece.data);
        m_queued.fetch_sub(1);
        if (m_callerWaits.load()) SetEvent(m_freedEvent);
    }
}
