// DDE conversations over the DDE management library.
//
// A DDE instance belongs to the thread that initialised it, and its callbacks arrive on that
// thread from its message loop (or a modal loop or message wait there). Every thread that
// uses a server or client conversation therefore gets its own instance, made with the first
// conversation object of that thread and ended with the last. Use each conversation object on
// the thread that made it, and keep that thread's messages flowing.
#pragma once

#include "AnsiString.h"
#include "StringList.h"

#include <windows.h>
#include <ddeml.h>

#include <functional>

// The default DDE service of a program: its executable's name without extension.
AnsiString ProgramDdeService();

// The server side of one topic of a service. Macros sent with an execute transaction are
// handed to OnExecuteMacro as lines (the text split at CR, LF or CRLF).
class TDdeServerConv {
public:
    using MacroHandler = std::function<void(const TStringList& lines)>;
    // Sets value and returns true when the item is known.
    using RequestHandler = std::function<bool(const AnsiString& item, AnsiString& value)>;

    // service empty: ProgramDdeService(). Not answering until Open.
    explicit TDdeServerConv(const AnsiString& topic = "System", const AnsiString& service = "");
    ~TDdeServerConv();
    TDdeServerConv(const TDdeServerConv&) = delete;
    TDdeServerConv& operator=(const TDdeServerConv&) = delete;

    MacroHandler OnExecuteMacro;
    RequestHandler OnRequest;

    // Registers the service; false when the library refused (LastError says why).
    bool Open();
    void Close();
    bool IsOpen() const { return FOpen; }

    const AnsiString& Service() const { return FService; }
    const AnsiString& Topic() const { return FTopic; }
    const AnsiString& LastError() const { return FLastError; }

private:
    friend struct DdeThreadInstance;
    AnsiString FService;
    AnsiString FTopic;
    AnsiString FLastError;
    bool FOpen = false;
};

// The client side: one conversation with a service's topic at a time. Every transaction waits
// for the server's answer up to its time-out, dispatching this thread's messages meanwhile.
class TDdeClientConv {
public:
    TDdeClientConv();
    ~TDdeClientConv();
    TDdeClientConv(const TDdeClientConv&) = delete;
    TDdeClientConv& operator=(const TDdeClientConv&) = delete;

    // Ends a conversation that is open, then opens one; false when no server answered.
    bool Connect(const AnsiString& service, const AnsiString& topic);

    // The program that serves the service (full path), for SetLink; empty: none.
    AnsiString ServiceApplication;
    // Connect; when no server answers and ServiceApplication is set, starts that program
    // minimized without activating it and tries again every 250 ms, this thread's messages
    // dispatched meanwhile, until a server answers, the program ends, or waitMs passed. The
    // wait is bounded so that a program that never serves does not hold its caller.
    bool SetLink(const AnsiString& service, const AnsiString& topic, DWORD waitMs = 15000);
    void Disconnect();
    bool Connected() const { return FConv != nullptr; }

    // True when the server accepted the macro (the text as it is, NUL-terminated).
    bool ExecuteMacro(const AnsiString& macro, DWORD timeoutMs = 10000);
    // The lines joined with CRLF.
    bool ExecuteMacroLines(const TStringList& lines, DWORD timeoutMs = 10000);
    // An item's value as text; false when the server had none.
    bool RequestData(const AnsiString& item, AnsiString& value, DWORD timeoutMs = 10000);

    const AnsiString& LastError() const { return FLastError; }

private:
    bool Fail(const char* what);

    HCONV FConv = nullptr;
    AnsiString FLastError;
};
