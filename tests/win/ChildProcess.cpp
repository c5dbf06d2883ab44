/*
 * Starts a child program and keeps its process handle and id: Wait, Kill and Forget act through
 * the handle, Owns and KillOwnerOf go by which process owns a window, and the destructor kills and
 * then closes.
 */
#include "ChildProcess.h"

ChildProcess::ChildProcess(const std::string& exe, const std::string& args) {
    // The program is quoted as the first word so a path with spaces stays whole; CreateProcessA
    // may write into the command line, hence the mutable copy.
    std::string cmd = "\"" + exe + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // On failure Process stays null, so Started is false and Wait returns -1.
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    CloseHandle(pi.hThread);
    Process = pi.hProcess;
    Id = pi.dwProcessId;
}

ChildProcess::~ChildProcess() {
    Kill();
    Forget();
}

int ChildProcess::Wait(DWORD ms) {
    if (!Process || WaitForSingleObject(Process, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(Process, &code);
    return static_cast<int>(code);
}

void ChildProcess::Kill() {
    if (!Running()) return;
    TerminateProcess(Process, 99);
    WaitForSingleObject(Process, 10000);
}

void ChildProcess::Forget() {
    if (Process) CloseHandle(Process);
    Process = nullptr;
}

bool ChildProcess::Owns(HWND window) const {
    DWORD owner = 0;
    return window && Id && GetWindowThreadProcessId(window, &owner) && owner == Id;
}

void ChildProcess::KillOwnerOf(HWND window) {
    DWORD owner = 0;
    if (!window || !GetWindowThreadProcessId(window, &owner) || !owner) return;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, owner);
    if (!process) return;
    TerminateProcess(process, 99);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

std::string ChildProcess::Beside(const std::string& name) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\') + 1) + name;
}
