// The floor for ftp_bench: the plainest Win32 program that moves a file over FTP. Blocking
// Winsock 2 calls, one transfer (passive, or active on a listener of its own), file and socket
// pieces of a fixed size into large socket buffers, nothing else (no windows, no messages, no
// events). The defaults are the best such loop under Wine: 1 MB pieces, 4 MB socket buffers.
//
//   ftp_bench_bare.exe <port> <download|upload> <remote file> <local file> [passive|active]
//                      [piece KB, default 1024] [socket buffer KB, default 4096]
//
// Talks to 127.0.0.1 as anonymous. Prints "<seconds> <bytes> <MB/s>" like ftp_bench.exe; the
// time runs from the logon to the transfer's final reply.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

SOCKET control = INVALID_SOCKET;
std::string pending;  // bytes of the control connection read past the last line

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ftp_bench_bare: %s (%d)\n", what, WSAGetLastError());
    std::exit(1);
}

std::string Line() {
    for (;;) {
        const size_t end = pending.find("\r\n");
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            return line;
        }
        char buf[4096];
        const int n = recv(control, buf, sizeof buf, 0);
        if (n <= 0) Fail("control connection ended");
        pending.append(buf, n);
    }
}

// The final reply (multi-line replies and 1xx lines read through); its code.
std::string Reply() {
    for (;;) {
        std::string line = Line();
        if (line.size() >= 4 && line[3] == '-') {
            const std::string code = line.substr(0, 3);
            do line = Line();
            while (!(line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' '));
        }
        if (line.empty() || line[0] != '1') return line;
    }
}

std::string Command(const std::string& text) {
    const std::string line = text + "\r\n";
    if (send(control, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size())) Fail("send");
    return Reply();
}

SOCKET NewSocket(int buffer) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) Fail("socket");
    if (buffer) {
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
        setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
    }
    return s;
}

SOCKET ConnectTo(unsigned long address, unsigned short port, int buffer) {
    SOCKET s = NewSocket(buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = address;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("connect");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: ftp_bench_bare <port> <download|upload> <remote> <local> [passive|active] [piece KB] [buffer KB]\n");
        return 2;
    }
    const bool upload = std::strcmp(argv[2], "upload") == 0;
    const bool active = argc > 5 && std::strcmp(argv[5], "active") == 0;
    const int piece = (argc > 6 ? std::atoi(argv[6]) : 1024) * 1024;
    const int socketBuffer = (argc > 7 ? std::atoi(argv[7]) : 4096) * 1024;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) Fail("WSAStartup");
    const unsigned long loopback = inet_addr("127.0.0.1");
    std::vector<char> buffer(static_cast<size_t>(piece));

    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    control = ConnectTo(loopback, static_cast<unsigned short>(std::atoi(argv[1])), 0);
    Reply();
    if (Command("USER anonymous")[0] == '3') Command("PASS bench@example.com");
    Command("TYPE I");
    SOCKET data = INVALID_SOCKET, listener = INVALID_SOCKET;
    if (active) {
        // The accepted connection takes its buffers from the listener.
        listener = NewSocket(socketBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = loopback;
        int len = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            Fail("listen");
        const unsigned port = ntohs(a.sin_port);
        char argument[64];
        std::snprintf(argument, sizeof argument, "PORT 127,0,0,1,%u,%u", port / 256, port % 256);
        if (Command(argument)[0] != '2') Fail("PORT refused");
    } else {
        const std::string pasv = Command("PASV");
        unsigned h1, h2, h3, h4, p1, p2;
        const size_t open = pasv.find('(');
        if (open == std::string::npos ||
            std::sscanf(pasv.c_str() + open, "(%u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
            Fail("PASV reply");
        data = ConnectTo(loopback, static_cast<unsigned short>(p1 * 256 + p2), socketBuffer);
    }

    // A download goes into a new file rather than one created over: under Wine a create that
    // truncates has the Linux file system write the whole file out at its close.
    if (!upload) DeleteFileA(argv[4]);
    HANDLE file = upload ? CreateFileA(argv[4], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                         : CreateFileA(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("local file");
    long long bytes = 0;
    const std::string verb = upload ? "STOR " : "RETR ";
    const std::string go = verb + argv[3] + "\r\n";
    send(control, go.data(), static_cast<int>(go.size()), 0);
    if (active) {
        data = accept(listener, nullptr, nullptr);
        if (data == INVALID_SOCKET) Fail("accept");
        closesocket(listener);
    }
    if (upload) {
        DWORD got;
        while (ReadFile(file, buffer.data(), static_cast<DWORD>(piece), &got, nullptr) && got) {
            for (DWORD at = 0; at < got;) {
                const int n = send(data, buffer.data() + at, static_cast<int>(got - at), 0);
                if (n <= 0) Fail("send data");
                at += static_cast<DWORD>(n);
            }
            bytes += got;
        }
    } else {
        for (;;) {
            const int n = recv(data, buffer.data(), piece, 0);
            if (n < 0) Fail("recv data");
            if (n == 0) break;
            DWORD written;
            WriteFile(file, buffer.data(), static_cast<DWORD>(n), &written, nullptr);
            bytes += n;
        }
    }
    closesocket(data);
    CloseHandle(file);
    const std::string final = Reply();
    QueryPerformanceCounter(&t1);
    if (final.empty() || final[0] != '2') {
        std::fprintf(stderr, "ftp_bench_bare: %s\n", final.c_str());
        return 1;
    }
    Command("QUIT");
    closesocket(control);
    WSACleanup();
    const double seconds = static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
    std::printf("%.3f %lld %.1f\n", seconds, bytes, static_cast<double>(bytes) / seconds / 1e6);
    return 0;
}
