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

// Room for the variables of calls, taken and given back in the order of the calls: once the
// blocks a run's depth of calls needs are made (they are kept for the run), a call takes
// nothing from the heap. What is taken never moves: variables and callees point into it.
template <class T>
class StackArena {
public:
    struct Mark {
        size_t Block = 0, Used = 0;
    };
    Mark Top() const { return {block_, used_}; }
    // n items, as Back left them (a Value given back is Empty, a pointer null).
    T* Take(size_t n) {
        while (block_ < blocks_.size() && used_ + n > blocks_[block_].Size) {
            ++block_;
            used_ = 0;
        }
        if (block_ == blocks_.size()) {
            const size_t size = n > BlockItems ? n : BlockItems;
            blocks_.push_back({std::unique_ptr<T[]>(new T[size]()), size});
            used_ = 0;
        }
        T* p = blocks_[block_].Items.get() + used_;
        used_ += n;
        return p;
    }
    void Back(Mark m) {
        block_ = m.Block;
        used_ = m.Used;
    }

private:
    static constexpr size_t BlockItems = 1024;
    struct Chunk {
        std::unique_ptr<T[]> Items;
        size_t Size;
    };
    std::vector<Chunk> blocks_;
    size_t block_ = 0, used_ = 0;
};

// The variables of the top level (by name number) or of one call of a procedure (by slot).
struct Frame {
    const Proc* P = nullptr;  // null: the top level
    size_t Count = 0;
    // Each slot's variable: null while it has none, its own cell, or the caller's variable
    // that a parameter stands for. Both from the machine's arenas.
    Value** Slots = nullptr;
    Value* Cells = nullptr;
    StackArena<Value*>::Mark SlotMark;
    StackArena<Value>::Mark CellMark;
    size_t ElementMark = 0;  // the machine's element references made for this call start here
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

// The values of a built-in's arguments or an element's subscripts: each read where it
// stands (a variable, a constant) or worked out into room on the stack, so a built-in or an
// element with a few of them copies no text and takes no block from the heap (under Wine a
// small block costs seven times what it does natively).
class ArgValues {
public:
    explicit ArgValues(size_t count)
        : at_(count <= Inline ? inlineAt_ : new const Value*[count]),
          temps_(count <= Inline ? inlineTemps_ : new Temp[count]) {}
    ArgValues(const ArgValues&) = delete;
    ArgValues& operator=(const ArgValues&) = delete;
    ~ArgValues() {
        if (at_ != inlineAt_) {
            delete[] at_;
            delete[] temps_;
        }
    }
    size_t size() const { return n_; }
    const Value& operator[](size_t i) const { return *at_[i]; }

private:
    friend class Machine;
    static constexpr size_t Inline = 4;
    const Value* inlineAt_[Inline];
    Temp inlineTemps_[Inline];
    const Value** at_;
    Temp* temps_;
    size_t n_ = 0;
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
    std::vector<Frame> frames_;  // room for the deepest calls made once: frames never move
    // The array elements that ByRef parameters of the running calls stand for, in the order of
    // the calls. Each keeps its array alive and pinned (ArrayData::Pins) until its call ends, so
    // the parameter never points into an array that is gone; writes through the parameter are
    // charged to the script at once and added to the array's Bytes when the call ends (by the
    // first reference to the element only, when one element is passed on again).
    struct ElementRef {
        std::shared_ptr<ArrayData> Arr;
        Value* Cell;
        size_t Counted;  // what the array's Bytes counts for the element
        bool Settles;
    };
    std::vector<ElementRef> elementRefs_;
    StackArena<Value*> slotArena_;
    StackArena<Value> cellArena_;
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
    const Value missing_;  // an argument left out

    // Stack the calls of a script may take (programs and their threads have 2 MB): 200 calls
    // deep of a Function inside a deep expression fit, with room left for the host's boxes.
    static constexpr uintptr_t StackBudget = 512 * 1024;

    Frame& Cur() { return *cur_; }

    // ---- statements
    void Tick() {
        if (E.stop_.load(std::memory_order_relaxed) || E.outsideStop_->load(std::memory_order_relaxed))
            throw StopSignal{};
        if (++ticks_ % Engine::DoEventsInterval == 0) DoEvents();
    }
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
    static std::string WrittenDate(double d);
    static Value FieldValue(const std::string& field);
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
    void StoreElement(ArrayData& arr, Value& slot, Value&& value);
    void ExecMid(Stmt& s);

    // ---- what the script holds, against MaxScriptBytes
    void Charge(size_t before, size_t after);
    void Store(Value& place, Value&& v);
    // A frame for a call of p (null: the top level) with so many variables.
    Frame NewFrame(const Proc* p, size_t count);
    // The variables of a frame that ends no longer count, and its room goes back.
    void Release(Frame& f);
    // The element an argument names, bound to a ByRef parameter: kept and pinned (ElementRef).
    Value& BindElement(Expr& arg, Value& array);
    // The reference that settles what an element of a pinned array holds, null when none.
    ElementRef* SettlingRef(const Value& cell);
    static void CheckNotPinned(const Value& v) {
        if (v.Type == Value::Array && v.Arr && v.Arr->Pins > 0)
            Raise(ErrArrayLocked, "This array is fixed or temporarily locked");
    }
    Value& Element(ArrayData& arr, const ArgValues& idx);
    // The element e names in the array v holds (a variable of e's name).
    Value& ElementOf(Expr& e, Value& v);
    std::vector<Value> EvalArgs(std::vector<ExprP>& args);
    void EvalArgs(std::vector<ExprP>& args, ArgValues& out);

    // ---- expressions and calls
    const Value& Peek(Expr& e, Temp& tmp);
    Value Binary(Op o, const Value& a, const Value& b);
    Value BinaryOther(Op o, const Value& a, const Value& b);
    Value EvalMemberBase(Expr& base);
    std::shared_ptr<Object> ErrObj();
    Value EvalCall(Expr& e, bool asStatement);
    Value EvalIndex(Expr& e);
    Value CallProc(const Proc& proc, std::vector<ExprP>& argExprs);

    // ---- built-ins (Builtins.cpp)
    static int BuiltinIndex(const std::string& id);  // -1: none of that name
    Value Builtin(Expr& e, const ArgValues& a);
    Value CallBuiltin(Expr& e);
    Value Rnd();
    void Seed(double d);
};

}  // namespace basic
