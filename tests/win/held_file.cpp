/*
 * Runs file_peer's hold command as a child process and waits until it signals that it holds the
 * file, or until it exits without doing so. Each instance gets its own event name, built from the
 * process id and a shared counter, so holders never share events. Release sets that event and
 * waits for the child to end. ReleaseWhenRefused gives a refusal hook a callback that calls
 * Release.
 */
#include "held_file.h"

HeldFile::HeldFile(const std::string& path, const std::string& share) {
    static LONG serial = 0;
    const std::string event =
        "tv_held_file_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(InterlockedIncrement(&serial));
    m_release = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, (event + ".held").c_str());
    m_peer.reset(new ChildProcess(ChildProcess::Beside("file_peer.exe"), "hold \"" + path + "\" " + share + " " + event));
    if (m_release && held && m_peer->Started()) {
        const HANDLE both[2] = {held, m_peer->Handle()};
        // Only the held event, at index 0, yields WAIT_OBJECT_0; a peer that exits first or takes
        // over 60 s leaves Held false.
        m_held = WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
    }
    if (held) CloseHandle(held);
}

void HeldFile::Release() {
    if (m_release) SetEvent(m_release);
    if (m_peer && m_peer->Started()) m_peer->Wait(60000);
    m_held = false;
}

void HeldFile::ReleaseWhenRefused() { m_onRefusal.reset(new OnRefusal("move", [this] { Release(); })); }

bool HeldFile::ReleasedOnRefusal() { return m_onRefusal && m_onRefusal->Join(); }

HeldFile::~HeldFile() {
    // The hook's callback uses this object, so the hook goes before Release and the members.
    m_onRefusal.reset();
    Release();
}
