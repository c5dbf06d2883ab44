// TApplication: the program's application object. One per program, made first thing on the
// GUI thread and kept until the program ends.
//
// It owns the message loop (Run) with a pre-dispatch hook, the hidden application window
// (hotkeys are registered on it), the title and help file, and the way the program ends:
// Terminate, which may be called from any thread. While it lives it is the program's
// AppControl() service and its exception handler (classlib/ExceptionHandler.h).
#pragma once

#include "AnsiString.h"
#include "ExceptionHandler.h"
#include "Services.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>

class TApplication : public IApplicationService {
public:
    // Pre-dispatch hook: sees every message the loop takes from the queue before it is
    // dispatched; returns true when it handled the message (which then goes no further).
    // The loops of modal forms call it too; those of message boxes and common dialogs do not,
    // so commands that must also arrive while one is open belong in a window procedure.
    using MessageHook = std::function<bool(MSG& msg)>;
    using ExceptionEvent = std::function<void(const ExceptionReport& report)>;

    // On the GUI thread. Raises EOSError when the hidden window cannot be made.
    TApplication();
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    AnsiString Title() const;
    void SetTitle(const AnsiString& title);
    AnsiString HelpFile;
    // The help system on HelpFile (classlib/Services.h: HelpSystem): a topic by its name, or
    // a help command with its data. False when the help system refused, or when the help file
    // is not in the program folder (which a message box then tells the user, naming the file
    // and, when given, where else the topic is described).
    bool HelpJump(const AnsiString& topic, const AnsiString& describedElsewhere = AnsiString());
    bool HelpCommand(unsigned command, unsigned long data);

    // The hidden application window (never shown, no task-bar button).
    HWND Handle() const { return FHandle; }
    DWORD ThreadID() const { return FThreadID; }

    void SetOnMessage(MessageHook hook);
    // The hook in place, so that a window that hooks in for a while can give it back.
    MessageHook OnMessage() const;
    // Replaces the handling of exceptions that reach the loop, a window procedure, a timer, a
    // DDE callback or a thread entry; an empty event restores ShowException. Called on the
    // thread where the exception was caught, which need not be the GUI thread.
    void SetOnException(ExceptionEvent handler);

    // Runs the message loop until Terminate (or a WM_QUIT). Returns at once when Terminate
    // was asked before.
    void Run();
    // Dispatches what is queued, without waiting. A WM_QUIT found here ends the program's loop.
    void ProcessMessages();
    // One message taken from the queue: the hook, then its form (classlib/Forms.h: menu
    // shortcuts and dialog keys), then translated and dispatched. Modal forms' loops call it,
    // so the hook keeps seeing messages while one is shown.
    void HandleMessage(MSG& msg);

    // Ends the message loop at its next turn. Any thread; a modal loop open on the GUI
    // thread (a message box) ends too, as a WM_QUIT ends it.
    void Terminate() override;
    bool Terminated() const { return FTerminated.load(); }

    // Hands the report to the exception event, or shows it (ShowException).
    void HandleException(const ExceptionReport& report);
    // The standard exception box: the message under the application's title, error icon.
    void ShowException(const ExceptionReport& report);

private:
    bool HelpFilePresent(const AnsiString& describedElsewhere = AnsiString()) const;
    static LRESULT CALLBACK AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND FHandle = nullptr;
    DWORD FThreadID = 0;
    std::atomic<bool> FTerminated{false};
    mutable std::mutex FLock;  // the title, the hook and the exception event
    AnsiString FTitle;
    MessageHook FOnMessage;
    ExceptionEvent FOnException;
};

// The program's application object, or nullptr before it is made and after it is gone.
extern TApplication* Application;
