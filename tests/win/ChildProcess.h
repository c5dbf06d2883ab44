// A second program started by a test, as in real use another program runs beside ours: its
// exit code once it ends, or a kill at a moment the test chooses. Killed when the object goes.
// The test helpers that start a particular program (testwin, the lock peer, the launcher) hold
// one of these.
#pragma once

#include <windows.h>

#include <string>

class ChildProcess {
public:
    // Starts exe with the arguments (a command-line tail, quoted as needed). Started() says
    // whether it runs.
    ChildProcess(const std::string& exe, const std::string& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return Process != nullptr; }
    DWORD Pid() const { return Id; }
    // Signalled once the program has ended; NULL after Forget.
    HANDLE Handle() const { return Process; }
    bool Running() const { return Process && WaitForSingleObject(Process, 0) == WAIT_TIMEOUT; }
    // Waits up to ms for the program to end: its exit code, or -1 when it still runs (or
    // never started).
    int Wait(DWORD ms);
    // Ends it at once, as a crash or the task manager would, and waits until it is gone.
    void Kill();
    // Lets go of the program: once it has ended, nothing keeps its process id alive.
    void Forget();
    // Whether the window belongs to this program.
    bool Owns(HWND window) const;
    // Ends the program that owns the window, as Kill does; for one the test did not start.
    static void KillOwnerOf(HWND window);

    // The full name of a program in the folder of this test program.
    static std::string Beside(const std::string& name);

private:
    HANDLE Process = nullptr;
    DWORD Id = 0;
};
