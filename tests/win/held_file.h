// A file held open by a second program, as a viewer, a backup tool or a virus scanner holds a
// file the user keeps: file_peer opens it to read, sharing as asked (reading only unless told
// otherwise), until Release.
#pragma once

#include "ChildProcess.h"
#include "RefusalHook.h"

#include <windows.h>

#include <memory>
#include <string>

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
    // Lets go once a replace in this process has found the file held and waits to try again,
    // from a thread of its own.
    void ReleaseWhenRefused();
    // After ReleaseWhenRefused, once the replace has ended: whether the hold was let go on its
    // refusal (false: the replace never waited for the holder, and the hold tested nothing).
    bool ReleasedOnRefusal();

private:
    std::unique_ptr<OnRefusal> m_onRefusal;
    std::unique_ptr<ChildProcess> m_peer;
    HANDLE m_release = nullptr;
    bool m_held = false;
};
