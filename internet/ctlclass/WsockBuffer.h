// The line buffer of a socket core: received bytes go straight into its free area, and it
// hands them back cut into lines at a terminator, or as blocks when there is none.
// Pure code: no Windows header.
#pragma once

#include <cstdint>

class CWsockBuffer {
public:
    CWsockBuffer() { Init(); }
    ~CWsockBuffer() { Free(); }
    CWsockBuffer(const CWsockBuffer&) = delete;
    CWsockBuffer& operator=(const CWsockBuffer&) = delete;

    // Empty, no storage, no terminator, both flags off.
    void Init();
    // Releases the storage and the terminator.
    void Free();

    // Capacity n (also the longest line delivered whole; the cores keep it within 16 bits
    // except for a file transfer's data). The same size only empties the
    // buffer. False for n = 0 (a buffer that can hold nothing would never make progress) and
    // when out of memory; the size is then 0.
    bool SetSize(uint32_t n);
    // The terminator bytes; n = 0 is block mode. anyOf: the bytes are a set of characters,
    // and a run of them in terminator order ends a line (CR, LF and CR LF for "\r\n").
    bool SetTerminator(const char* bytes, uint32_t n, bool anyOf = false);
    void SetAnyOf(bool anyOf) { m_anyOf = anyOf; }

    // Drops the held bytes (the capacity stays).
    void Empty();
    // Moves the held bytes to the front of the storage.
    void Compact();

    // Where received bytes go and how many fit; null with room 0 when the buffer is full.
    char* GetFreeArea(uint32_t& room);
    // Adds n bytes written into the free area; false when they do not fit.
    bool Commit(uint32_t n);

    // The next complete line (without its terminator), or in block mode all held bytes.
    // The piece points into the storage and stays valid until the next call on the buffer.
    bool TakeLine(const char*& piece, uint32_t& length);
    // All held bytes as one piece, line or not.
    bool TakeBlock(const char*& piece, uint32_t& length);

    // The storage the buffer reads into.
    const char* Storage() const { return m_lpBuffer; }
    // Puts storage in place of the buffer's own, which it hands back through the same
    // reference: storage from malloc of Capacity() + 1 bytes, every page already written to.
    // Only while nothing is held; false otherwise.
    bool ExchangeStorage(char*& storage);

    uint32_t Capacity() const { return m_lenBuffer; }
    uint32_t Held() const { return m_lenData; }
    bool Full() const { return m_lenBuffer != 0 && m_lenData == m_lenBuffer; }
    bool BlockMode() const { return m_lenTerminator == 0; }
    uint32_t TerminatorLength() const { return m_lenTerminator; }
    const char* Terminator() const { return m_terminator; }
    bool AnyOf() const { return m_anyOf; }

private:
    // Length of the terminator run at the start of bytes (any-of mode), matching the
    // terminator from position from onwards; 0 when the first byte does not continue it.
    uint32_t CountTerminatorRun(const char* bytes, uint32_t n, uint32_t& from) const;
    int FindAnyOf(const char* bytes, uint32_t n) const;
    int FindSequence(const char* bytes, uint32_t n) const;
    void Consume(uint32_t n);

    char* m_lpBuffer;
    uint32_t m_lenBuffer;
    uint32_t m_start;
    uint32_t m_lenData;
    char* m_terminator;
    uint32_t m_lenTerminator;
    bool m_anyOf;
    // The previous line ended on an incomplete terminator run at the end of the held bytes
    // (a CR whose LF has not arrived yet); m_skipFrom is where in the terminator it stopped.
    bool m_pendingSkip;
    uint32_t m_skipFrom;
    // How far into the storage bytes have been written since it was allocated: the memory
    // beyond is still untouched.
    uint32_t m_reached;
};

// How a socket core reads: the loop that fills the line buffer and hands out its pieces,
// apart from the socket so that it can be tested without one.
enum class ReceiveMode {
    Read,   // a read notification: read until the socket has nothing more
    Flush,  // before the core closes: deliver everything held and readable now
    Drain,  // the peer closed: deliver everything that is left
};

class ReceiveHooks {
public:
    virtual ~ReceiveHooks() = default;
    // Reads into the buffer's free area: the byte count, 0 when the peer closed, or a negative
    // socket error code.
    virtual int Read(char* into, uint32_t room) = 0;
    // Hands over one piece; eol is false for a piece that is not a whole line (the buffer ran
    // full, or the connection ended inside a line). A nonzero result stops the loop.
    virtual int Deliver(const char* piece, uint32_t length, bool eol) = 0;
    // Data is wanted (the socket is still open and the core accepts data).
    virtual bool Accepting() = 0;
    // The core was asked to close while it was reading.
    virtual bool ClosePending() = 0;
    // Asked after each kReadBudget bytes read in one go: true stops reading (the action that
    // wants the data is over); the data left is read on the next notification.
    virtual bool GiveWay() { return false; }
};

struct ReceiveResult {
    int code = 0;             // a delivery result or a read error (code of Read, made positive)
    bool readError = false;   // code came from Read
    bool closeNow = false;    // the peer closed, or a close was pending: the caller closes
    bool more = false;        // reading stopped (GiveWay) with data perhaps still waiting
};

// How much one read notification reads between two questions whether to go on.
constexpr uint64_t kReadBudget = 1024 * 1024;

ReceiveResult ReceiveInto(CWsockBuffer& buffer, ReceiveHooks& hooks, ReceiveMode mode);
