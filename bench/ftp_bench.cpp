// FTP transfers with TinetFTP, timed: log on, move the file, log off.
//
//   ftp_bench.exe <port> <download|upload> <remote file> <local file> [active|passive]
//       one transfer; prints "<seconds> <bytes> <MB/s>"
//   ftp_bench.exe pairs <rounds> <port> <download|upload> <remote file> <local file>
//                 <remote file's path here> <active|passive> [first round]
//       rounds of TinetFTP and the bare loop (ftp_bare_loop.h) back to back in this process,
//       the first of the two turning from round to round; prints "<TinetFTP> <bare loop>"
//       seconds a line. Every file moved is compared with its source and written out to
//       the disk outside the times; an upload's is removed after it.
//
// Talks to 127.0.0.1 as anonymous. The time runs from the logon to the end of the transfer's
// final reply (the program's own start-up is not in it).
#include "bench_files.h"
#include "ftp_bare_loop.h"

#include "internet/TinetFTP.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

struct Job {
    unsigned short port = 21;
    bool upload = false;
    bool passive = true;
    std::string remote, local;
};

// The component talking to the server as anonymous.
void LogonAs(TinetFTP& ftp, const Job& job) {
    ftp.SetWinsockLoaded(true);
    ftp.SetTimeout(60);
    ftp.SetRemoteHost("127.0.0.1");
    ftp.SetRemotePort(job.port);
    ftp.SetUser("anonymous");
    ftp.SetPassword("bench@example.com");
}

// One transfer with the component: its seconds and bytes. TV_BENCH_TRACE set: the trail with
// the milliseconds since the logon began, and when the data connection's transfer ended, on
// the error output.
double Component(const Job& job, long long& bytes) {
    TinetFTP ftp;
    LogonAs(ftp, job);
    ftp.SetTransferMode(tmBinary);
    ftp.SetPassive(job.passive);
    ftp.SetRemoteFile(job.remote.c_str());
    ftp.SetLocalFile(job.local.c_str());
    bytes = 0;
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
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
            std::fprintf(stderr, "%8.1f end of data, %lld bytes; longest pause %.1f ms, from %.1f\n", since(), bytes,
                         longestGap, gapAt);
        };
    }
    QueryPerformanceCounter(&t0);
    ftp.SetAction(ftpLogon);
    ftp.SetAction(job.upload ? ftpUpload : ftpDownload);
    QueryPerformanceCounter(&t1);
    if (trace) std::fprintf(stderr, "%8.1f transfer action returned\n", since());
    ftp.SetAction(ftpLogoff);
    return static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
}

double BareLoop(const Job& job) {
    ftp_bare::Transfer t;
    t.port = job.port;
    t.upload = job.upload;
    t.active = !job.passive;
    t.remote = job.remote;
    t.local = job.local;
    t.force = std::getenv("TV_BENCH_FORCE") != nullptr;
    double seconds = 0;
    long long bytes = 0;
    std::string error;
    if (!ftp_bare::Session().Run(t, seconds, bytes, error)) throw std::runtime_error("bare loop: " + error);
    return seconds;
}

// The first use of the socket library in a process costs more than any later one: both ways
// pay theirs before the first round, so that neither carries it in its time.
void Warm(const Job& job) {
    {
        TinetFTP ftp;
        LogonAs(ftp, job);
        ftp.SetAction(ftpLogon);
        ftp.SetAction(ftpLogoff);
    }
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) closesocket(s);
}

int Pairs(int first, int rounds, const Job& job, const std::string& remoteHere) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    Warm(job);
    // What a transfer wrote, and what it must equal.
    const std::string& written = job.upload ? remoteHere : job.local;
    const std::string& source = job.upload ? job.local : remoteHere;
    for (int i = first; i < first + rounds; ++i) {
        double t[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int way = (i + k) % 2;
            DeleteFileA(written.c_str());
            long long bytes = 0;
            t[way] = way == 0 ? Component(job, bytes) : BareLoop(job);
            if (!bench::SameFiles(written.c_str(), source.c_str())) {
                std::fprintf(stderr, "ftp_bench: %s of round %d moved the file wrongly\n",
                             way == 0 ? "TinetFTP" : "the bare loop", i + 1);
                return 1;
            }
            bench::WriteOut(written.c_str());
        }
        std::printf("%.4f %.4f\n", t[0], t[1]);
        std::fflush(stdout);
    }
    if (job.upload) DeleteFileA(written.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if ((argc == 9 || argc == 10) && std::strcmp(argv[1], "pairs") == 0) {
            Job job;
            job.port = static_cast<unsigned short>(std::atoi(argv[3]));
            job.upload = std::strcmp(argv[4], "upload") == 0;
            job.remote = argv[5];
            job.local = argv[6];
            job.passive = std::strcmp(argv[8], "active") != 0;
            return Pairs(argc == 10 ? std::atoi(argv[9]) - 1 : 0, std::atoi(argv[2]), job, argv[7]);
        }
        if (argc < 5) {
            std::fprintf(stderr, "usage: ftp_bench <port> <download|upload> <remote> <local> [active|passive]\n"
                                 "       ftp_bench pairs <rounds> <port> <download|upload> <remote> <local> "
                                 "<remote here> <active|passive> [first round]\n");
            return 2;
        }
        Job job;
        job.port = static_cast<unsigned short>(std::atoi(argv[1]));
        job.upload = std::strcmp(argv[2], "upload") == 0;
        job.remote = argv[3];
        job.local = argv[4];
        job.passive = argc < 6 || std::strcmp(argv[5], "active") != 0;
        long long bytes = 0;
        const double seconds = Component(job, bytes);
        std::printf("%.3f %lld %.1f\n", seconds, bytes, static_cast<double>(bytes) / seconds / 1e6);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ftp_bench: %s\n", e.what());
        return 1;
    }
}
