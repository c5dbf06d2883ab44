// A running tools/testwin.exe for the window and key-sending step tests: started with its
// window arguments, its event log and edit-box files in a private temporary folder, ended
// when the object goes.
#pragma once

#include "ChildProcess.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class TestWinProcess {
public:
    // args: testwin's window arguments; "--log" is added, and the file of "--edit" is a name in
    // the private folder. Waits until the first windows are up.
    explicit TestWinProcess(const std::vector<std::string>& args);
    ~TestWinProcess();
    TestWinProcess(const TestWinProcess&) = delete;
    TestWinProcess& operator=(const TestWinProcess&) = delete;

    bool Ready() const { return IsReady; }
    // A file in the private folder.
    std::string PathOf(const std::string& name) const { return Folder + name; }
    // The event lines so far ("ready" first).
    std::vector<std::string> Events() const;
    // The contents of a file, empty when it is missing.
    static std::string ReadFile(const std::string& path);
    // Dispatches this thread's messages until done() or ms have passed; done()'s last answer.
    template <class F>
    static bool PollFor(DWORD ms, F done) {
        const DWORD start = GetTickCount();
        for (;;) {
            if (done()) return true;
            if (GetTickCount() - start >= ms) return false;
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            Sleep(20);
        }
    }
    // The caption of the window in front.
    static std::string ForegroundCaption();
    // Waits (dispatching) until the window in front has the caption; ms is generous by
    // default, as another program takes the front when it gets to its messages.
    static bool ComesToFront(const std::string& caption, DWORD ms = 60000);
    // The state of each of its windows, by number: "1 normal", "2 maximized", "3 minimized",
    // "4 hidden"; closed windows and those yet to appear are left out.
    std::vector<std::string> States() const;
    // Whether the program is still running.
    bool Running() const { return Program && Program->Running(); }

private:
    std::string Folder;
    std::string LogPath;
    std::unique_ptr<ChildProcess> Program;
    DWORD Pid = 0;
    bool IsReady = false;
};
