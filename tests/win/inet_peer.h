// A loopback TCP peer for the socket core tests: it listens on 127.0.0.1, accepts a
// connection (or a given number, one after the other) on its own thread and plays a script written as a function. It uses the
// system's sockets directly (the cores under test use their own binding).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class PeerConnection {
public:
    virtual ~PeerConnection() = default;
    // False when not all of it went: the client has gone.
    virtual bool Send(const std::string& bytes) = 0;
    // One line without its CR LF; "" when the connection ended first.
    virtual std::string ReadLine() = 0;
    // Everything up to the client's close.
    virtual std::string ReadAll() = 0;
    // Graceful close, or a reset.
    virtual void Close() = 0;
    virtual void Reset() = 0;
    virtual void Sleep(unsigned ms) = 0;
};

class LoopbackPeer {
public:
    // The script plays each of `connections` connections, one after the other.
    explicit LoopbackPeer(std::function<void(PeerConnection&)> script, unsigned connections = 1);
    ~LoopbackPeer();  // waits for the script to end
    uint16_t Port() const;
    // Whether the script ran to its end (it stops at the first failed read or send).
    bool Finished();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// A loopback port where nobody listens.
uint16_t ClosedLoopbackPort();
