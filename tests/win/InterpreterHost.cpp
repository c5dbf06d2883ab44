#include "InterpreterHost.h"

#include "journal/JournalProxy.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Wait.h"
#include "taskmodel/Messages.h"
#include "taskmodel/StepLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Drops everything up to and including the first separator; for "(stamp) Task ended" with ") " it
// gives "Task ended", and a text without the separator comes back whole.
std::string Unstamp(const std::string& s, const char* separator) {
    const size_t at = s.find(separator);
    return at == std::string::npos ? s : s.substr(at + std::string(separator).size());
}

}  // namespace

ExtraStepHandlers HostTestHandlers() {
    return {
        {"TESTOK", [](TVTaskInterpreter&, AnsiString) { return StepOk; }},
        {"TESTFAIL", [](TVTaskInterpreter&, AnsiString) { return StepFailed; }},
        {"TESTSTOP", [](TVTaskInterpreter&, AnsiString) { return StopTask; }},
        {"TESTTERMINATE",
         [](TVTaskInterpreter& run, AnsiString) {
             run.Terminate();
             return StepOk;
         }},
        {"TESTSTATUS",
         [](TVTaskInterpreter& run, AnsiString params) {
             run.PostStatus(params);
             return StepOk;
         }},
        {"TESTNEXT",
         [](TVTaskInterpreter& run, AnsiString params) {
             run.RequestFollowOnTask(NextParameter(params));
             return StepOk;
         }},
    };
}

bool HostResult::Logged(const std::string& line) const {
    return std::find(Log.begin(), Log.end(), line) != Log.end();
}

LRESULT CALLBACK InterpreterHost::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        auto* host = reinterpret_cast<InterpreterHost*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // Other messages, and any that arrive before the host pointer is stored, go to
        // DefWindowProcA.
        if (host && (msg == TVM_STATUSTEXT || msg == TVM_TASKSTARTED)) {
            // Read as the administrator reads them, which deletes the atom.
            const AnsiString text = ReadMessageText(wParam, lParam);
            (msg == TVM_STATUSTEXT ? host->RawStatus : host->Started).push_back(text);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    } catch (...) {
        // No exception leaves the window procedure; it is reported and the message counts as
        // handled.
        HandleCurrentException("test administrator window");
        return 0;
    }
}

InterpreterHost::InterpreterHost(int logThreshold) {
    EXPECT_TRUE(InitSynchronizeWindow()) << "the host must run on the GUI thread";

    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = AdministratorClassName;
    RegisterClassA(&wc);
    Window = CreateWindowA(AdministratorClassName, AdministratorCaption, WS_OVERLAPPED, 0, 0, 10,
                           10, nullptr, nullptr, wc.hInstance, nullptr);
    EXPECT_NE(Window, nullptr);
    SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    static int serial = 0;
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // The process id and a per-process serial keep each host's log file apart, also for hosts made
    // one after another in one test program; a leftover file of that name is deleted first.
    LogPath = std::string(dir) + "tvhost_" + std::to_string(GetCurrentProcessId()) + "_" +
              std::to_string(++serial) + ".log";
    DeleteFileA(LogPath.c_str());
    Logger.SetLogFile(LogPath);
    Logger.SetThreshold(logThreshold);
    Logger.ToggleActivate(true);
    EXPECT_TRUE(Logger.GetEnabled());
}

InterpreterHost::~InterpreterHost() {
    // Runs are waited for before the logger stops and its file goes; the user data is cleared so
    // messages reaching the window during its destruction are no longer recorded.
    WaitUntilReaped(5000);
    Logger.ToggleActivate(false);
    DeleteFileA(LogPath.c_str());
    if (Window) {
        SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
        DestroyWindow(Window);
    }
}

TVTaskPtr InterpreterHost::AddTask(const std::string& name, const std::vector<std::string>& steps,
                                   const std::vector<std::string>& disabled) {
    TVTaskPtr task = Tasks.Add();
    task->Name = name;
    for (const std::string& s : steps) task->Steps.Add(s);
    for (const std::string& d : disabled) task->DisabledSteps.Add(d);
    task->StepCount = task->Steps.Count();
    task->DisabledCount = task->DisabledSteps.Count();
    return task;
}

TVTaskInterpreter* InterpreterHost::Start(const TVTaskPtr& task, const ExtraStepHandlers& extra) {
    ExtraStepHandlers handlers = HostTestHandlers();
    // An extra handler with the same keyword replaces the test one.
    for (const auto& h : extra) handlers[h.first] = h.second;
    // A journal control as TVTask::Run makes one: for steps that mention "RECORD: ".
    TJournalProxy* journal = StepsNeedJournal(task->Steps.Text()) ? new TJournalProxy() : nullptr;
    auto* run = new TVTaskInterpreter(task, &Logger, journal, std::move(handlers));
    // The registry takes ownership of the thread; the caller gets a pointer it does not own.
    TaskThreads().RegisterTaskThread(task->Name, std::unique_ptr<TThread>(run));
    return run;
}

bool InterpreterHost::Pump(DWORD ms, const std::function<bool()>& done) {
    // In short slices: a run that ends sends nothing afterwards to wake the wait.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        // Once the time is spent, the result is done() checked once more, and false when no done
        // was given; with ms 25 the slices are 10, 10 and 5 ms.
        if (spent >= ms) return done && done();
        const DWORD slice = ms - spent < 10 ? ms - spent : 10;
        if (WaitWithMessages(slice, done) == WaitResult::Done) return true;
    }
}

bool InterpreterHost::WaitUntilReaped(DWORD timeoutMs) {
    auto reaped = [] {
        TaskThreads().ReapFinishedThreads();
        for (int i = 0; i < TaskThreads().Count(); ++i)
            if (TaskThreads().ThreadAt(i)) return false;
        return true;
    };
    // After a time-out every thread still listed is asked to stop and given up to 60 s more; the
    // result is false even if they are reaped then.
    if (Pump(timeoutMs, reaped)) return true;
    for (int i = 0; i < TaskThreads().Count(); ++i) TaskThreads().TerminateTaskThread(i);
    Pump(60000, reaped);
    return false;
}

HostResult InterpreterHost::Collect(const std::string& mainTask) {
    // Whatever the runs posted before they ended is queued by now.
    MSG m;
    // Dispatching the queue hands pending status and start messages to WindowProc, which appends
    // them.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    HostResult r;
    r.RawStatusTexts = RawStatus;
    for (const std::string& s : RawStatus) r.StatusTexts.push_back(Unstamp(s, ") "));
    r.StartedTasks = Started;

    std::ifstream in(LogPath, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    const std::string prefix = mainTask + "::";
    // Lines end in LF CR.
    size_t start = 0;
    // Each line is cut at LF CR and start skips both characters; a last line without them runs to
    // the end, and a text ending with them adds no empty line. For "(stamp) - Host Task::Step"
    // with main task "Host Task" the stored line is "Step".
    while (start < text.size()) {
        size_t end = text.find("\n\r", start);
        if (end == std::string::npos) end = text.size();
        std::string line = Unstamp(text.substr(start, end - start), ") - ");
        if (line.compare(0, prefix.size(), prefix) == 0) line = line.substr(prefix.size());
        r.Log.push_back(line);
        start = end + 2;
    }
    return r;
}

HostResult RunSteps(const std::vector<std::string>& steps, const HostOptions& options) {
    InterpreterHost host(options.LogThreshold);
    for (const auto& other : options.OtherTasks) host.AddTask(other.first, other.second);
    TVTaskPtr task = host.AddTask(options.TaskName, steps, options.DisabledSteps);
    host.Start(task, options.ExtraHandlers);
    // Whether the runs were reaped is taken before Collect, which reads whatever arrived either
    // way.
    const bool finished = host.WaitUntilReaped(options.TimeoutMs);
    HostResult r = host.Collect(options.TaskName);
    r.Finished = finished;
    return r;
}
