// The floor for ftp_bench: the plainest Win32 code that moves a file over FTP. Blocking
// Winsock 2 calls, one transfer (passive, or active on a listener of its own), file and socket
// pieces of a fixed size into large socket buffers, nothing else (no windows, no messages, no
// events). The defaults are the best such loop under Wine: 1 MB pieces, 4 MB socket buffers.
// Used by ftp_bench_bare.exe alone and by ftp_bench.exe's paired rounds.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ftp_bare {

struct Transfer {
    unsigned short port = 21;
    bool upload = false;
    bool active = false;
    std::string remote, local;
    int piece = 1024 * 1024;
    int socketBuffer = 4 * 1024 * 1024;
    // A download is forced to disk before its file is closed, as a program that replaces a
    // user's file must (TV_BENCH_FORCE=1 in the scripts).
    bool force = false;
};

class Session {
public:
    ~Session() {
        if (m_control != INVALID_SOCKET) closesocket(m_control);
    }

    // Logs on as anonymous, moves the file, reads the final reply and logs off. The time runs
    // from the logon to the transfer's final reply. False, with what failed in error, when
    // anything did.
    bool Run(const Transfer& t, double& seconds, long long& bytes, std::string& error) {
        const unsigned long loopback = inet_addr("127.0.0.1");
        std::vector<char> buffer(static_cast<size_t>(t.piece));
        LARGE_INTEGER freq, t0, t1;
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&t0);
        m_control = ConnectTo(loopback, t.port, 0);
        if (m_control == INVALID_SOCKET) return Fail("connect", error);
        Reply();
        if (Command("USER anonymous")[0] == '3') Command("PASS bench@example.com");
        Command("TYPE I");
        SOCKET data = INVALID_SOCKET, listener = INVALID_SOCKET;
        if (t.active) {
            // The accepted connection takes its buffers from the listener.
            listener = NewSocket(t.socketBuffer);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = loopback;
            int len = sizeof a;
            if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
                getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
                return Fail("listen", error);
            const unsigned port = ntohs(a.sin_port);
            char argument[64];
            std::snprintf(argument, sizeof argument, "PORT 127,0,0,1,%u,%u", port / 256, port % 256);
            if (Command(argument)[0] != '2') return Fail("PORT refused", error);
        } else {
            const std::string pasv = Command("PASV");
            unsigned h1, h2, h3, h4, p1, p2;
            const size_t open = pasv.find('(');
            if (open == std::string::npos ||
                std::sscanf(pasv.c_str() + open, "(%u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
                return Fail("PASV reply", error);
            data = ConnectTo(loopback, static_cast<unsigned short>(p1 * 256 + p2), t.socketBuffer);
            if (data == INVALID_SOCKET) return Fail("data connect", error);
        }

        // A download goes into a new file rather than one created over: under Wine a create
        // that truncates has the Linux file system write the whole file out at its close.
        if (!t.upload) DeleteFileA(t.local.c_str());
        HANDLE file = t.upload ? CreateFileA(t.local.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                               : CreateFileA(t.local.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return Fail("local file", error);
        bytes = 0;
        const std::string go = (t.upload ? "STOR " : "RETR ") + t.remote + "\r\n";
        send(m_control, go.data(), static_cast<int>(go.size()), 0);
        if (t.active) {
            data = accept(listener, nullptr, nullptr);
            closesocket(listener);
            if (data == INVALID_SOCKET) {
                CloseHandle(file);
                return Fail("accept", error);
            }
        }
        bool moved = true;
        if (t.upload) {
            DWORD got;
            while (moved && ReadFile(file, buffer.data(), static_cast<DWORD>(t.piece), &got, nullptr) && got) {
                for (DWORD at = 0; at < got;) {
                    const int n = send(data, buffer.data() + at, static_cast<int>(got - at), 0);
                    if (n <= 0) {
                        moved = false;
                        break;
                    }
                    at += static_cast<DWORD>(n);
                }
                bytes += got;
            }
        } else {
            for (;;) {
                const int n = recv(data, buffer.data(), t.piece, 0);
                if (n < 0) moved = false;
                if (n <= 0) break;
                DWORD written;
                WriteFile(file, buffer.data(), static_cast<DWORD>(n), &written, nullptr);
                bytes += n;
            }
        }
        closesocket(data);
        if (t.force && !t.upload && !FlushFileBuffers(file)) moved = false;
        CloseHandle(file);
        if (!moved) return Fail("data connection", error);
        const std::string final = Reply();
        QueryPerformanceCounter(&t1);
        if (final.empty() || final[0] != '2') {
            error = final;
            return false;
        }
        Command("QUIT");
        closesocket(m_control);
        m_control = INVALID_SOCKET;
        seconds = static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
        return true;
    }

private:
    static bool Fail(const char* what, std::string& error) {
        error = std::string(what) + " (" + std::to_string(WSAGetLastError()) + ")";
        return false;
    }

    std::string Line() {
        for (;;) {
            const size_t end = m_pending.find("\r\n");
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 2);
                return line;
            }
            char buf[4096];
            const int n = recv(m_control, buf, sizeof buf, 0);
            if (n <= 0) return std::string();
            m_pending.append(buf, n);
        }
    }

    // The final reply (multi-line replies and 1xx lines read through); "" when the control
    // connection ended.
    std::string Reply() {
        for (;;) {
            std::string line = Line();
            if (line.size() >= 4 && line[3] == '-') {
                const std::string code = line.substr(0, 3);
                do line = Line();
                while (!line.empty() && !(line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' '));
            }
            if (line.empty() || line[0] != '1') return line;
        }
    }

    std::string Command(const std::string& text) {
        const std::string line = text + "\r\n";
        if (send(m_control, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
            return std::string();
        return Reply();
    }

    static SOCKET NewSocket(int buffer) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s != INVALID_SOCKET && buffer) {
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
            setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
        }
        return s;
    }

    static SOCKET ConnectTo(unsigned long address, unsigned short port, int buffer) {
        SOCKET s = NewSocket(buffer);
        if (s == INVALID_SOCKET) return s;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = address;
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            closesocket(s);
            return INVALID_SOCKET;
        }
        return s;
    }

    SOCKET m_control = INVALID_SOCKET;
    std::string m_pending;  // bytes of the control connection read past the last line
};

}  // namespace ftp_bare
