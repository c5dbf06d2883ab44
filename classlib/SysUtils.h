// Exceptions, number conversion and text formatting shared by every program.
#pragma once

#include "AnsiString.h"
#include <exception>

// Root of the system's exceptions. ClassName() is the name shown by exception handlers.
class Exception : public std::exception {
public:
    // Out of line, so that it can tell where it was called from: the place that raised it.
    explicit Exception(const AnsiString& msg);
    const char* what() const noexcept override { return Message.c_str(); }
    virtual const char* ClassName() const { return "Exception"; }
    AnsiString Message;
    // Where the exception was raised (the code that made it), for the error report.
    const void* ExceptAddr;
};

#define TV_EXCEPTION_CLASS(Name, Base)                                   \
    class Name : public Base {                                          \
    public:                                                             \
        using Base::Base;                                               \
        const char* ClassName() const override { return #Name; }        \
    };

TV_EXCEPTION_CLASS(EConvertError, Exception)      // bad number or date text, bad date/time parts
TV_EXCEPTION_CLASS(EListError, Exception)
TV_EXCEPTION_CLASS(EStringListError, EListError)  // "List index out of bounds (%d)"
TV_EXCEPTION_CLASS(EInOutError, Exception)        // a file could not be read or written
TV_EXCEPTION_CLASS(EOSError, Exception)           // a system call failed
TV_EXCEPTION_CLASS(EInvalidOperation, Exception)  // a program asked for something that is not there

// printf-style formatting into an AnsiString.
AnsiString Format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Strict: an optional sign and decimal digits only, within 32 bits. Anything else raises
// EConvertError "'%s' is not a valid integer value".
int StrToInt(const AnsiString& s);
// As StrToInt, returning def instead of raising.
int StrToIntDef(const AnsiString& s, int def);
AnsiString IntToStr(int value);
AnsiString IntToStr(long long value);
