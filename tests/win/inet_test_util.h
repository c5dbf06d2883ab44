// Small helpers of the internet component tests: what a raised EInetCore said, the servers'
// ports from the environment, and files read and written whole.
#pragma once

#include "WinPath.h"

#include "classlib/Wait.h"
#include "internet/InetCore.h"
#include "internet/ctlclass/WinsockLib.h"

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const AnsiString& s, std::ostream* os) { *os << '"' << static_cast<const std::string&>(s) << '"'; }

namespace inet_test {

struct Failure {
    int code = 0;
    std::string message;
};

// Runs f; the code and message of the EInetCore it raised, or 0 and "".
template <class F>
Failure Catch(F&& f) {
    try {
        f();
    } catch (const EInetCore& e) {
        return {e.Code, e.Message};
    }
    return {};
}

// The socket library's event notice, for the life of this object: the library's own,
// counting the sockets it took, or none at all, as a library without one answers. Made
// while a component holds the library loaded (a first load binds the entries anew).
class EventNotice {
public:
    enum Kind { Counted, Missing };
    explicit EventNotice(Kind kind) : m_saved(Winsock.WSAEventSelect) {
        s_library = m_saved;
        s_taken = 0;
        Winsock.WSAEventSelect = kind == Counted ? CountedSelect : MissingSelect;
    }
    ~EventNotice() { Winsock.WSAEventSelect = m_saved; }
    EventNotice(const EventNotice&) = delete;
    EventNotice& operator=(const EventNotice&) = delete;
    // Registrations the library took while counted.
    static int Taken() { return s_taken; }

private:
    static int WINAPI CountedSelect(SOCKET s, HANDLE event, long events) {
        const int r = s_library(s, event, events);
        if (r == 0) ++s_taken;
        return r;
    }
    static int WINAPI MissingSelect(SOCKET, HANDLE, long) {
        Winsock.WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    decltype(Winsock.WSAEventSelect) m_saved;
    static inline decltype(Winsock.WSAEventSelect) s_library = nullptr;
    static inline int s_taken = 0;
};

inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
inline uint16_t EnvPort(const char* name) { return static_cast<uint16_t>(std::atoi(Env(name).c_str())); }

// A file of the given name in the temporary folder.
inline std::string TempPath(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + name;
}

inline bool ReadBytes(const std::string& path, std::string& out) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    out.clear();
    char buf[65536];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return true;
}

inline bool WriteBytes(const std::string& path, const std::string& data) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(h);
    return written == data.size();
}

// Waits until what a server sent last (its word before it hangs up, or its reset) has
// reached the component's connection, or the component saw it go; the thread serves its
// messages meanwhile (pump) or not at all. False when nothing came within a minute.
template <class Component>
bool ServerSpokeOrLeft(Component& component, bool pump) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        if (!component.GetConnected()) return true;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(static_cast<SOCKET>(component.GetSocketHandle()), &set);
        timeval now{0, 0};
        if (Winsock.select(0, &set, nullptr, nullptr, &now) > 0) {
            // The close right behind the word: its notices are served by those who pump.
            if (pump) WaitWithMessages(200);
            return true;
        }
        if (pump) WaitWithMessages(20);
        else Sleep(20);
    }
    return false;
}

// The seams between a mail's or an article's text and its attached file: the two go out as
// one body, its line breaks as CR LF, the file on a line of its own, and a dot that begins a
// line of the body doubled (and undone by the server). body is what the server keeps of the
// two, before the line end that closes the message.
struct BodySeam {
    const char* label;
    std::string text, file, body;
};
inline const std::vector<BodySeam>& BodySeams() {
    static const std::vector<BodySeam> seams = {
        {"a text without a line end before a dotted line", "intro", ".dotfirst\r\nrest\r\n",
         "intro\r\n.dotfirst\r\nrest\r\n"},
        {"a text that ends its line", "intro\r\n", ".dotfirst\r\n", "intro\r\n.dotfirst\r\n"},
        {"a CR at the text's end, an LF at the file's start", "ends in CR\r", "\nnext\r\n",
         "ends in CR\r\nnext\r\n"},
        {"a CR at the text's end, a CR LF at the file's start", "ends in CR\r", "\r\nnext",
         "ends in CR\r\n\r\nnext"},
        {"an open line before a file that starts with an empty line", "intro", "\nnext", "intro\r\n\r\nnext"},
        {"an open line before an empty file", "intro", "", "intro"},
        {"no text", "", ".dot\nend", ".dot\r\nend"},
        {"a dot alone on the text's open line", ".", ".\r\n", ".\r\n.\r\n"},
    };
    return seams;
}

}  // namespace inet_test
