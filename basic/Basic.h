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
#include <vector>

namespace basic {

class Object;
struct ArrayData;

// A script value. Numbers are Long (32-bit range) or Double; True is -1.
struct Value {
    enum Kind : int { Empty, Boolean, Long, Double, String, Date, Array, Object };
    Kind Type = Empty;
    double Num = 0;  // Boolean, Long, Double, Date
    std::string Str;
    std::shared_ptr<ArrayData> Arr;
    std::shared_ptr<basic::Object> Obj;

    Value() = default;
    static Value FromLong(int64_t v);  // Overflow (6) outside the 32-bit range
    static Value FromDouble(double v);
    static Value FromBool(bool v);
    static Value FromString(std::string s);
    static Value FromDate(double d);
    static Value FromObject(std::shared_ptr<basic::Object> o);
};

struct ArrayData {
    std::vector<int> Lower, Upper;  // per dimension
    std::vector<Value> Items;       // row-major
    size_t Bytes = 0;               // what the items hold beyond themselves: kept by the engine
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
constexpr size_t MaxStringLength = 16u << 20; // characters in one text
constexpr size_t MaxArrayItems = 1u << 20;    // elements of one array
constexpr size_t MaxArrayBytes = 64u << 20;   // characters of text held by one array's elements
constexpr int MaxOpenFiles = 255;             // file numbers 1 to 255
constexpr size_t MaxSourceLength = 4u << 20;  // characters of one script
constexpr size_t MaxScriptBytes = 256u << 20; // texts and arrays all of a script's variables hold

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

    // Ends the run after the statement that runs now (also inside a Wait of the host, when
    // the host watches Stopping). Asked between runs, it ends the next run before it starts.
    void Stop() { stop_.store(true); }
    bool Stopping() const { return stop_.load(); }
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
    Host defaultHost_;
    Host* host_;
    std::map<std::string, std::shared_ptr<Object>> extensions_;  // lower-case name, no dot
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    Error lastError_{0, ""};
    int errorLine_ = 0;
};

// Texts of values as the script sees them ("-1" for True is "True").
std::string ToText(const Value& v);
// Day count (days since 30 Dec 1899) as "m/d/yyyy h:nn:ss AM" parts, as CStr writes dates.
std::string DateText(double d);

}  // namespace basic
