// Writes a download's file behind its reads, on a thread of its own, so that the next piece
// comes from the socket while the last one goes to the file. Under Wine a 1 MB write costs
// about half as much as the read that brought it, and the reading thread then only reads.
//
// A piece read into the whole of a line buffer is not copied: the buffer's storage goes to the
// writer as it is and the buffer reads on into storage of the writer's, of the same size. The
// first pieces of a file are written by the caller itself: a short download would not repay
// the thread.
#pragma once

#include "internet/ctlclass/WsockBuffer.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

class CWriteBehind {
public:
    CWriteBehind() = default;
    ~CWriteBehind() { End(); }
    CWriteBehind(const CWriteBehind&) = delete;
    CWriteBehind& operator=(const CWriteBehind&) = delete;

    // Writes to file from its present position on (it stays the caller's: Finish or End
    // before closing it).
    void Begin(HANDLE file);
    // Writes length bytes at data, which is either the whole of what buffer holds, just taken
    // from it (its storage then changes), or any other bytes. False once a write failed,
    // this one or an earlier one: the file is not whole.
    bool Write(CWsockBuffer& buffer, const char* data, uint32_t length);
    // Waits until every piece is in the file and stops the thread; false when a write failed.
    bool Finish();
    // Stops; what is not written yet is dropped. Harmless when nothing began.
    void End();

    // Bytes written by the caller before the thread starts. The thread and its eight pieces of
    // storage cost more than they save on a file of a few megabytes: started past the first
    // 2 MB, a 5 MB download ran at half the speed of a plain blocking loop, past 8 MB at 0.7
    // to 0.8 of it.
    static constexpr uint64_t kInlineBytes = 8 * 1024 * 1024;

private:
    static DWORD WINAPI WriterMain(void* self);
    void WriterLoop();
    bool StartWriter(uint32_t pieceSize);
    void StopWriter();
    char* TakeFreeStorage();
    void QueuePiece(char* storage, uint32_t length);

    static constexpr unsigned kSlots = 8;
    // A writer that found nothing to write writes on only once this many pieces wait (or the
    // file is to be finished): one signal then brings several. Faster than the socket, the
    // writer is nearly always waiting, and a signal a piece would cost the reading thread a
    // call to the Wine server every piece.
    static constexpr unsigned kBatch = kSlots / 2;
    struct Piece {
        char* data = nullptr;
        uint32_t length = 0;
    };

    HANDLE m_file = INVALID_HANDLE_VALUE;
    uint64_t m_inline = 0;           // bytes written so far without the thread
    bool m_writerFailed = false;     // no thread could start (memory, thread): write inline
    bool m_failed = false;           // a write by the caller failed
    uint32_t m_pieceSize = 0;        // the size of every storage (a line buffer's capacity)
    char* m_storage[kSlots] = {};    // the storage made for the thread
    unsigned m_published = 0;        // how much of it the thread has made ready (m_free)
    HANDLE m_thread = nullptr;
    HANDLE m_queuedEvent = nullptr;  // the caller queued a piece, or the thread is to end
    HANDLE m_freedEvent = nullptr;   // the thread gave storage back
    // Pieces to write, in order: the caller adds at m_queueHead, the thread takes at m_queueTail.
    Piece m_queue[kSlots];
    unsigned m_queueHead = 0;
    unsigned m_queueTail = 0;
    std::atomic<unsigned> m_queued{0};
    // Storage ready for the next read: the thread adds at m_freeHead, the caller takes at
    // m_freeTail.
    char* m_free[kSlots] = {};
    unsigned m_freeHead = 0;
    unsigned m_freeTail = 0;
    std::atomic<unsigned> m_freeCount{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_draining{false};  // Finish waits: every piece is written, batch or not
    std::atomic<bool> m_threadFailed{false};  // a write by the thread failed
    // A side about to wait says so: the other signals only then (under Wine every signal is
    // a call to the Wine server). Each sets its flag before it looks at the count once more,
    // and the other changes the count before it looks at the flag, so no signal that is
    // needed is missed.
    std::atomic<bool> m_writerWaits{false};
    std::atomic<bool> m_callerWaits{false};
};
