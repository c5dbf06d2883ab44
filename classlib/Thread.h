// TThread: a worker thread with a stop request, a finished mark and calls handed to the GUI
// thread.
//
// Two flags, kept apart on purpose: Terminated() says a stop was asked, Finished() says the
// body has returned. Only a finished thread may be deleted without waiting; deleting one that
// was merely asked to stop would hold the caller until its current work ends.
//
// Each thread gets a manual-reset stop event, installed as the thread's stop event
// (classlib/Wait.h) when it starts; Terminate() signals it, so every wait of the thread ends
// on a stop request.
//
// Starting: the constructor never starts the thread. A base-class constructor cannot safely
// run a virtual Execute of a class whose own constructor has not yet run, so a derived class
// sets up its members and then calls Start() - normally as the last statement of its own
// constructor, in which case it should be final.
#pragma once

#include "AnsiString.h"
#include "SysUtils.h"

#include <atomic>
#include <functional>

TV_EXCEPTION_CLASS(EThread, Exception)

class TThread {
public:
    TThread();
    // A started thread that has not finished is asked to stop and waited for (see WaitFor).
    // A derived class whose Execute uses its own members must do that in its own destructor
    // (StopAndWait), since those members are gone by the time this one runs.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread; once only. Raises EThread when called twice or when the system
    // refuses to create the thread. The first Start() made on a thread that is not itself a
    // TThread creates the synchronize window there (see InitSynchronizeWindow).
    void Start();

    // Asks the thread to stop: sets Terminated and signals the stop event. The body decides
    // when to return; nothing is interrupted.
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    // The body has returned (also when it ended by an exception).
    bool Finished() const { return FFinished.load(); }
    bool Started() const { return FHandle != nullptr; }
    unsigned long ThreadID() const { return FThreadID; }

    // Waits until the thread has ended and returns ReturnValue; returns at once when it was
    // never started. While the body still runs, the caller's messages keep being dispatched
    // (WaitWithMessages), so calls the thread hands to the GUI thread complete even when the
    // GUI thread is the one waiting. A stop request to the waiting thread itself does not end
    // this wait. Must not be called from the thread itself.
    int WaitFor();

    // Runs fn on the GUI thread and returns when it is done. From another thread it is a
    // SendMessage to the synchronize window, so it is served inside modal loops and message
    // waits of the GUI thread; on the GUI thread it simply calls fn. An exception raised by fn
    // is caught on the GUI thread and raised again here, in the caller, as the same exception
    // object. Raises EThread when there is no synchronize window or its thread is gone.
    static void Synchronize(const std::function<void()>& fn);

    // True on the thread that owns the synchronize window.
    static bool IsGuiThread();

protected:
    // The thread body. An exception that leaves it goes to the program's exception handler
    // (classlib/ExceptionHandler.h); the thread then counts as finished.
    virtual void Execute() = 0;

    // Waits until the thread has ended, without dispatching the caller's messages: for a
    // thread that hands nothing to the caller's thread, waited for where the caller's window
    // procedures must not run meanwhile. Returns at once when it was never started. Does not
    // ask the thread to stop. Must not be called from the thread itself.
    void Join();

    // Terminate, then WaitFor; for the destructors of derived classes.
    void StopAndWait();

    // The flag behind Terminated(), for work of the thread's own that must see a stop between
    // two small pieces where a call per piece would cost (the script engine reads it before
    // every statement). It lives as long as the thread object.
    const std::atomic<bool>& TerminatedFlag() const { return FTerminated; }

    // Returned by WaitFor; set by Execute.
    int ReturnValue = 0;

private:
    static unsigned __stdcall ThreadEntry(void* self);

    void* FHandle = nullptr;     // HANDLE of the thread
    void* FStopEvent = nullptr;  // HANDLE, manual reset
    unsigned long FThreadID = 0;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
};

// Creates the hidden window through which TThread::Synchronize reaches the GUI thread, on the
// calling thread, which from then on is the GUI thread. A program calls it first thing on its
// main thread; without that call, the first TThread::Start() on a thread that is not a TThread
// creates it. True when the window exists and belongs to the calling thread; false when
// another thread already owns it or it could not be created.
bool InitSynchronizeWindow();
