/*
 * Starts the system's sockets once per process and binds a listener to a port the system picks on
 * 127.0.0.1. A worker thread accepts connections one after the other and plays the script on a
 * Conn for each. The destructor joins that thread before closing the listener. ClosedLoopbackPort
 * binds a socket, notes its port and closes it.
 */
#include "inet_peer.h"

#include <winsock2.h>

#include <atomic>
#include <thread>

namespace {

struct WsaOnce {
    WsaOnce() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
};

// As a function-local static, WSAStartup runs once, even with several threads; no matching cleanup
// is made.
void EnsureWsa() { static WsaOnce once; }

class Conn : public PeerConnection {
public:
    explicit Conn(SOCKET s) : m_s(s) {}
    ~Conn() override { Close(); }
    bool Send(const std::string& bytes) override {
        size_t done = 0;
        while (done < bytes.size()) {
            // send may take only part of the bytes, so the loop sends the rest; 0 or an error
            // means the client has gone.
            const int n = send(m_s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    std::string ReadLine() override {
        std::string line;
        char c;
        // Reading one byte at a time consumes nothing past the line end; "OK\r\n" gives "OK", and
        // a close or timeout returns what came so far.
        while (recv(m_s, &c, 1, 0) == 1) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            line += c;
        }
        return line;
    }
    std::string ReadAll() override {
        std::string all;
        char buf[4096];
        int n;
        while ((n = recv(m_s, buf, sizeof buf, 0)) > 0) all.append(buf, static_cast<size_t>(n));
        return all;
    }
    void Close() override {
        if (m_s != INVALID_SOCKET) closesocket(m_s);
        m_s = INVALID_SOCKET;
    }
    void Reset() override {
        if (m_s == INVALID_SOCKET) return;
        // Linger on with a zero timeout makes closesocket abort the connection with a reset
        // instead of a graceful close.
        linger l{1, 0};
        setsockopt(m_s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
        Close();
    }
    void Sleep(unsigned ms) override { ::Sleep(ms); }

private:
    SOCKET m_s;
};

}  // namespace

struct LoopbackPeer::Impl {
    SOCKET listener = INVALID_SOCKET;
    uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> finished{false};
};

LoopbackPeer::LoopbackPeer(std::function<void(PeerConnection&)> script, unsigned connections) : m(new Impl) {
    EnsureWsa();
    m->listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m->listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m->listener, 1);
    int len = sizeof a;
    // The address was bound with port 0, so getsockname reads back the port the system chose.
    getsockname(m->listener, reinterpret_cast<sockaddr*>(&a), &len);
    m->port = ntohs(a.sin_port);
    Impl* impl = m.get();
    m->thread = std::thread([impl, script, connections] {
        for (unsigned i = 0; i < connections; ++i) {
            // Nobody may hang the test for ever: a peer that gets no client gives up.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(impl->listener, &set);
            timeval tv{20, 0};
            // Anything but 1 (a 20 s timeout or an error) stops accepting further connections.
            if (select(0, &set, nullptr, nullptr, &tv) != 1) break;
            const SOCKET s = accept(impl->listener, nullptr, nullptr);
            if (s == INVALID_SOCKET) break;
            const DWORD timeout = 20000;
            // A stalled client then fails the script's read after 20 s instead of blocking it.
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
            Conn c(s);
            script(c);
        }
        // Reached when the loop ends, whether all connections ran or it broke off.
        impl->finished = true;
    });
}

LoopbackPeer::~LoopbackPeer() {
    if (m->thread.joinable()) m->thread.join();
    closesocket(m->listener);
}

uint16_t LoopbackPeer::Port() const { return m->port; }
bool LoopbackPeer::Finished() { return m->finished; }

uint16_t ClosedLoopbackPort() {
    EnsureWsa();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    // Closing frees the port, so nothing listens there while no other socket takes it.
    closesocket(s);
    return ntohs(a.sin_port);
}
