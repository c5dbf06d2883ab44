// One FTP transfer with TinetFTP, timed: log on, move the file, log off.
//
//   ftp_bench.exe <port> <download|upload> <remote file> <local file> [active|passive]
//
// Talks to 127.0.0.1 as anonymous. Prints "<seconds> <bytes> <MB/s>" on one line; the time
// runs from the logon to the end of the transfer's final reply (the program's own start-up
// is not in it).
#include "internet/TinetFTP.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: ftp_bench <port> <download|upload> <remote> <local> [active|passive]\n");
        return 2;
    }
    const bool upload = std::strcmp(argv[2], "upload") == 0;
    const bool passive = argc < 6 || std::strcmp(argv[5], "active") != 0;
    try {
        TinetFTP ftp;
        ftp.SetWinsockLoaded(true);
        ftp.SetTimeout(60);
        ftp.SetRemoteHost("127.0.0.1");
        ftp.SetRemotePort(static_cast<uint16_t>(std::atoi(argv[1])));
        ftp.SetUser("anonymous");
        ftp.SetPassword("bench@example.com");
        ftp.SetTransferMode(tmBinary);
        ftp.SetPassive(passive);
        ftp.SetRemoteFile(argv[3]);
        ftp.SetLocalFile(argv[4]);
        int64_t bytes = 0;
        LARGE_INTEGER freq, t0, t1;
        QueryPerformanceFrequency(&freq);
        // TV_BENCH_TRACE set: the trail with the milliseconds since the logon began, and when
        // the data connection's transfer ended, on the error output.
        const bool trace = std::getenv("TV_BENCH_TRACE") != nullptr;
        auto since = [&] {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            return 1000.0 * static_cast<double>(now.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
        };
        double lastAt = 0, longestGap = 0, gapAt = 0;
        ftp.OnTransfer = [&](TinetFTP*, int32_t n, const char*, uint16_t) {
            bytes = static_cast<uint32_t>(n);
            if (!trace) return;
            const double at = since();
            if (lastAt && at - lastAt > longestGap) {
                longestGap = at - lastAt;
                gapAt = lastAt;
            }
            lastAt = at;
        };
        if (trace) {
            ftp.OnPITrail = [&](TinetFTP*, TPIDirections d, const AnsiString& text) {
                std::fprintf(stderr, "%8.1f %d %s\n", since(), static_cast<int>(d), text.c_str());
            };
            ftp.OnEndTransfer = [&](TinetFTP*) {
                std::fprintf(stderr, "%8.1f end of data, %lld bytes; longest pause %.1f ms, from %.1f\n", since(),
                             static_cast<long long>(bytes), longestGap, gapAt);
            };
        }
        QueryPerformanceCounter(&t0);
        ftp.SetAction(ftpLogon);
        ftp.SetAction(upload ? ftpUpload : ftpDownload);
        QueryPerformanceCounter(&t1);
        if (trace) std::fprintf(stderr, "%8.1f transfer action returned\n", since());
        ftp.SetAction(ftpLogoff);
        const double seconds = static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
        std::printf("%.3f %lld %.1f\n", seconds, static_cast<long long>(bytes), bytes / seconds / 1e6);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ftp_bench: %s\n", e.what());
        return 1;
    }
}
