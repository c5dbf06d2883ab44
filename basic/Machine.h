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

#include <cstdint>
#include <cstdio>
#include <deque>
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

struct Frame {
    std::deque<Value> Cells;
    std::unordered_map<std::string, Value*> Names;
    const Proc* P = nullptr;
    enum ErrMode { None, ResumeNext, Goto } Mode = None;
    std::string Label;
    bool InHandler = false;
    uint64_t Serial = 0;   // unique to this frame
    uint32_t Version = 0;  // changes whenever a name is added

    Value* Find(const std::string& id) {
        auto it = Names.find(id);
        return it == Names.end() ? nullptr : it->second;
    }
    Value* Create(const std::string& id) {
        Cells.emplace_back();
        Value* v = &Cells.back();
        Names[id] = v;
        ++Version;
        return v;
    }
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
    std::unordered_map<std::string, Value> consts_;
    OpenFile files_[MaxOpenFiles + 1];
    uintptr_t stackBase_ = 0;
    uint64_t serials_ = 0;
    unsigned ticks_ = 0;
    uint64_t rnd_ = 0x2545F4914F6CDD1Dull;
    double lastRnd_ = 0;
    std::shared_ptr<Object> errObj_;

    static constexpr uintptr_t StackBudget = 384 * 1024;

    Frame& Cur() { return frames_.back(); }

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
    Value* Lookup(const std::string& id);
    Value* LookupName(Expr& e);
    Value* LValueVariable(Expr& e);
    void Assign(Expr& target, const Value& value, bool isSet);
    Value& Element(ArrayData& arr, const std::vector<Value>& idx);
    std::vector<Value> EvalArgs(std::vector<ExprP>& args);

    // ---- expressions and calls
    Value Binary(Op o, const Value& a, const Value& b);
    Value EvalMemberBase(Expr& base);
    std::shared_ptr<Object> ErrObj();
    Value EvalCall(Expr& e, bool asStatement);
    Value CallProc(const Proc& proc, std::vector<ExprP>& argExprs);

    // ---- built-ins (Builtins.cpp)
    static bool IsBuiltin(const std::string& id);
    Value Builtin(Expr& e, std::vector<Value>& a);
    Value Rnd();
    void Seed(double d);
};

}  // namespace basic
