// Save and load of a large task file: time of each, and the process's peak memory after each;
// and, as the yardstick of the load, a plain line-reading loop over the same file.
//
//   taskfile_bench [tasks] [steps per task] [rounds] [folder]
//
// Defaults: 10000 tasks of 20 steps, 3 rounds, the current folder. The file (and its "~"
// backup) is removed at the end.
#include "taskmodel/TaskList.h"

#include "classlib/FileIO.h"
#include "classlib/SysUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

// Peak resident memory of the process so far, in MB.
double PeakMB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return -1;
    return pmc.PeakWorkingSetSize / (1024.0 * 1024.0);
#else
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;  // kilobytes on Linux
#endif
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Fill(TVTaskList& list, int tasks, int steps) {
    for (int i = 0; i < tasks; ++i) {
        TVTaskPtr t = list.Add();
        t->Name = Format("Task %05d", i);
        t->NextRun = ComposeDateTime(EncodeDate(2024, 1 + i % 12, 1 + i % 28), (i % 86400) * OneSecond);
        t->Repeat = 1;
        t->Interval = 1 + i % 30;
        t->FrequencyUnit = i % 11;
        t->Active = i % 3 != 0;
        t->ScheduleOptions = 9;
        t->TriggerBits = 1;
        for (int s = 0; s < steps; ++s)
            t->Steps.Add(Format("RUN: \"C:\\Program Files\\Tool %d\\tool.exe\",\"/arg%d, /q\",1,0", s, i));
        if (i % 5 == 0) t->DisabledSteps.Add("0");
        t->Details.Add("A task made by the benchmark");
        t->Hotkey = i % 7 == 0 ? "^!T" : "";
        t->WindowTitle = i % 4 == 0 ? "Untitled - Notepad" : "";
    }
}

void Report(const char* phase, double best, double total, int rounds) {
    std::printf("%-6s best %8.3f s   mean %8.3f s   peak memory %8.1f MB\n", phase, best, total / rounds, PeakMB());
}

// What any program does to read a text file line by line: the standard stream and getline,
// one line at a time into one string. Returns the number of lines.
long PlainLineLoop(const AnsiString& file) {
    std::ifstream in(file.c_str(), std::ios::binary);
    std::string line;
    long lines = 0;
    size_t chars = 0;
    while (std::getline(in, line)) {
        ++lines;
        chars += line.size();
    }
    return chars > 0 ? lines : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 20;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    AnsiString folder = argc > 4 ? argv[4] : "";
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += "/";
    const AnsiString file = folder + "taskfile_bench.tvd";

    std::printf("%d tasks of %d steps, %d rounds, file %s\n", tasks, steps, rounds, file.c_str());
    std::printf("start  peak memory %8.1f MB\n", PeakMB());

    TVTaskList list(file);
    auto start = std::chrono::steady_clock::now();
    Fill(list, tasks, steps);
    std::printf("build  %8.3f s   peak memory %8.1f MB\n", Seconds(start), PeakMB());

    double best = 1e9, total = 0;
    for (int r = 0; r < rounds; ++r) {
        start = std::chrono::steady_clock::now();
        AnsiString err;
        if (!list.SaveTasks(&err, fileio::ReadWait(), fileio::MoveWait())) {
            std::fprintf(stderr, "save failed: %s\n", err.c_str());
            return 1;
        }
        const double s = Seconds(start);
        best = std::min(best, s);
        total += s;
    }
    std::string text;
    fileio::ReadAll(file, text, nullptr, fileio::ReadWait());
    Report("save", best, total, rounds);
    std::printf("       file %.1f MB\n", text.size() / (1024.0 * 1024.0));
    text.clear();
    text.shrink_to_fit();

    // Paired rounds: the line loop and the load one after the other in each round, so that a
    // busy moment of the machine weighs on both; the ratio is taken per round.
    double lineBest = 1e9, loadBest = 1e9, reloadBest = 1e9;
    std::vector<double> ratios;
    long lines = 0;
    std::unique_ptr<TVTaskList> reloaded(new TVTaskList(file));
    reloaded->LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
    for (int r = 0; r < rounds; ++r) {
        start = std::chrono::steady_clock::now();
        lines = PlainLineLoop(file);
        const double lineTime = Seconds(start);
        // The loader proper: into an empty list, the old round's tasks freed outside the timing.
        std::unique_ptr<TVTaskList> loaded(new TVTaskList(file));
        start = std::chrono::steady_clock::now();
        try {
            loaded->LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        } catch (const Exception& e) {
            std::fprintf(stderr, "load failed: %s: %s\n", e.ClassName(), e.Message.c_str());
            return 1;
        }
        const double loadTime = Seconds(start);
        if (loaded->Count() != tasks) {
            std::fprintf(stderr, "load gave %d tasks, not %d\n", loaded->Count(), tasks);
            return 1;
        }
        loaded.reset();
        // A reload as the programs make one: the file replaces a full list, whose tasks are
        // freed as part of it.
        start = std::chrono::steady_clock::now();
        reloaded->LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        const double reloadTime = Seconds(start);
        std::printf("round %d: lines %.3f s  load %.3f s  reload %.3f s  load / lines %.2f\n", r + 1, lineTime,
                    loadTime, reloadTime, loadTime / lineTime);
        lineBest = std::min(lineBest, lineTime);
        loadBest = std::min(loadBest, loadTime);
        reloadBest = std::min(reloadBest, reloadTime);
        ratios.push_back(loadTime / lineTime);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("       %ld lines; peak memory %.1f MB\n", lines, PeakMB());
    std::printf("best: lines %.3f s  load %.3f s  reload %.3f s\n", lineBest, loadBest, reloadBest);
    std::printf("load / lines  median of the rounds %.2f, best against best %.2f\n", ratios[ratios.size() / 2],
                loadBest / lineBest);

    fileio::Remove(file);
    fileio::Remove(fileio::ExtractFilePath(file) + "~" + fileio::ExtractFileName(file));
    return 0;
}
