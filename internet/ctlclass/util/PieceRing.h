// A ring of pieces of a transfer's file, handed between the thread that moves the transfer's
// data and a thread of the ring's own that reads or writes the file: an upload's file is read
// ahead of its sends, a download's written behind its reads. One side fills pieces, the other
// empties them, each waiting only when the ring is full or empty; the ring's thread works in
// batches, so that one signal brings it several pieces (under Wine every signal is a call to
// the Wine server). Which side the thread takes, and what it does with a piece, is the user's.
#pragma once

#include "classlib/Thread.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CPieceRing {
public:
    static constexpr unsigned kSlots = 8;
    // The ring's thread waits until this many pieces (or this much room) are there before it
    // works on: faster than the socket, it would otherwise cost the other side a signal a piece.
    static constexpr unsigned kBatch = kSlots / 2;
    // What a transfer moves by itself before the ring and its thread pay: on a file of a few
    // megabytes the thread and its eight pieces of storage cost more than they save (started
    // past the first 2 MB, a 5 MB download ran at half the speed of a plain blocking loop,
    // past 8 MB at 0.7 to 0.8 of it).
    static constexpr uint64_t kInlineBytes = 8 * 1024 * 1024;

    struct Piece {
        char* data = nullptr;   // storage of the ring's piece size and a byte more
        uint32_t length = 0;
        bool failed = false;    // the thread could not read it (the ring ends after it)
    };
    enum class ThreadSide {
        Fills,    // the thread fills pieces (reads ahead), the caller empties them
        Empties,  // the caller fills pieces, the thread empties them (writes behind)
    };
    // The thread's work on one piece: fill it (false: the file could not be read, and the
    // piece is marked failed; a length of 0 is the end of the file) or empty it (false: the
    // write failed). Either ends the thread's work, with the ring left as it is.
    using Work = std::function<bool(Piece&)>;

    CPieceRing();
    ~CPieceRing();
    CPieceRing(const CPieceRing&) = delete;
    CPieceRing& operator=(const CPieceRing&) = delete;

    // Makes the storage and starts the thread; false (nothing left behind) when either fails.
    bool Start(ThreadSide side, uint32_t pieceSize, Work work);
    bool Running() const { return m_thread != nullptr; }
    uint32_t PieceSize() const { return m_pieceSize; }

    // The caller's side. Take waits for the next piece to work on (a filled one, or room to
    // fill one); it returns null once the ring is stopped, when the thread has ended and
    // nothing more will come, or when the caller's thread is asked to stop (its stop event,
    // classlib/Wait.h). Give hands the piece taken to the other side.
    Piece* Take();
    void Give();

    // Waits until the thread has emptied every piece given to it (Empties only); false when
    // one of them failed, or when the caller's thread is asked to stop first.
    bool Drain();
    // The thread's work failed (its file is not whole, or could not be read).
    bool Failed() const { return m_failed.load(); }
    // Asks the thread to end, waits for it and frees the storage; what is not moved yet is
    // dropped. Harmless when nothing runs.
    void Stop();

    // Pieces of storage that rings hold at the moment, all rings together: every stop frees
    // what its ring made (a piece's storage the caller exchanged for its own is then freed
    // in its place, and the caller frees the one it took).
    static long HeldStorage() { return s_held.load(); }

private:
    class Worker;
    void ThreadLoop();
    void WorkLoop();
    // The thread's side: the next piece to work on (null once stopped), and handing it over.
    Piece* ThreadTake();
    void ThreadGive();
    void Wake(HANDLE event, const std::atomic<bool>& waits);
    // The caller waits for the thread's signal; false when its own thread is asked to stop.
    bool CallerWait();
    void FreeStorage();

    // The pieces in order. m_full counts the pieces filled and not yet emptied; the filling
    // side works at m_fillAt, the emptying side at m_emptyAt.
    Piece m_pieces[kSlots];
    std::atomic<unsigned> m_full{0};
    unsigned m_fillAt = 0;
    unsigned m_emptyAt = 0;
    ThreadSide m_side = ThreadSide::Fills;
    uint32_t m_pieceSize = 0;
    Work m_work;
    std::unique_ptr<Worker> m_thread;
    HANDLE m_callerEvent = nullptr;  // the thread gave a piece (or ended)
    HANDLE m_threadEvent = nullptr;  // the caller gave a piece, or the thread is to end
    bool m_callerHolds = false;      // the caller has taken a piece and not given it yet
    // The storage the thread has not yet touched: under Wine a read into untouched memory
    // pays for each page on the reading thread, so a writer's thread writes every page of a
    // piece before the caller reads into it.
    unsigned m_untouched = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_draining{false};  // every piece is to be emptied, batch or not
    std::atomic<bool> m_ended{false};     // the thread's work is over
    std::atomic<bool> m_failed{false};
    // A side about to wait says so, and the other signals only then. Each sets its flag before
    // it looks at the count once more, and the other changes the count before it looks at the
    // flag, so no signal that is needed is missed.
    std::atomic<bool> m_callerWaits{false};
    std::atomic<bool> m_threadWaits{false};
    std::atomic<unsigned> m_threadNeeds{0};  // what the waiting thread waits for (see ThreadTake)

    static std::atomic<long> s_held;
};
