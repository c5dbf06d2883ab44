// Reads an upload's file ahead on a thread of its own, so that the next piece comes from the
// file while the last one goes out through the socket. Under Wine a read from the file costs
// about half as much as sending it, and the sending thread then only sends.
//
// The pieces are read into a ring of a few buffers and sent from there, not copied. The first
// pieces of a file are read by the caller itself: a short upload would not repay the thread.
#pragma once

#include <windows.h>

#include <atomic>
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
    static DWORD WINAPI ReaderMain(void* self);
    void ReaderLoop();
    bool StartReader();

    static constexpr unsigned kSlots = 8;
    // A reader that found the ring full reads on only once the caller has taken this many
    // pieces: one signal then refills several slots. Faster than the socket, the reader is
    // nearly always waiting, and a signal a piece cost the sending thread a fifth of its time.
    static constexpr unsigned kRefill = kSlots / 2;
    // Pieces read by the caller before the reader starts. The thread and its ring cost more
    // than they save on a file of a few megabytes: started after the first two pieces, a 5 MB
    // upload ran at 0.5 to 0.6 of the speed of a plain blocking loop, after eight at 0.75 to
    // 0.9 of it.
    static constexpr unsigned kInlinePieces = 8;
    struct Slot {
        uint32_t length = 0;
        bool failed = false;
    };
    char* SlotData(unsigned slot) const { return m_buffers.get() + static_cast<size_t>(slot) * kPiece; }

    HANDLE m_file = INVALID_HANDLE_VALUE;
    unsigned m_inline = 0;  // full pieces read so far without the reader
    bool m_readerFailed = false;  // no reader could start (memory, thread): read inline to the end
    std::unique_ptr<char[]> m_buffers;  // one piece before the reader starts, kSlots after
    HANDLE m_thread = nullptr;
    HANDLE m_filledEvent = nullptr;  // the reader filled a slot
    HANDLE m_freedEvent = nullptr;   // the caller gave a slot back, or the reader is to end
    Slot m_slots[kSlots];
    unsigned m_head = 0;      // the next slot the reader fills
    unsigned m_tail = 0;      // the slot the caller has (or takes next)
    bool m_holding = false;   // the caller holds slot m_tail
    int m_ended = 0;          // the reader is done: 1 at the end of the file, -1 after a failure
    std::atomic<unsigned> m_filled{0};
    std::atomic<bool> m_stop{false};
    // A side about to wait says so: the other signals only then (under Wine every signal is
    // a call to the Wine server, two a piece otherwise). Each sets its flag before it looks
    // at the count once more, and the other changes the count before it looks at the flag,
    // so no signal that is needed is missed.
    std::atomic<bool> m_readerWaits{false};
    std::atomic<bool> m_callerWaits{false};
};
