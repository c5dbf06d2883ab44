// The program's exception handler: where every exception ends up that reaches a window
// procedure, a callback or a thread entry. mingw's i686 exceptions cannot unwind through
// Windows frames, so those places catch everything and hand it here instead of letting it
// end the process.
#pragma once

#include "AnsiString.h"

#include <functional>

// What the handler is told: where the exception was caught and what it was.
struct ExceptionReport {
    AnsiString Where;      // e.g. "thread body", "synchronize window"
    AnsiString ClassName;  // Exception::ClassName(), "std::exception" or "unknown"
    AnsiString Message;
    // The class of the object whose event let the exception out ("TButton", "TTabSheet"),
    // empty when no event of an object ran.
    AnsiString SenderClass;
    // Where it was raised: the class library's exceptions know; for others, where it was
    // caught.
    const void* Address = nullptr;
};

// Names the object whose event runs on this thread while the scope lasts: the form layer opens
// one around each event it delivers, so that the exception an event lets out is reported with
// its sender. Scopes nest; the innermost names the sender.
class TSenderScope {
public:
    explicit TSenderScope(const char* className);
    ~TSenderScope();
    TSenderScope(const TSenderScope&) = delete;
    TSenderScope& operator=(const TSenderScope&) = delete;

private:
    const char* FOuter;
};

using ExceptionHandlerFunc = std::function<void(const ExceptionReport&)>;

// Replaces the handler (an empty function restores the default, which writes one line to the
// debugger output and to stderr). Callable from any thread; the handler itself may be called
// on any thread, so it must not assume the GUI thread.
void SetExceptionHandler(ExceptionHandlerFunc handler);

// Call only inside a catch block: describes the exception being handled and passes it to the
// handler. Never throws, even when the handler does.
void HandleCurrentException(const char* where) noexcept;

// The report HandleCurrentException would give; also only inside a catch block. caughtAt
// stands for the address of an exception that does not know where it was raised.
ExceptionReport DescribeCurrentException(const char* where, const void* caughtAt = nullptr);
