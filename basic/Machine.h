// The machine: runs a parsed program.
//
// Takes the program (syntax tree) and the engine it runs for (host, extensions, caption,
// stop flag). Gives the run: statements executed in order with the script's error handling,
// variables in frames (the top level's and one per call), constants, open files, the Err
// object and the random sequence. An error that ends the run leaves the Error and its line;
// a stop ends it with StopSignal, End with EndSignal. The built-in functions are in
// Builtins.cpp.
#pragma once

#include "basic/Basic.h"
#include "basic/Syntax.h"
#include "basic/Values.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <new>
#include <string>
#include <unordered_map>

namespace basic {

// Thrown through the machine's own frames only; never out of the engine.
struct StopSignal {};
struct ExitSignal {
    std::string Kind;
};
struct EndSignal {};

struct OpenFile {
    std::FILE* F = nullptr;
    std::string Mode;
};

// The variables of the top level (by name number) or of one call of a procedure (by slot).
struct Frame {
    Frame(const Proc* p, int slots)
        : P(p), Slots(static_cast<size_t>(slots)), Cells(new Value[static_cast<size_t>(slots)]) {}

    const Proc* P;  // null: the top level
    // Each slot's variable: null while it has none, its own cell, or the caller's variable
    // that a parameter stands for.
    std::vector<Value*> Slots;
    std::unique_ptr<Value[]> Cells;  // never move: slots and callees point into them
    // Variables made through names the procedure has no slot for (a parameter's default).
    std::unordered_map<int, std::unique_ptr<Value>> Extra;
    enum ErrMode { None, ResumeNext, Goto } Mode = None;
    std::string Label;
    bool InHandler = false;

    Value* Make(int slot) {
        const auto i = static_cast<size_t>(slot);
        return Slots[i] = &Cells[i];
    }
};

// Room for a value worked out on the way, made only when one is: an operand that is a
// variable or a constant is read where it stands and needs none.
class Temp {
public:
    Temp() = default;
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    ~Temp() {
        if (made_) reinterpret_cast<Value*>(room_)->~Value();
    }
    // Makes the value, once, where it stays: straight from what make returns, so a deep
    // expression does not hold a second copy of each of its values on the stack.
    template <class Make>
    Value& Emplace(Make&& make) {
        Value* v = new (room_) Value(make());
        made_ = true;
        return *v;
    }

private:
    alignas(Value) unsigned char room_[sizeof(Value)];
    bool made_ = false;
};

class Machine {
public:
    Machine(Engine& engine, Program& program);
    ~Machine() { CloseAll(); }

    // Runs the hidden code's statements (when hidden) and then the script's.
    void Run(bool hidden);

    int Line = 0;          // line of the statement that runs now
    bool InHidden = false; // that statement belongs to the hidden code
    int errLine_ = 0;         // line of the statement that raised the error on its way out
    bool errHidden_ = false;  // and whether it stands in the hidden code

    // Err's state.
    int ErrNumber = 0;
    std::string ErrDescription;

    Value Eval(Expr& e);

private:
    Engine& E;
    Program& P;
    std::deque<Frame> frames_;
    Frame* global_ = nullptr;
    Frame* cur_ = nullptr;  // the frame that runs: frames_.back()
    // Constants by name number; isConst_ marks the names that are constants.
    std::vector<Value> consts_;
    std::vector<char> isConst_;
    OpenFile files_[MaxOpenFiles + 1];
    uintptr_t stackBase_ = 0;
    unsigned ticks_ = 0;
    size_t held_ = 0;  // bytes the script's variables and constants hold (Held)
    uint64_t rnd_ = 0x2545F4914F6CDD1Dull;
    double lastRnd_ = 0;
    std::shared_ptr<Object> errObj_;

    // Stack the calls of a script may take (programs and their threads have 2 MB): 200 calls
    // deep of a Function inside a deep expression fit, with room left for the host's boxes.
    static constexpr uintptr_t StackBudget = 512 * 1024;

    Frame& Cur() { return *cur_; }

    // ---- statements
    void Tick();
    void DoEvents();
    void ExecTop(Block& b);
    void ExecProcBody(Block& body);
    void ExecBlock(Block& b) { ExecBlockFrom(b, 0); }
    void ExecBlockFrom(Block& b, size_t from);
    void SetErr(const Error& err);
    void Exec(Stmt& s);
    bool AppendInPlace(Stmt& s);
    void ExecFor(Stmt& s);
    void ExecForEach(Stmt& s);
    void ExecDo(Stmt& s);
    void ExecDim(Stmt& s);

    // ---- files
    OpenFile& File(const Value& number, const char* mode);
    void CloseAll();
    void ExecOpen(Stmt& s);
    static bool ReadLine(std::FILE* f, std::string& line);
    static bool ReadField(std::FILE* f, std::string& field, bool& quoted);
    void ExecPrint(Stmt& s);

    // ---- variables
    Value* FindHere(const NameRef& r);
    Value* Lookup(const NameRef& r);
    Value* Create(const NameRef& r);
    void Resolve(Expr& e);
    const Proc* CalleeOf(Expr& e);
    bool MayCall(Expr& e) { return e.MayCall >= 0 ? e.MayCall != 0 : FindCalls(e); }
    bool FindCalls(Expr& e);
    bool IsConst(const NameRef& r) const;
    Value* LValueVariable(Expr& e);
    void Assign(Expr& target, Value value, bool isSet);

    // ---- what the script holds, against MaxScriptBytes
    // Bytes a value holds beyond its own place: its text, or its array and what that holds.
    static size_t Held(const Value& v) {
        if (v.Type == Value::String) return v.Str.size();
        return v.Type == Value::Array ? Cost(v) - sizeof(Value) : 0;
    }
    void Charge(size_t before, size_t after);
    void Store(Value& place, Value v);
    void Release(Frame& f);
    static void Recount(ArrayData& arr);
    Value& Element(ArrayData& arr, const std::vector<Value>& idx);
    std::vector<Value> EvalArgs(std::vector<ExprP>& args);

    // ---- expressions and calls
    const Value& Peek(Expr& e, Temp& tmp);
    Value Binary(Op o, const Value& a, const Value& b);
    Value EvalMemberBase(Expr& base);
    std::shared_ptr<Object> ErrObj();
    Value EvalCall(Expr& e, bool asStatement);
    Value CallProc(const Proc& proc, std::vector<ExprP>& argExprs);

    // ---- built-ins (Builtins.cpp)
    static int BuiltinIndex(const std::string& id);  // -1: none of that name
    Value Builtin(Expr& e, std::vector<Value>& a);
    Value Rnd();
    void Seed(double d);
};

}  // namespace basic
