#include "internet/ctlclass/EncoderStreams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Copies from src (avail bytes) into piece, which holds copied bytes of at most count, up to
// and including the first line feed. In text mode a CR that would be the last byte of a full
// piece is left for the next one, so that a CR LF is never split between pieces (it would
// come back as a stray CR). Returns the bytes taken from src; done when the piece is complete.
uint32_t TakeLinePiece(const char* src, uint32_t avail, char* piece, uint32_t& copied, uint32_t count,
                       bool binary, bool& done) {
    const uint32_t want = std::min(avail, count - copied);
    const void* lf = std::memchr(src, '\n', want);
    uint32_t take = lf ? static_cast<uint32_t>(static_cast<const char*>(lf) - src) + 1 : want;
    done = lf != nullptr || copied + take == count;
    if (!lf && done && !binary && take > 0 && src[take - 1] == '\r' && copied + take > 1) --take;
    std::memcpy(piece + copied, src, take);
    copied += take;
    return take;
}

// The end of a piece: a final CR LF becomes a line feed in text mode, and the piece is
// zero-terminated. Returns the count the reader gets: in text mode a 0x1A that ends the whole
// input (the old end-of-file mark) is left out of it; one inside the data is data.
uint32_t FinishPiece(char* piece, uint32_t copied, bool binary, bool atEnd) {
    if (!binary && copied >= 2 && piece[copied - 2] == '\r' && piece[copied - 1] == '\n') {
        piece[copied - 2] = '\n';
        --copied;
    }
    piece[copied] = '\0';
    if (!binary && atEnd && copied && piece[copied - 1] == '\x1A') return copied - 1;
    return copied;
}

const char* Extension(TFmt format) {
    switch (format) {
    case fmtUUEncode: return ".UUE";
    case fmtBASE64: return ".B64";
    default: return ".Q_P";
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MyStream

MyStream::~MyStream() {
    if (!Success || !ProgressStep || !Processed || !Owner) return;
    while (NextThreshold <= 100) {
        Owner->OnProgress(NextThreshold);
        NextThreshold = static_cast<uint16_t>(NextThreshold + ProgressStep);
    }
    if (100 % ProgressStep) Owner->OnProgress(100);
}

int MyStream::Write(const char* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (PutChar(static_cast<uint8_t>(data[i]))) return Error;
    return Error;
}

void MyStream::Advance(uint32_t count) {
    Processed += count;
    if (!ProgressStep || !Owner) return;
    // In 64 bits: processed * 100 passes 32 bits from 42.9 MB on.
    uint64_t percent = Total ? static_cast<uint64_t>(Processed) * 100 / Total : 0;
    if (percent > 100) percent = 100;
    while (percent >= NextThreshold) {
        const uint16_t threshold = NextThreshold;
        NextThreshold = static_cast<uint16_t>(NextThreshold + ProgressStep);
        Owner->OnProgress(threshold);
    }
}

// ---------------------------------------------------------------------------------------------
// MyFileStream

MyFileStream::MyFileStream(uint16_t* counter, bool overwrite, TFmt format, ProgressSink* owner,
                           uint16_t progressStep)
    : MyStream(owner, progressStep), m_counter(counter), m_format(format) {
    Overwrite = overwrite;
}

MyFileStream::~MyFileStream() {
    if (m_writing && m_file != encfile::kNoFile) Flush();
    encfile::Close(m_file);
    std::free(m_buffer);
}

int MyFileStream::PartName(uint32_t number, std::string& name) const {
    if (!m_partDigits) return 0;  // name stays the one given
    // Built piece by piece: the user's folder and prefix may hold any character, "%" too.
    std::string digits = std::to_string(number);
    if (digits.size() < m_partDigits) digits.insert(0, m_partDigits - digits.size(), '0');
    name = m_prefix + digits + Extension(m_format);
    return name.size() > kMaxStreamName ? ncBadName : 0;
}

int MyFileStream::OpenFile(const std::string& name) {
    m_current = name;
    // A name that ends in a folder names no file.
    const size_t cut = name.find_last_of("/\\:");
    const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (last.empty() || last == "." || last == "..") return m_writing ? ncCreate : ncOpenRead;
    if (m_writing) {
        encfile::CreateFailure why;
        m_file = encfile::Create(name.c_str(), Overwrite, why);
        if (m_file == encfile::kNoFile) return why == encfile::CreateFailure::Exists && !Overwrite ? ncExists : ncCreate;
        return 0;
    }
    m_file = encfile::OpenRead(name.c_str());
    return m_file == encfile::kNoFile ? ncOpenRead : 0;
}

int MyFileStream::Allocate(uint32_t size) {
    // Larger files go through in pieces of this size: a buffer as large as the file only
    // costs page faults and cache (measured: Base64 of 100 MB ran 40% slower with one), and
    // a few dozen calls per 100 MB cost nothing even under Wine.
    constexpr uint32_t kLargestBuffer = 4u << 20;
    if (size < 1024) size = 1024;
    if (size > kLargestBuffer) size = kLargestBuffer;
    for (;;) {
        m_buffer = static_cast<char*>(std::malloc(size));
        if (m_buffer) break;
        size /= 2;
        if (size < 2048) return ncOutOfMemory;
    }
    m_bufferSize = size;
    return 0;
}

int MyFileStream::Open(const char* name, StreamAccess access, bool binary, uint32_t sizeHint) {
    if (std::strlen(name) > kMaxStreamName) return ncBadName;
    Binary = binary;
    m_writing = access == saWrite;
    std::string first = name;
    const char* mark = m_counter ? std::strchr(name, '?') : nullptr;
    if (mark) {
        m_prefix.assign(name, mark);
        m_partDigits = static_cast<uint16_t>(std::strspn(mark, "?"));
        if (const int r = PartName(*m_counter, first)) return r;
    }
    if (const int r = OpenFile(first)) return r;
    uint32_t bufferSize = sizeHint;
    if (!m_writing) {
        const int64_t size = encfile::Size(m_file);
        bufferSize = size > 0 ? static_cast<uint32_t>(std::min<int64_t>(size, 0xFFFFFFFE)) : 0;
        // The input's total is every part's size: progress runs over the whole series.
        uint64_t total = size > 0 ? static_cast<uint64_t>(size) : 0;
        if (m_partDigits) {
            std::string next;
            for (uint32_t n = *m_counter + 1u; n <= 0xFFFF; ++n) {
                if (PartName(n, next)) break;
                const encfile::Handle h = encfile::OpenRead(next.c_str());
                if (h == encfile::kNoFile) break;
                const int64_t s = encfile::Size(h);
                encfile::Close(h);
                if (s > 0) total += static_cast<uint64_t>(s);
            }
        }
        Total = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
    }
    return Allocate(bufferSize);
}

uint32_t MyFileStream::Read(char* buffer, uint32_t count) {
    uint32_t copied = 0;
    while (copied < count && m_file != encfile::kNoFile) {
        if (m_position == m_held) {
            const int64_t n = encfile::Read(m_file, m_buffer, m_bufferSize);
            m_position = m_held = 0;
            if (n < 0) Fail(ncRead);
            if (n <= 0) break;
            m_held = static_cast<uint32_t>(n);
        }
        const uint32_t n = std::min(count - copied, m_held - m_position);
        std::memcpy(buffer + copied, m_buffer + m_position, n);
        m_position += n;
        copied += n;
    }
    Advance(copied);
    return copied;
}

uint32_t MyFileStream::ReadLine(char* buffer, uint32_t count) {
    uint32_t copied = 0;
    bool done = false;
    while (!done && count && m_file != encfile::kNoFile) {
        if (m_position == m_held) {
            if (Processed + copied >= Total) break;
            const int64_t n = encfile::Read(m_file, m_buffer, m_bufferSize);
            m_position = m_held = 0;
            if (n < 0) {
                Fail(ncRead);
                buffer[0] = '\0';
                return 0;
            }
            if (n == 0) {
                // The end of one part: on to the next, if there is one.
                if (NextPart()) break;
                continue;
            }
            m_held = static_cast<uint32_t>(n);
        }
        m_position += TakeLinePiece(m_buffer + m_position, m_held - m_position, buffer, copied, count, Binary, done);
    }
    Advance(copied);
    return FinishPiece(buffer, copied, Binary, Processed >= Total);
}

int MyFileStream::NextPart() {
    if (m_writing) {
        WriteBuffer();
        Processed = 0;
    } else {
        m_position = m_held = 0;
    }
    encfile::Close(m_file);
    m_file = encfile::kNoFile;
    if (!m_partDigits || !m_counter || *m_counter == 0xFFFF) return ncNoMoreParts;
    std::string name;
    if (const int r = PartName(*m_counter + 1u, name)) return m_writing ? r : ncNoMoreParts;
    ++*m_counter;
    if (m_writing) {
        if (const int r = OpenFile(name)) return r;
        return Error;
    }
    if (OpenFile(name)) {
        --*m_counter;  // it names the last part that exists
        return ncNoMoreParts;
    }
    return Error;
}

void MyFileStream::WriteBuffer() {
    if (!m_held) return;
    if (m_file == encfile::kNoFile || !encfile::Write(m_file, m_buffer, m_held)) Fail(ncWrite);
    m_held = 0;
}

void MyFileStream::Append(const char* data, uint32_t count) {
    Processed += count;
    Total += count;
    while (count) {
        const uint32_t n = std::min(count, m_bufferSize - m_held);
        std::memcpy(m_buffer + m_held, data, n);
        m_held += n;
        data += n;
        count -= n;
        if (m_held == m_bufferSize) WriteBuffer();
    }
}

int MyFileStream::PutChar(uint8_t byte) {
    if (!m_buffer) {
        Fail(ncWrite);
        return Error;
    }
    if (byte == '\n' && !Binary) {
        Append("\r\n", 2);
    } else {
        const char c = static_cast<char>(byte);
        Append(&c, 1);
    }
    return Error;
}

int MyFileStream::Write(const char* data, uint32_t count) {
    if (!m_buffer) {
        Fail(ncWrite);
        return Error;
    }
    if (Binary) {
        Append(data, count);
        return Error;
    }
    while (count) {
        const void* lf = std::memchr(data, '\n', count);
        const uint32_t run = lf ? static_cast<uint32_t>(static_cast<const char*>(lf) - data) : count;
        Append(data, run);
        if (!lf) break;
        Append("\r\n", 2);
        data += run + 1;
        count -= run + 1;
    }
    return Error;
}

int MyFileStream::Flush() {
    WriteBuffer();
    return Error;
}

// ---------------------------------------------------------------------------------------------
// MyStringStream

MyStringStream::MyStringStream(const char* data, uint32_t length, ProgressSink* owner, uint16_t progressStep)
    : MyStream(owner, progressStep), m_data(data) {
    Total = length;
    if (owner) Advance(0);
}

MyStringStream::MyStringStream(std::string& target, uint32_t capacity) : MyStream(nullptr, 0), m_target(&target) {
    Total = capacity;
}

int MyStringStream::Open(const char*, StreamAccess, bool binary, uint32_t) {
    Binary = binary;
    return 0;
}

uint32_t MyStringStream::Read(char* buffer, uint32_t count) {
    if (!m_data) return 0;
    const uint32_t n = std::min(count, Total - m_position);
    std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    Advance(n);
    return n;
}

uint32_t MyStringStream::ReadLine(char* buffer, uint32_t count) {
    uint32_t copied = 0;
    if (m_data && count) {
        bool done = false;
        m_position += TakeLinePiece(m_data + m_position, Total - m_position, buffer, copied, count, Binary, done);
    }
    Advance(copied);
    return FinishPiece(buffer, copied, Binary, m_position >= Total);
}

int MyStringStream::PutChar(uint8_t byte) {
    if (!m_target || Processed >= Total) {
        Fail(ncNoSpace);
        return Error;
    }
    if (byte == '\n' && !Binary && Processed + 2 <= Total) {
        m_target->append("\r\n", 2);
        Processed += 2;
        return Error;
    }
    m_target->push_back(static_cast<char>(byte));
    ++Processed;
    // A line feed that had room only for itself: the output is cut here.
    if (byte == '\n' && !Binary) Fail(ncNoSpace);
    return Error;
}

int MyStringStream::Write(const char* data, uint32_t count) {
    if (!Binary) return MyStream::Write(data, count);
    if (!m_target) {
        Fail(ncNoSpace);
        return Error;
    }
    const uint32_t room = Total - std::min(Processed, Total);
    const uint32_t n = std::min(count, room);
    m_target->append(data, n);
    Processed += n;
    if (n < count) Fail(ncNoSpace);
    return Error;
}
