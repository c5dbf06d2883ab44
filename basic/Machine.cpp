// The machine (Machine.h): statements, error handling, variables and frames, expressions,
// calls, files, and the Err object.
#include "basic/Machine.h"

#include "basic/Format.h"
#include "basic/Values.h"
#include "classlib/DateTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace basic {

namespace {

// Runs what a built-in or an object of the host does. What it cannot do, when it says so by
// an exception of its own (a date past year 9999, a key the host refuses), is the script's
// error 5, which On Error can handle - never an exception out of the engine.
template <class Call>
auto Guarded(const std::string& what, Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (Error&) {
        throw;
    } catch (StopSignal&) {
        throw;
    } catch (std::bad_alloc&) {
        throw;
    } catch (std::exception& x) {
        Raise(ErrIllegalCall, what + ": " + x.what());
    }
}

// Whether the folder a file's path names is there; a path without a folder names the current
// one, which is.
bool FolderExists(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return true;
    std::string folder = path.substr(0, cut);
    if (folder.empty() || folder.back() == ':') folder += path[cut];  // a root: "/", "C:\"
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Machine::Machine(Engine& engine, Program& program)
    : E(engine), P(program), consts_(program.Names.size()), isConst_(program.Names.size()) {
    // The named constants every script may use (those it names).
    auto define = [&](const char* name, Value v) {
        const int id = P.IdOf(name);
        if (id < 0) return;
        held_ += Held(v);  // counted like any constant, which a script may define again
        consts_[static_cast<size_t>(id)] = std::move(v);
        isConst_[static_cast<size_t>(id)] = 1;
    };
    define("vbcrlf", Value::FromString("\r\n"));
    define("vbcr", Value::FromString("\r"));
    define("vblf", Value::FromString("\n"));
    define("vbnewline", Value::FromString("\r\n"));
    define("vbtab", Value::FromString("\t"));
    define("vbnullstring", Value::FromString(""));
    const std::pair<const char*, int> numbers[] = {
        {"vbokonly", 0}, {"vbokcancel", 1}, {"vbabortretryignore", 2}, {"vbyesnocancel", 3},
        {"vbyesno", 4}, {"vbretrycancel", 5}, {"vbcritical", 16}, {"vbquestion", 32},
        {"vbexclamation", 48}, {"vbinformation", 64}, {"vbdefaultbutton2", 256},
        {"vbok", 1}, {"vbcancel", 2}, {"vbabort", 3}, {"vbretry", 4}, {"vbignore", 5},
        {"vbyes", 6}, {"vbno", 7}, {"vbhide", 0}, {"vbnormalfocus", 1},
        {"vbminimizedfocus", 2}, {"vbmaximizedfocus", 3}, {"vbnormalnofocus", 4},
        {"vbminimizednofocus", 6}, {"vbbinarycompare", 0}, {"vbtextcompare", 1},
        {"vbsunday", 1}, {"vbmonday", 2}, {"vbtuesday", 3}, {"vbwednesday", 4},
        {"vbthursday", 5}, {"vbfriday", 6}, {"vbsaturday", 7}, {"vbusesystemdayofweek", 0},
        {"vbusesystem", 0}, {"vbfirstjan1", 1}, {"vbfirstfourdays", 2}, {"vbfirstfullweek", 3},
        {"vbtrue", -1},
        {"vbfalse", 0}};
    for (const auto& n : numbers) define(n.first, Value::FromLong(n.second));
}

void Machine::Run(bool hidden) {
    stackBase_ = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    frames_.reserve(static_cast<size_t>(MaxCallDepth) + 2);
    frames_.push_back(NewFrame(nullptr, P.Names.size()));
    global_ = cur_ = &frames_.back();
    try {
        if (hidden) {
            InHidden = true;
            ExecTop(P.HiddenTop);
            InHidden = false;
        }
        ExecTop(P.Top);
    } catch (EndSignal&) {
    }
}

void Machine::DoEvents() {
    if (E.OnDoEvents) E.OnDoEvents();
    E.host_->DoEvents();
    if (E.Stopping()) throw StopSignal{};
}

void Machine::ExecTop(Block& b) {
    // Top-level code has its own error mode, like a procedure.
    ExecProcBody(b);
}

// A procedure's body with its error handling: On Error Resume Next goes on with the next
// statement of the block that raised; On Error GoTo jumps to the label, which is found in
// the body's own statements.
void Machine::ExecProcBody(Block& body) {
    size_t start = 0;
    for (;;) {
        try {
            ExecBlockFrom(body, start);
            return;
        } catch (Error& err) {
            Frame& f = Cur();
            if (f.Mode != Frame::Goto || f.InHandler) throw;
            SetErr(err);
            size_t i = 0;
            for (; i < body.size(); ++i)
                if (body[i]->K == Stmt::Label && body[i]->Text == f.Label) break;
            if (i == body.size()) throw Error{ErrNotDefined, "Label not defined: " + f.Label};
            f.InHandler = true;
            start = i + 1;
        }
    }
}

void Machine::ExecBlockFrom(Block& b, size_t from) {
    for (size_t i = from; i < b.size(); ++i) {
        Stmt& s = *b[i];
        try {
            Exec(s);
        } catch (Error& err) {
            if (Cur().Mode != Frame::ResumeNext) {
                if (errLine_ == 0) {
                    errLine_ = s.Line;
                    errHidden_ = InHidden;
                }
                throw;
            }
            SetErr(err);
            errLine_ = 0;
        }
    }
}

void Machine::SetErr(const Error& err) {
    ErrNumber = err.Number;
    ErrDescription = err.Text;
    errLine_ = 0;
}

void Machine::Exec(Stmt& s) {
    Line = s.Line;
    Tick();
    switch (s.K) {
    case Stmt::Label:
        return;
    case Stmt::Assign:
        if (AppendInPlace(s)) return;
        Assign(*s.Target, Eval(*s.Value1), false);
        return;
    case Stmt::SetAssign: {
        Value v = Eval(*s.Value1);
        if (v.Type != Value::Object && v.Type != Value::Empty)
            Raise(ErrObjectRequired, "Object required");
        Assign(*s.Target, v, true);
        return;
    }
    case Stmt::CallS:
        EvalCall(*s.Target, true);
        return;
    case Stmt::If:
        for (size_t i = 0; i < s.Exprs.size(); ++i)
            if (ToBool(Eval(*s.Exprs[i]))) {
                ExecBlock(s.Blocks[i]);
                return;
            }
        if (s.Blocks.size() > s.Exprs.size()) ExecBlock(s.Blocks.back());
        return;
    case Stmt::Select: {
        const Value subject = Eval(*s.Value1);
        for (size_t i = 0; i < s.Cases.size(); ++i) {
            bool hit = s.Cases[i].empty();  // Case Else
            for (CaseTest& t : s.Cases[i]) {
                if (t.K == CaseTest::Equal) hit = Compare(subject, Eval(*t.A)) == 0;
                else if (t.K == CaseTest::Range)
                    hit = Compare(subject, Eval(*t.A)) >= 0 && Compare(subject, Eval(*t.B)) <= 0;
                else hit = ToBool(Binary(t.O, subject, Eval(*t.A)));
                if (hit) break;
            }
            if (hit) {
                ExecBlock(s.Blocks[i]);
                return;
            }
        }
        return;
    }
    case Stmt::For:
        ExecFor(s);
        return;
    case Stmt::ForEach:
        ExecForEach(s);
        return;
    case Stmt::Do:
        ExecDo(s);
        return;
    case Stmt::Exit:
        if ((s.Text == "sub" || s.Text == "function") &&
            (!Cur().P || Cur().P->IsFunction != (s.Text == "function")))
            Raise(ErrIllegalCall, "Exit " + s.Text + " outside a " + s.Text);
        throw ExitSignal{s.Text};
    case Stmt::OnErrorResumeNext:
        Cur().Mode = Frame::ResumeNext;
        ErrNumber = 0;
        ErrDescription.clear();
        return;
    case Stmt::OnErrorGoto:
        Cur().Mode = Frame::Goto;
        Cur().Label = s.Text;
        Cur().InHandler = false;
        return;
    case Stmt::OnErrorZero:
        Cur().Mode = Frame::None;
        Cur().InHandler = false;
        return;
    case Stmt::GotoS:
        Raise(ErrSyntax, "GoTo is only supported through On Error GoTo");
    case Stmt::ResumeNext:
        Raise(ErrSyntax, "Resume Next is only supported as On Error Resume Next");
    case Stmt::EndS:
        throw EndSignal{};
    case Stmt::MidAssign:
        ExecMid(s);
        return;
    case Stmt::Dim:
    case Stmt::ReDim:
        ExecDim(s);
        return;
    case Stmt::ConstS:
        for (size_t i = 0; i < s.Dims.size(); ++i) {
            const auto id = static_cast<size_t>(s.Dims[i].Ref.Global);
            Store(consts_[id], Eval(*s.Exprs[i]));
            isConst_[id] = 1;
        }
        return;
    case Stmt::Randomize:
        Seed(s.Value1 ? ToNumber(Eval(*s.Value1)) : static_cast<double>(Now()) * 86400000.0);
        return;
    case Stmt::Erase:
        for (ExprP& e : s.Exprs) {
            Value* v = Lookup(e->Ref);
            if (v && v->Type == Value::Array && v->Arr) {
                CheckNotPinned(*v);
                for (Value& item : v->Arr->Items) item = Value();
                Charge(v->Arr->Bytes, 0);
                v->Arr->Bytes = 0;
            }
        }
        return;
    case Stmt::Open:
        ExecOpen(s);
        return;
    case Stmt::Close:
        if (s.Exprs.empty()) CloseAll();
        for (ExprP& e : s.Exprs) {
            OpenFile& f = File(Eval(*e), nullptr);
            std::fclose(f.F);
            f = OpenFile();
        }
        return;
    case Stmt::Print:
    case Stmt::Write:
        ExecPrint(s);
        return;
    case Stmt::LineInput: {
        OpenFile& f = File(Eval(*s.Value1), "input");
        std::string line;
        if (!ReadLine(f.F, line)) Raise(ErrInputPastEnd, "Input past end of file");
        Assign(*s.Target, Value::FromString(line), false);
        return;
    }
    case Stmt::Input: {
        OpenFile& f = File(Eval(*s.Value1), "input");
        for (ExprP& target : s.Exprs) {
            std::string field;
            bool quoted = false;
            if (!ReadField(f.F, field, quoted)) Raise(ErrInputPastEnd, "Input past end of file");
            Assign(*target, quoted ? Value::FromString(field) : FieldValue(field), false);
        }
        return;
    }
    }
}

// "s = s & x" (and "s = s & x & y ...") grows s where it is instead of copying it on every
// pass: building a text in a loop then costs its length, not its square. The pieces may be
// anything that calls no procedure of the script (one could change s while they are worked
// out); they are all worked out before s changes, so an error leaves s as it was.
bool Machine::AppendInPlace(Stmt& s) {
    Expr& t = *s.Target;
    if (t.K != Expr::Name || t.HasArgs) return false;
    Expr* pieces[8];  // right to left
    size_t n = 0;
    Expr* left = s.Value1.get();
    while (left->K == Expr::Binary && left->O == Op::Concat && n < 8) {
        pieces[n++] = left->B.get();
        left = left->A.get();
    }
    if (n == 0 || left->K != Expr::Name || left->HasArgs || left->Ref.Global != t.Ref.Global ||
        left->Ref.Local != t.Ref.Local)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (MayCall(*pieces[i])) return false;
    Value* target = Lookup(t.Ref);
    if (!target || target->Type != Value::String) return false;
    std::string added;
    for (size_t i = n; i-- > 0;) {
        Temp tmp;
        const Value& piece = Peek(*pieces[i], tmp);
        if (piece.Type == Value::Array || piece.Type == Value::Object) TypeMismatch();
        if (piece.Type == Value::String) {
            CheckLength(target->Str.size() + added.size() + piece.Str.size());
            if (n == 1) {  // one piece: straight in, no text between
                Charge(0, piece.Str.size());
                target->Str += piece.Str;
                return true;
            }
            added.append(piece.Str.data(), piece.Str.size());
        } else {
            const std::string text = ToText(piece);
            CheckLength(target->Str.size() + added.size() + text.size());
            added += text;
        }
    }
    Charge(0, added.size());
    target->Str += added;
    return true;
}

// "Mid(v, start[, length]) = text": the characters of v from start on become those of text,
// as many as length allows (all of text when it is left out) and never past v's end: v keeps
// its length. Start must stand inside v (1 to Len(v)) and length must not be negative, else
// error 5. A text variable or element changes where it is; a number, date or Empty becomes
// the text it reads as, changed; a property is read, changed and written back.
void Machine::ExecMid(Stmt& s) {
    Expr& call = *s.Target;
    Value* named = Lookup(call.Ref);
    if (named && named->Type == Value::Array) {  // an element of the script's own array "Mid"
        Assign(call, Eval(*s.Value1), false);
        return;
    }
    Expr& target = *call.Args[0];
    if (target.Paren || (target.K != Expr::Name && target.K != Expr::Member))
        Raise(ErrSyntax, "Mid statement: expected a variable, found a value");
    // Everything is worked out before the variable changes: an error leaves it as it was.
    const Value with = Eval(*s.Value1);
    std::string madeWith;
    const std::string_view w = with.Type == Value::String ? with.Str.view() : std::string_view(madeWith = ToText(with));
    const int start = ToLong(Eval(*call.Args[1]));
    const int length = call.Args.size() > 2 ? ToLong(Eval(*call.Args[2])) : INT32_MAX;
    if (length < 0) IllegalCall("Mid statement length");
    // The characters that change, of a text of n characters; their first is start - 1.
    auto count = [&](size_t n) {
        if (start < 1 || static_cast<size_t>(start) > n) IllegalCall("Mid statement start");
        return std::min({static_cast<size_t>(length), w.size(), n - static_cast<size_t>(start - 1)});
    };
    auto changed = [&](std::string text) {
        const size_t k = count(text.size());
        text.replace(static_cast<size_t>(start - 1), k, w.data(), k);
        return Value::FromString(std::move(text));
    };
    if (target.K == Expr::Member) {
        Assign(target, changed(ToText(Eval(target))), false);
        return;
    }
    Value* cell;
    ArrayData* arr = nullptr;
    if (target.HasArgs) {
        Value* v = Lookup(target.Ref);
        if (!v || v->Type != Value::Array || !v->Arr) Raise(ErrTypeMismatch, "Not an array: " + target.Written);
        cell = &ElementOf(target, *v);
        arr = v->Arr.get();
    } else {
        cell = LValueVariable(target);
    }
    if (cell->Type == Value::String) {
        cell->Str.overwrite(static_cast<size_t>(start - 1), w.data(), count(cell->Str.size()));
        return;
    }
    Value made = changed(ToText(*cell));
    if (arr) StoreElement(*arr, *cell, std::move(made));
    else Store(*cell, std::move(made));
}

void Machine::ExecFor(Stmt& s) {
    const Value from = Eval(*s.Value1);
    const Value to = Eval(*s.Value2);
    const Value step = s.Value3 ? Eval(*s.Value3) : Value::FromLong(1);
    const double stepNum = ToNumber(step), toNum = ToNumber(to);
    const bool whole = IsWhole(from) && IsWhole(to) && IsWhole(step);
    const int64_t stepWhole = whole ? static_cast<int64_t>(stepNum) : 0;
    Value* var = LValueVariable(*s.Target);
    Store(*var, whole ? Value::FromLong(static_cast<int64_t>(ToNumber(from))) : Number(ToNumber(from)));
    for (;;) {
        const double i = ToNumber(*var);
        if (stepNum >= 0 ? i > toNum : i < toNum) break;
        Tick();
        try {
            ExecBlock(s.Blocks[0]);
        } catch (ExitSignal& x) {
            if (x.Kind != "for") throw;
            return;
        }
        var = LValueVariable(*s.Target);
        if (whole && var->Type == Value::Long) {
            // The counter counts in whole numbers, where it stands.
            const int64_t next = static_cast<int64_t>(var->Int) + stepWhole;
            // Past the 32-bit range the loop is over rather than an overflow.
            if (next > INT32_MAX || next < INT32_MIN) break;
            var->Int = static_cast<int32_t>(next);
            var->Num = static_cast<double>(next);
            continue;
        }
        const double next = ToNumber(*var) + stepNum;
        if (whole && (next > INT32_MAX || next < INT32_MIN)) break;
        Store(*var, whole ? Value::FromLong(static_cast<int64_t>(next)) : Value::FromDouble(next));
    }
}

void Machine::ExecForEach(Stmt& s) {
    const Value coll = Eval(*s.Value1);
    if (coll.Type != Value::Array || !coll.Arr) Raise(ErrTypeMismatch, "For Each needs an array");
    const std::vector<Value> items = coll.Arr->Items;
    for (const Value& item : items) {
        Tick();
        Store(*LValueVariable(*s.Target), CopyOf(item));
        try {
            ExecBlock(s.Blocks[0]);
        } catch (ExitSignal& x) {
            if (x.Kind != "for") throw;
            return;
        }
    }
}

void Machine::ExecDo(Stmt& s) {
    for (;;) {
        Tick();
        if (s.Value1 && !s.Flag) {
            const bool c = ToBool(Eval(*s.Value1));
            if (c == s.Until) return;
        }
        try {
            ExecBlock(s.Blocks[0]);
        } catch (ExitSignal& x) {
            if (x.Kind != "do") throw;
            return;
        }
        if (s.Value1 && s.Flag) {
            Line = s.Line;
            const bool c = ToBool(Eval(*s.Value1));
            if (c == s.Until) return;
        }
    }
}

void Machine::ExecDim(Stmt& s) {
    for (DimItem& d : s.Dims) {
        Value* v;
        if (s.K == Stmt::Dim) {
            // A Dim names a variable of the frame it runs in, and runs again harmlessly.
            v = FindHere(d.Ref);
            if (!v) v = Create(d.Ref);
            else if (v->Type == Value::Array && !d.Bounds.empty())
                Raise(ErrDuplicate, "Array already dimensioned: " + d.Written);
        } else {
            v = Lookup(d.Ref);
            if (!v) v = Create(d.Ref);
        }
        if (d.Bounds.empty()) {
            if (d.DynamicArray) {
                Store(*v, Value::FromArray(std::make_shared<ArrayData>()));
            }
            continue;
        }
        auto arr = std::make_shared<ArrayData>();
        size_t total = 1;
        for (auto& b : d.Bounds) {
            const int lo = b.first ? ToLong(Eval(*b.first)) : 0;
            const int hi = ToLong(Eval(*b.second));
            if (hi < static_cast<int64_t>(lo) - 1) Raise(ErrSubscript, "Subscript out of range");
            const size_t n = static_cast<size_t>(static_cast<int64_t>(hi) - lo + 1);
            if (n > 0 && total > MaxArrayItems / n) OutOfMemory();
            total *= n;
            arr->Lower.push_back(lo);
            arr->Upper.push_back(hi);
        }
        if (total > MaxArrayItems) OutOfMemory();
        if (s.K == Stmt::ReDim && s.Flag && v->Type == Value::Array && v->Arr &&
            !v->Arr->Items.empty()) {
            // Preserve: the last dimension may change; the others must stay.
            const ArrayData& old = *v->Arr;
            if (old.Lower.size() != arr->Lower.size())
                Raise(ErrSubscript, "ReDim Preserve cannot change the number of dimensions");
            for (size_t k = 0; k + 1 < old.Lower.size(); ++k)
                if (old.Lower[k] != arr->Lower[k] || old.Upper[k] != arr->Upper[k])
                    Raise(ErrSubscript, "ReDim Preserve can change only the last dimension");
            arr->Items.resize(total);
            // Each element keeps its subscripts. The last subscript runs fastest in storage,
            // so the array is rows of the last dimension, as many before as after: each row's
            // elements go to the same row, at their own index, when the new bounds hold it.
            const size_t last = old.Lower.size() - 1;
            const size_t oldRow = static_cast<size_t>(static_cast<int64_t>(old.Upper[last]) - old.Lower[last] + 1);
            const size_t newRow = static_cast<size_t>(static_cast<int64_t>(arr->Upper[last]) - arr->Lower[last] + 1);
            if (oldRow > 0 && newRow > 0) {
                for (size_t row = 0; row < old.Items.size() / oldRow; ++row)
                    for (size_t k = 0; k < oldRow; ++k) {
                        const int64_t idx = old.Lower[last] + static_cast<int64_t>(k);
                        if (idx >= arr->Lower[last] && idx <= arr->Upper[last])
                            arr->Items[row * newRow + static_cast<size_t>(idx - arr->Lower[last])] =
                                old.Items[row * oldRow + k];
                    }
            }
            Recount(*arr);
        } else {
            arr->Items.resize(total);
        }
        Value made = Value::FromArray(std::move(arr));
        if (made.Arr->Bytes > MaxArrayBytes) {
            Store(*v, Value());
            OutOfMemory();
        }
        Store(*v, std::move(made));
    }
}

OpenFile& Machine::File(const Value& number, const char* mode) {
    const int n = ToLong(number);
    if (n < 1 || n > MaxOpenFiles) Raise(ErrBadFileNumber, "Bad file name or number");
    OpenFile& f = files_[n];
    if (!f.F) Raise(ErrBadFileNumber, "Bad file name or number");
    if (mode && (std::string(mode) == "input") != (f.Mode == "input"))
        Raise(ErrBadFileMode, "Bad file mode");
    return f;
}

void Machine::CloseAll() {
    for (OpenFile& f : files_) {
        if (f.F) std::fclose(f.F);
        f = OpenFile();
    }
}

void Machine::ExecOpen(Stmt& s) {
    const std::string path = ToText(Eval(*s.Value1));
    const int n = ToLong(Eval(*s.Value2));
    if (n < 1 || n > MaxOpenFiles) Raise(ErrBadFileNumber, "Bad file name or number");
    if (files_[n].F) Raise(ErrFileAlreadyOpen, "File already open");
    if (path.empty()) Raise(ErrBadFileNumber, "Bad file name or number");
    const char* how = s.Text == "input" ? "rb" : s.Text == "output" ? "wb" : "ab";
    std::FILE* f = std::fopen(path.c_str(), how);
    if (!f) {
        if (s.Text == "input" && FolderExists(path)) Raise(ErrFileNotFound, "File not found: " + path);
        Raise(ErrPathNotFound, "Path not found: " + path);
    }
    files_[n].F = f;
    files_[n].Mode = s.Text;
}

bool Machine::ReadLine(std::FILE* f, std::string& line) {
    line.clear();
    int c = std::fgetc(f);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (line.size() >= MaxStringLength) OutOfMemory();
        line += static_cast<char>(c);
        c = std::fgetc(f);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// A date as Write # writes it between '#': "2026-03-05", "15:04:05" for a time of day alone,
// or both; the milliseconds after the seconds when there are any ("15:04:05.250"). Input #
// reads it back as a date.
std::string Machine::WrittenDate(double d) {
    const double day = d >= 0 ? std::floor(d) : std::ceil(d);
    if (d == day) return FormatDate(d, "yyyy-mm-dd");
    std::string s = FormatDate(d, day == 0 ? "hh:nn:ss" : "yyyy-mm-dd hh:nn:ss");
    const int64_t ms = FloorMod(DateTimeToMSecs(d), 1000);
    if (ms) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ms));
        s += buf;
    }
    return s;
}

// What a field that Write # wrote without quotes stands for: a number, #TRUE# or #FALSE#, a
// date between '#', nothing for Empty, or else the text as it is.
Value Machine::FieldValue(const std::string& field) {
    double d;
    if (field.empty()) return Value();
    if (IsNumericText(field, &d)) return Number(d);
    if (field.size() > 2 && field.front() == '#' && field.back() == '#') {
        std::string inside = field.substr(1, field.size() - 2);
        const std::string word = Upper(inside);
        if (word == "TRUE" || word == "FALSE") return Value::FromBool(word == "TRUE");
        // The milliseconds Write # puts after the seconds.
        int ms = 0;
        const size_t dot = inside.size() > 4 ? inside.size() - 4 : std::string::npos;
        if (dot != std::string::npos && inside[dot] == '.' && inside[dot - 1] != ' ' &&
            std::isdigit(static_cast<unsigned char>(inside[dot + 1])) &&
            std::isdigit(static_cast<unsigned char>(inside[dot + 2])) &&
            std::isdigit(static_cast<unsigned char>(inside[dot + 3]))) {
            ms = std::atoi(inside.c_str() + dot + 1);
            inside.resize(dot);
        }
        if (ParseDate(inside, d)) {
            if (ms) d = MSecsToDateTime(DateTimeToMSecs(d) + ms);
            return Value::FromDate(d);
        }
    }
    return Value::FromString(field);
}

// One field of a line written by Write #: a quoted text or what stands up to the comma.
bool Machine::ReadField(std::FILE* f, std::string& field, bool& quoted) {
    field.clear();
    quoted = false;
    int c = std::fgetc(f);
    while (c == ' ' || c == '\t') c = std::fgetc(f);
    if (c == EOF) return false;
    if (c == '"') {
        // A quote inside the text is written twice; line ends inside are the text's own.
        quoted = true;
        for (c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
            if (c == '"' && (c = std::fgetc(f)) != '"') break;
            if (field.size() >= MaxStringLength) OutOfMemory();
            field += static_cast<char>(c);
        }
        // Up to the comma or the line end: nothing else belongs to the field.
        while (c != EOF && c != ',' && c != '\n' && c != '\r') c = std::fgetc(f);
    } else {
        while (c != EOF && c != ',' && c != '\n' && c != '\r') {
            if (field.size() >= MaxStringLength) OutOfMemory();
            field += static_cast<char>(c);
            c = std::fgetc(f);
        }
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
    }
    if (c == '\r') {
        c = std::fgetc(f);
        if (c != '\n' && c != EOF) std::ungetc(c, f);
    }
    return true;
}

void Machine::ExecPrint(Stmt& s) {
    std::string out;
    bool newline = true;
    for (PrintItem& item : s.Items) {
        if (item.E) {
            const Value v = Eval(*item.E);
            if (s.K == Stmt::Write) {
                if (v.Type == Value::String) {
                    out += '"';
                    for (char c : v.Str.view()) out.append(c == '"' ? 2 : 1, c);
                    out += '"';
                }
                else if (v.Type == Value::Boolean) out += v.Num != 0 ? "#TRUE#" : "#FALSE#";
                else if (v.Type == Value::Date) out += "#" + WrittenDate(v.Num) + "#";
                else if (v.Type == Value::Double) out += ExactNumberText(v.Num);
                else out += ToText(v);
            } else {
                // Numbers stand with a blank for their sign, as they always have.
                if (IsNumberLike(v) && v.Type != Value::Date && v.Type != Value::Empty &&
                    v.Type != Value::Boolean)
                    out += (v.Num >= 0 ? " " : "") + ToText(v) + " ";
                else out += ToText(v);
            }
            CheckLength(out.size());
        }
        newline = item.Sep == 0;
        if (item.Sep == ',') out += s.K == Stmt::Write ? "," : "\t";
    }
    if (newline) out += "\r\n";
    if (s.Value1) {
        OpenFile& f = File(Eval(*s.Value1), "output");
        if (std::fwrite(out.data(), 1, out.size(), f.F) != out.size())
            Raise(ErrPathNotFound, "Could not write the file");
    } else {
        if (newline) out.resize(out.size() - 2);
        E.host_->Print(out);
    }
}

// The variable of a name in the frame that runs, null when it has none there. Inside a
// procedure a name has a slot of its own; a parameter's default names whatever the calling
// frame has, found through the procedure's table of slots (or made apart, past it).
Value* Machine::FindHere(const NameRef& r) {
    Frame& f = *cur_;
    if (!f.P) return global_->Slots[static_cast<size_t>(r.Global)];
    if (r.Local >= 0) return f.Slots[static_cast<size_t>(r.Local)];
    auto slot = f.P->Locals.find(r.Global);
    if (slot != f.P->Locals.end()) return f.Slots[static_cast<size_t>(slot->second)];
    auto extra = f.Extra.find(r.Global);
    return extra == f.Extra.end() ? nullptr : extra->second.get();
}

// The variable of a name: the frame's own, else the top level's.
Value* Machine::Lookup(const NameRef& r) {
    if (r.Local >= 0)
        if (Value* v = cur_->Slots[static_cast<size_t>(r.Local)]) return v;
    if (r.Local == NameRef::CallerFrame)
        if (Value* v = FindHere(r)) return v;
    return global_->Slots[static_cast<size_t>(r.Global)];
}

// Makes the variable of a name in the frame that runs (it has none there yet).
Value* Machine::Create(const NameRef& r) {
    Frame& f = *cur_;
    if (!f.P) return f.Make(r.Global);
    if (r.Local >= 0) return f.Make(r.Local);
    auto slot = f.P->Locals.find(r.Global);
    if (slot != f.P->Locals.end()) return f.Make(slot->second);
    auto& extra = f.Extra[r.Global];
    extra.reset(new Value());
    return extra.get();
}

// What a name stands for besides a variable: known once the whole program has been read.
void Machine::Resolve(Expr& e) {
    auto pr = P.Procs.find(e.Id);
    e.Callee = pr == P.Procs.end() ? nullptr : pr->second.get();
    e.Builtin = BuiltinIndex(e.Id);
    e.Resolved = true;
}

const Proc* Machine::CalleeOf(Expr& e) {
    if (!e.Resolved) Resolve(e);
    return e.Callee;
}

bool Machine::FindCalls(Expr& e) {
    bool calls = false;
    if (e.K == Expr::Name) calls = CalleeOf(e) != nullptr;
    if (e.A && MayCall(*e.A)) calls = true;
    if (e.B && MayCall(*e.B)) calls = true;
    for (ExprP& a : e.Args)
        if (a && MayCall(*a)) calls = true;
    e.MayCall = calls ? 1 : 0;
    return calls;
}

bool Machine::IsConst(const NameRef& r) const { return isConst_[static_cast<size_t>(r.Global)] != 0; }

// The variable a name stands for, made when it does not exist yet.
Value* Machine::LValueVariable(Expr& e) {
    if (e.K != Expr::Name || e.HasArgs) Raise(ErrSyntax, "Expected variable");
    if (Value* v = Lookup(e.Ref)) return v;
    if (IsConst(e.Ref)) Raise(ErrIllegalCall, "Assignment to constant: " + e.Written);
    return Create(e.Ref);
}

// ---- what the script holds

// Takes note that a place that held `before` bytes now holds `after`; past the bound of the
// whole script it is Out of memory (7) and nothing changes.
void Machine::Charge(size_t before, size_t after) {
    if (after > before && held_ - before + after > MaxScriptBytes) OutOfMemory();
    held_ = held_ - before + after;
}

void Machine::Store(Value& place, Value&& v) {
    CheckNotPinned(place);
    Charge(Held(place), Held(v));
    place = std::move(v);
}

Frame Machine::NewFrame(const Proc* p, size_t count) {
    Frame f;
    f.P = p;
    f.Count = count;
    f.SlotMark = slotArena_.Top();
    f.CellMark = cellArena_.Top();
    f.ElementMark = elementRefs_.size();
    f.Slots = slotArena_.Take(count);
    f.Cells = cellArena_.Take(count);
    return f;
}

void Machine::Release(Frame& f) {
    for (size_t i = elementRefs_.size(); i-- > f.ElementMark;) {
        ElementRef& r = elementRefs_[i];
        if (r.Settles) r.Arr->Bytes = r.Arr->Bytes - r.Counted + Held(*r.Cell);
        --r.Arr->Pins;
    }
    elementRefs_.resize(f.ElementMark);
    for (size_t i = 0; i < f.Count; ++i) {
        held_ -= Held(f.Cells[i]);
        f.Cells[i] = Value();
        f.Slots[i] = nullptr;
    }
    for (auto& extra : f.Extra) held_ -= Held(*extra.second);
    slotArena_.Back(f.SlotMark);
    cellArena_.Back(f.CellMark);
}

void Machine::Assign(Expr& target, Value value, bool isSet) {
    if (value.Type == Value::Object && !isSet && target.K == Expr::Name && !target.HasArgs) {
        // "x = obj" without Set: the object's default value, which ours do not have.
        Raise(ErrNoMember, "Object doesn't support this property or method (use Set)");
    }
    if (target.K == Expr::Member) {
        const Value base = EvalMemberBase(*target.A);
        std::vector<Value> args = EvalArgs(target.Args);
        if (base.Type != Value::Object || !base.Obj) Raise(ErrObjectRequired, "Object required");
        if (!Guarded(target.Written, [&] { return base.Obj->Let(target.Written, args, value); }))
            Raise(ErrNoMember, "Object doesn't support this property or method: " + target.Written);
        return;
    }
    if (target.K != Expr::Name) Raise(ErrSyntax, "Expected variable");
    // Arrays are values: one taken from a variable is copied, any other value moves in.
    if (value.Type == Value::Array) value = CopyOf(value);
    if (!target.HasArgs) {
        // The function's own name is its result.
        Value* v = LValueVariable(target);
        if (v->Type == Value::Array && value.Type != Value::Array && !isSet &&
            v->Arr && !v->Arr->Lower.empty())
            Raise(ErrTypeMismatch, "Type mismatch: cannot assign to an array");
        Store(*v, std::move(value));
        return;
    }
    Value* v = Lookup(target.Ref);
    if (!v || v->Type != Value::Array || !v->Arr)
        Raise(ErrTypeMismatch, "Not an array: " + target.Written);
    Value& slot = ElementOf(target, *v);
    StoreElement(*v->Arr, slot, std::move(value));
}

// Writes an element of arr (slot), keeping what the array and the script count as held.
void Machine::StoreElement(ArrayData& arr, Value& slot, Value&& value) {
    CheckNotPinned(slot);  // an array held in the element
    const size_t oldHeld = Held(slot), newHeld = Held(value);
    if (oldHeld != newHeld) {  // a number over a number holds nothing more
        // What the array counts for the element: a parameter that stands for it may have
        // changed it since (ElementRef).
        ElementRef* bound = arr.Pins ? SettlingRef(slot) : nullptr;
        const size_t counted = bound ? bound->Counted : oldHeld;
        if (newHeld > counted && arr.Bytes - counted + newHeld > MaxArrayBytes) OutOfMemory();
        Charge(oldHeld, newHeld);
        arr.Bytes = arr.Bytes - counted + newHeld;
        if (bound) bound->Counted = newHeld;
    }
    slot = std::move(value);
}

Value& Machine::BindElement(Expr& arg, Value& array) {
    Value& cell = ElementOf(arg, array);
    std::shared_ptr<ArrayData> arr = array.Arr;  // the array the subscripts left there
    const bool settles = !arr->Pins || !SettlingRef(cell);
    elementRefs_.push_back({arr, &cell, Held(cell), settles});
    ++arr->Pins;
    return cell;
}

Machine::ElementRef* Machine::SettlingRef(const Value& cell) {
    for (ElementRef& r : elementRefs_)
        if (r.Cell == &cell && r.Settles) return &r;
    return nullptr;
}

Value& Machine::Element(ArrayData& arr, const ArgValues& idx) {
    if (idx.size() != arr.Lower.size() || arr.Items.empty())
        Raise(ErrSubscript, "Subscript out of range");
    size_t offset = 0;
    for (size_t k = 0; k < idx.size(); ++k) {
        const int i = ToLong(idx[k]);
        if (i < arr.Lower[k] || i > arr.Upper[k]) Raise(ErrSubscript, "Subscript out of range");
        offset = offset * static_cast<size_t>(arr.Upper[k] - arr.Lower[k] + 1) +
                 static_cast<size_t>(i - arr.Lower[k]);
    }
    return arr.Items[offset];
}

std::vector<Value> Machine::EvalArgs(std::vector<ExprP>& args) {
    std::vector<Value> out;
    out.reserve(args.size());
    for (ExprP& a : args) out.push_back(a ? Eval(*a) : Value());
    return out;
}

void Machine::EvalArgs(std::vector<ExprP>& args, ArgValues& out) {
    // Those before the last that may call a procedure of the script are copied (the call could
    // change them); the rest are read where they stand.
    size_t copied = 0;
    for (size_t i = args.size(); i-- > 0;)
        if (args[i] && MayCall(*args[i])) {
            copied = i;
            break;
        }
    for (size_t i = 0; i < args.size(); ++i) {
        Expr* a = args[i].get();
        Temp& tmp = out.temps_[i];
        out.at_[i] = !a ? &missing_ : i < copied ? &tmp.Emplace([&] { return Eval(*a); }) : &Peek(*a, tmp);
        out.n_ = i + 1;
    }
}

Value& Machine::ElementOf(Expr& e, Value& v) {
    if (e.Args.size() == 1 && e.Args[0]) {
        // One subscript, as most are: read where it stands, with no list around it.
        Temp tmp;
        const Value& sub = Peek(*e.Args[0], tmp);
        if (v.Type != Value::Array || !v.Arr) Raise(ErrTypeMismatch, "Not an array: " + e.Written);
        ArrayData& arr = *v.Arr;
        if (arr.Lower.size() != 1 || arr.Items.empty()) Raise(ErrSubscript, "Subscript out of range");
        const int i = ToLong(sub);
        if (i < arr.Lower[0] || i > arr.Upper[0]) Raise(ErrSubscript, "Subscript out of range");
        return arr.Items[static_cast<size_t>(i - arr.Lower[0])];
    }
    ArgValues idx(e.Args.size());
    EvalArgs(e.Args, idx);
    // The subscripts may have called a Function that changed the array.
    if (v.Type != Value::Array || !v.Arr) Raise(ErrTypeMismatch, "Not an array: " + e.Written);
    return Element(*v.Arr, idx);
}

// The value of an expression, read in place when it is a variable or a constant: no copy of
// a text only looked at. The reference holds until variables change.
const Value& Machine::Peek(Expr& e, Temp& tmp) {
    if (e.K == Expr::Const) return e.C;
    if (e.K == Expr::Name) {
        if (Value* v = Lookup(e.Ref)) {
            if (!e.HasArgs) return *v;
            if (v->Type == Value::Array && v->Arr) return ElementOf(e, *v);
        }
    }
    return tmp.Emplace([&] { return Eval(e); });
}

Value Machine::Eval(Expr& e) {
    switch (e.K) {
    case Expr::Const:
        return e.C;
    case Expr::Unary: {
        Temp tmp;
        const Value& a = Peek(*e.A, tmp);
        if (e.O == Op::Not) {
            if (a.Type == Value::Boolean) return Value::FromBool(a.Num == 0);
            return Value::FromLong(~static_cast<int64_t>(ToLong(a)));
        }
        if (IsWhole(a)) return WholeOrDouble(-ToNumber(a));
        if (a.Type == Value::Date) return Value::FromDate(-a.Num);
        return Number(-ToNumber(a));
    }
    case Expr::Binary: {
        Temp ta, tb;
        // The left side is read in place only when the right cannot change it meanwhile.
        const Value& a = MayCall(*e.B) ? ta.Emplace([&] { return Eval(*e.A); }) : Peek(*e.A, ta);
        const Value& b = Peek(*e.B, tb);
        if (e.O == Op::Is) return Value::FromBool(a.ObjectOf() == b.ObjectOf());
        return Binary(e.O, a, b);
    }
    case Expr::Name:
    case Expr::Member:
        return EvalCall(e, false);
    case Expr::Index:
        return EvalIndex(e);
    }
    return Value();
}

// An element of what an expression gives: "Split(line, ",")(2)", "TaskSteps()(0)", "m(1)(2)".
Value Machine::EvalIndex(Expr& e) {
    bool calls = false;
    for (ExprP& a : e.Args) calls = calls || MayCall(*a);
    // The base is read in place only when the subscripts cannot change it meanwhile.
    Temp room;
    const Value& base = calls ? room.Emplace([&] { return Eval(*e.A); }) : Peek(*e.A, room);
    if (base.Type != Value::Array || !base.Arr) Raise(ErrTypeMismatch, "Not an array: " + e.Written);
    ArgValues idx(e.Args.size());
    EvalArgs(e.Args, idx);
    return Element(*base.Arr, idx);
}

Value Machine::Binary(Op o, const Value& a, const Value& b) {
    if (a.Type == Value::Long && b.Type == Value::Long) {
        // The common case first: two whole numbers, in whole-number arithmetic (64 bits hold
        // any sum or product of two).
        const int32_t x = a.Int, y = b.Int;
        switch (o) {
        case Op::Add: return LongOrDouble(static_cast<int64_t>(x) + y);
        case Op::Sub: return LongOrDouble(static_cast<int64_t>(x) - y);
        case Op::Mul: return LongOrDouble(static_cast<int64_t>(x) * y);
        case Op::Eq: return Value::FromBool(x == y);
        case Op::Ne: return Value::FromBool(x != y);
        case Op::Lt: return Value::FromBool(x < y);
        case Op::Gt: return Value::FromBool(x > y);
        case Op::Le: return Value::FromBool(x <= y);
        case Op::Ge: return Value::FromBool(x >= y);
        case Op::IntDiv:
        case Op::Mod: {
            if (y == 0) Raise(ErrDivByZero, "Division by zero");
            // -2147483648 \ -1 is past the range (Overflow); every other quotient fits.
            if (y == -1) return Value::FromLong(o == Op::IntDiv ? -static_cast<int64_t>(x) : 0);
            return Value::FromLong(o == Op::IntDiv ? x / y : x % y);
        }
        default: break;
        }
    }
    return BinaryOther(o, a, b);
}

// Apart from the whole numbers' case, which stays small and fast.
__attribute__((noinline)) Value Machine::BinaryOther(Op o, const Value& a, const Value& b) {
    switch (o) {
    case Op::Concat: {
        if (a.Type == Value::Array || b.Type == Value::Array) TypeMismatch();
        if (a.Type == Value::String && b.Type == Value::String) {
            CheckLength(a.Str.size() + b.Str.size());
            Value r = Value::FromText(a.Str.view());
            r.Str.reserve(a.Str.size() + b.Str.size());
            r.Str += b.Str;
            return r;
        }
        std::string s = ToText(a);
        const std::string t = ToText(b);
        CheckLength(s.size() + t.size());
        s += t;
        return Value::FromText(s);
    }
    case Op::Add:
        if (a.Type == Value::String && b.Type == Value::String) return Binary(Op::Concat, a, b);
        [[fallthrough]];
    case Op::Sub:
    case Op::Mul: {
        const double x = ToNumber(a), y = ToNumber(b);
        if ((a.Type == Value::Date || b.Type == Value::Date) && o != Op::Mul) {
            // On the dates' places: a day and a time of day added, or days added to a date,
            // before 1899 as after it; two dates apart by the days between them.
            const double p = a.Type == Value::Date ? DatePlace(x) : x;
            const double q = b.Type == Value::Date ? DatePlace(y) : y;
            if (o == Op::Sub && a.Type == Value::Date && b.Type == Value::Date) return Value::FromDouble(p - q);
            return Value::FromDate(DayCountOf(o == Op::Add ? p + q : p - q));
        }
        const double r = o == Op::Add ? x + y : o == Op::Sub ? x - y : x * y;
        if (IsWhole(a) && IsWhole(b)) return WholeOrDouble(r);
        return Value::FromDouble(r);
    }
    case Op::Div: {
        const double y = ToNumber(b);
        if (y == 0) Raise(ErrDivByZero, "Division by zero");
        return Value::FromDouble(ToNumber(a) / y);
    }
    case Op::IntDiv:
    case Op::Mod: {
        const int64_t x = ToLong(a), y = ToLong(b);
        if (y == 0) Raise(ErrDivByZero, "Division by zero");
        return Value::FromLong(o == Op::IntDiv ? x / y : x % y);
    }
    case Op::Pow: {
        const double x = ToNumber(a), y = ToNumber(b);
        if (x < 0 && y != std::floor(y)) IllegalCall("negative number to a fractional power");
        if (x == 0 && y < 0) Raise(ErrDivByZero, "Division by zero");
        return Value::FromDouble(std::pow(x, y));
    }
    case Op::Eq: return Value::FromBool(Compare(a, b) == 0);
    case Op::Ne: return Value::FromBool(Compare(a, b) != 0);
    case Op::Lt: return Value::FromBool(Compare(a, b) < 0);
    case Op::Gt: return Value::FromBool(Compare(a, b) > 0);
    case Op::Le: return Value::FromBool(Compare(a, b) <= 0);
    case Op::Ge: return Value::FromBool(Compare(a, b) >= 0);
    case Op::Like: {
        // Texts are looked at where they stand; any other value as its text.
        std::string madeA, madeB;
        const std::string_view x = a.Type == Value::String ? a.Str.view() : std::string_view(madeA = ToText(a));
        const std::string_view y = b.Type == Value::String ? b.Str.view() : std::string_view(madeB = ToText(b));
        return Value::FromBool(Like(x, y));
    }
    default: {
        // Logic on Booleans, bits on numbers.
        if (a.Type == Value::Boolean && b.Type == Value::Boolean) {
            const bool x = a.Num != 0, y = b.Num != 0;
            bool r = false;
            switch (o) {
            case Op::And: r = x && y; break;
            case Op::Or: r = x || y; break;
            case Op::Xor: r = x != y; break;
            case Op::Eqv: r = x == y; break;
            default: r = !x || y; break;
            }
            return Value::FromBool(r);
        }
        const int32_t x = ToLong(a), y = ToLong(b);
        int32_t r = 0;
        switch (o) {
        case Op::And: r = x & y; break;
        case Op::Or: r = x | y; break;
        case Op::Xor: r = x ^ y; break;
        case Op::Eqv: r = ~(x ^ y); break;
        default: r = ~x | y; break;
        }
        return Value::FromLong(r);
    }
    }
}

Value Machine::EvalMemberBase(Expr& base) {
    if (base.K == Expr::Name && !base.HasArgs) {
        if (!Lookup(base.Ref)) {
            auto it = E.extensions_.find(base.Id);
            if (it != E.extensions_.end()) return Value::FromObject(it->second);
            if (base.Id == "err") return Value::FromObject(ErrObj());
        }
    }
    return Eval(base);
}

// A name or member: variable, array element, constant, procedure, built-in or object
// member. asStatement: the value is not wanted (a Sub may be called).
Value Machine::EvalCall(Expr& e, bool asStatement) {
    if (e.K == Expr::Member) {
        const Value base = EvalMemberBase(*e.A);
        if (base.Type != Value::Object || !base.Obj) Raise(ErrObjectRequired, "Object required: " + e.A->Written);
        std::vector<Value> args = EvalArgs(e.Args);
        Value r;
        if (!Guarded(e.Written, [&] { return base.Obj->Get(e.Written, args, r); }))
            Raise(ErrNoMember, "Object doesn't support this property or method: " + e.Written);
        return r;
    }
    const Proc* callee = CalleeOf(e);
    if (Value* v = Lookup(e.Ref)) {
        if (!e.HasArgs) return *v;
        if (v->Type == Value::Array && v->Arr) return ElementOf(e, *v);
        // A function's own name inside it, with arguments, is a recursive call.
        if (!callee) Raise(ErrTypeMismatch, "Not an array: " + e.Written);
    }
    if (!e.HasArgs && IsConst(e.Ref)) return consts_[static_cast<size_t>(e.Ref.Global)];
    if (callee) {
        if (!asStatement && !callee->IsFunction)
            Raise(ErrTypeMismatch, "Sub used as a value: " + e.Written);
        return CallProc(*callee, e.Args);
    }
    if (e.Builtin >= 0) return CallBuiltin(e);
    if (!e.HasArgs) {
        auto it = E.extensions_.find(e.Id);
        if (it != E.extensions_.end()) return Value::FromObject(it->second);
        if (e.Id == "err") return Value::FromObject(ErrObj());
        if (asStatement) Raise(ErrNotDefined, "Sub or Function not defined: " + e.Written);
        return Value();  // a variable never assigned
    }
    Raise(ErrNotDefined, "Sub or Function not defined: " + e.Written);
}

// Apart from EvalCall, so that the room for the arguments is not on the stack of every call.
__attribute__((noinline)) Value Machine::CallBuiltin(Expr& e) {
    ArgValues args(e.Args.size());
    EvalArgs(e.Args, args);
    return Guarded(e.Written, [&] { return Builtin(e, args); });
}

Value Machine::CallProc(const Proc& proc, std::vector<ExprP>& argExprs) {
    if (argExprs.size() > proc.Params.size())
        Raise(ErrWrongArgs, "Wrong number of arguments: " + proc.Written);
    if (frames_.size() > static_cast<size_t>(MaxCallDepth) ||
        stackBase_ - reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > StackBudget)
        Raise(ErrStack, "Out of stack space");
    // Arguments are taken in the caller's frame; a plain variable goes by reference.
    Frame callee = NewFrame(&proc, static_cast<size_t>(proc.SlotCount()));
    try {
        for (size_t i = 0; i < proc.Params.size(); ++i) {
            const Param& pm = proc.Params[i];
            Expr* a = i < argExprs.size() ? argExprs[i].get() : nullptr;
            if (!a) {
                if (!pm.Optional) Raise(ErrWrongArgs, "Argument not optional: " + pm.Id);
                Store(*callee.Make(pm.Local), pm.Default ? Eval(*pm.Default) : Value());
                continue;
            }
            // A variable or an element in brackets of its own ("(a)") goes as a value.
            if (!pm.ByVal && !a->Paren && a->K == Expr::Name && !a->HasArgs && !IsConst(a->Ref) &&
                !CalleeOf(*a)) {
                Value* ref = Lookup(a->Ref);
                if (!ref) ref = Create(a->Ref);
                callee.Slots[static_cast<size_t>(pm.Local)] = ref;
                continue;
            }
            // An element goes by reference too: the parameter is the element's own cell.
            if (!pm.ByVal && !a->Paren && a->K == Expr::Name && a->HasArgs)
                if (Value* array = Lookup(a->Ref))
                    if (array->Type == Value::Array && array->Arr) {
                        callee.Slots[static_cast<size_t>(pm.Local)] = &BindElement(*a, *array);
                        continue;
                    }
            Value given = Eval(*a);
            // Arrays are values: the callee's is a copy (any other value moves in as it is).
            if (given.Type == Value::Array) given = CopyOf(given);
            Store(*callee.Make(pm.Local), std::move(given));
        }
    } catch (...) {
        Release(callee);
        throw;
    }
    const bool result = proc.IsFunction && !callee.Slots[static_cast<size_t>(proc.ResultLocal)];
    if (result) callee.Make(proc.ResultLocal);
    frames_.push_back(std::move(callee));
    cur_ = &frames_.back();
    // The frame's cells stayed where they were: only the handles of its containers moved.
    const bool savedHidden = InHidden;
    InHidden = proc.Hidden;
    struct Pop {
        Machine& M;
        bool Hidden;
        ~Pop() {
            M.Release(*M.cur_);
            M.frames_.pop_back();
            M.cur_ = &M.frames_.back();
            M.InHidden = Hidden;
        }
    } pop{*this, savedHidden};
    try {
        ExecProcBody(const_cast<Block&>(proc.Body));
    } catch (ExitSignal& x) {
        if (x.Kind != "sub" && x.Kind != "function")
            Raise(ErrIllegalCall, "Exit " + x.Kind + " outside a loop");
    }
    if (!result) return Value();
    // The result leaves the frame: it counts no more there, and need not be copied.
    Value& slot = *cur_->Slots[static_cast<size_t>(proc.ResultLocal)];
    held_ -= Held(slot);
    Value r = std::move(slot);
    slot = Value();
    return r;
}

// Any number seeds: its bits, spread over the whole state (a seed of 1 or 2 differs from its
// neighbours in a few high bits only), never the all-zero state the generator cannot leave.
void Machine::Seed(double d) {
    uint64_t z;
    static_assert(sizeof z == sizeof d, "a double is 64 bits");
    std::memcpy(&z, &d, sizeof z);
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    rnd_ = (z ^ (z >> 31)) | 1;
}

Value Machine::Rnd() {
    rnd_ ^= rnd_ << 13;
    rnd_ ^= rnd_ >> 7;
    rnd_ ^= rnd_ << 17;
    lastRnd_ = static_cast<double>(rnd_ >> 11) / 9007199254740992.0;
    return Value::FromDouble(lastRnd_);
}

namespace {

// An error number: the whole part of a number, Overflow (6) outside the 32-bit range.
int WholeNumber(const Value& v) {
    const double d = std::trunc(ToNumber(v));
    if (!(d >= INT32_MIN && d <= INT32_MAX)) Raise(ErrOverflow, "Overflow");
    return static_cast<int>(d);
}

class ErrObject : public Object {
public:
    explicit ErrObject(Machine& m) : M(m) {}
    bool Get(const std::string& member, const std::vector<Value>& args, Value& r) override {
        const std::string m = Lower(member);
        if (m == "number" && args.empty()) {
            r = Value::FromLong(M.ErrNumber);
            return true;
        }
        if (m == "description" && args.empty()) {
            r = Value::FromString(M.ErrDescription);
            return true;
        }
        if (m == "clear" && args.empty()) {
            M.ErrNumber = 0;
            M.ErrDescription.clear();
            return true;
        }
        if (m == "raise" && !args.empty()) {
            const int n = WholeNumber(args[0]);
            if (n <= 0 || n > 65535) IllegalCall("Err.Raise number");
            Raise(n, args.size() > 2 && args[2].Type != Value::Empty ? ToText(args[2])
                                                                     : "Application-defined error");
        }
        return false;
    }
    bool Let(const std::string& member, const std::vector<Value>& args, const Value& v) override {
        const std::string m = Lower(member);
        if (m == "number") M.ErrNumber = WholeNumber(v);
        else if (m == "description") M.ErrDescription = ToText(v);
        else return false;
        return true;
    }
    std::string TypeName() const override { return "ErrObject"; }

private:
    Machine& M;
};

}  // namespace

std::shared_ptr<Object> Machine::ErrObj() {
    if (!errObj_) errObj_ = std::make_shared<ErrObject>(*this);
    return errObj_;
}

}  // namespace basic
