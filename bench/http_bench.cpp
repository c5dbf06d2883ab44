// One HTTP GET under Wine, timed, in one of two ways:
//
//   http_bench.exe component <port> <path> <local file>   TinetHTTP with LocalFile
//   http_bench.exe winsock   <port> <path> <local file>   a bare loop: blocking socket,
//                                                         recv of 64 KB, WriteFile
//   http_bench.exe winsock1m <port> <path> <local file>   the same with recv of 1 MB into
//                                                         a 4 MB socket receive buffer
//   http_bench.exe pairs <rounds> <port> <path> <folder> <served file> [first round]
//                                                         the three in turn, per round
//
// With TV_BENCH_FORCE set, the bare loops force their file to disk before they close it, as
// the component does before it replaces LocalFile.
//
// Talks to 127.0.0.1. Prints "<seconds> <bytes> <MB/s>" on one line; the time runs from the
// connect to the end of the file (the program's own start-up is not in it). The bare loop
// writes everything after the response's header, as the component does.
#include "bench_files.h"

#include "internet/extra/TinetHTTP.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Seconds(const LARGE_INTEGER& t0, const LARGE_INTEGER& t1) {
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    return static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
}

int Component(uint16_t port, const char* path, const char* file, double* seconds = nullptr) {
    TinetHTTP http;
    http.SetWinsockLoaded(true);
    http.SetTimeout(120);
    http.SetURL(("http://127.0.0.1:" + std::to_string(port) + path).c_str());
    http.SetLocalFile(file);
    int64_t bytes = 0;
    http.OnTransfer = [&](TinetHTTP*, int32_t n, const char*, uint16_t) { bytes = static_cast<uint32_t>(n); };
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    http.SetAction(httpGet);
    QueryPerformanceCounter(&t1);
    const double s = Seconds(t0, t1);
    if (seconds) *seconds = s;
    else std::printf("%.3f %lld %.1f\n", s, static_cast<long long>(bytes), bytes / s / 1e6);
    return 0;
}

// The same exchange on the socket library alone: what the component's message-driven reads
// cost over the plainest loop the platform offers.
int BareLoop(uint16_t port, const char* path, const char* file, int piece, int socketBuffer,
             double* seconds = nullptr) {
    WSADATA d;
    if (WSAStartup(MAKEWORD(1, 1), &d)) return 1;
    // A new file rather than one created over: under Wine a create that truncates has the
    // Linux file system write the whole file out at its close.
    DeleteFileA(file);
    HANDLE out = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 1;
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (socketBuffer) setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&socketBuffer), sizeof socketBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to)) return 1;
    const std::string request = std::string("GET ") + path + " HTTP/1.0\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::vector<char> buf(piece);
    std::string head;
    bool inBody = false;
    int64_t bytes = 0;
    for (;;) {
        const int n = recv(s, buf.data(), static_cast<int>(buf.size()), 0);
        if (n <= 0) break;
        const char* p = buf.data();
        int len = n;
        if (!inBody) {
            head.append(p, len);
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            inBody = true;
            const size_t bodyAt = end + 4;
            p = head.data() + bodyAt;
            len = static_cast<int>(head.size() - bodyAt);
        }
        DWORD written;
        WriteFile(out, p, static_cast<DWORD>(len), &written, nullptr);
        bytes += len;
    }
    closesocket(s);
    // As a program that replaces a user's file must (TV_BENCH_FORCE=1 in the script): on disk
    // before the file is closed.
    if (std::getenv("TV_BENCH_FORCE") && !FlushFileBuffers(out)) return 1;
    CloseHandle(out);
    QueryPerformanceCounter(&t1);
    const double sec = Seconds(t0, t1);
    if (seconds) *seconds = sec;
    else std::printf("%.3f %lld %.1f\n", sec, static_cast<long long>(bytes), bytes / sec / 1e6);
    return 0;
}

// Rounds of the three ways back to back in one process, in an order that turns each round,
// so that the ways of a round meet the same load: "<component> <bare 64 KB> <bare 1 MB>"
// seconds a line. Every download is compared with the served file. The order goes on from
// the round number given, so that a script running one round per process still turns it.
int Pairs(int first, int rounds, uint16_t port, const char* path, const std::string& dir, const char* source) {
    const std::string file = dir + "\\pair.bin";
    // The first use of the socket library in a process costs more than any later one: every
    // way pays its own on a small file before the first round.
    double warm = 0;
    const std::string small = dir + "\\warm.txt";
    if (Component(port, "/hello.txt", small.c_str(), &warm) || BareLoop(port, "/hello.txt", small.c_str(), 65536, 0, &warm))
        return 1;
    DeleteFileA(small.c_str());
    for (int i = first; i < first + rounds; ++i) {
        double t[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const int way = (i + k) % 3;
            DeleteFileA(file.c_str());
            const int r = way == 0 ? Component(port, path, file.c_str(), &t[0])
                        : way == 1 ? BareLoop(port, path, file.c_str(), 65536, 0, &t[1])
                                   : BareLoop(port, path, file.c_str(), 1 << 20, 4 << 20, &t[2]);
            if (r || !bench::SameFiles(file.c_str(), source)) {
                std::fprintf(stderr, "http_bench: way %d of round %d failed or differs\n", way, i + 1);
                return 1;
            }
            bench::WriteOut(file.c_str());
        }
        std::printf("%.3f %.3f %.3f\n", t[0], t[1], t[2]);
        std::fflush(stdout);
    }
    DeleteFileA(file.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 7 || argc == 8) && std::strcmp(argv[1], "pairs") == 0) {
        try {
            return Pairs(argc == 8 ? std::atoi(argv[7]) - 1 : 0, std::atoi(argv[2]), static_cast<uint16_t>(std::atoi(argv[3])), argv[4], argv[5], argv[6]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "http_bench: %s\n", e.what());
            return 1;
        }
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: http_bench <component|winsock|winsock1m> <port> <path> <local file>\n");
        return 2;
    }
    const uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
    try {
        if (std::strcmp(argv[1], "winsock") == 0) return BareLoop(port, argv[3], argv[4], 65536, 0);
        if (std::strcmp(argv[1], "winsock1m") == 0) return BareLoop(port, argv[3], argv[4], 1 << 20, 4 << 20);
        return Component(port, argv[3], argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "http_bench: %s\n", e.what());
        return 1;
    }
}
