// The engine's outside face (Basic.h): extensions, the hidden code, running a text or a
// file, the stop flag and the error that ended the last run.
//
// Takes a script's text from the host. Reads it (parser), runs it (machine) on the calling
// thread and turns whatever ended the run - its end, End, a stop, an error - into LastError
// and ErrorLine.
#include "basic/Basic.h"

#include "basic/Machine.h"
#include "basic/Parser.h"
#include "basic/Lexer.h"
#include "basic/Values.h"

#include <cstdio>

namespace basic {

Engine::Engine(Host* host) : host_(host ? host : &defaultHost_) {}
Engine::~Engine() = default;

void Engine::AddExtension(const std::string& prefix, std::shared_ptr<Object> object) {
    std::string name = Lower(prefix);
    if (!name.empty() && name.back() == '.') name.pop_back();
    extensions_[name] = std::move(object);
}

bool Engine::RemoveExtensions(const std::string* prefix) {
    if (!prefix) {
        extensions_.clear();
        return true;
    }
    std::string name = Lower(*prefix);
    if (!name.empty() && name.back() == '.') name.pop_back();
    extensions_.erase(name);
    return true;
}

bool Engine::RunFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        lastError_ = {ErrFileNotFound, "File not found: " + path};
        errorLine_ = 0;
        return false;
    }
    std::string text;
    char buf[65536];
    size_t n;
    bool tooLong = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (text.size() + n > MaxSourceLength) {
            tooLong = true;
            break;
        }
        text.append(buf, n);
    }
    std::fclose(f);
    if (tooLong) {
        lastError_ = {ErrOutOfMemory, "Script too long: " + path};
        errorLine_ = 0;
        return false;
    }
    return RunText(text);
}

bool Engine::Parse(const std::string& source, Program& program) {
    lastError_ = {0, ""};
    errorLine_ = 0;
    bool inHidden = true;
    try {
        if (!HiddenCode.empty()) {
            ParseModule(HiddenCode, true, program);
        }
        inHidden = false;
        if (source.size() > MaxSourceLength) {
            lastError_ = {ErrOutOfMemory, "Script too long"};
            return false;
        }
        ParseModule(source, false, program);
    } catch (SyntaxError& s) {
        lastError_ = {s.Number, (s.Number == ErrSyntax ? "Syntax error: " : "") + s.Text +
                                    (inHidden ? " (in the hidden code)" : "")};
        errorLine_ = inHidden ? 0 : s.Line;
        return false;
    }
    return true;
}

bool Engine::CheckText(const std::string& source) {
    Program program;
    return Parse(source, program);
}

bool Engine::RunText(const std::string& source) {
    if (running_.exchange(true)) {
        lastError_ = {ErrIllegalCall, "A script is already running"};
        return false;
    }
    // A stop belongs to the run it ended (or to the next one, when asked before it began).
    struct Clear {
        std::atomic<bool>& R;
        std::atomic<bool>& S;
        ~Clear() {
            S.store(false);
            R.store(false);
        }
    } clear{running_, stop_};
    Program program;
    if (!Parse(source, program)) return false;
    if (Stopping()) return true;  // stopped before it began
    Machine m(*this, program);
    try {
        m.Run(true);
    } catch (StopSignal&) {
    } catch (ExitSignal& x) {
        lastError_ = {ErrIllegalCall, "Exit " + x.Kind + " outside a loop"};
        errorLine_ = m.InHidden ? 0 : m.Line;
    } catch (Error& err) {
        lastError_ = err.Number ? err : Error{ErrIllegalCall, err.Text};
        const int line = m.errLine_ ? m.errLine_ : m.Line;
        const bool hidden = m.errLine_ ? m.errHidden_ : m.InHidden;
        if (hidden) lastError_.Text += " (in the hidden code, line " + std::to_string(line) + ")";
        errorLine_ = hidden ? 0 : line;
    } catch (std::bad_alloc&) {
        lastError_ = {ErrOutOfMemory, "Out of memory"};
        errorLine_ = m.InHidden ? 0 : m.Line;
    }
    return lastError_.Number == 0;
}

}  // namespace basic
