#include "internet/ctlclass/WsockBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void CWsockBuffer::Init() {
    m_lpBuffer = nullptr;
    m_lenBuffer = 0;
    m_start = 0;
    m_lenData = 0;
    m_terminator = nullptr;
    m_lenTerminator = 0;
    m_anyOf = false;
    m_pendingSkip = false;
    m_skipFrom = 0;
    m_reached = 0;
}

void CWsockBuffer::Free() {
    std::free(m_lpBuffer);
    std::free(m_terminator);
    m_lpBuffer = nullptr;
    m_terminator = nullptr;
    m_lenBuffer = 0;
    m_lenTerminator = 0;
    m_start = 0;
    m_lenData = 0;
    m_reached = 0;
    m_pendingSkip = false;
}

void CWsockBuffer::Empty() {
    m_start = 0;
    m_lenData = 0;
    m_pendingSkip = false;
}

bool CWsockBuffer::SetSize(uint32_t n) {
    if (n != 0 && n == m_lenBuffer && m_lpBuffer) {
        Empty();
        return true;
    }
    std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_lenBuffer = 0;
    m_reached = 0;
    Empty();
    if (n == 0) return false;
    m_lpBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!m_lpBuffer) return false;
    m_lenBuffer = n;
    return true;
}

bool CWsockBuffer::ExchangeStorage(char*& storage) {
    if (!m_lpBuffer || !storage || m_lenData != 0) return false;
    char* const own = m_lpBuffer;
    m_lpBuffer = storage;
    storage = own;
    m_start = 0;
    m_reached = m_lenBuffer;
    return true;
}

bool CWsockBuffer::SetTerminator(const char* bytes, uint32_t n, bool anyOf) {
    std::free(m_terminator);
    m_terminator = nullptr;
    m_lenTerminator = 0;
    m_pendingSkip = false;
    m_anyOf = anyOf;
    if (n == 0 || !bytes) return true;
    m_terminator = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!m_terminator) return false;
    std::memcpy(m_terminator, bytes, n);
    m_terminator[n] = '\0';
    m_lenTerminator = n;
    return true;
}

void CWsockBuffer::Compact() {
    if (m_start == 0) return;
    if (m_lenData) std::memmove(m_lpBuffer, m_lpBuffer + m_start, m_lenData);
    m_start = 0;
}

namespace {
// The area a read of untouched storage is offered at first.
constexpr uint64_t kFirstReach = 64 * 1024;
}  // namespace

char* CWsockBuffer::GetFreeArea(uint32_t& room) {
    room = 0;
    if (!m_lpBuffer || m_lenData >= m_lenBuffer) {
        Compact();
        return nullptr;
    }
    // The room after the held bytes must reach the end of the storage; when a line taker has
    // left them at the very end, move them to the front first.
    if (m_start + m_lenData >= m_lenBuffer) Compact();
    const uint32_t end = m_start + m_lenData;
    room = m_lenBuffer - end;
    // Storage never written is offered in doubling steps: under Wine a read pays for every
    // page of the area it is offered, however little arrives, and a short transfer into an
    // untouched 1 MB buffer lost a millisecond to that.
    const uint64_t reach = std::max<uint64_t>(kFirstReach, 2ull * m_reached);
    if (end + static_cast<uint64_t>(room) > reach) room = static_cast<uint32_t>(reach - end);
    return m_lpBuffer + end;
}

bool CWsockBuffer::Commit(uint32_t n) {
    if (static_cast<unsigned>(m_start) + m_lenData + n > m_lenBuffer) return false;
    m_lenData = static_cast<uint32_t>(m_lenData + n);
    m_reached = std::max(m_reached, m_start + m_lenData);
    return true;
}

void CWsockBuffer::Consume(uint32_t n) {
    if (n >= m_lenData) {
        m_start = 0;
        m_lenData = 0;
        return;
    }
    m_start = static_cast<uint32_t>(m_start + n);
    m_lenData = static_cast<uint32_t>(m_lenData - n);
}

int CWsockBuffer::FindAnyOf(const char* bytes, uint32_t n) const {
    for (uint32_t i = 0; i < n; ++i)
        if (std::memchr(m_terminator, bytes[i], m_lenTerminator)) return i;
    return -1;
}

int CWsockBuffer::FindSequence(const char* bytes, uint32_t n) const {
    if (n < m_lenTerminator) return -1;
    const unsigned last = static_cast<unsigned>(n) - m_lenTerminator;
    for (unsigned i = 0; i <= last; ++i) {
        if (bytes[i] == m_terminator[0] &&
            std::memcmp(bytes + i, m_terminator, m_lenTerminator) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

uint32_t CWsockBuffer::CountTerminatorRun(const char* bytes, uint32_t n, uint32_t& from) const {
    if (n == 0 || m_lenTerminator == 0) return 0;
    // Where in the terminator this run starts: the first position at or after from whose
    // character is the first byte.
    uint32_t j = from;
    while (j < m_lenTerminator && m_terminator[j] != bytes[0]) ++j;
    if (j == m_lenTerminator) return 0;
    uint32_t count = 0;
    while (count < n && j < m_lenTerminator && bytes[count] == m_terminator[j]) {
        ++count;
        ++j;
    }
    from = j;
    return count;
}

bool CWsockBuffer::TakeLine(const char*& piece, uint32_t& length) {
    piece = nullptr;
    length = 0;
    if (!m_lpBuffer) return false;
    if (m_lenTerminator == 0) return TakeBlock(piece, length);

    if (!m_anyOf) {
        const int k = FindSequence(m_lpBuffer + m_start, m_lenData);
        if (k < 0) {
            Compact();
            return false;
        }
        piece = m_lpBuffer + m_start;
        length = static_cast<uint32_t>(k);
        Consume(static_cast<uint32_t>(k + m_lenTerminator));
        return true;
    }

    for (;;) {
        const char* held = m_lpBuffer + m_start;
        const int k = FindAnyOf(held, m_lenData);
        if (k < 0) {
            // Data that does not continue the held-back terminator ends the skip.
            if (m_lenData) m_pendingSkip = false;
            Compact();
            return false;
        }
        if (m_pendingSkip) {
            m_pendingSkip = false;
            if (k == 0) {
                // The rest of a terminator whose start ended the previous read: only what
                // continues that terminator is skipped, so a following empty line survives.
                uint32_t from = m_skipFrom;
                const uint32_t run = CountTerminatorRun(held, m_lenData, from);
                if (run) {
                    Consume(run);
                    if (m_lenData == 0 && from < m_lenTerminator) {
                        m_pendingSkip = true;
                        m_skipFrom = from;
                    }
                    continue;
                }
            }
        }
        piece = held;
        length = static_cast<uint32_t>(k);
        uint32_t from = 0;
        const uint32_t run =
            CountTerminatorRun(held + k, static_cast<uint32_t>(m_lenData - k), from);
        Consume(static_cast<uint32_t>(k + run));
        if (m_lenData == 0 && from < m_lenTerminator) {
            m_pendingSkip = true;
            m_skipFrom = from;
        }
        return true;
    }
}

bool CWsockBuffer::TakeBlock(const char*& piece, uint32_t& length) {
    piece = nullptr;
    length = 0;
    if (!m_lpBuffer || m_lenData == 0) return false;
    piece = m_lpBuffer + m_start;
    length = m_lenData;
    // The piece stays where it is until the next call; only the counts restart.
    m_start = 0;
    m_lenData = 0;
    return true;
}

namespace {

// Everything held: the complete lines, then the rest as one piece that is not a line.
int DeliverAll(CWsockBuffer& buffer, ReceiveHooks& hooks) {
    const char* piece;
    uint32_t length;
    while (hooks.Accepting() && buffer.TakeLine(piece, length)) {
        const int r = hooks.Deliver(piece, length, true);
        if (r) return r;
    }
    if (hooks.Accepting() && buffer.TakeBlock(piece, length)) return hooks.Deliver(piece, length, false);
    return 0;
}

}  // namespace

ReceiveResult ReceiveInto(CWsockBuffer& buffer, ReceiveHooks& hooks, ReceiveMode mode) {
    ReceiveResult result;
    const char* piece;
    uint32_t length;
    // A buffer without room could never take a byte: reading would spin for ever.
    if (buffer.Capacity() == 0) return result;
    uint64_t read = 0;
    for (;;) {
        if (!hooks.Accepting()) return result;
        while (buffer.TakeLine(piece, length)) {
            const int r = hooks.Deliver(piece, length, true);
            if (r) {
                result.code = r;
                return result;
            }
            if (!hooks.Accepting()) return result;
        }
        uint32_t room = 0;
        char* area = buffer.GetFreeArea(room);
        if (!area) {
            // Full without a line end: the line is longer than the buffer; it goes out in
            // pieces of the buffer's size.
            if (buffer.TakeBlock(piece, length)) {
                const int r = hooks.Deliver(piece, length, false);
                if (r) {
                    result.code = r;
                    return result;
                }
            }
            continue;
        }
        if (mode == ReceiveMode::Read && hooks.ClosePending()) {
            result.closeNow = true;
            return result;
        }
        if (mode == ReceiveMode::Read && read >= kReadBudget) {
            // A peer that sends as fast as we read would keep us here for ever: now and then
            // we ask whether the action is over (its deadline, an interrupt, a stop request).
            if (hooks.GiveWay()) {
                result.more = true;
                return result;
            }
            read = 0;
        }
        const int n = hooks.Read(area, room);
        if (n > 0) {
            buffer.Commit(static_cast<uint32_t>(n) > room ? room : static_cast<uint32_t>(n));
            read += static_cast<uint32_t>(n);
            continue;
        }
        if (n == 0 || mode != ReceiveMode::Read) {
            result.code = DeliverAll(buffer, hooks);
            if (n == 0 && mode != ReceiveMode::Flush) result.closeNow = mode == ReceiveMode::Read;
            if (n < 0 && !result.code && mode == ReceiveMode::Drain) {
                result.code = -n;
                result.readError = true;
            }
            return result;
        }
        result.code = -n;
        result.readError = true;
        return result;
    }
}
