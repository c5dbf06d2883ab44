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
    // Past the first pieces the reader takes over; one that cannot start is not asked again.
    if (!m_thread && m_inline >= kInlinePieces && !m_readerFailed) m_readerFailed = !StartReader();
    if (!m_thread) {
        if (!m_buffers) m_buffers.reset(new (std::nothrow) char[kPiece]);
        if (!m_buffers) return false;
        DWORD got = 0;
        if (!ReadFile(m_file, m_buffers.get(), kPiece, &got, nullptr)) return false;
        if (got == kPiece) ++m_inline;
        data = m_buffers.get();
        length = got;
        return true;
    }
    if (m_holding) {
        // The piece the caller had is sent: its slot is the reader's again.
        m_holding = false;
        m_tail = (m_tail + 1) % kSlots;
        if (m_filled.fetch_sub(1) - 1 <= kSlots - kRefill && m_readerWaits.load()) SetEvent(m_freedEvent);
    }
    while (m_filled.load() == 0) {
        m_callerWaits = true;
        if (m_filled.load() == 0) WaitForSingleObject(m_filledEvent, INFINITE);
        m_callerWaits = false;
    }
    m_holding = true;
    const Slot& slot = m_slots[m_tail];
    if (slot.failed || slot.length == 0) {
        // The reader has stopped after this piece: later calls must not wait for another.
        m_ended = slot.failed ? -1 : 1;
        return !slot.failed;
    }
    data = SlotData(m_tail);
    length = slot.length;
    return true;
}

bool CReadAhead::StartReader() {
    m_buffers.reset(new (std::nothrow) char[static_cast<size_t>(kSlots) * kPiece]);
    if (!m_buffers) return false;
    m_filledEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_freedEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_head = m_tail = 0;
    m_holding = false;
    m_filled = 0;
    m_stop = false;
    m_readerWaits = m_callerWaits = false;
    if (m_filledEvent && m_freedEvent) m_thread = CreateThread(nullptr, 0, ReaderMain, this, 0, nullptr);
    if (m_thread) return true;
    if (m_filledEvent) CloseHandle(m_filledEvent);
    if (m_freedEvent) CloseHandle(m_freedEvent);
    m_filledEvent = m_freedEvent = nullptr;
    m_buffers.reset();  // Next reads on by itself with a piece of its own
    return false;
}

DWORD WINAPI CReadAhead::ReaderMain(void* self) {
    static_cast<CReadAhead*>(self)->ReaderLoop();
    return 0;
}

void CReadAhead::ReaderLoop() {
    for (;;) {
        if (m_filled.load() == kSlots) {
            while (m_filled.load() > kSlots - kRefill && !m_stop) {
                m_readerWaits = true;
                if (m_filled.load() > kSlots - kRefill && !m_stop) WaitForSingleObject(m_freedEvent, INFINITE);
                m_readerWaits = false;
            }
        }
        if (m_stop) return;
        Slot& slot = m_slots[m_head];
        DWORD got = 0;
        slot.failed = !ReadFile(m_file, SlotData(m_head), kPiece, &got, nullptr);
        slot.length = got;
        m_head = (m_head + 1) % kSlots;
        m_filled.fetch_add(1);
        if (m_callerWaits.load()) SetEvent(m_filledEvent);
        // The end of the file, or a failure: nothing more to read.
        if (slot.failed || got == 0) return;
    }
}

void CReadAhead::End() {
    if (m_thread) {
        m_stop = true;
        SetEvent(m_freedEvent);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_filledEvent);
        CloseHandle(m_freedEvent);
        m_thread = m_filledEvent = m_freedEvent = nullptr;
    }
    m_buffers.reset();
    m_holding = false;
    m_inline = 0;
    m_readerFailed = false;
    m_ended = 0;
    m_file = INVALID_HANDLE_VALUE;
}
