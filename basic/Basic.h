// Our BASIC engine: parses a script into a tree and runs it.
//
// The language is the familiar procedural BASIC: Sub and Function, Dim, arrays and ReDim,
// If/ElseIf, Select Case, For/Next, For Each, Do/Loop, While/Wend, Exit, On Error, string,
// maths, date and conversion built-ins, files by number, and the desktop statements (MsgBox,
// InputBox, SendKeys, Shell, AppActivate, Wait, DoEvents), which go to a host given from
// outside. Objects given by the host are reached by name ("CurrentTask.TaskData").
//
// Laid out by stage: Lexer (text to tokens), Parser and Syntax.h (tokens to tree), Values
// (kinds and conversions), Machine and Builtins (running the tree); Engine.cpp is this face.
//
// Pure code: no Windows header. A script can neither crash nor exhaust its host: calls nest
// at most MaxCallDepth deep, texts and arrays have a size limit, and every statement looks at
// a stop flag that another thread may set.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace basic {

class Object;
struct ArrayData;

// A script's text. Short ones (most of what a script makes: names, counters, pieces of a line)
// are held in the value itself; only a longer one takes a block of its own, which grows by
// doubling when appended to.
class Text {
public:
    static constexpr size_t InlineChars = sizeof(void*) == 4 ? 12 : 16;

    Text() noexcept : n_(0) {}
    Text(const char* p, size_t n) : n_(0) { assign(p, n); }
    explicit Text(const std::string& s) : Text(s.data(), s.size()) {}
    Text(const Text& o) : Text(o.data(), o.size()) {}
    Text(Text&& o) noexcept : u_(o.u_), n_(o.n_) { o.n_ = 0; }
    Text& operator=(const Text& o) {
        if (this != &o) assign(o.data(), o.size());
        return *this;
    }
    Text& operator=(Text&& o) noexcept {
        if (this != &o) {
            Free();
            u_ = o.u_;
            n_ = o.n_;
            o.n_ = 0;
        }
        return *this;
    }
    Text& operator=(const std::string& s) {
        assign(s.data(), s.size());
        return *this;
    }
    ~Text() { Free(); }

    size_t size() const { return n_ & ~HeapBit; }
    bool empty() const { return size() == 0; }
    const char* data() const { return OnHeap() ? u_.heap.p : u_.in; }
    char operator[](size_t i) const { return data()[i]; }
    std::string_view view() const { return {data(), size()}; }
    operator std::string() const { return std::string(data(), size()); }
    int compare(const Text& o) const { return view().compare(o.view()); }

    // p may point into this text.
    void assign(const char* p, size_t n);
    void assign(size_t n, char c);
    Text& append(const char* p, size_t n);
    // Writes n characters over those from `at` on (at + n <= size()); p may point into this
    // text. The size stays.
    void overwrite(size_t at, const char* p, size_t n);
    Text& append(std::string_view s) { return append(s.data(), s.size()); }
    Text& operator+=(std::string_view s) { return append(s); }
    Text& operator+=(const Text& s) { return append(s.data(), s.size()); }
    void reserve(size_t n);

private:
    static constexpr uint32_t HeapBit = 0x80000000u;
    bool OnHeap() const { return (n_ & HeapBit) != 0; }
    size_t Capacity() const { return OnHeap() ? u_.heap.cap : InlineChars; }
    char* Mutable() { return OnHeap() ? u_.heap.p : u_.in; }
    void Free() {
        if (OnHeap()) delete[] u_.heap.p;
    }
    // Moves the text into a block of cap characters (cap >= its size).
    void Grow(size_t cap);
    union U {
        char in[InlineChars];
        struct {
            char* p;
            uint32_t cap;
        } heap;
    } u_;
    uint32_t n_;  // the size, and HeapBit when the characters are in a block of their own
};

// A script value. Numbers are Long (32-bit range) or Double; True is -1. One of a number, a
// text, an array or an object at a time (Type says which): a value is small, and an array of
// them is as small as it can be.
struct Value {
    enum Kind : uint8_t { Empty, Boolean, Long, Double, String, Date, Array, Object };
    Kind Type = Empty;
    // A Long's number once more as a whole number: whole-number arithmetic, subscripts and
    // counters read and write it with no conversion from the double (which costs a change of
    // the FPU's rounding mode each time on 32-bit x86).
    int32_t Int = 0;
    union {
        double Num;                          // Boolean, Long, Double, Date; 0 for Empty
        Text Str;                            // String
        std::shared_ptr<ArrayData> Arr;      // Array
        std::shared_ptr<basic::Object> Obj;  // Object
    };

    Value() noexcept : Num(0) {}
    // Numbers are copied, moved and dropped inline; texts, arrays and objects out of line.
    Value(const Value& o) {
        if (Plain(o.Type)) {
            Type = o.Type;
            Int = o.Int;
            Num = o.Num;
        } else {
            Construct(o);
        }
    }
    Value(Value&& o) noexcept {
        if (Plain(o.Type)) {
            Type = o.Type;
            Int = o.Int;
            Num = o.Num;
        } else {
            Construct(std::move(o));
        }
    }
    Value& operator=(const Value& o) {
        if (Plain(Type) && Plain(o.Type)) {
            Type = o.Type;
            Int = o.Int;
            Num = o.Num;
            return *this;
        }
        // Through a copy: o may live inside what this value holds (an element of its array).
        Value copy(o);
        return *this = std::move(copy);
    }
    Value& operator=(Value&& o) noexcept {
        if (Plain(Type) && Plain(o.Type)) {
            Type = o.Type;
            Int = o.Int;
            Num = o.Num;
        } else if (this != &o) {
            Value keep(std::move(o));  // o may live inside what this value holds
            Destroy();
            Construct(std::move(keep));
        }
        return *this;
    }
    ~Value() {
        if (!Plain(Type)) Destroy();
    }

    static Value FromLong(int64_t v);  // Overflow (6) outside the 32-bit range
    static Value FromDouble(double v);
    static Value FromBool(bool v) {
        Value r;
        r.Type = Boolean;
        r.Num = v ? -1 : 0;
        return r;
    }
    static Value FromString(std::string s);
    static Value FromText(std::string_view s);  // Out of memory (7) past the longest text
    static Value FromDate(double d);
    static Value FromObject(std::shared_ptr<basic::Object> o);
    static Value FromArray(std::shared_ptr<ArrayData> a);
    // The object a value holds, null when it holds none.
    basic::Object* ObjectOf() const { return Type == Object ? Obj.get() : nullptr; }

private:
    static bool Plain(Kind k) { return k <= Double || k == Date; }
    void Construct(const Value& o);
    void Construct(Value&& o) noexcept;
    void Destroy() noexcept;
};

struct ArrayData {
    std::vector<int> Lower, Upper;  // per dimension
    std::vector<Value> Items;       // row-major
    size_t Bytes = 0;               // what the items hold beyond themselves: kept by the engine
    // Elements that parameters of running calls stand for (ByRef): while any, the array is
    // neither resized, erased nor replaced. Kept by the engine.
    int Pins = 0;
};

// A script error: the number and text the script's error handling and the host see.
struct Error {
    int Number;
    std::string Text;
};

// An object given to scripts. Member names arrive as written; compare them without case.
class Object {
public:
    virtual ~Object() = default;
    // Reads a property or calls a method (args may be empty). False: no such member.
    virtual bool Get(const std::string& member, const std::vector<Value>& args, Value& result) = 0;
    // Writes a property. False: no such member or it cannot be written.
    virtual bool Let(const std::string& member, const std::vector<Value>& args, const Value& v) {
        return false;
    }
    // The object's name for TypeName.
    virtual std::string TypeName() const { return "Object"; }
};

// What the desktop statements do. The defaults do nothing visible: boxes answer OK (1), the
// input box returns its default, Shell fails. A member may throw std::exception: the script
// sees error 5 with its message.
class Host {
public:
    virtual ~Host() = default;
    virtual int MsgBox(const std::string& prompt, int buttons, const std::string& title) { return 1; }
    // False: the user cancelled (the script gets the empty text).
    virtual bool InputBox(const std::string& prompt, const std::string& title,
                          const std::string& def, std::string& answer) {
        answer = def;
        return true;
    }
    virtual void SendKeys(const std::string& keys, bool wait) {}
    // Starts a program; its process id, 0 when it could not be started.
    virtual double Shell(const std::string& command, int windowStyle) { return 0; }
    // Brings the window with that title to the front; false when there is none.
    virtual bool AppActivate(const std::string& title) { return false; }
    // Waits ms milliseconds; may return early when the run is stopped.
    virtual void Wait(int ms) {}
    virtual void DoEvents() {}
    // Print without a file number.
    virtual void Print(const std::string& text) {}
};

// Limits that keep a script from taking its host down with it.
constexpr int MaxCallDepth = 200;             // nested Sub and Function calls
constexpr int MaxNesting = 100;               // nested blocks and parentheses in the source
constexpr int MaxExprDepth = 1000;            // levels of one expression's tree: chained operators,
                                              // members and arguments count one each
constexpr size_t MaxStringLength = 16u << 20; // characters in one text
constexpr size_t MaxArrayItems = 1u << 20;    // elements of one array
constexpr size_t MaxArrayBytes = 64u << 20;   // characters of text held by one array's elements
constexpr int MaxOpenFiles = 255;             // file numbers 1 to 255
constexpr size_t MaxSourceLength = 4u << 20;  // characters of one script
constexpr size_t MaxScriptBytes = 256u << 20; // texts and arrays all of a script's variables hold
// What one variable or element counts against MaxScriptBytes besides its text: the same on
// every build, whatever a value's size there, so a script meets the limits where it meets them.
constexpr size_t SlotBytes = 32;

class Program;
class Machine;

// Runs scripts. One run at a time; Stop may be called from any thread.
class Engine {
public:
    explicit Engine(Host* host = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Binds "Name." to an object; "Name" then names it in scripts.
    void AddExtension(const std::string& prefix, std::shared_ptr<Object> object);
    // Removes the extension of that prefix, or every one for nullptr; true when done.
    bool RemoveExtensions(const std::string* prefix);

    // The title of message and input boxes that give none.
    std::string Caption;

    // Text parsed before every script: its Subs and Functions can be called, its
    // statements run first.
    std::string HiddenCode;

    // Runs a script text (RunText) or file; returns when it has ended. False when it ended
    // with an error (LastError, ErrorLine) or could not be read.
    bool RunText(const std::string& source);
    bool RunFile(const std::string& path);
    // Reads a script text, after the hidden code, as RunText does, and runs nothing: false
    // with LastError and ErrorLine when what RunText would stop on before its first statement
    // (a syntax error, a script too long). Not while a run is under way.
    bool CheckText(const std::string& source);

    // Ends the run after the statement that runs now (also inside a Wait of the host, when
    // the host watches Stopping). Asked between runs, it ends the next run before it starts.
    void Stop() { stop_.store(true); }
    bool Stopping() const { return stop_.load() || outsideStop_->load(); }
    // A stop flag of whoever runs the engine (a task thread's stop request), read before every
    // statement beside the engine's own: set from any thread, it ends the run after the
    // statement that runs now, as Stop does, with nobody having to pass it on. The engine only
    // reads it, and never clears it. Null: none. It must outlive every run that follows.
    void WatchStop(const std::atomic<bool>* flag) { outsideStop_ = flag ? flag : &noOutsideStop_; }
    bool Running() const { return running_.load(); }

    // The error that ended the last run: number 0 when none. The line is the script's 1-based
    // line, 0 for an error outside it; errors in the hidden code say so in their text.
    const Error& LastError() const { return lastError_; }
    int ErrorLine() const { return errorLine_; }

    // Called every DoEventsInterval statements and by DoEvents.
    std::function<void()> OnDoEvents;
    static constexpr int DoEventsInterval = 4096;

private:
    friend class Machine;
    // The hidden code and then source into program; false with the error set.
    bool Parse(const std::string& source, Program& program);
    Host defaultHost_;
    Host* host_;
    std::map<std::string, std::shared_ptr<Object>> extensions_;  // lower-case name, no dot
    std::atomic<bool> stop_{false};
    const std::atomic<bool> noOutsideStop_{false};
    const std::atomic<bool>* outsideStop_ = &noOutsideStop_;
    std::atomic<bool> running_{false};
    Error lastError_{0, ""};
    int errorLine_ = 0;
};

// Texts of values as the script sees them ("-1" for True is "True").
std::string ToText(const Value& v);
// Day count (days since 30 Dec 1899) as "m/d/yyyy h:nn:ss AM" parts, as CStr writes dates.
std::string DateText(double d);

}  // namespace basic
