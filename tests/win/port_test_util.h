// Helpers of the TCP port and Telnet tests: the peers' ports from with_port_servers.py, and a
// wait that runs the thread's messages (the components' events come from them).
#pragma once

#include "classlib/Wait.h"

#include <cstdint>
#include <cstdlib>
#include <functional>

inline uint16_t PeerPort(const char* name) {
    const char* v = std::getenv(name);
    return v ? static_cast<uint16_t>(std::atoi(v)) : 0;
}

inline bool WaitUntil(const std::function<bool()>& done, DWORD ms = 60000) {
    return WaitWithMessages(ms, done) == WaitResult::Done;
}
