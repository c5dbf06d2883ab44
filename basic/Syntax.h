// The syntax tree: what the parser makes of a script and the machine runs.
//
// A program is its top-level statements (the hidden code's apart, run first) and its Subs and
// Functions by lower-case name. Statements hold their expressions and nested blocks; every
// node keeps the script line it came from, for the errors scripts see.
#pragma once

#include "basic/Basic.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace basic {

struct Expr;
using ExprP = std::unique_ptr<Expr>;

enum class Op {
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Xor, Eqv,
    Imp, Not, Neg, Is, Like,
};

// Where the variable of a name is: the name's number in the program (which is also its slot
// among the top level's variables) and its slot among the variables of the procedure it is
// written in. Names are numbered when the program is read, so running it looks nothing up
// by name.
struct NameRef {
    static constexpr int TopLevel = -1;     // written outside every procedure
    static constexpr int CallerFrame = -2;  // a parameter's default: worked out in the caller
    int Global = 0;
    int Local = TopLevel;
};

struct Proc;

struct Expr {
    // Index: an element of the array that A gives ("Split(s)(1)", "f()(0)(1)"), by Args.
    enum Kind { Const, Name, Member, Unary, Binary, Index } K = Const;
    int Line = 0;
    Value C;             // Const
    std::string Id;      // Name, Member: lower-case
    std::string Written; // as written, for messages (an Index: its base's)
    bool HasArgs = false;
    // Written in brackets of its own, "(a)": a value worked out, never the variable itself.
    bool Paren = false;
    std::vector<ExprP> Args;  // Name and Member arguments (a missing one is null), subscripts
    ExprP A, B;               // Member base in A; operands
    Op O = Op::Add;
    // Levels of the tree from this node down: what working it out (and freeing it) recurses.
    int Height = 1;
    NameRef Ref;  // Name
    // What a Name stands for besides a variable, found at its first run: the procedure and
    // the built-in of its name (-1: none). Procedures are known only when every part of the
    // program has been read.
    bool Resolved = false;
    const Proc* Callee = nullptr;
    int Builtin = -1;
    // Whether working the expression out may call a procedure of the script (and so change
    // any variable): -1 until asked.
    int8_t MayCall = -1;
};

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;
using Block = std::vector<StmtP>;

struct CaseTest {
    enum Kind { Equal, Range, Compare } K = Equal;
    Op O = Op::Eq;
    ExprP A, B;
};

struct DimItem {
    std::string Id, Written;
    NameRef Ref;
    std::vector<std::pair<ExprP, ExprP>> Bounds;  // lower (may be null) and upper
    bool DynamicArray = false;                    // "Dim a()"
};

struct PrintItem {
    ExprP E;      // may be null for a bare separator
    char Sep = 0; // ';' ',' or 0 after the last
};

struct Stmt {
    enum Kind {
        Assign, SetAssign, CallS, If, Select, For, ForEach, Do, Exit, OnErrorResumeNext,
        OnErrorGoto, OnErrorZero, Label, Dim, ReDim, ConstS, Open, Close, Print, LineInput,
        Input, Write, Randomize, Erase, GotoS, ResumeNext, EndS,
        MidAssign,  // "Mid(v, start, length) = text": Target is the whole "Mid(...)"
    } K;
    int Line = 0;
    ExprP Target, Value1, Value2, Value3;
    std::vector<ExprP> Exprs;
    std::vector<Block> Blocks;
    std::vector<std::vector<CaseTest>> Cases;  // Select: one list per Case; empty = Case Else
    std::vector<DimItem> Dims;
    std::vector<PrintItem> Items;
    std::string Text;  // label name, exit kind, open mode, Do test kind
    bool Flag = false; // ReDim Preserve; Do: test after the body; For: has a step
    bool Until = false;
};

struct Param {
    std::string Id;
    int Local = 0;
    bool ByVal = false;
    bool Optional = false;
    ExprP Default;
};

struct Proc {
    std::string Id, Written;
    bool IsFunction = false;
    std::vector<Param> Params;
    Block Body;
    int Line = 0;
    bool Hidden = false;
    // The slot of every name written in the procedure, by the name's number.
    std::unordered_map<int, int> Locals;
    int ResultLocal = -1;  // a Function's own name: its result

    int Slot(int global) { return Locals.emplace(global, static_cast<int>(Locals.size())).first->second; }
    int SlotCount() const { return static_cast<int>(Locals.size()); }
};

class Program {
public:
    Block Top, HiddenTop;
    std::map<std::string, std::unique_ptr<Proc>> Procs;
    // Every name the program writes (lower-case), numbered.
    std::vector<std::string> Names;
    std::unordered_map<std::string, int> NameIds;

    int Intern(const std::string& id) {
        auto it = NameIds.emplace(id, static_cast<int>(Names.size()));
        if (it.second) Names.push_back(id);
        return it.first->second;
    }
    int IdOf(const std::string& id) const {
        auto it = NameIds.find(id);
        return it == NameIds.end() ? -1 : it->second;
    }
};

}  // namespace basic
