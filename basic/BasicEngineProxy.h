// TBasicEngineProxy: the BASIC engine as the script step drives it - extensions bound to
// prefixes, a script file or one line run, the text loaded before every script, the run flag,
// the error of the last run and the three events.
//
// The engine runs in-process on the calling thread: RunFile returns when the script has ended
// (its end and error events have been raised by then). Only SetRun(false), the watched stop
// flag and the events may be used from elsewhere while it runs: either stop ends the script
// after its current statement.
#pragma once

#include "basic/Basic.h"
#include "classlib/AnsiString.h"
#include "classlib/Retry.h"

#include <atomic>
#include <functional>
#include <memory>

class TBasicEngineProxy {
public:
    explicit TBasicEngineProxy(basic::Host* host = nullptr);
    ~TBasicEngineProxy();
    TBasicEngineProxy(const TBasicEngineProxy&) = delete;
    TBasicEngineProxy& operator=(const TBasicEngineProxy&) = delete;

    // Binds a prefix such as "CurrentTask." to an object.
    void AddExtension(const AnsiString& prefix, std::shared_ptr<basic::Object> object);
    // The extension of that prefix, or every one for nullptr; true when done.
    bool RemoveExtensions(const AnsiString* prefix);
    // Ends the engine's use of its extensions and events; true when done.
    bool Disconnect();

    // Runs a script file, or one piece of BASIC text, and returns when it has ended.
    void RunFile(const AnsiString& path);
    void RunThis(const AnsiString& code);

    // The title of boxes the script shows without one of their own.
    AnsiString Caption;
    // BASIC text parsed and run before every script; its Subs and Functions serve the script.
    AnsiString HiddenCode;

    // True while a script runs; SetRun(false) stops it.
    bool GetRun() const;
    void SetRun(bool run);
    // A stop flag of the running thread that ends a script as SetRun(false) does, read by the
    // engine before every statement (basic::Engine::WatchStop); it must outlive the engine.
    void WatchStop(const std::atomic<bool>* flag) { FEngine->WatchStop(flag); }

    // The error of the last run: line 0 outside the script, number 0 when there was none.
    int ErrorLine() const { return FErrorLine; }
    int ErrorNumber() const { return FErrorNumber; }
    AnsiString ErrorText() const { return FErrorText; }

    // Raised on the running thread: while a script runs, every few thousand statements and
    // on its DoEvents; when it ends; when it ended with an error (before OnEnd).
    std::function<void()> OnDoEvents;
    std::function<void()> OnEnd;
    std::function<void()> OnErrorAlert;

private:
    void RunWith(const std::function<bool(basic::Engine&)>& run);

    std::unique_ptr<basic::Engine> FEngine;
    int FErrorLine = 0;
    int FErrorNumber = 0;
    AnsiString FErrorText;
};

// The text loaded before every script (HiddenCode): the file "LEGACY.BAS" of folder (with its
// trailing backslash), read whole, whatever its length; a file that is missing or cannot be
// read counts as none. wait: how a read that another program's hold refuses is tried again.
AnsiString LegacyScriptText(const AnsiString& folder, const TWaitPolicy& wait);
