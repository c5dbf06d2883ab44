// A file held open by a second program, as a viewer, a backup tool or a virus scanner holds a
// file the user keeps: file_peer opens it to read, sharing as asked (reading only unless told
// otherwise), until Release.
#pragma once

#include "ChildProcess.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class HeldFile {
public:
    // Returns once the file is held (Held), or the peer could not hold it. share: what the
    // holder lets others do meanwhile (letters r, w, d; "-" for nothing).
    explicit HeldFile(const std::string& path, const std::string& share = "r");
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Held() const { return m_held; }
    // Lets go of the file and waits until the peer has ended; harmless when done already.
    // Safe from any thread.
    void Release();
    // Lets go once this process has found a file held and waits to try again (a replace of
    // it that waits for the reader), from a thread of its own. The refusals are seen through
    // the refusal hook, which this file owns until it is let go of.
    void ReleaseWhenRefused();

private:
    std::atomic<unsigned long> m_refusals{0};
    std::thread m_releaser;
    std::unique_ptr<ChildProcess> m_peer;
    HANDLE m_release = nullptr;
    bool m_held = false;
};
