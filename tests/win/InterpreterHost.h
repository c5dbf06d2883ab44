// The test host of the interpreter: this test's main thread plays the launcher's GUI thread
// (synchronize window, running-thread registry, message pumping), a stand-in administrator
// window records what the runs post to it, and a logger writes to a temporary file that is
// read back as lines.
//
// Most step tests need only RunSteps:
//     HostResult r = RunSteps({"BEGINLOOP: \"\"", "ENDLOOP: 2"});
//     EXPECT_EQ(r.FinalStatus(), "Task ended: Host Task");
// Tests that act while a run is going use InterpreterHost directly.
//
// The stand-in window has the administrator's class and caption, so tests using the host take
// the CTest resource lock "main_windows" (and "kelmor_registry": runs write running marks).
#pragma once

#include "interpreter/TaskInterpreter.h"
#include "interpreter/TaskThreadRegistry.h"
#include "taskmodel/Logger.h"
#include "taskmodel/TaskList.h"

#include <windows.h>

#include <string>
#include <vector>

// Step keywords for tests, offered beside the real table (never shipped in it):
//   TESTOK: x         succeeds                  TESTFAIL: x      fails
//   TESTSTOP: x       asks the run to stop      TESTTERMINATE: x a stop request (as the
//   TESTSTATUS: text  posts text as a status                      registry sends), then ok
//   TESTNEXT: name    has the end of the run start the task of that name, then ok
ExtraStepHandlers HostTestHandlers();

struct HostOptions {
    std::string TaskName = "Host Task";
    std::vector<std::string> DisabledSteps;
    // Added to (and overriding) HostTestHandlers().
    ExtraStepHandlers ExtraHandlers;
    int LogThreshold = 0;
    // Further tasks in the same list, for follow-on starts: name and steps.
    std::vector<std::pair<std::string, std::vector<std::string>>> OtherTasks;
    DWORD TimeoutMs = 20000;
};

struct HostResult {
    // Every run ended and was reaped within the time-out.
    bool Finished = false;
    // Log lines in order, without their date stamp. The main task's lines also lose their
    // "<task>::" prefix; lines of other tasks (follow-on runs) keep theirs.
    std::vector<std::string> Log;
    // TVM_STATUSTEXT texts as received (atom read and deleted), with and without the
    // "(date time) " stamp.
    std::vector<std::string> RawStatusTexts;
    std::vector<std::string> StatusTexts;
    // TVM_TASKSTARTED names as received.
    std::vector<std::string> StartedTasks;

    std::string FinalStatus() const { return StatusTexts.empty() ? "" : StatusTexts.back(); }
    bool Logged(const std::string& line) const;
};

class InterpreterHost {
public:
    explicit InterpreterHost(int logThreshold = 0);
    ~InterpreterHost();
    InterpreterHost(const InterpreterHost&) = delete;
    InterpreterHost& operator=(const InterpreterHost&) = delete;

    // The host's task list; follow-on starts find tasks here.
    TVTaskList Tasks;
    TTVLogger Logger;

    TVTaskPtr AddTask(const std::string& name, const std::vector<std::string>& steps,
                      const std::vector<std::string>& disabled = {});
    // Starts a run of task with the test handlers (plus extra) and registers it in the
    // launcher's registry under the task's name. The registry owns the thread.
    TVTaskInterpreter* Start(const TVTaskPtr& task, const ExtraStepHandlers& extra = {});

    // Dispatches this thread's messages for up to ms, or until done() is true.
    bool Pump(DWORD ms, const std::function<bool()>& done = {});
    // Pumps and reaps (as the launcher's poll timer does) until the registry holds no thread.
    // On time-out the runs are asked to stop and given a little longer; false if any is left.
    bool WaitUntilReaped(DWORD timeoutMs = 60000);

    // What arrived so far; the log as read from the file. mainTask names the task whose
    // lines lose their prefix.
    HostResult Collect(const std::string& mainTask);

    HWND AdministratorWindow() const { return Window; }

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

    HWND Window = nullptr;
    std::string LogPath;
    std::vector<std::string> RawStatus;
    std::vector<std::string> Started;
};

HostResult RunSteps(const std::vector<std::string>& steps, const HostOptions& options = {});
