// Hands an upload's file to its sends in pieces, read by the system through views of the file
// mapped into memory: a send copies each byte once, from the system's cache into the socket,
// where a read into a buffer of our own copies it twice. Measured under Wine, the read and the
// send of each piece were the two largest costs of an upload; a thread that read ahead into a
// ring of buffers took the read off the sending thread, but its buffers left the processor's
// cache before they were sent, and the sends then cost more than the reads saved.
//
// What cannot be mapped (an empty file, a device, a view the address space has no room for)
// is read into a piece of our own, and so is whatever a file grew by after the upload began.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

class CReadAhead {
public:
    CReadAhead() = default;
    ~CReadAhead() { End(); }
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // The largest piece Next hands out.
    static constexpr uint32_t kPiece = 1024 * 1024;

    // Reads file from its present position on (it stays the caller's: End before closing it).
    void Begin(HANDLE file);
    // The next piece of the file (length 0 at its end), valid until the next call of Next or
    // End. False when the file could not be read, or out of memory.
    bool Next(const char*& data, uint32_t& length);
    // Stops reading: the views and the mapping are let go. Harmless when nothing began.
    void End();

private:
    // The part of the file mapped at a time: a view costs a few calls to the Wine server, and
    // a process of 32 bits finds room for one of this size even when its memory is crowded.
    static constexpr uint64_t kView = 16 * 1024 * 1024;

    // Maps the view that holds m_at; false (the mapping dropped) when it cannot be mapped.
    bool MapAt();
    void Unmap();

    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr;
    uint64_t m_at = 0;         // where in the file the next piece starts
    uint64_t m_mappedEnd = 0;  // the file's size when the upload began: the end of what is mapped
    const char* m_view = nullptr;
    uint64_t m_viewAt = 0, m_viewLength = 0;
    bool m_seekOwed = false;   // reads take over from the mapping: the file's position goes to m_at
    int m_ended = 0;           // 1 at the end of the file, -1 after a failure
    std::unique_ptr<char[]> m_piece;  // reads of what is not mapped
};
