// The administrator on a large task file, against the launcher on the same file, in paired
// rounds (see admin_bench.md). Run by hand under Wine: bench/admin_bench.sh [tasks] [rounds].
//
//  - start-up: Settings.exe started until its window is shown with every row and answers, and
//    Taskvane.exe started until its window answers (its load of the same file), alternately;
//  - resident memory of Settings.exe with the list shown (working set, and its peak);
//  - in this process, the main window as Settings.exe makes it: the GUI thread's time for a
//    task start (a running mark appears), a task end with the file unchanged, a task end after
//    the launcher saved the file, View > Refresh, and a click on each column header.
#include "administrator/AdminTaskList.h"
#include "administrator/SettingsForm.h"
#include "classlib/Application.h"
#include "classlib/DateTime.h"
#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "taskmodel/Messages.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"
#include "tests/win/ChildProcess.h"
#include "tests/win/WinPath.h"

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Time(const std::function<void()>& body) {
    const double start = Seconds();
    body();
    return Seconds() - start;
}

class SilentBoxes : public IMessageBoxService {
public:
    int Show(const AnsiString& text, const AnsiString&, unsigned) override {
        std::printf("  (message box: %s)\n", text.c_str());
        return idNo;
    }
};

// Tasks of the kinds users have: scheduled ones at different times, some with a hotkey, a few
// inactive, each with a handful of steps. alternating: the tasks in the order of their names
// are due at one time of day on two days in turn.
void WriteTasks(const std::string& file, int count, bool alternating = false) {
    TVTaskList list(file);
    const TDateTime base = EncodeDate(2031, 3, 4);
    for (int i = 0; i < count; ++i) {
        const TVTaskPtr t = list.Add();
        char name[32];
        std::snprintf(name, sizeof name, "Task %05d", alternating ? i : (i * 7919) % count);
        t->Name = name;
        t->Active = i % 13 != 0;
        t->TriggerBits = 1 | (i % 5 == 0 ? 8 : 0);
        if (t->TriggerBits & 8) t->Hotkey = i % 2 ? "%^f5" : "&a";
        t->Repeat = 1;
        t->Interval = 1 + i % 3;
        t->FrequencyUnit = fuHours;
        t->NextRun = alternating ? base + 0.375 + i % 2 : base + (i % 997) / 997.0;
        for (int s = 0; s < 8; ++s) t->Steps.Add("RUN: \"notepad.exe\",\"\",\"\",1,0");
    }
    if (!list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait())) std::printf("could not write %s\n", file.c_str());
}

// Waits until done() or the time is up; false then.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const double until = Seconds() + seconds;
    while (!done()) {
        if (Seconds() > until) return false;
        Sleep(2);
    }
    return true;
}

bool Answers(HWND window) {
    DWORD_PTR r = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &r) != 0;
}

HWND ListOf(HWND admin) { return FindWindowExA(admin, nullptr, WC_LISTVIEWA, nullptr); }

void Pump(double seconds) {
    const double until = Seconds() + seconds;
    while (Seconds() < until) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) Application->HandleMessage(m);
        Sleep(1);
    }
}

// Best, median and worst of the times taken (a 0 is a round that did not finish).
void PrintRow(const char* what, const std::vector<double>& s) {
    std::vector<double> v;
    for (double x : s)
        if (x > 0) v.push_back(x);
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    std::printf("  %-44s best %8.1f ms   median %8.1f ms   worst %8.1f ms\n", what, v.front() * 1000,
                v[v.size() / 2] * 1000, v.back() * 1000);
}

// One administrator started by the rounds: its time to a shown list and its memory then.
struct TShownAdmin {
    const char* Name;
    std::string Exe;
    std::vector<double> Shown, Working, Peak;
};

// Starts the administrator, waits for its window to show every row and answer, notes the time
// and its memory (the peak is the process's highest working set so far: its start-up), closes it.
void RunAdmin(TShownAdmin& run, int tasks, int round) {
    const double start = Seconds();
    ChildProcess p(run.Exe, "");
    HWND w = nullptr;
    const bool shown = WaitFor(
        [&] {
            w = FindAdministratorWindow();
            return w && IsWindowVisible(w) && ListOf(w) && SendMessageA(ListOf(w), LVM_GETITEMCOUNT, 0, 0) == tasks;
        },
        300);
    if (!shown || !Answers(w)) {
        std::printf("  round %d: %s did not show the list\n", round + 1, run.Name);
        run.Shown.push_back(0);
        p.Kill();
        return;
    }
    run.Shown.push_back(Seconds() - start);
    Sleep(500);
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(p.Handle(), &pmc, sizeof pmc)) {
        run.Working.push_back(pmc.WorkingSetSize / 1048576.0);
        run.Peak.push_back(pmc.PeakWorkingSetSize / 1048576.0);
    }
    PostMessageA(w, WM_CLOSE, 0, 0);
    if (p.Wait(30000) < 0) p.Kill();
}

}  // namespace

int main(int argc, char** argv) {
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "tvadminbench\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string file = folder + "TASKS.TVD";
    WriteTasks(file, tasks);
    {
        TVPreferences p(false);
        p.TaskFile = file;
        p.LogFile = folder + "TASKVANE.LOG";
        p.WarnNoTaskvane = false;
        p.StatusLogOpen = false;
        p.Save();
    }
    TVPreferences::SetFlag(ChangeFlag::Processing, false);  // the launcher runs nothing meanwhile
    TVPreferences::ClearRunningMarks();
    TVPreferences::ClearFileLock();
    std::printf("%d tasks, %d rounds, file %s\n", tasks, rounds, file.c_str());

    // ---- start-up, the programs in turn: the launcher, this build's Settings.exe and, when
    // TV_BENCH_REFERENCE_SETTINGS names one (an older build's), that Settings.exe, in each round
    const char* referenceSettings = std::getenv("TV_BENCH_REFERENCE_SETTINGS");
    std::vector<TShownAdmin> runs{{"Settings.exe", WinPath(TV_SETTINGS), {}, {}, {}}};
    if (referenceSettings && *referenceSettings) runs.push_back({"reference Settings.exe", WinPath(referenceSettings), {}, {}, {}});
    std::vector<double> launcher;
    for (int round = 0; round < rounds; ++round) {
        {
            const double start = Seconds();
            ChildProcess p(WinPath(TV_LAUNCHER), "");
            HWND w = nullptr;
            if (WaitFor([&] { return (w = FindLauncherWindow()) != nullptr; }, 120) && Answers(w))
                launcher.push_back(Seconds() - start);
            else
                launcher.push_back(0);
            p.Kill();
            TVPreferences::ClearFileLock();
        }
        // The two administrators in either order, so that neither always comes right after the
        // launcher.
        for (size_t k = 0; k < runs.size(); ++k) RunAdmin(runs[(k + static_cast<size_t>(round)) % runs.size()], tasks, round);
    }
    std::printf("\nstart-up until the window answers with the list shown\n");
    PrintRow("Taskvane.exe (its load of the file)", launcher);
    for (const TShownAdmin& run : runs) {
        std::printf("  %s\n", run.Name);
        PrintRow("  window shown with every row", run.Shown);
        std::vector<double> ratio;
        for (size_t i = 0; i < run.Shown.size() && i < launcher.size(); ++i)
            if (run.Shown[i] > 0 && launcher[i] > 0) ratio.push_back(run.Shown[i] / launcher[i]);
        if (!ratio.empty()) {
            std::sort(ratio.begin(), ratio.end());
            std::printf("    against Taskvane.exe, paired rounds: %.2f to %.2f, median %.2f (goal: at most 2)\n", ratio.front(),
                        ratio.back(), ratio[ratio.size() / 2]);
        }
        for (size_t i = 0; i < run.Working.size(); ++i)
            std::printf("    round %zu: working set %.1f MB, peak working set %.1f MB\n", i + 1, run.Working[i], run.Peak[i]);
    }
    if (runs.size() == 2 && runs[0].Peak.size() == runs[1].Peak.size() && !runs[0].Peak.empty()) {
        std::vector<double> ratio;
        for (size_t i = 0; i < runs[0].Peak.size(); ++i) ratio.push_back(runs[0].Peak[i] / runs[1].Peak[i]);
        std::sort(ratio.begin(), ratio.end());
        std::printf("  peak working set, this build / the reference, paired rounds: %.2f to %.2f\n", ratio.front(),
                    ratio.back());
    }

    // ---- the main window in this process
    TApplication app;
    SilentBoxes boxes;
    SetMessageBoxService(&boxes);
    auto* form = new TfrmSettings;
    const double created = Time([&] {
        form->FormCreate();
        form->Show();
    });
    Pump(0.3);
    std::printf("\nthe main window in this process (GUI thread), %d rows\n", form->lstProcesses->Count());
    std::printf("  start-up (FormCreate and Show): %.1f ms\n", created * 1000);
    const int n = form->lstProcesses->Count();
    std::vector<double> started, endedSame, endedSaved, refreshed, loaded, rowsOnly;
    for (int round = 0; round < std::max(rounds, 5); ++round) {
        const AnsiString name = form->lstProcesses->Caption((round * 37) % n);
        TVPreferences::SetTaskRunning(name);
        started.push_back(Time([&] {
            MSG m{form->Handle(), TVM_TASKSTARTED, 0, 0, 0, {0, 0}};
            m.wParam = GlobalAddAtomA(name.c_str());
            m.lParam = static_cast<LPARAM>(name.size() + 1);
            form->AppMessage(m);
            RefreshRunningMarks(form->lstProcesses);  // what the gathered status shows
        }));
        TVPreferences::ClearTaskRunning(name);
        endedSame.push_back(Time([&] {
            MSG m{form->Handle(), TVM_TASKENDED, 0, 0, 0, {0, 0}};
            form->AppMessage(m);
        }));
        // A file saved within the last seconds is read again aside: the end of that read on the
        // GUI thread counts too, and it must not be taken for the read of the save below.
        for (const double until = Seconds() + 2; Seconds() < until; Sleep(1)) {
            MSG read;
            if (PeekMessageA(&read, form->Handle(), TaskFileReadMessage, TaskFileReadMessage, PM_REMOVE)) {
                endedSame.back() += Time([&] { TaskFileRead(); });
                break;
            }
        }
        // The launcher moved the task's next run and saved the file.
        EditTask(*AdminTaskList, name, 1, std::nullopt, LockWait::Patient, [](TVTask& t) { t.NextRun = t.NextRun + 1.0 / 24; });
        // The GUI thread's part: the message, then the rows once the file was read aside.
        double gui = Time([&] {
            MSG m{form->Handle(), TVM_TASKENDED, 0, 0, 0, {0, 0}};
            form->AppMessage(m);
        });
        MSG read;
        const double until = Seconds() + 30;
        while (!PeekMessageA(&read, form->Handle(), TaskFileReadMessage, TaskFileReadMessage, PM_REMOVE) &&
               Seconds() < until)
            Sleep(1);
        gui += Time([&] { TaskFileRead(); });
        endedSaved.push_back(gui);
        refreshed.push_back(Time([&] { form->itmRefreshNowClick(); }));
        loaded.push_back(Time([&] { LoadTaskList(); }));
        rowsOnly.push_back(Time([&] { RefreshTaskList(form->lstProcesses, false, false); }));
        Pump(0.1);
    }
    PrintRow("task start (running mark read, its row)", started);
    PrintRow("task end, file unchanged", endedSame);
    PrintRow("task end after the launcher saved the file", endedSaved);
    std::printf("    (the file is read on another thread; what follows is what a synchronous read costs)\n");
    PrintRow("View > Refresh (every row rebuilt)", refreshed);
    PrintRow("  of a task end: reading the file", loaded);
    PrintRow("  of a task end: the rows after it", rowsOnly);

    std::printf("\nheader clicks (each column twice: the sort, then the other way on the next)\n");
    for (int column = 0; column < 6; ++column) {
        std::vector<double> clicks;
        for (int k = 0; k < 4; ++k) clicks.push_back(Time([&] { form->lstProcessesColumnClick(column); }));
        std::vector<double> refresh{Time([&] { form->itmRefreshNowClick(); })};
        char what[64];
        std::snprintf(what, sizeof what, "click on \"%s\"", form->lstProcesses->ColumnCaption(column).c_str());
        PrintRow(what, clicks);
        std::snprintf(what, sizeof what, "  then View > Refresh");
        PrintRow(what, refresh);
    }
    // ---- a busy launcher: about 13 task runs a second for 10 seconds, each a start, three
    // status texts and an end, and every second a save of the file with the change flag
    // raised (the runs' moves); meanwhile another thread asks the window for an answer every
    // 20 ms and notes how long each takes.
    {
        HWND window = form->Handle();
        std::atomic<bool> stop{false}, askerDone{false};
        std::vector<double> waits;
        std::thread asker([&] {
            while (!stop) {
                const double start = Seconds();
                DWORD_PTR r = 0;
                SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
                waits.push_back(Seconds() - start);
                Sleep(20);
            }
            askerDone = true;
        });
        std::thread busy([&] {
            const double start = Seconds();
            int run = 0;
            double nextSave = start + 1;
            while (Seconds() - start < 10) {
                const AnsiString name = "Task " + std::to_string(10000 + run % 50).substr(1);
                TVPreferences::SetTaskRunning(name);
                PostTextMessage(window, TVM_TASKSTARTED, name);
                for (int k = 0; k < 3; ++k) PostTextMessage(window, TVM_STATUSTEXT, "Step " + std::to_string(k) + " of " + name);
                TVPreferences::ClearTaskRunning(name);
                PostPlainMessage(window, TVM_TASKENDED);
                ++run;
                if (Seconds() > nextSave) {
                    nextSave += 1;
                    TVTaskList other(file);
                    EditTaskList(other, 1, ChangeFlag::TaskvaneChange, [&](TVTaskList& fresh) {
                        const TVTaskPtr t = fresh.GetTask(run % fresh.Count());
                        t->NextRun = t->NextRun + 1.0 / 24;
                        return true;
                    }, LockWait::Patient, nullptr);
                }
                const double due = start + run / 13.0;
                while (Seconds() < due) Sleep(1);
            }
            std::printf("\na busy launcher: %d runs in %.1f s\n", run, Seconds() - start);
        });
        const double until = Seconds() + 10.5;
        while (Seconds() < until) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) Application->HandleMessage(m);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        busy.join();
        stop = true;
        while (!askerDone) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) Application->HandleMessage(m);
            Sleep(1);
        }
        asker.join();
        std::sort(waits.begin(), waits.end());
        std::printf("  the window's answer, %zu asks: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms\n",
                    waits.size(), waits[waits.size() / 2] * 1000, waits[waits.size() * 99 / 100] * 1000,
                    waits.back() * 1000);
    }

    // ---- header sorts of rows whose next runs alternate between two days (sorted by name,
    // as the list starts): the sort by next run, then the other way, and so on
    {
        const std::string alternating = folder + "ALTERNATING.TVD";
        WriteTasks(alternating, tasks, true);
        form->Preferences->TaskFile = alternating;
        LoadTaskList();
        form->SortColumn = 0;
        form->SortDescending = true;
        RefreshTaskList(form->lstProcesses, false, true);
        int column = -1;
        for (int c = 0; c < 6; ++c)
            if (form->lstProcesses->ColumnCaption(c) == "Next Date") column = c;
        std::vector<double> clicks;
        for (int k = 0; k < 4; ++k) clicks.push_back(Time([&] { form->lstProcessesColumnClick(column); }));
        std::printf("\nheader clicks on \"Next Date\", %d rows whose next runs alternate between two days\n",
                    form->lstProcesses->Count());
        for (int k = 0; k < 4; ++k) std::printf("  click %d: %.1f ms\n", k + 1, clicks[static_cast<size_t>(k)] * 1000);
        PrintRow("the four clicks", clicks);
        form->Preferences->TaskFile = file;
    }

    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    std::printf("\nthis process: working set %.1f MB, peak %.1f MB\n", pmc.WorkingSetSize / 1048576.0,
                pmc.PeakWorkingSetSize / 1048576.0);
    form->FormDestroy();
    delete form;
    TVPreferences::ClearRunningMarks();
    SetMessageBoxService(nullptr);
    return 0;
}
