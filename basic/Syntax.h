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
#include <vector>

namespace basic {

struct Expr;
using ExprP = std::unique_ptr<Expr>;

enum class Op {
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Xor, Eqv,
    Imp, Not, Neg, Is,
};

struct Expr {
    enum Kind { Const, Name, Member, Unary, Binary } K = Const;
    int Line = 0;
    Value C;             // Const
    std::string Id;      // Name, Member: lower-case
    std::string Written; // as written, for messages
    bool HasArgs = false;
    std::vector<ExprP> Args;  // Name and Member arguments; a missing one is null
    ExprP A, B;               // Member base in A; operands
    Op O = Op::Add;
    // The variable a Name found last time, valid while the same frame runs with the same
    // set of names: a loop then finds its variables without looking their names up.
    uint64_t CacheSerial = 0;
    uint32_t CacheVersion = 0;
    Value* CacheSlot = nullptr;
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
};

class Program {
public:
    Block Top, HiddenTop;
    std::map<std::string, std::unique_ptr<Proc>> Procs;
};

}  // namespace basic
