#include "internet/ctlclass/util/PieceRing.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Wait.h"

#include <cstdlib>
#include <cstring>

std::atomic<long> CPieceRing::s_held{0};

class CPieceRing::Worker final : public TThread {
public:
    explicit Worker(CPieceRing& ring) : m_ring(ring) { Start(); }
    ~Worker() override { Join(); }

protected:
    void Execute() override { m_ring.ThreadLoop(); }

private:
    CPieceRing& m_ring;
};

CPieceRing::CPieceRing() = default;
CPieceRing::~CPieceRing() { Stop(); }

bool CPieceRing::Start(ThreadSide side, uint32_t pieceSize, Work work) {
    Stop();
    if (pieceSize == 0) return false;
    m_side = side;
    m_pieceSize = pieceSize;
    m_work = std::move(work);
    for (Piece& piece : m_pieces) {
        // A byte more than a piece: the size a line buffer's own storage has, so that the two
        // can change places.
        piece = Piece{};
        piece.data = static_cast<char*>(std::malloc(static_cast<size_t>(pieceSize) + 1));
        if (!piece.data) {
            FreeStorage();
            return false;
        }
        ++s_held;
    }
    m_fillAt = m_emptyAt = 0;
    // A writer's thread first goes through its storage as if every piece were full, writing
    // to each page before handing it to the caller.
    m_untouched = side == ThreadSide::Empties ? kSlots : 0;
    m_full = m_untouched;
    m_callerHolds = false;
    m_stop = m_draining = m_ended = m_failed = false;
    m_callerWaits = m_threadWaits = false;
    m_callerEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_threadEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (m_callerEvent && m_threadEvent) {
        try {
            m_thread.reset(new Worker(*this));
        } catch (...) {
            m_thread.reset();  // no thread: the caller moves the data itself
        }
    }
    if (m_thread) return true;
    Stop();
    return false;
}

void CPieceRing::Wake(HANDLE event, const std::atomic<bool>& waits) {
    if (waits.load()) SetEvent(event);
}

CPieceRing::Piece* CPieceRing::Take() {
    if (!m_thread) return nullptr;
    // The caller empties when the thread fills, and the other way round.
    auto ready = [this] {
        const unsigned full = m_full.load();
        return m_side == ThreadSide::Fills ? full > 0 : full < kSlots && !m_ended.load();
    };
    while (!ready()) {
        // A thread that has ended gives nothing more, and takes nothing more.
        if (m_stop.load() || m_ended.load()) return nullptr;
        m_callerWaits = true;
        const bool served = ready() || m_stop.load() || m_ended.load() || CallerWait();
        m_callerWaits = false;
        if (!served) return nullptr;
    }
    if (m_stop.load()) return nullptr;
    m_callerHolds = true;
    return &m_pieces[m_side == ThreadSide::Fills ? m_emptyAt : m_fillAt];
}

void CPieceRing::Give() {
    if (!m_callerHolds) return;
    m_callerHolds = false;
    if (m_side == ThreadSide::Fills) {
        m_emptyAt = (m_emptyAt + 1) % kSlots;
        const unsigned full = m_full.fetch_sub(1) - 1;
        if (kSlots - full >= m_threadNeeds.load()) Wake(m_threadEvent, m_threadWaits);
    } else {
        m_fillAt = (m_fillAt + 1) % kSlots;
        const unsigned full = m_full.fetch_add(1) + 1;
        if (full >= m_threadNeeds.load()) Wake(m_threadEvent, m_threadWaits);
    }
}

bool CPieceRing::Drain() {
    if (!m_thread || m_side != ThreadSide::Empties) return !m_failed.load();
    m_draining = true;
    Wake(m_threadEvent, m_threadWaits);
    auto done = [this] { return m_full.load() == 0 || m_ended.load() || m_stop.load(); };
    while (!done()) {
        m_callerWaits = true;
        const bool served = done() || CallerWait();
        m_callerWaits = false;
        // What is not written is not written: the file is not whole.
        if (!served) return false;
    }
    return !m_failed.load();
}

bool CPieceRing::CallerWait() {
    // The caller's thread asked to stop is held by nothing: not by a thread whose write or
    // read hangs (a network folder gone away), nor by one that is merely slow.
    const HANDLE stop = CurrentThreadStopEvent();
    if (!stop) return WaitForSingleObject(m_callerEvent, INFINITE) == WAIT_OBJECT_0;
    const HANDLE either[2] = {m_callerEvent, stop};
    return WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void CPieceRing::Stop() {
    if (m_thread) {
        m_stop = true;
        // Also the thread's own stop request: a read or write that waits on it ends now.
        m_thread->Terminate();
        SetEvent(m_threadEvent);
        SetEvent(m_callerEvent);
        m_thread.reset();  // waits until the thread has ended
    }
    if (m_callerEvent) CloseHandle(m_callerEvent);
    if (m_threadEvent) CloseHandle(m_threadEvent);
    m_callerEvent = m_threadEvent = nullptr;
    FreeStorage();
    m_work = nullptr;
    m_full = 0;
    m_callerHolds = false;
    m_failed = false;
    m_ended = false;
}

void CPieceRing::FreeStorage() {
    for (Piece& piece : m_pieces) {
        if (piece.data) {
            std::free(piece.data);
            --s_held;
        }
        piece = Piece{};
    }
}

CPieceRing::Piece* CPieceRing::ThreadTake() {
    // What the thread has to work on: filled pieces, or room to fill.
    auto have = [this] {
        const unsigned full = m_full.load();
        return m_side == ThreadSide::Fills ? kSlots - full : full;
    };
    // Nothing there: the thread waits for a batch, or, while the caller drains the ring, for
    // any piece at all.
    auto need = [this] { return m_side == ThreadSide::Empties && m_draining.load() ? 1u : kBatch; };
    if (have() == 0) {
        while (!m_stop.load() && have() < need()) {
            m_threadNeeds = need();
            m_threadWaits = true;
            if (!m_stop.load() && have() < need()) WaitForSingleObject(m_threadEvent, INFINITE);
            m_threadWaits = false;
        }
    }
    if (m_stop.load()) return nullptr;
    return &m_pieces[m_side == ThreadSide::Fills ? m_fillAt : m_emptyAt];
}

void CPieceRing::ThreadGive() {
    if (m_side == ThreadSide::Fills) {
        m_fillAt = (m_fillAt + 1) % kSlots;
        m_full.fetch_add(1);
    } else {
        m_emptyAt = (m_emptyAt + 1) % kSlots;
        m_full.fetch_sub(1);
    }
    Wake(m_callerEvent, m_callerWaits);
}

void CPieceRing::ThreadLoop() {
    // The work is the user's and may throw: the thread's end is marked all the same, or the
    // caller would wait for a piece that never comes.
    try {
        WorkLoop();
    } catch (...) {
        m_failed = true;
        HandleCurrentException("piece ring thread");
    }
    m_ended = true;
    SetEvent(m_callerEvent);
}

void CPieceRing::WorkLoop() {
    for (;;) {
        Piece* piece = ThreadTake();
        if (!piece) break;
        if (m_untouched) {
            // Storage not yet handed out: written to, page by page, and handed to the caller.
            std::memset(piece->data, 0, static_cast<size_t>(m_pieceSize) + 1);
            --m_untouched;
            ThreadGive();
            continue;
        }
        if (m_side == ThreadSide::Fills) {
            piece->length = 0;
            piece->failed = !m_work(*piece);
            const bool last = piece->failed || piece->length == 0;
            if (piece->failed) m_failed = true;
            ThreadGive();
            if (last) break;  // the end of the file, or a failure: nothing more to read
        } else {
            const bool written = m_work(*piece);
            if (!written) {
                // The file is not whole: nothing more is written, and the caller learns it at
                // its next piece or when it drains the ring.
                m_failed = true;
                break;
            }
            ThreadGive();
        }
    }
}
