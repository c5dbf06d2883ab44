// The log viewer on a large log, run by hand (see README.md): how long View Log takes to show
// the last lines of a log of many megabytes, and a Refresh after one line was appended, beside
// a plain read of the whole file as the yardstick of the machine's speed, in paired rounds.
//
//     logview_bench.exe [megabytes] [rounds]     (defaults 100 and 3)
#include "AdminFixture.h"

#include "administrator/LogfileViewer.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int g_megabytes = 100;
int g_rounds = 3;

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

template <typename F>
double Time(F&& f) {
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    f();
    QueryPerformanceCounter(&b);
    return Seconds(a, b);
}

// A plain read of the whole file in 1 MB pieces.
double PlainRead(const std::string& path) {
    return Time([&] {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        std::vector<char> buf(1 << 20);
        DWORD got = 0;
        while (ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) && got > 0) {
        }
        CloseHandle(h);
    });
}

size_t PeakMegabytes() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.PeakWorkingSetSize >> 20;
}

class LogViewBench : public AdminFixture {
protected:
    LogViewBench() : AdminFixture("tvlogbench") {}
    void SetUp() override {
        AdminFixture::SetUp();
        TVTaskList list(taskFile);
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
};

TEST_F(LogViewBench, ViewLogAndRefreshOnALargeLog) {
    const std::string log = folder + "TASKVANE.LOG";
    // A gigabyte a run: not left behind, however the run ends.
    struct TRemove {
        const std::string& Path;
        ~TRemove() { DeleteFileA(Path.c_str()); }
    } remove{log};
    {
        // Lines as the launcher writes them, of some varying length.
        std::FILE* f = std::fopen(log.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::string block;
        long long written = 0;
        for (long long i = 0; written < static_cast<long long>(g_megabytes) << 20; ++i) {
            block += "(12/13/2026 01:" + std::to_string(i % 60) + ":" + std::to_string(i % 59) + ") - Task " +
                     std::to_string(i % 97) + "::Step " + std::to_string(i % 13) + " done" +
                     std::string(static_cast<size_t>(i % 41), '.') + "\n\r";
            if (block.size() > (1 << 20)) {
                std::fwrite(block.data(), 1, block.size(), f);
                written += static_cast<long long>(block.size());
                block.clear();
            }
        }
        std::fclose(f);
    }
    StartAdmin();
    std::printf("log of %d MB, %d rounds\n", g_megabytes, g_rounds);
    std::printf("round  plain read  View Log  ratio  Refresh after one line  lines\n");
    std::vector<double> views, refreshes, reads;
    for (int round = 1; round <= g_rounds; ++round) {
        const double read = PlainRead(log);
        if (frmLogFileContents && frmLogFileContents->Visible()) frmLogFileContents->Close();
        const double view = Time([&] {
            form->mnuViewLogClick();
            UpdateWindow(frmLogFileContents->Handle());
        });
        ASSERT_TRUE(frmLogFileContents->Visible());
        Pump(200);
        {
            std::FILE* f = std::fopen(log.c_str(), "ab");
            std::fputs(("(12/13/2026 02:00:00) - one more line of round " + std::to_string(round) + "\n\r").c_str(), f);
            std::fclose(f);
        }
        const double refresh = Time([&] {
            frmLogFileContents->itmRefreshClick();
            UpdateWindow(frmLogFileContents->Handle());
        });
        const int lines = static_cast<int>(SendMessageA(frmLogFileContents->Control<TListBox>("memMessages")->Handle(),
                                                        LB_GETCOUNT, 0, 0));
        std::printf("%5d  %8.3f s  %6.3f s  %5.2f  %18.2f ms  %d\n", round, read, view, view / read, refresh * 1000,
                    lines);
        reads.push_back(read);
        views.push_back(view);
        refreshes.push_back(refresh);
    }
    std::sort(views.begin(), views.end());
    std::sort(refreshes.begin(), refreshes.end());
    std::sort(reads.begin(), reads.end());
    std::printf("best: plain read %.3f s, View Log %.3f s, Refresh %.2f ms; peak working set %u MB\n", reads[0],
                views[0], refreshes[0] * 1000, static_cast<unsigned>(PeakMegabytes()));
    frmLogFileContents->Close();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_megabytes = std::max(1, std::atoi(argv[1]));
    if (argc > 2) g_rounds = std::max(1, std::atoi(argv[2]));
    return RUN_ALL_TESTS();
}
