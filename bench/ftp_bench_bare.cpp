// The bare loop of ftp_bare_loop.h as a program of its own:
//
//   ftp_bench_bare.exe <port> <download|upload> <remote file> <local file> [passive|active]
//                      [piece KB, default 1024] [socket buffer KB, default 4096]
//
// Talks to 127.0.0.1 as anonymous. Prints "<seconds> <bytes> <MB/s>" like ftp_bench.exe; the
// time runs from the logon to the transfer's final reply.
#include "ftp_bare_loop.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: ftp_bench_bare <port> <download|upload> <remote> <local> [passive|active] [piece KB] [buffer KB]\n");
        return 2;
    }
    ftp_bare::Transfer t;
    t.port = static_cast<unsigned short>(std::atoi(argv[1]));
    t.upload = std::strcmp(argv[2], "upload") == 0;
    t.remote = argv[3];
    t.local = argv[4];
    t.active = argc > 5 && std::strcmp(argv[5], "active") == 0;
    if (argc > 6) t.piece = std::atoi(argv[6]) * 1024;
    if (argc > 7) t.socketBuffer = std::atoi(argv[7]) * 1024;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    double seconds = 0;
    long long bytes = 0;
    std::string error;
    if (!ftp_bare::Session().Run(t, seconds, bytes, error)) {
        std::fprintf(stderr, "ftp_bench_bare: %s\n", error.c_str());
        return 1;
    }
    WSACleanup();
    std::printf("%.3f %lld %.1f\n", seconds, bytes, static_cast<double>(bytes) / seconds / 1e6);
    return 0;
}
