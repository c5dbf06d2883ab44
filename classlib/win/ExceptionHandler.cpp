/*
 * Reports exceptions caught anywhere to one process-wide handler, or to the debugger output and
 * stderr when none is set. HandleCurrentException must be called inside a catch block, because
 * DescribeCurrentException rethrows the active exception to read its type, message and address.
 * TSenderScope records, per thread, which class is running so reports can name it; scopes nest and
 * restore the outer name when they end.
 */
#include "classlib/ExceptionHandler.h"

#include "classlib/SysUtils.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <mutex>

namespace {

// Guards g_handler, since SetExceptionHandler and HandleCurrentException may run on different
// threads.
std::mutex g_handlerLock;
ExceptionHandlerFunc g_handler;
thread_local const char* t_sender = nullptr;

void DefaultHandler(const ExceptionReport& r) {
    const AnsiString line = "Taskvane: exception in " + r.Where + ": " + r.ClassName + ": " +
                            r.Message + "\n";
    OutputDebugStringA(line.c_str());
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

void SetExceptionHandler(ExceptionHandlerFunc handler) {
    std::lock_guard<std::mutex> lock(g_handlerLock);
    g_handler = std::move(handler);
}

// The outer name is saved and restored, so scopes must end in reverse order of creation.
TSenderScope::TSenderScope(const char* className) : FOuter(t_sender) { t_sender = className; }
TSenderScope::~TSenderScope() { t_sender = FOuter; }

ExceptionReport DescribeCurrentException(const char* where, const void* caughtAt) {
    ExceptionReport r;
    r.Where = where ? where : "";
    r.SenderClass = t_sender ? t_sender : "";
    // Without a given address, the caller's return address is used.
    r.Address = caughtAt ? caughtAt : __builtin_return_address(0);
    try {
        // Rethrows the exception being handled; outside a catch block this would end the process
        // through std::terminate.
        throw;
    } catch (const Exception& e) {
        r.ClassName = e.ClassName();
        r.Message = e.Message;
        // Library exceptions that carry their own throw address override the default.
        if (e.ExceptAddr) r.Address = e.ExceptAddr;
    } catch (const std::exception& e) {
        r.ClassName = "std::exception";
        r.Message = e.what();
    } catch (...) {
        r.ClassName = "unknown";
        r.Message = "an exception of unknown type";
    }
    return r;
}

void HandleCurrentException(const char* where) noexcept {
    try {
        const ExceptionReport r = DescribeCurrentException(where, __builtin_return_address(0));
        ExceptionHandlerFunc handler;
        {
            // Copied out so a handler that takes long (a message box) holds no lock.
            std::lock_guard<std::mutex> lock(g_handlerLock);
            handler = g_handler;
        }
        if (handler)
            handler(r);
        else
            DefaultHandler(r);
    } catch (...) {
        // A failing handler must not turn one exception into the end of the process.
        OutputDebugStringA("Taskvane: the exception handler failed\n");
    }
}
