#include "internet/ctlclass/util/ReadAhead.h"

#include <new>

void CReadAhead::Begin(HANDLE file) {
    End();
    m_file = file;
    LARGE_INTEGER zero{}, at{}, size{};
    if (!SetFilePointerEx(file, zero, &at, FILE_CURRENT) || !GetFileSizeEx(file, &size)) return;
    m_at = static_cast<uint64_t>(at.QuadPart);
    // Only a file with something to map past the start is mapped: an empty file cannot be.
    if (static_cast<uint64_t>(size.QuadPart) <= m_at) return;
    m_mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (m_mapping) m_mappedEnd = static_cast<uint64_t>(size.QuadPart);
}

bool CReadAhead::MapAt() {
    Unmap();
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // A view starts at a multiple of the system's allocation granularity.
    const uint64_t grain = info.dwAllocationGranularity ? info.dwAllocationGranularity : 65536;
    const uint64_t start = m_at - m_at % grain;
    const uint64_t length = m_mappedEnd - start < kView ? m_mappedEnd - start : kView;
    m_view = static_cast<const char*>(MapViewOfFile(m_mapping, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                                    static_cast<DWORD>(start), static_cast<SIZE_T>(length)));
    if (!m_view) {
        // The rest is read instead, from where the mapping got to.
        CloseHandle(m_mapping);
        m_mapping = nullptr;
        m_mappedEnd = 0;
        m_seekOwed = true;
        return false;
    }
    m_viewAt = start;
    m_viewLength = length;
    return true;
}

void CReadAhead::Unmap() {
    if (m_view) UnmapViewOfFile(m_view);
    m_view = nullptr;
    m_viewAt = m_viewLength = 0;
}

bool CReadAhead::Next(const char*& data, uint32_t& length) {
    data = nullptr;
    length = 0;
    if (m_file == INVALID_HANDLE_VALUE || m_ended < 0) return false;
    if (m_ended > 0) return true;
    if (m_at < m_mappedEnd && m_mapping) {
        if ((m_view && m_at >= m_viewAt && m_at < m_viewAt + m_viewLength) || MapAt()) {
            const uint64_t left = m_viewAt + m_viewLength - m_at;
            length = static_cast<uint32_t>(left < kPiece ? left : kPiece);
            data = m_view + (m_at - m_viewAt);
            m_at += length;
            if (m_at >= m_mappedEnd) m_seekOwed = true;  // what the file grew by is read
            return true;
        }
    }
    // Past the mapping (or without one): the file is read where the mapping left off.
    Unmap();
    if (m_seekOwed) {
        m_seekOwed = false;
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(m_at);
        if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN)) {
            m_ended = -1;
            return false;
        }
    }
    if (!m_piece) m_piece.reset(new (std::nothrow) char[kPiece]);
    if (!m_piece) return false;
    DWORD got = 0;
    if (!ReadFile(m_file, m_piece.get(), kPiece, &got, nullptr)) {
        m_ended = -1;
        return false;
    }
    if (got == 0) {
        m_ended = 1;
        return true;
    }
    m_at += got;
    data = m_piece.get();
    length = got;
    return true;
}

void CReadAhead::End() {
    Unmap();
    if (m_mapping) CloseHandle(m_mapping);
    m_mapping = nullptr;
    m_piece.reset();
    m_at = m_mappedEnd = 0;
    m_seekOwed = false;
    m_ended = 0;
    m_file = INVALID_HANDLE_VALUE;
}
