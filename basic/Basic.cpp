/*
 * Interprets a BASIC dialect in three stages. Lex turns source text into tokens that carry line
 * numbers and end-of-statement marks, Parser builds statement and expression trees plus a map of
 * procedures, and Machine walks those trees with frames of variables, error modes, open files and
 * built-in functions. Engine::RunText parses the optional HiddenCode and then the script into one
 * Program, so both share one procedure map, and it runs the hidden top-level code before the
 * script's. Errors travel as numbered Error exceptions, while Exit, End and stop requests use
 * separate signal types. RunText turns whichever escapes into lastError_ and errorLine_, and
 * running_ allows only one run per Engine at a time.
 */
#include "basic/Basic.h"

#include "classlib/DateTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>

namespace basic {

namespace {

std::string Lower(std::string s) {
    // Each byte goes through unsigned char first, since passing a negative char to tolower or
    // toupper is undefined. Names and keywords are matched in the lower-case form Lower gives.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Error numbers scripts have always tested for.
enum : int {
    ErrReturnWithoutGosub = 3, ErrIllegalCall = 5, ErrOverflow = 6, ErrOutOfMemory = 7,
    ErrSubscript = 9, ErrDivByZero = 11, ErrTypeMismatch = 13, ErrStack = 28,
    ErrNotDefined = 35, ErrBadFileNumber = 52, ErrFileNotFound = 53, ErrFileAlreadyOpen = 55,
    ErrInputPastEnd = 62, ErrBadFileMode = 54, ErrPathNotFound = 76, ErrNoMember = 438,
    ErrObjectRequired = 424, ErrWrongArgs = 450, ErrSyntax = 1002, ErrDuplicate = 1041,
};

// Every run-time error leaves as a thrown Error carrying its number and text. ExecBlockFrom and
// ExecProcBody catch it for On Error, and RunText reports any that escapes.
[[noreturn]] void Raise(int number, const std::string& text) { throw Error{number, text}; }
[[noreturn]] void TypeMismatch() { Raise(ErrTypeMismatch, "Type mismatch"); }
[[noreturn]] void IllegalCall(const std::string& what = "") {
    Raise(ErrIllegalCall, what.empty() ? "Invalid procedure call or argument"
                                       : "Invalid procedure call or argument: " + what);
}
[[noreturn]] void OutOfMemory() { Raise(ErrOutOfMemory, "Out of memory"); }

void CheckLength(size_t n) {
    // MaxStringLength caps every text the machine builds: literals, concatenations, Replace,
    // Space, String and lines read from files all check against it.
    if (n > MaxStringLength) OutOfMemory();
}

// ---------------------------------------------------------------- lexer

struct Token {
    // End closes a statement, at a line break or a colon, and never appears twice in a row; Eof
    // comes once, after the last End.
    enum Kind { Ident, Number, Str, Op, End, Eof } K = Eof;
    std::string Text;  // Ident: as written; Op: the operator; Str: the text
    std::string Low;   // Ident lower-cased
    // The typed value of a Number token, Long or Double, set by the lexer.
    Value Num;
    int Line = 0;
    bool LineStart = false;  // first token of its line
};

// Raised only while lexing or parsing. RunText reports it with its line, unlike a run-time Error.
struct SyntaxError {
    int Line;
    std::string Text;
};

std::vector<Token> Lex(const std::string& src) {
    // A single pass over the bytes: blanks are skipped, each token records its line, and the first
    // bad character stops the pass with a syntax error on that line.
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    const size_t n = src.size();
    bool lineStart = true;
    auto push = [&](Token::Kind k, std::string text) {
        // LineStart is set on the first token after a line break. An End token neither takes it
        // nor clears it, so the first word after a colon is not marked.
        Token t;
        t.K = k;
        t.Text = std::move(text);
        t.Line = line;
        t.LineStart = lineStart && k != Token::End;
        if (k != Token::End) lineStart = false;
        out.push_back(std::move(t));
    };
    auto endLine = [&] {
        // Pushes End only when the last token is not already End, so blank lines, comment lines
        // and a colon at a line's end add no empty statements.
        if (out.empty() || out.back().K != Token::End) push(Token::End, "");
    };
    while (i < n) {
        const char c = src[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            endLine();
            // A CR LF pair counts as one line break.
            if (c == '\r' && i + 1 < n && src[i + 1] == '\n') ++i;
            ++i;
            ++line;
            lineStart = true;
            continue;
        }
        // A quote starts a comment: everything up to the line break is skipped, and the break
        // itself still ends the statement.
        if (c == '\'') {
            while (i < n && src[i] != '\r' && src[i] != '\n') ++i;
            continue;
        }
        // An underscore followed by a blank or the line's end may be a continuation. If anything
        // but blanks follows it on the line, it is lexed below as part of an identifier.
        if (c == '_' && (i + 1 >= n || src[i + 1] == '\r' || src[i + 1] == '\n' ||
                         src[i + 1] == ' ' || src[i + 1] == '\t')) {
            // Line continuation: the rest of the line must be blank.
            size_t j = i + 1;
            while (j < n && (src[j] == ' ' || src[j] == '\t')) ++j;
            if (j >= n || src[j] == '\r' || src[j] == '\n') {
                // The next line joins this one without an End token. i moves past the line break,
                // both bytes of a CR LF, and the line count still advances.
                if (j < n && src[j] == '\r' && j + 1 < n && src[j + 1] == '\n') ++j;
                i = j + 1;
                ++line;
                continue;
            }
        }
        if (c == ':') {
            // After endLine the last token is always an End, either new or the one already there,
            // and its text becomes ':'. So 'Retry:' lexes as the Ident Retry followed by End ':'.
            endLine();
            // A label is "name:" at the start of a line; the parser tells it by this mark.
            out.back().Text = ":";
            ++i;
            continue;
        }
        // Inside a string two quotes stand for one. A line break or the end of the source before
        // the closing quote is a syntax error.
        if (c == '"') {
            std::string s;
            ++i;
            for (;;) {
                if (i >= n || src[i] == '\r' || src[i] == '\n')
                    throw SyntaxError{line, "Unterminated string constant"};
                if (src[i] == '"') {
                    if (i + 1 < n && src[i + 1] == '"') {
                        s += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += src[i++];
            }
            push(Token::Str, std::move(s));
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(src[i + 1])))) {
            // The digits, an optional fraction and an exponent are taken together. An 'e' with no
            // digits after it is left for the next token, so '2each' is 2 followed by the name
            // each.
            size_t j = i;
            bool real = false;
            while (j < n && std::isdigit(static_cast<unsigned char>(src[j]))) ++j;
            if (j < n && src[j] == '.') {
                real = true;
                ++j;
                while (j < n && std::isdigit(static_cast<unsigned char>(src[j]))) ++j;
            }
            if (j < n && (src[j] == 'e' || src[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (src[k] == '+' || src[k] == '-')) ++k;
                if (k < n && std::isdigit(static_cast<unsigned char>(src[k]))) {
                    real = true;
                    j = k;
                    while (j < n && std::isdigit(static_cast<unsigned char>(src[j]))) ++j;
                }
            }
            const std::string text = src.substr(i, j - i);
            const double d = std::strtod(text.c_str(), nullptr);
            push(Token::Number, text);
            // A number without fraction or exponent, up to 2147483647, becomes a Long and anything
            // else a Double: 42 is a Long, while 3000000000 and 1.0 are Doubles.
            out.back().Num = (!real && d <= 2147483647.0) ? Value::FromLong(static_cast<int64_t>(d))
                                                          : Value::FromDouble(d);
            // A # or ! suffix forces a Double, so 5# is 5.0; & and % are accepted and dropped.
            if (j < n && (src[j] == '#' || src[j] == '!' || src[j] == '&' || src[j] == '%')) {
                if (src[j] == '#' || src[j] == '!') out.back().Num = Value::FromDouble(d);
                ++j;
            }
            i = j;
            continue;
        }
        // &H reads hex digits and &O octal ones. Reading stops at the first digit too big for the
        // base, so &O78 lexes as &O7 followed by the number 8.
        if (c == '&' && i + 1 < n && (src[i + 1] == 'H' || src[i + 1] == 'h' || src[i + 1] == 'O' ||
                                      src[i + 1] == 'o')) {
            const int base = (src[i + 1] == 'H' || src[i + 1] == 'h') ? 16 : 8;
            size_t j = i + 2;
            uint64_t v = 0;
            size_t digits = 0;
            while (j < n && std::isxdigit(static_cast<unsigned char>(src[j]))) {
                const int d = std::isdigit(static_cast<unsigned char>(src[j]))
                                  ? src[j] - '0'
                                  : std::tolower(static_cast<unsigned char>(src[j])) - 'a' + 10;
                if (d >= base) break;
                v = v * base + d;
                // A value that needs more than 32 bits is a syntax error.
                if (v > 0xFFFFFFFFull) throw SyntaxError{line, "Overflow"};
                ++j;
                ++digits;
            }
            if (digits == 0) throw SyntaxError{line, "Expected number after &" + src.substr(i + 1, 1)};
            // A trailing & type character becomes part of the token's text and is otherwise
            // dropped.
            if (j < n && src[j] == '&') ++j;
            push(Token::Number, src.substr(i, j - i));
            // Eight hex digits are a 32-bit pattern: &HFFFFFFFF is -1.
            out.back().Num = Value::FromLong(static_cast<int32_t>(static_cast<uint32_t>(v)));
            i = j;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            // An identifier is made of letters, digits and underscores, starting with a letter or
            // underscore.
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(src[j])) || src[j] == '_')) ++j;
            // Type characters of old code ("Left$", "count%") are accepted and dropped.
            std::string word = src.substr(i, j - i);
            // A type character after a name is consumed, except an & followed directly by anything
            // other than a blank, parenthesis or comma. So in 'a&b' the & stays a concatenation
            // operator, while 'n& = 1' names n.
            if (j < n && (src[j] == '$' || src[j] == '%' || src[j] == '&' || src[j] == '!') &&
                !(src[j] == '&' && j + 1 < n && src[j + 1] != ' ' && src[j + 1] != '\t' &&
                  src[j + 1] != '\r' && src[j + 1] != '\n' && src[j + 1] != '(' &&
                  src[j + 1] != ')' && src[j + 1] != ','))
                ++j;
            const std::string low = Lower(word);
            // Rem, in any case, comments out the rest of the line like a quote.
            if (low == "rem") {
                while (j < n && src[j] != '\r' && src[j] != '\n') ++j;
                i = j;
                continue;
            }
            // The written form is kept for messages. Low is what keywords and names are matched
            // by, so the language ignores case.
            push(Token::Ident, word);
            out.back().Low = low;
            i = j;
            continue;
        }
        // The two-character operators are tried first, so <= is one token rather than < followed
        // by =.
        static const char* const twoChar[] = {"<>", "<=", ">="};
        bool two = false;
        for (const char* op : twoChar)
            if (i + 1 < n && src[i] == op[0] && src[i + 1] == op[1]) {
                push(Token::Op, op);
                i += 2;
                two = true;
                break;
            }
        if (two) continue;
        if (std::strchr("+-*/\\^&=<>(),.;#", c)) {
            push(Token::Op, std::string(1, c));
            ++i;
            continue;
        }
        // Any other character, such as a brace, is a syntax error on its line.
        throw SyntaxError{line, std::string("Invalid character '") + c + "'"};
    }
    // The stream always ends in End then Eof, so the last statement needs no line break.
    endLine();
    push(Token::Eof, "");
    return out;
}

// ---------------------------------------------------------------- tree

struct Expr;
using ExprP = std::unique_ptr<Expr>;

// Is compares object identity, Not and Neg are the unary operators, and the rest are binary.
enum class Op {
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Xor, Eqv,
    Imp, Not, Neg, Is,
};

struct Expr {
    // Const also stands for True, False, Nothing, Empty and Null, which parse to Const nodes
    // holding a Boolean or an Empty value.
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

// Equal is 'Case 3'; Range is 'Case 1 To 5', with A and B; Compare is 'Case Is > 2', with O and A.
struct CaseTest {
    enum Kind { Equal, Range, Compare } K = Equal;
    Op O = Op::Eq;
    ExprP A, B;
};

struct DimItem {
    std::string Id, Written;
    // A null lower bound means 0, so 'Dim a(5)' holds six items, indexes 0 to 5.
    std::vector<std::pair<ExprP, ExprP>> Bounds;  // lower (may be null) and upper
    bool DynamicArray = false;                    // "Dim a()"
};

struct PrintItem {
    ExprP E;      // may be null for a bare separator
    char Sep = 0; // ';' ',' or 0 after the last
};

// One node for every kind of statement, with its fields reused by kind. For: Target is the
// variable, and Value1 to Value3 are start, end and step. If: Exprs holds the conditions and
// Blocks one block for each, plus an Else block when there is one more block than conditions.
// Open: Value1 is the path, Value2 the number and Text the mode.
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
    // For a Do, Until makes the test end the loop when it is true rather than when it is false.
    bool Until = false;
};

// A parameter with a default is also Optional; a missing optional argument without a default
// arrives as Empty.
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
    // Set on procedures from HiddenCode, so errors raised in them report no script line.
    bool Hidden = false;
};

// ---------------------------------------------------------------- parser

class Parser {
public:
    // hidden is copied into every procedure this parser reads.
    Parser(std::vector<Token> toks, bool hidden) : t_(std::move(toks)), hidden_(hidden) {}

    // Splits a module: each Sub or Function, with or without Public or Private, goes into procs,
    // and every other statement goes into top, in order.
    void ParseModule(Block& top, std::map<std::string, std::unique_ptr<Proc>>& procs) {
        for (;;) {
            SkipEnds();
            if (Peek().K == Token::Eof) break;
            if (IsWord("public") || IsWord("private")) {
                const size_t save = p_;
                Next();
                if (!IsWord("sub") && !IsWord("function")) p_ = save;
                else {
                    ParseProc(procs);
                    continue;
                }
                Next();  // "Public x" is a Dim
                ParseDim(top, Stmt::Dim);
                continue;
            }
            if (IsWord("sub") || IsWord("function")) {
                ParseProc(procs);
                continue;
            }
            top.push_back(ParseStatement());
        }
    }

private:
    // Reading past the end keeps returning the last token, Eof, so the parser never reads outside
    // t_.
    const Token& Peek(size_t k = 0) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    // p_ may run past the end; the read is clamped as in Peek.
    const Token& Next() { return t_[std::min(p_++, t_.size() - 1)]; }
    bool IsWord(const char* w, size_t k = 0) const {
        return Peek(k).K == Token::Ident && Peek(k).Low == w;
    }
    bool IsOp(const char* o, size_t k = 0) const { return Peek(k).K == Token::Op && Peek(k).Text == o; }
    bool AtEnd() const {
        // Else counts as an end, so the statements of a one-line If's Then part stop before it.
        return Peek().K == Token::End || Peek().K == Token::Eof || IsWord("else");
    }
    [[noreturn]] void Fail(const std::string& text) const { throw SyntaxError{Peek().Line, text}; }
    void Expect(const char* op) {
        if (!IsOp(op)) Fail(std::string("Expected '") + op + "'");
        Next();
    }
    void ExpectWord(const char* w) {
        if (!IsWord(w)) Fail(std::string("Expected '") + w + "'");
        Next();
    }
    void SkipEnds() {
        while (Peek().K == Token::End) Next();
    }
    void EndOfStatement() {
        if (Peek().K == Token::End) {
            Next();
            return;
        }
        // Eof ends a statement too but is not consumed, so every later check still sees it.
        if (Peek().K == Token::Eof) return;
        Fail("Expected end of statement");
    }
    std::string Ident() {
        if (Peek().K != Token::Ident) Fail("Expected identifier");
        return Next().Low;
    }

    // Counts nesting while a block, expression or argument list is parsed, and undoes the count on
    // the way out, also when Fail throws. Past MaxNesting the script is a syntax error, rather
    // than a parse that could exhaust the stack.
    struct Nest {
        Parser& P;
        explicit Nest(Parser& p) : P(p) {
            if (++P.depth_ > MaxNesting) P.Fail("Nesting too deep");
        }
        ~Nest() { --P.depth_; }
    };

    // Reads a Sub or Function header and body. Types after As are read and ignored, ByRef is the
    // default, and the closing End must name the same kind.
    void ParseProc(std::map<std::string, std::unique_ptr<Proc>>& procs) {
        auto proc = std::make_unique<Proc>();
        proc->IsFunction = IsWord("function");
        proc->Line = Peek().Line;
        proc->Hidden = hidden_;
        Next();
        if (Peek().K != Token::Ident) Fail("Expected procedure name");
        proc->Written = Peek().Text;
        proc->Id = Next().Low;
        if (IsOp("(")) {
            Next();
            while (!IsOp(")")) {
                Param pm;
                if (IsWord("optional")) {
                    Next();
                    pm.Optional = true;
                }
                if (IsWord("byval")) {
                    Next();
                    pm.ByVal = true;
                } else if (IsWord("byref")) {
                    Next();
                }
                pm.Id = Ident();
                if (IsOp("(")) {  // "a()" : an array parameter
                    Next();
                    Expect(")");
                }
                if (IsWord("as")) {
                    Next();
                    Ident();
                }
                if (IsOp("=")) {
                    Next();
                    pm.Default = ParseExpr();
                    pm.Optional = true;
                }
                proc->Params.push_back(std::move(pm));
                if (!IsOp(",")) break;
                Next();
            }
            Expect(")");
        }
        if (IsWord("as")) {
            Next();
            Ident();
        }
        EndOfStatement();
        const char* kind = proc->IsFunction ? "function" : "sub";
        proc->Body = ParseBlock({kind});
        ExpectWord("end");
        ExpectWord(kind);
        EndOfStatement();
        // Procedure names are unique across the hidden code and the script, since both parse into
        // the same map; a second definition reports its header line.
        if (procs.count(proc->Id))
            throw SyntaxError{proc->Line, "Name redefined: " + proc->Written};
        procs[proc->Id] = std::move(proc);
    }

    // Statements until one of the closing words at statement start ("end" followed by the
    // word, or the word alone: "next", "loop", "wend", "else", "elseif", "case").
    Block ParseBlock(std::initializer_list<const char*> closers) {
        // The closers sub, function, if and select count only after End; the others count alone.
        // With closers case and select, a block stops at Case or at End Select. The closing words
        // are left for the caller to read.
        Nest nest(*this);
        Block b;
        for (;;) {
            SkipEnds();
            if (Peek().K == Token::Eof) Fail("Unexpected end of script");
            for (const char* c : closers) {
                const std::string w = c;
                if ((w == "sub" || w == "function" || w == "if" || w == "select") && IsWord("end") &&
                    IsWord(c, 1))
                    return b;
                if (w != "sub" && w != "function" && w != "if" && w != "select" && IsWord(c))
                    return b;
            }
            // A Sub or Function inside a block or procedure is rejected.
            if (IsWord("sub") || IsWord("function")) Fail("Procedure inside a procedure or block");
            b.push_back(ParseStatement());
        }
    }

    StmtP Make(Stmt::Kind k) {
        auto s = std::make_unique<Stmt>();
        s->K = k;
        // A statement takes the line of the token the parser stands on when it is made.
        s->Line = Peek().Line;
        return s;
    }

    StmtP ParseStatement() {
        StmtP s = ParseSimpleOrBlock();
        return s;
    }

    StmtP ParseSimpleOrBlock() {
        const Token& tk = Peek();
        if (tk.K != Token::Ident) Fail("Expected statement");
        // "name:" at the start of a line is a label.
        if (tk.LineStart && Peek(1).K == Token::End && Peek(1).Text == ":" &&
            !IsKeyword(tk.Low)) {
            // A label is a non-keyword word that opens its line and is followed directly by a
            // colon's End. So 'Retry:' is a label and 'Else:' is not.
            auto s = Make(Stmt::Label);
            s->Text = Next().Low;
            Next();
            return s;
        }
        const std::string w = tk.Low;
        // The block statements read up to their own closing line; only the other statements need
        // the end of statement checked here.
        if (w == "if") return ParseIf();
        if (w == "select") return ParseSelect();
        if (w == "for") return ParseFor();
        if (w == "do") return ParseDo();
        if (w == "while") return ParseWhile();
        StmtP s = ParseSimple();
        EndOfStatement();
        return s;
    }

    // Words that cannot start an assignment or a call; the parser reads them as statements or
    // fails on them.
    static bool IsKeyword(const std::string& w) {
        static const char* const words[] = {"if", "else", "elseif", "end", "for", "next", "do",
                                            "loop", "while", "wend", "select", "case", "dim",
                                            "redim", "exit", "sub", "function", "call", "set",
                                            "on", "print", "open", "close", "resume", "goto"};
        for (const char* k : words)
            if (w == k) return true;
        return false;
    }

    // A statement that fits on one line (also inside a one-line If).
    StmtP ParseSimple() {
        // Also reads the statements of a one-line If, so it does not consume the end of statement
        // itself.
        const std::string w = Peek().Low;
        // Static is read as Dim.
        if (w == "dim" || w == "static") {
            Next();
            // ParseDimInto appends one statement, which the holder collects.
            auto holder = Block();
            ParseDimInto(holder, Stmt::Dim);
            return std::move(holder.front());
        }
        if (w == "public" || w == "private") {
            Next();
            // 'Public Const' is read as Const.
            if (IsWord("const")) return ParseSimple();
            auto holder = Block();
            ParseDimInto(holder, Stmt::Dim);
            return std::move(holder.front());
        }
        if (w == "redim") {
            Next();
            bool preserve = false;
            if (IsWord("preserve")) {
                Next();
                preserve = true;
            }
            auto holder = Block();
            ParseDimInto(holder, Stmt::ReDim);
            holder.front()->Flag = preserve;
            return std::move(holder.front());
        }
        // 'Const a = 1, b = 2' keeps each name in Dims and its expression in Exprs at the same
        // index.
        if (w == "const") {
            auto s = Make(Stmt::ConstS);
            Next();
            for (;;) {
                DimItem d;
                d.Written = Peek().Text;
                d.Id = Ident();
                if (IsWord("as")) {
                    Next();
                    Ident();
                }
                Expect("=");
                s->Exprs.push_back(ParseExpr());
                s->Dims.push_back(std::move(d));
                if (!IsOp(",")) break;
                Next();
            }
            return s;
        }
        // Read as a Label statement with no name, which Exec skips; the words up to the end of the
        // statement are dropped.
        if (w == "option") {  // "Option Explicit" and the like change nothing here
            auto s = Make(Stmt::Label);
            while (!AtEnd()) Next();
            return s;
        }
        if (w == "exit") {
            auto s = Make(Stmt::Exit);
            Next();
            const std::string k = Ident();
            if (k != "sub" && k != "function" && k != "for" && k != "do")
                Fail("Expected Sub, Function, For or Do after Exit");
            s->Text = k;
            return s;
        }
        // A bare End stops the whole run when it executes. 'End Sub' and the like reaching here
        // are out of place, except End before Else in a one-line If.
        if (w == "end") {
            auto s = Make(Stmt::EndS);
            Next();
            if (Peek().K == Token::Ident && !IsWord("else"))
                Fail("Unexpected 'End " + Peek().Text + "'");
            return s;
        }
        if (w == "on") {
            const int line = Peek().Line;
            Next();
            ExpectWord("error");
            if (IsWord("resume")) {
                Next();
                ExpectWord("next");
                auto s = Make(Stmt::OnErrorResumeNext);
                s->Line = line;
                return s;
            }
            ExpectWord("goto");
            // Only the literal 0 turns error handling off; any other number fails at Ident.
            if (Peek().K == Token::Number && Peek().Text == "0") {
                Next();
                auto s = Make(Stmt::OnErrorZero);
                s->Line = line;
                return s;
            }
            auto s = Make(Stmt::OnErrorGoto);
            s->Line = line;
            s->Text = Ident();
            return s;
        }
        // GoTo and Resume Next parse, so the script loads, but Exec raises an error when they run.
        if (w == "goto") {
            auto s = Make(Stmt::GotoS);
            Next();
            s->Text = Ident();
            return s;
        }
        if (w == "resume") {
            auto s = Make(Stmt::ResumeNext);
            Next();
            ExpectWord("next");
            return s;
        }
        if (w == "randomize") {
            auto s = Make(Stmt::Randomize);
            Next();
            if (!AtEnd()) s->Value1 = ParseExpr();
            return s;
        }
        if (w == "erase") {
            auto s = Make(Stmt::Erase);
            Next();
            for (;;) {
                s->Exprs.push_back(ParsePostfix());
                if (!IsOp(",")) break;
                Next();
            }
            return s;
        }
        if (w == "open") return ParseOpen();
        if (w == "close") {
            auto s = Make(Stmt::Close);
            Next();
            while (!AtEnd()) {
                if (IsOp("#")) Next();
                s->Exprs.push_back(ParseExpr());
                if (!IsOp(",")) break;
                Next();
            }
            return s;
        }
        // Items are read until one has no separator: 'Print a; b' gives a with ';' and b with
        // none. A trailing ';' or ',' leaves the last item's separator set.
        if (w == "print" || w == "write") {
            auto s = Make(w == "print" ? Stmt::Print : Stmt::Write);
            Next();
            if (IsOp("#")) {
                Next();
                s->Value1 = ParseExpr();
                if (!AtEnd()) Expect(",");
            }
            while (!AtEnd()) {
                PrintItem item;
                if (!IsOp(";") && !IsOp(",")) item.E = ParseExpr();
                if (IsOp(";") || IsOp(",")) item.Sep = Next().Text[0];
                s->Items.push_back(std::move(item));
                if (s->Items.back().Sep == 0) break;
            }
            return s;
        }
        // 'Line Input #n, v' needs both the # and the comma.
        if (w == "line" && IsWord("input", 1)) {
            auto s = Make(Stmt::LineInput);
            Next();
            Next();
            Expect("#");
            s->Value1 = ParseExpr();
            Expect(",");
            s->Target = ParsePostfix();
            return s;
        }
        // 'Input #n, a, b' needs at least one variable.
        if (w == "input" && IsOp("#", 1)) {
            auto s = Make(Stmt::Input);
            Next();
            Next();
            s->Value1 = ParseExpr();
            while (IsOp(",")) {
                Next();
                s->Exprs.push_back(ParsePostfix());
            }
            if (s->Exprs.empty()) Fail("Expected variable");
            return s;
        }
        if (w == "set" || w == "let") {
            auto s = Make(w == "set" ? Stmt::SetAssign : Stmt::Assign);
            Next();
            s->Target = ParsePostfix();
            Expect("=");
            s->Value1 = ParseExpr();
            return s;
        }
        if (w == "call") {
            auto s = Make(Stmt::CallS);
            Next();
            s->Target = ParsePostfix();
            return s;
        }
        // A keyword that none of the forms above takes, such as a stray Next, is an error.
        if (IsKeyword(w) && w != "print") Fail("Unexpected '" + Peek().Text + "'");
        // Assignment or call.
        auto s = Make(Stmt::Assign);
        // A statement that starts with a name is an assignment when = follows the name and its
        // parentheses, and a call otherwise.
        const size_t save = p_;
        ExprP target = ParsePostfix();
        if (IsOp("=")) {
            Next();
            s->Target = std::move(target);
            s->Value1 = ParseExpr();
            return s;
        }
        s->K = Stmt::CallS;
        if (AtEnd()) {
            s->Target = std::move(target);
            return s;
        }
        // "Name arg, arg": the arguments follow without parentheses.
        p_ = save;
        ExprP callee = ParseName(false);
        callee->HasArgs = true;
        for (;;) {
            // An empty place before a comma is a missing argument, kept as null.
            if (IsOp(",")) callee->Args.push_back(nullptr);
            else callee->Args.push_back(ParseExpr());
            if (!IsOp(",")) break;
            Next();
        }
        s->Target = std::move(callee);
        return s;
    }

    // Used for 'Public x' at module level.
    void ParseDim(Block& into, Stmt::Kind k) {
        ParseDimInto(into, k);
        EndOfStatement();
    }

    void ParseDimInto(Block& into, Stmt::Kind k) {
        // 'a(5)' has the bounds (none, 5), 'a(1 To 5)' has (1, 5), and 'a()' is a dynamic array
        // with no bounds.
        auto s = Make(k);
        for (;;) {
            DimItem d;
            d.Written = Peek().Text;
            d.Id = Ident();
            if (IsOp("(")) {
                Next();
                if (IsOp(")")) d.DynamicArray = true;
                while (!IsOp(")")) {
                    ExprP a = ParseExpr();
                    ExprP b;
                    if (IsWord("to")) {
                        Next();
                        b = ParseExpr();
                        d.Bounds.emplace_back(std::move(a), std::move(b));
                    } else {
                        d.Bounds.emplace_back(nullptr, std::move(a));
                    }
                    if (!IsOp(",")) break;
                    Next();
                }
                Expect(")");
            }
            if (IsWord("as")) {
                Next();
                // As New is rejected; any other type name is read and ignored.
                if (IsWord("new")) Fail("'New' is not supported");
                Ident();
            }
            s->Dims.push_back(std::move(d));
            if (!IsOp(",")) break;
            Next();
        }
        into.push_back(std::move(s));
    }

    StmtP ParseOpen() {
        // Reads 'Open path For mode As #n'; the # is optional.
        auto s = Make(Stmt::Open);
        Next();
        s->Value1 = ParseExpr();
        ExpectWord("for");
        const std::string mode = Ident();
        if (mode != "input" && mode != "output" && mode != "append")
            Fail("Expected Input, Output or Append");
        s->Text = mode;
        ExpectWord("as");
        if (IsOp("#")) Next();
        s->Value2 = ParseExpr();
        return s;
    }

    StmtP ParseIf() {
        auto s = Make(Stmt::If);
        Next();
        s->Exprs.push_back(ParseExpr());
        ExpectWord("then");
        // The one-line form is chosen when anything but a line break follows Then, including a
        // colon.
        if (Peek().K != Token::End || Peek().Text == ":") {
            if (Peek().K == Token::End) Next();  // "If x Then: a" is the one-line form too
            // One-line If: statements separated by colons, then an optional Else part.
            s->Blocks.push_back(ParseLineStatements());
            if (IsWord("else")) {
                Next();
                s->Blocks.push_back(ParseLineStatements());
            }
            // A one-line If may end with 'End If' on the same line.
            if (IsWord("end") && IsWord("if", 1)) {
                Next();
                Next();
            }
            EndOfStatement();
            return s;
        }
        Next();
        // Block form: Blocks holds one block per condition, then an Else block if there is one,
        // which Exec recognises by Blocks outnumbering Exprs.
        s->Blocks.push_back(ParseBlock({"elseif", "else", "if"}));
        for (;;) {
            if (IsWord("elseif")) {
                Next();
                s->Exprs.push_back(ParseExpr());
                ExpectWord("then");
                s->Blocks.push_back(ParseBlock({"elseif", "else", "if"}));
                continue;
            }
            if (IsWord("else")) {
                Next();
                // 'Else If' is refused with a message asking for ElseIf.
                if (IsWord("if")) Fail("Use ElseIf");
                s->Blocks.push_back(ParseBlock({"if"}));
            }
            break;
        }
        ExpectWord("end");
        ExpectWord("if");
        EndOfStatement();
        return s;
    }

    Block ParseLineStatements() {
        Nest nest(*this);
        Block b;
        // Colon ends are skipped; a line break, Eof, Else or 'End If' ends the list.
        while (!(Peek().K == Token::End && Peek().Text != ":") && Peek().K != Token::Eof &&
               !IsWord("else")) {
            if (Peek().K == Token::End) {
                Next();
                continue;
            }
            if (IsWord("end") && IsWord("if", 1)) break;
            b.push_back(ParseSimple());
        }
        return b;
    }

    StmtP ParseSelect() {
        // Each Case keeps a list of tests, empty for Case Else; a Case after Case Else is an
        // error.
        auto s = Make(Stmt::Select);
        Next();
        ExpectWord("case");
        s->Value1 = ParseExpr();
        EndOfStatement();
        SkipEnds();
        bool sawElse = false;
        while (IsWord("case")) {
            Next();
            std::vector<CaseTest> tests;
            if (IsWord("else")) {
                Next();
                sawElse = true;
            } else {
                if (sawElse) Fail("Case after Case Else");
                for (;;) {
                    CaseTest t;
                    if (IsWord("is")) {
                        Next();
                        t.K = CaseTest::Compare;
                        t.O = CompareOp();
                        t.A = ParseExpr();
                    } else {
                        t.A = ParseExpr();
                        if (IsWord("to")) {
                            Next();
                            t.K = CaseTest::Range;
                            t.B = ParseExpr();
                        }
                    }
                    tests.push_back(std::move(t));
                    if (!IsOp(",")) break;
                    Next();
                }
            }
            s->Cases.push_back(std::move(tests));
            s->Blocks.push_back(ParseBlock({"case", "select"}));
        }
        ExpectWord("end");
        ExpectWord("select");
        EndOfStatement();
        return s;
    }

    // The comparison operator at the parser's place, if there is one (not taken).
    bool PeekCompareOp(Op& r) const {
        if (Peek().K != Token::Op) return false;
        // <= and >= arrive from the lexer as single tokens, so the table needs no lookahead.
        static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                         {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
        for (const auto& o : ops)
            if (Peek().Text == o.first) {
                r = o.second;
                return true;
            }
        return false;
    }

    // Takes the comparison after 'Case Is', failing when there is none.
    Op CompareOp() {
        Op r;
        if (!PeekCompareOp(r)) Fail("Expected comparison");
        Next();
        return r;
    }

    StmtP ParseFor() {
        // For Each takes a plain name as its variable. The counting For takes a name, =, start,
        // To, end and an optional Step.
        const int line = Peek().Line;
        Next();
        if (IsWord("each")) {
            auto s = Make(Stmt::ForEach);
            s->Line = line;
            Next();
            s->Target = ParseName(false);
            ExpectWord("in");
            s->Value1 = ParseExpr();
            ParseForBody(*s);
            return s;
        }
        auto s = Make(Stmt::For);
        s->Line = line;
        s->Target = ParseName(false);
        Expect("=");
        s->Value1 = ParseExpr();
        ExpectWord("to");
        s->Value2 = ParseExpr();
        if (IsWord("step")) {
            Next();
            s->Value3 = ParseExpr();
        }
        ParseForBody(*s);
        return s;
    }

    // The body of a For or For Each and its Next, which may name the loop's variable.
    void ParseForBody(Stmt& s) {
        // The name after Next is read but not compared with the loop's variable.
        EndOfStatement();
        s.Blocks.push_back(ParseBlock({"next"}));
        ExpectWord("next");
        if (Peek().K == Token::Ident) Next();
        EndOfStatement();
    }

    StmtP ParseDo() {
        // A test may stand after Do or after Loop, but not both; Flag marks a test at the bottom.
        // A Do with no test runs until Exit Do or an error.
        auto s = Make(Stmt::Do);
        Next();
        if (IsWord("while") || IsWord("until")) {
            s->Until = IsWord("until");
            Next();
            s->Value1 = ParseExpr();
        }
        EndOfStatement();
        s->Blocks.push_back(ParseBlock({"loop"}));
        ExpectWord("loop");
        if (IsWord("while") || IsWord("until")) {
            if (s->Value1) Fail("Loop test at both ends");
            s->Until = IsWord("until");
            s->Flag = true;
            Next();
            s->Value1 = ParseExpr();
        }
        EndOfStatement();
        return s;
    }

    StmtP ParseWhile() {
        // While ... Wend becomes a Do with its test at the top.
        auto s = Make(Stmt::Do);
        Next();
        s->Value1 = ParseExpr();
        EndOfStatement();
        s->Blocks.push_back(ParseBlock({"wend"}));
        ExpectWord("wend");
        EndOfStatement();
        return s;
    }

    // ---- expressions, lowest precedence first

    ExprP Bin(Op o, ExprP a, ExprP b, int line) {
        auto e = std::make_unique<Expr>();
        e->K = Expr::Binary;
        e->O = o;
        e->A = std::move(a);
        e->B = std::move(b);
        e->Line = line;
        return e;
    }

  public:
    ExprP ParseExpr() {
        // Every expression starts here, at the loosest level; the Nest keeps parenthesised and
        // argument expressions within MaxNesting.
        Nest nest(*this);
        return ParseImp();
    }

  private:
    // Binary operators by precedence, lowest first; each level's operands are the next level.
    struct Level {
        const char* Tokens[2];
        Op Ops[2];
        bool Words;  // the operators are words ("And"), not signs
    };
    // From looser to tighter: Imp, Eqv, Xor, Or, And, then Not, the comparisons, and
    // ArithmeticLevels: &, then + and -, Mod, \, and * and /, then the unary sign and ^. So '1 + 2
    // & 3' is (1 + 2) & 3, giving '33'.
    static constexpr Level LogicLevels[] = {
        {{"imp", nullptr}, {Op::Imp}, true}, {{"eqv", nullptr}, {Op::Eqv}, true},
        {{"xor", nullptr}, {Op::Xor}, true}, {{"or", nullptr}, {Op::Or}, true},
        {{"and", nullptr}, {Op::And}, true},
    };
    static constexpr Level ArithmeticLevels[] = {
        {{"&", nullptr}, {Op::Concat}, false}, {{"+", "-"}, {Op::Add, Op::Sub}, false},
        {{"mod", nullptr}, {Op::Mod}, true},   {{"\\", nullptr}, {Op::IntDiv}, false},
        {{"*", "/"}, {Op::Mul, Op::Div}, false},
    };

    // Parses level i with level i + 1 as its operands, looping so each level is left-associative:
    // '8 - 3 - 2' becomes (8 - 3) - 2, which is 3. Past the last level it calls the operand
    // parser.
    template <size_t N>
    ExprP ParseLevels(const Level (&levels)[N], size_t i, ExprP (Parser::*operand)()) {
        if (i == N) return (this->*operand)();
        ExprP a = ParseLevels(levels, i + 1, operand);
        for (;;) {
            const Level& l = levels[i];
            int hit = -1;
            for (int k = 0; k < 2 && l.Tokens[k]; ++k)
                if (l.Words ? IsWord(l.Tokens[k]) : IsOp(l.Tokens[k])) hit = k;
            if (hit < 0) return a;
            const int line = Next().Line;
            a = Bin(l.Ops[hit], std::move(a), ParseLevels(levels, i + 1, operand), line);
        }
    }

    ExprP ParseImp() { return ParseLevels(LogicLevels, 0, &Parser::ParseNot); }
    ExprP ParseConcat() { return ParseLevels(ArithmeticLevels, 0, &Parser::ParseUnary); }
    ExprP ParseNot() {
        // Not binds looser than the comparisons: 'Not a = b' is Not (a = b).
        if (IsWord("not")) {
            Nest nest(*this);
            const int line = Next().Line;
            auto e = std::make_unique<Expr>();
            e->K = Expr::Unary;
            e->O = Op::Not;
            e->A = ParseNot();
            e->Line = line;
            return e;
        }
        return ParseCompare();
    }
    ExprP ParseCompare() {
        ExprP a = ParseConcat();
        for (;;) {
            Op r;
            // Is parses like a comparison but compares object identity. Comparisons chain to the
            // left, so 'a < b < c' compares the Boolean a < b with c.
            if (IsWord("is")) r = Op::Is;
            else if (!PeekCompareOp(r)) return a;
            const int line = Next().Line;
            a = Bin(r, std::move(a), ParseConcat(), line);
        }
    }
    ExprP ParseUnary() {
        // Unary minus binds looser than ^, so -2 ^ 2 is -(2 ^ 2), which is -4; unary plus is
        // dropped.
        if (IsOp("-") || IsOp("+")) {
            Nest nest(*this);
            const bool neg = Peek().Text == "-";
            const int line = Next().Line;
            ExprP inner = ParseUnary();
            if (!neg) return inner;
            auto e = std::make_unique<Expr>();
            e->K = Expr::Unary;
            e->O = Op::Neg;
            e->A = std::move(inner);
            e->Line = line;
            return e;
        }
        return ParsePow();
    }
    ExprP ParsePow() {
        ExprP a = ParsePrimary();
        // ^ is left-associative: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, which is 64. A minus right after ^
        // negates only the next primary.
        while (IsOp("^")) {
            const int line = Next().Line;
            ExprP b;
            if (IsOp("-")) {  // 2 ^ -1
                Nest nest(*this);
                Next();
                auto e = std::make_unique<Expr>();
                e->K = Expr::Unary;
                e->O = Op::Neg;
                e->A = ParsePrimary();
                e->Line = line;
                b = std::move(e);
            } else {
                b = ParsePrimary();
            }
            a = Bin(Op::Pow, std::move(a), std::move(b), line);
        }
        return a;
    }
    ExprP ParsePrimary() {
        const Token& tk = Peek();
        if (tk.K == Token::Number || tk.K == Token::Str) {
            auto e = std::make_unique<Expr>();
            e->K = Expr::Const;
            e->Line = tk.Line;
            // String literals go through FromString, so one longer than MaxStringLength fails as a
            // run-time Error while parsing.
            e->C = tk.K == Token::Number ? tk.Num : Value::FromString(tk.Text);
            Next();
            return e;
        }
        if (IsOp("(")) {
            Nest nest(*this);
            Next();
            ExprP e = ParseExpr();
            Expect(")");
            return e;
        }
        if (tk.K == Token::Ident) {
            if (tk.Low == "true" || tk.Low == "false") {
                auto e = std::make_unique<Expr>();
                e->C = Value::FromBool(tk.Low == "true");
                e->Line = tk.Line;
                Next();
                return e;
            }
            // Nothing, Empty and Null all parse to an Empty constant.
            if (tk.Low == "nothing" || tk.Low == "empty" || tk.Low == "null") {
                auto e = std::make_unique<Expr>();
                e->Line = tk.Line;
                Next();
                return e;
            }
            if (IsKeyword(tk.Low) && tk.Low != "print")
                Fail("Expected expression, found '" + tk.Text + "'");
            return ParsePostfix();
        }
        if (tk.K == Token::End || tk.K == Token::Eof) Fail("Expected expression");
        Fail("Unexpected '" + tk.Text + "'");
    }

    // name, name(args), name.member(args)...
    ExprP ParsePostfix() { return ParseName(true); }

    // Reads a name, then any argument list and .member parts from left to right: 'a.b(1).c' is
    // member c of member b, with argument 1, of a. With withArgs false, parentheses are left
    // unread, which the For variable and the call form without parentheses need.
    ExprP ParseName(bool withArgs) {
        if (Peek().K != Token::Ident) Fail("Expected identifier");
        auto e = std::make_unique<Expr>();
        e->K = Expr::Name;
        e->Line = Peek().Line;
        e->Written = Peek().Text;
        e->Id = Next().Low;
        for (;;) {
            if (withArgs && IsOp("(")) {
                // A name takes one argument list, so 'a(1)(2)' is an error.
                if (e->HasArgs) Fail("Unexpected '('");
                Nest nest(*this);
                Next();
                e->HasArgs = true;
                if (!IsOp(")")) {
                    for (;;) {
                        if (IsOp(",")) e->Args.push_back(nullptr);
                        else e->Args.push_back(ParseExpr());
                        if (!IsOp(",")) break;
                        Next();
                    }
                }
                Expect(")");
                continue;
            }
            if (IsOp(".")) {
                Next();
                if (Peek().K != Token::Ident) Fail("Expected member name");
                auto m = std::make_unique<Expr>();
                m->K = Expr::Member;
                m->Line = Peek().Line;
                m->Written = Peek().Text;
                m->Id = Next().Low;
                m->A = std::move(e);
                e = std::move(m);
                continue;
            }
            break;
        }
        return e;
    }

    std::vector<Token> t_;
    size_t p_ = 0;
    // The current nesting level, counted by Nest.
    int depth_ = 0;
    bool hidden_;
};

}  // namespace

// ---------------------------------------------------------------- values

Value Value::FromLong(int64_t v) {
    // Longs are kept in Num as doubles. Any value outside 32 bits raises Overflow here, so Long
    // arithmetic that leaves the range fails at this call.
    if (v < INT32_MIN || v > INT32_MAX) Raise(ErrOverflow, "Overflow");
    Value r;
    r.Type = Long;
    r.Num = static_cast<double>(v);
    return r;
}
Value Value::FromDouble(double v) {
    // NaN and infinity never become Values: a result such as 1E308 * 10 raises Overflow instead.
    if (std::isnan(v) || std::isinf(v)) Raise(ErrOverflow, "Overflow");
    Value r;
    r.Type = Double;
    r.Num = v;
    return r;
}
Value Value::FromBool(bool v) {
    Value r;
    r.Type = Boolean;
    // True is -1, all bits set, so a Boolean mixed with a number works bitwise: True And 3 is 3.
    r.Num = v ? -1 : 0;
    return r;
}
Value Value::FromString(std::string s) {
    // The length is checked before the text is stored.
    CheckLength(s.size());
    Value r;
    r.Type = String;
    r.Str = std::move(s);
    return r;
}
Value Value::FromDate(double d) {
    // Dates outside the accepted serial range raise Overflow.
    if (std::isnan(d) || d < -657434.0 || d >= 2958466.0) Raise(ErrOverflow, "Overflow");
    Value r;
    r.Type = Date;
    r.Num = d;
    return r;
}
Value Value::FromObject(std::shared_ptr<basic::Object> o) {
    Value r;
    r.Type = Object;
    r.Obj = std::move(o);
    return r;
}

namespace {

std::string NumberText(double d) {
    // Whole values below 1e15 print without decimals, and -0 prints as 0. Others take up to 15
    // significant digits with the zeros leading an exponent dropped, so 0.00000015 prints as
    // 1.5E-7.
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return std::strcmp(buf, "-0") == 0 ? "0" : buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15G", d);
    std::string s = buf;
    // "1.5E+020" on some runtimes, "1.5E+20" on others: two digits at least, no padding.
    const size_t e = s.find('E');
    if (e != std::string::npos) {
        size_t digits = e + 2;
        while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
    }
    return s;
}

}  // namespace

std::string DateText(double d) {
    // A non-negative serial with no whole part prints as a time only, so 0.5 prints as a time. A
    // whole serial prints as a date only, and anything else as both.
    const TDateTime dt(d);
    if (std::floor(d) == 0 && d >= 0) return TimeToStr(dt).c_str();
    if (d == std::floor(d)) return DateToStr(dt).c_str();
    return DateTimeToStr(dt).c_str();
}

std::string ToText(const Value& v) {
    // Arrays and objects have no text and raise Type mismatch; Empty is the empty text.
    switch (v.Type) {
    case Value::Empty: return "";
    case Value::Boolean: return v.Num != 0 ? "True" : "False";
    case Value::Long:
    case Value::Double: return NumberText(v.Num);
    case Value::String: return v.Str;
    case Value::Date: return DateText(v.Num);
    default: TypeMismatch();
    }
}

namespace {

bool IsNumericText(const std::string& s, double* out) {
    // Accepts a decimal number with blanks around it, or a whole '&H' hex text read as a 32-bit
    // pattern like the lexer's. ' 12 ', '1e3' and '&HFF' are numbers; '', '0x10', 'inf' and
    // '12abc' are not, and neither are octal '&O' texts.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == s.size()) return false;
    if (s.size() - i > 2 && s[i] == '&' && (s[i + 1] == 'H' || s[i + 1] == 'h')) {
        uint64_t v = 0;
        size_t j = i + 2;
        for (; j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j])); ++j) {
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(s[j]))
                              ? s[j] - '0'
                              : std::tolower(static_cast<unsigned char>(s[j])) - 'a' + 10);
            if (v > 0xFFFFFFFFull) return false;
        }
        if (j != s.size()) return false;
        if (out) *out = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    const char* begin = s.c_str() + i;
    char* end = nullptr;
    const double d = std::strtod(begin, &end);
    if (end == begin) return false;
    // strtod takes "inf", "nan" and hex floats: not numbers to a script.
    for (const char* p = begin; p < end; ++p)
        if (std::isalpha(static_cast<unsigned char>(*p)) && *p != 'e' && *p != 'E') return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0' || std::isinf(d) || std::isnan(d)) return false;
    if (out) *out = d;
    return true;
}

double ToNumber(const Value& v) {
    // Empty counts as 0 and Booleans as -1 or 0; a text must pass IsNumericText or it raises Type
    // mismatch.
    switch (v.Type) {
    case Value::Empty: return 0;
    case Value::Boolean:
    case Value::Long:
    case Value::Double:
    case Value::Date: return v.Num;
    case Value::String: {
        double d;
        if (!IsNumericText(v.Str, &d)) TypeMismatch();
        return d;
    }
    default: TypeMismatch();
    }
}

// Round half to even, as every conversion to a whole number has always done.
double RoundEven(double d) {
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2.
    const double f = std::floor(d);
    const double diff = d - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

int32_t ToLong(const Value& v) {
    // Rounds half to even before the range check, so 2147483647.4 converts while 2147483648 raises
    // Overflow.
    const double d = RoundEven(ToNumber(v));
    if (d < INT32_MIN || d > INT32_MAX) Raise(ErrOverflow, "Overflow");
    return static_cast<int32_t>(d);
}

bool ToBool(const Value& v) {
    // 'True' and 'False' in any case convert as words; any other text must be a number, with 0
    // being false.
    if (v.Type == Value::String) {
        const std::string l = Lower(v.Str);
        if (l == "true") return true;
        if (l == "false") return false;
    }
    return ToNumber(v) != 0;
}

bool IsWhole(const Value& v) {
    // Empty counts as whole, so an unassigned variable plus 1 stays a Long.
    return v.Type == Value::Long || v.Type == Value::Boolean || v.Type == Value::Empty;
}

bool IsNumberLike(const Value& v) {
    return v.Type == Value::Long || v.Type == Value::Boolean || v.Type == Value::Double ||
           v.Type == Value::Date || v.Type == Value::Empty;
}

size_t Cost(const Value& v) {
    // An estimate of a value's memory, checked against MaxArrayBytes. Arrays add their item slots,
    // and strings and nested arrays inside them add their own costs on top of the slot already
    // counted.
    if (v.Type == Value::String) return v.Str.size() + sizeof(Value);
    if (v.Type == Value::Array && v.Arr) {
        size_t total = sizeof(ArrayData) + v.Arr->Items.size() * sizeof(Value);
        for (const Value& item : v.Arr->Items)
            if (item.Type == Value::String || item.Type == Value::Array) total += Cost(item) - sizeof(Value);
        return total;
    }
    return sizeof(Value);
}

// Arrays have value semantics: assigning one copies it.
Value CopyOf(const Value& v) {
    // Anything but an array is returned as it is. An array gets a new ArrayData copied from the
    // old one, so changing the copy's items leaves the original's alone.
    if (v.Type != Value::Array || !v.Arr) return v;
    Value r = v;
    r.Arr = std::make_shared<ArrayData>(*v.Arr);
    return r;
}

int Compare(const Value& a, const Value& b) {
    // Texts compare byte by byte, so 'B' sorts before 'a'. A number against a numeric text
    // compares numerically, so 10 = '10' is True; against any other text both sides compare as
    // texts, so 10 < 'abc'. Everything else compares as numbers, with Empty as 0.
    if (a.Type == Value::Array || b.Type == Value::Array || a.Type == Value::Object ||
        b.Type == Value::Object)
        TypeMismatch();
    const bool aStr = a.Type == Value::String, bStr = b.Type == Value::String;
    if (aStr && bStr) {
        const int c = a.Str.compare(b.Str);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (aStr != bStr) {
        // A number against a text: numerically when the text is a number, else as texts.
        const Value& s = aStr ? a : b;
        double d;
        if (!IsNumericText(s.Str, &d)) {
            const std::string x = ToText(a), y = ToText(b);
            const int c = x.compare(y);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
    }
    const double x = ToNumber(a), y = ToNumber(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// ---------------------------------------------------------------- machine

struct StopSignal {};
// Carries sub, function, for or do up to the construct it leaves. Loops rethrow a kind that is not
// theirs, and CallProc turns a stray For or Do exit into an error.
struct ExitSignal {
    std::string Kind;
};
struct EndSignal {};

struct OpenFile {
    // The slot for one Open file number: F is null while the number is free, and Mode is input,
    // output or append.
    std::FILE* F = nullptr;
    std::string Mode;
};

class ErrObject;

}  // namespace

class Program {
public:
    // Both parsers fill one Program: top-level statements go into their own blocks, and procedures
    // into the shared map.
    Block Top, HiddenTop;
    std::map<std::string, std::unique_ptr<Proc>> Procs;
};

namespace {

struct Frame {
    // Cells is a deque, so Create never moves the values already made. Names may also point into
    // another frame's cells, for a ByRef parameter.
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
        // Adding a name bumps Version, which makes every Name cache of this frame miss once.
        // Creating a name already present points it at a new cell.
        Cells.emplace_back();
        Value* v = &Cells.back();
        Names[id] = v;
        ++Version;
        return v;
    }
};

}  // namespace

// Runs a parsed Program. frames_ holds the global frame and one frame per active call, consts_ the
// named constants and files_ the open files; ErrObject and RunText read the Err state, Line and
// errLine_.
class Machine {
public:
    // Constants live in consts_, shared by all frames. A variable of the same name, when found
    // first, hides the constant, and an assignment may not create such a variable.
    Machine(Engine& engine, Program& program) : E(engine), P(program) {
        // The named constants every script may use.
        consts_["vbcrlf"] = Value::FromString("\r\n");
        consts_["vbcr"] = Value::FromString("\r");
        consts_["vblf"] = Value::FromString("\n");
        consts_["vbnewline"] = Value::FromString("\r\n");
        consts_["vbtab"] = Value::FromString("\t");
        consts_["vbnullstring"] = Value::FromString("");
        const std::pair<const char*, int> numbers[] = {
            {"vbokonly", 0}, {"vbokcancel", 1}, {"vbabortretryignore", 2}, {"vbyesnocancel", 3},
            {"vbyesno", 4}, {"vbretrycancel", 5}, {"vbcritical", 16}, {"vbquestion", 32},
            {"vbexclamation", 48}, {"vbinformation", 64}, {"vbdefaultbutton2", 256},
            {"vbok", 1}, {"vbcancel", 2}, {"vbabort", 3}, {"vbretry", 4}, {"vbignore", 5},
            {"vbyes", 6}, {"vbno", 7}, {"vbhide", 0}, {"vbnormalfocus", 1},
            {"vbminimizedfocus", 2}, {"vbmaximizedfocus", 3}, {"vbnormalnofocus", 4},
            {"vbminimizednofocus", 6}, {"vbbinarycompare", 0}, {"vbtextcompare", 1},
            {"vbsunday", 1}, {"vbmonday", 2}, {"vbtuesday", 3}, {"vbwednesday", 4},
            {"vbthursday", 5}, {"vbfriday", 6}, {"vbsaturday", 7}, {"vbtrue", -1},
            {"vbfalse", 0}};
        for (const auto& n : numbers) consts_[n.first] = Value::FromLong(n.second);
    }
    // Files a script left open are closed when the machine is destroyed.
    ~Machine() { CloseAll(); }

    void Run(bool hidden) {
        // The frame address here is the base for CallProc's stack budget. The hidden top-level
        // code runs first, then the script's, both in the global frame, so variables and the On
        // Error mode carry over from one to the other; an End anywhere ends the run quietly.
        stackBase_ = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        frames_.emplace_back();
        global_ = &frames_.back();
        global_->Serial = ++serials_;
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

    int Line = 0;          // line of the statement that runs now
    bool InHidden = false; // that statement belongs to the hidden code

    // Err's state.
    int ErrNumber = 0;
    std::string ErrDescription;

    Value CallErr(const std::string& member, const std::vector<Value>& args);

private:
    Engine& E;
    Program& P;
    // A deque, so pushing and popping call frames never moves the global frame global_ points to.
    std::deque<Frame> frames_;
    Frame* global_ = nullptr;
    std::unordered_map<std::string, Value> consts_;
    // Indexed by file number, 1 to MaxOpenFiles; slot 0 stays unused.
    OpenFile files_[MaxOpenFiles + 1];
    uintptr_t stackBase_ = 0;
    uint64_t serials_ = 0;
    // Counts statements and loop passes for Tick's event interval.
    unsigned ticks_ = 0;
    // Rnd's state, which Randomize replaces.
    uint64_t rnd_ = 0x2545F4914F6CDD1Dull;
    double lastRnd_ = 0;

    Frame& Cur() { return frames_.back(); }

    // ---- statements

    void Tick() {
        // Every statement and loop pass checks for a stop, and every DoEventsInterval ticks the
        // host also gets to process events.
        if (E.stop_.load(std::memory_order_relaxed)) throw StopSignal{};
        if (++ticks_ % Engine::DoEventsInterval == 0) DoEvents();
    }
    void DoEvents() {
        if (E.OnDoEvents) E.OnDoEvents();
        E.host_->DoEvents();
        // The stop flag is checked again, since the host's events may have asked for a stop.
        if (E.stop_.load()) throw StopSignal{};
    }

    void ExecTop(Block& b) {
        // Top-level code has its own error mode, like a procedure.
        ExecProcBody(b);
    }

    // A procedure's body with its error handling: On Error Resume Next goes on with the next
    // statement of the block that raised; On Error GoTo jumps to the label, which is found in
    // the body's own statements.
    void ExecProcBody(Block& body) {
        // Runs from start, which is 0 at first. On an error under On Error GoTo it records Err,
        // finds the label among the body's own statements and restarts after it with InHandler
        // set, so a second error in the handler leaves the procedure. A label inside an If or a
        // loop is not found and raises Label not defined.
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

    void ExecBlock(Block& b) { ExecBlockFrom(b, 0); }

    void ExecBlockFrom(Block& b, size_t from) {
        // Under On Error Resume Next an error is caught by the innermost block running, so
        // execution goes on with the next statement of that block, inside the If or loop that
        // raised. Otherwise the first statement to see the error stores its line in errLine_ and
        // rethrows, so outer blocks keep the innermost line.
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

  public:
    int errLine_ = 0;  // line of the statement that raised the error on its way out
    bool errHidden_ = false;  // and whether it stands in the hidden code

  private:
    void SetErr(const Error& err) {
        // Clears errLine_, since the error has been handled.
        ErrNumber = err.Number;
        ErrDescription = err.Text;
        errLine_ = 0;
    }

    void Exec(Stmt& s) {
        // Line is set before anything in the statement runs, so errors and stops report this
        // statement.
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
            // Set takes only objects or Empty, which is what Nothing parses to.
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
            // The conditions are tried in order, and the first true one's block runs. The Else
            // block, when present, runs when none is true.
            for (size_t i = 0; i < s.Exprs.size(); ++i)
                if (ToBool(Eval(*s.Exprs[i]))) {
                    ExecBlock(s.Blocks[i]);
                    return;
                }
            if (s.Blocks.size() > s.Exprs.size()) ExecBlock(s.Blocks.back());
            return;
        case Stmt::Select: {
            // The subject is evaluated once. Tests run in order and the first hit ends the search;
            // Case Else is an empty list, which hits at once. A range test checks both ends with
            // Compare, and an Is test goes through Binary with its operator.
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
            // Exit Sub and Exit Function must match the running procedure's kind and are refused
            // at top level. Exit For and Exit Do are thrown to the nearest loop, which rethrows a
            // kind that is not its own.
            if ((s.Text == "sub" || s.Text == "function") &&
                (!Cur().P || Cur().P->IsFunction != (s.Text == "function")))
                Raise(ErrIllegalCall, "Exit " + s.Text + " outside a " + s.Text);
            throw ExitSignal{s.Text};
        case Stmt::OnErrorResumeNext:
            // Turning Resume Next on also clears Err.
            Cur().Mode = Frame::ResumeNext;
            ErrNumber = 0;
            ErrDescription.clear();
            return;
        case Stmt::OnErrorGoto:
            Cur().Mode = Frame::Goto;
            Cur().Label = s.Text;
            // A new On Error GoTo also clears InHandler, so a handler may arm itself again.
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
        case Stmt::Dim:
        case Stmt::ReDim:
            ExecDim(s);
            return;
        case Stmt::ConstS:
            // Constants are evaluated when the statement runs and go into consts_, so a Const
            // inside a procedure is seen everywhere once it has run.
            for (size_t i = 0; i < s.Dims.size(); ++i) consts_[s.Dims[i].Id] = Eval(*s.Exprs[i]);
            return;
        case Stmt::Randomize:
            // The seed comes from the argument times 1000003, or from the clock. Setting the low
            // bit keeps it nonzero, since the shift steps in Rnd would leave a zero state at zero.
            rnd_ = static_cast<uint64_t>(s.Value1 ? ToNumber(Eval(*s.Value1)) * 1000003.0
                                                  : static_cast<double>(Now()) * 86400000.0) |
                   1;
            return;
        case Stmt::Erase:
            for (ExprP& e : s.Exprs) {
                // Erase empties each element of a named array but keeps its bounds.
                Value* v = Lookup(e->Id);
                if (v && v->Type == Value::Array && v->Arr)
                    for (Value& item : v->Arr->Items) item = Value();
            }
            return;
        case Stmt::Open:
            ExecOpen(s);
            return;
        case Stmt::Close:
            // Close with no numbers closes every file.
            if (s.Exprs.empty()) CloseAll();
            for (ExprP& e : s.Exprs) {
                // File raises for a number that is not open, so closing a file twice is an error.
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
            // At the end of the file Line Input raises Input past end; EOF can tell this
            // beforehand.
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
                double d;
                // An unquoted field that reads as a number becomes a number, a Long when whole. A
                // quoted field stays text even when it holds digits.
                Assign(*target,
                       !quoted && IsNumericText(field, &d) ? Number(d) : Value::FromString(field),
                       false);
            }
            return;
        }
        }
    }

    // "s = s & x" with a plain variable or constant x grows s where it is, instead of copying
    // it on every pass: building a text in a loop then costs its length, not its square.
    bool AppendInPlace(Stmt& s) {
        Expr& t = *s.Target;
        Expr& v = *s.Value1;
        if (t.K != Expr::Name || t.HasArgs || v.K != Expr::Binary || v.O != Op::Concat) return false;
        Expr& left = *v.A;
        Expr& right = *v.B;
        if (left.K != Expr::Name || left.HasArgs || left.Id != t.Id) return false;
        // The right side must be a constant or an existing variable, and the target must already
        // hold a String. On the first pass of a loop from an Empty variable, the general path runs
        // and turns the variable into a String.
        if (right.K != Expr::Const && (right.K != Expr::Name || right.HasArgs || !LookupName(right)))
            return false;
        Value* target = LookupName(t);
        if (!target || target->Type != Value::String) return false;
        const Value& add = right.K == Expr::Const ? right.C : *LookupName(right);
        if (add.Type == Value::Array || add.Type == Value::Object) TypeMismatch();
        const std::string text = ToText(add);
        CheckLength(target->Str.size() + text.size());
        target->Str += text;
        return true;
    }

    static Value Number(double d) {
        // Whole values within 32 bits become Long, and all others Double: 3.0 gives the Long 3,
        // and 3000000000 gives a Double.
        if (d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX)
            return Value::FromLong(static_cast<int64_t>(d));
        return Value::FromDouble(d);
    }

    void ExecFor(Stmt& s) {
        // Start, end and step are evaluated once. When all three are whole the variable counts as
        // a Long, and otherwise through Number. 'For i = 1 To 3' runs with 1, 2 and 3 and leaves i
        // at 4.
        const Value from = Eval(*s.Value1);
        const Value to = Eval(*s.Value2);
        const Value step = s.Value3 ? Eval(*s.Value3) : Value::FromLong(1);
        const double stepNum = ToNumber(step), toNum = ToNumber(to);
        const bool whole = IsWhole(from) && IsWhole(to) && IsWhole(step);
        Value* var = LValueVariable(*s.Target);
        *var = whole ? Value::FromLong(static_cast<int64_t>(ToNumber(from))) : Number(ToNumber(from));
        for (;;) {
            const double i = ToNumber(*var);
            // A step of zero or more stops once the variable is past the end; a negative step
            // stops once it is below it.
            if (stepNum >= 0 ? i > toNum : i < toNum) break;
            Tick();
            try {
                ExecBlock(s.Blocks[0]);
            } catch (ExitSignal& x) {
                if (x.Kind != "for") throw;
                return;
            }
            // The variable is found again after the body, which may have changed the frame's
            // names, and the step is added to whatever value the body left in it.
            var = LValueVariable(*s.Target);
            const double next = ToNumber(*var) + stepNum;
            // Past the 32-bit range the loop is over rather than an overflow.
            if (whole && (next > INT32_MAX || next < INT32_MIN)) break;
            *var = whole ? Value::FromLong(static_cast<int64_t>(next)) : Value::FromDouble(next);
        }
    }

    void ExecForEach(Stmt& s) {
        // The items are copied before the first pass, so the body may change the array without
        // changing the passes. Each item is copied into the variable, so assigning to the variable
        // does not write back to the array.
        const Value coll = Eval(*s.Value1);
        if (coll.Type != Value::Array || !coll.Arr) Raise(ErrTypeMismatch, "For Each needs an array");
        const std::vector<Value> items = coll.Arr->Items;
        for (const Value& item : items) {
            Tick();
            *LValueVariable(*s.Target) = CopyOf(item);
            try {
                ExecBlock(s.Blocks[0]);
            } catch (ExitSignal& x) {
                if (x.Kind != "for") throw;
                return;
            }
        }
    }

    void ExecDo(Stmt& s) {
        for (;;) {
            // Each pass counts as a tick, so even an empty endless loop can be stopped.
            Tick();
            if (s.Value1 && !s.Flag) {
                const bool c = ToBool(Eval(*s.Value1));
                // A While test ends the loop when it is false, and an Until test when it is true.
                if (c == s.Until) return;
            }
            try {
                ExecBlock(s.Blocks[0]);
            } catch (ExitSignal& x) {
                if (x.Kind != "do") throw;
                return;
            }
            if (s.Value1 && s.Flag) {
                // Errors in a bottom test report the Do statement's line.
                Line = s.Line;
                const bool c = ToBool(Eval(*s.Value1));
                if (c == s.Until) return;
            }
        }
    }

    void ExecDim(Stmt& s) {
        // Dim finds or makes the name in the current frame and may run again, but it may not give
        // bounds to a name that already holds an array. ReDim looks in the current and the global
        // frame and makes the name locally only when neither has it.
        for (DimItem& d : s.Dims) {
            Value* v;
            if (s.K == Stmt::Dim) {
                // A Dim names a variable of the frame it runs in, and runs again harmlessly.
                v = Cur().Find(d.Id);
                if (!v) v = Cur().Create(d.Id);
                else if (v->Type == Value::Array && !d.Bounds.empty())
                    Raise(ErrDuplicate, "Array already dimensioned: " + d.Written);
            } else {
                v = Lookup(d.Id);
                if (!v) v = Cur().Create(d.Id);
            }
            if (d.Bounds.empty()) {
                // 'Dim a()' makes an array with no dimensions, which holds no element until a
                // ReDim gives it bounds.
                if (d.DynamicArray) {
                    v->Type = Value::Array;
                    v->Arr = std::make_shared<ArrayData>();
                }
                continue;
            }
            auto arr = std::make_shared<ArrayData>();
            size_t total = 1;
            for (auto& b : d.Bounds) {
                const int lo = b.first ? ToLong(Eval(*b.first)) : 0;
                const int hi = ToLong(Eval(*b.second));
                // hi may be one below lo, which gives an empty dimension: 'Dim a(0 To -1)' has no
                // items.
                if (hi < lo - 1) Raise(ErrSubscript, "Subscript out of range");
                const size_t n = static_cast<size_t>(static_cast<int64_t>(hi) - lo + 1);
                // Checked before multiplying, so the running product of the dimensions never
                // overflows on its way past MaxArrayItems.
                if (n > 0 && total > MaxArrayItems / n) OutOfMemory();
                total *= n;
                arr->Lower.push_back(lo);
                arr->Upper.push_back(hi);
            }
            if (total > MaxArrayItems) OutOfMemory();
            // Preserve keeps items only from an existing, non-empty array; otherwise the new array
            // starts with Empty items.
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
                // With one dimension, items keep their indexes: going from 0 To 4 to 2 To 6 keeps
                // items 2 to 4 in place and drops 0 and 1. With several dimensions, the first
                // items in storage order are copied across.
                if (old.Lower.size() == 1) {
                    for (size_t k = 0; k < old.Items.size(); ++k) {
                        const int64_t idx = old.Lower[0] + static_cast<int64_t>(k);
                        if (idx >= arr->Lower[0] && idx <= arr->Upper[0])
                            arr->Items[static_cast<size_t>(idx - arr->Lower[0])] = old.Items[k];
                    }
                } else {
                    const size_t keep = std::min(old.Items.size(), arr->Items.size());
                    std::copy(old.Items.begin(), old.Items.begin() + static_cast<long>(keep),
                              arr->Items.begin());
                }
            } else {
                arr->Items.resize(total);
            }
            v->Type = Value::Array;
            v->Str.clear();
            v->Obj.reset();
            v->Arr = std::move(arr);
            // Over MaxArrayBytes the variable is left Empty before Out of memory is raised.
            if (Cost(*v) > MaxArrayBytes) {
                *v = Value();
                OutOfMemory();
            }
        }
    }

    // ---- files

    OpenFile& File(const Value& number, const char* mode) {
        // A number outside 1 to MaxOpenFiles, or one not open, is a bad file number. A mode of
        // input needs an input file, any other mode needs a file not open for input, and a null
        // mode accepts any.
        const int n = ToLong(number);
        if (n < 1 || n > MaxOpenFiles) Raise(ErrBadFileNumber, "Bad file name or number");
        OpenFile& f = files_[n];
        if (!f.F) Raise(ErrBadFileNumber, "Bad file name or number");
        if (mode && (std::string(mode) == "input") != (f.Mode == "input"))
            Raise(ErrBadFileMode, "Bad file mode");
        return f;
    }

    // Closes every open number and resets its slot, so the numbers are free again.
    void CloseAll() {
        for (OpenFile& f : files_) {
            if (f.F) std::fclose(f.F);
            f = OpenFile();
        }
    }

    void ExecOpen(Stmt& s) {
        // The checks run in order: number range, number already open, empty path. Files open in
        // binary: input reads, output truncates, and append adds to the end.
        const std::string path = ToText(Eval(*s.Value1));
        const int n = ToLong(Eval(*s.Value2));
        if (n < 1 || n > MaxOpenFiles) Raise(ErrBadFileNumber, "Bad file name or number");
        if (files_[n].F) Raise(ErrFileAlreadyOpen, "File already open");
        if (path.empty()) Raise(ErrBadFileNumber, "Bad file name or number");
        const char* how = s.Text == "input" ? "rb" : s.Text == "output" ? "wb" : "ab";
        std::FILE* f = std::fopen(path.c_str(), how);
        if (!f) {
            // A failed open for input is File not found; for output or append it is Path not
            // found.
            if (s.Text == "input") Raise(ErrFileNotFound, "File not found: " + path);
            Raise(ErrPathNotFound, "Path not found: " + path);
        }
        files_[n].F = f;
        files_[n].Mode = s.Text;
    }

    static bool ReadLine(std::FILE* f, std::string& line) {
        // Returns false only at the end of the file before any byte. A last line without a line
        // break is still read, and a trailing CR is dropped, so CR LF files read like LF files.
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

    // One field of a line written by Write #: a quoted text or what stands up to the comma.
    static bool ReadField(std::FILE* f, std::string& field, bool& quoted) {
        // Leading blanks and line breaks are skipped. A quoted field runs to the next quote, with
        // no escape, and the byte after it and its blanks, usually the comma, is consumed. An
        // unquoted field runs to a comma or line break and loses its trailing blanks. A line
        // holding a quoted a b, a comma and 12 reads as the quoted text a b and then 12.
        field.clear();
        quoted = false;
        int c = std::fgetc(f);
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = std::fgetc(f);
        if (c == EOF) return false;
        if (c == '"') {
            quoted = true;
            for (c = std::fgetc(f); c != EOF && c != '"'; c = std::fgetc(f)) {
                if (field.size() >= MaxStringLength) OutOfMemory();
                field += static_cast<char>(c);
            }
            c = std::fgetc(f);
            while (c == ' ' || c == '\t') c = std::fgetc(f);
        } else {
            while (c != EOF && c != ',' && c != '\n' && c != '\r') {
                if (field.size() >= MaxStringLength) OutOfMemory();
                field += static_cast<char>(c);
                c = std::fgetc(f);
            }
            while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
        }
        // A CR is taken together with the LF after it, so CR LF ends a line once.
        if (c == '\r') {
            c = std::fgetc(f);
            if (c != '\n' && c != EOF) std::ungetc(c, f);
        }
        return true;
    }

    void ExecPrint(Stmt& s) {
        // Write quotes texts, prints Booleans as #TRUE# and #FALSE# and puts commas between items.
        // Print puts tabs at commas and pads numbers with a blank for the sign and one after, so 5
        // prints as ' 5 ' and -5 as '-5 '.
        std::string out;
        bool newline = true;
        for (PrintItem& item : s.Items) {
            if (item.E) {
                const Value v = Eval(*item.E);
                if (s.K == Stmt::Write) {
                    if (v.Type == Value::String) out += "\"" + v.Str + "\"";
                    else if (v.Type == Value::Boolean) out += v.Num != 0 ? "#TRUE#" : "#FALSE#";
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
            // The line ends unless the last item was followed by a separator, so 'Print a;' leaves
            // it open.
            newline = item.Sep == 0;
            if (item.Sep == ',') out += s.K == Stmt::Write ? "," : "\t";
        }
        if (newline) out += "\r\n";
        if (s.Value1) {
            OpenFile& f = File(Eval(*s.Value1), "output");
            if (std::fwrite(out.data(), 1, out.size(), f.F) != out.size())
                Raise(ErrPathNotFound, "Could not write the file");
        } else {
            // Text for the host goes without the line break the file form would get.
            if (newline) out.resize(out.size() - 2);
            E.host_->Print(out);
        }
    }

    // ---- variables

    Value* Lookup(const std::string& id) {
        // Only the current frame and the global frame are searched: a procedure's locals hide
        // globals, and the frames of its callers are never seen.
        if (Value* v = Cur().Find(id)) return v;
        if (&Cur() != global_)
            if (Value* v = global_->Find(id)) return v;
        return nullptr;
    }

    // Lookup of the name of a Name expression, through its cache.
    Value* LookupName(Expr& e) {
        // A cached slot is used only for the same frame, by Serial, and the same set of names, by
        // Version; a miss is not cached. Each call gets a new Serial, so a recursive call never
        // reuses its caller's slots.
        Frame& f = Cur();
        if (e.CacheSlot && e.CacheSerial == f.Serial && e.CacheVersion == f.Version) return e.CacheSlot;
        Value* v = Lookup(e.Id);
        if (v) {
            e.CacheSerial = f.Serial;
            e.CacheVersion = f.Version;
            e.CacheSlot = v;
        }
        return v;
    }

    // The variable a name stands for, made when it does not exist yet.
    Value* LValueVariable(Expr& e) {
        // An unknown name becomes a variable of the current frame, so assigning a new name inside
        // a procedure makes a local, not a global.
        if (e.K != Expr::Name || e.HasArgs) Raise(ErrSyntax, "Expected variable");
        if (Value* v = LookupName(e)) return v;
        if (consts_.count(e.Id)) Raise(ErrIllegalCall, "Assignment to constant: " + e.Written);
        return Cur().Create(e.Id);
    }

    void Assign(Expr& target, const Value& value, bool isSet) {
        if (value.Type == Value::Object && !isSet && target.K == Expr::Name && !target.HasArgs) {
            // "x = obj" without Set: the object's default value, which ours do not have.
            Raise(ErrNoMember, "Object doesn't support this property or method (use Set)");
        }
        // obj.member = v goes to the object's Let with the member as written, and the object says
        // whether it has that member.
        if (target.K == Expr::Member) {
            const Value base = EvalMemberBase(*target.A);
            std::vector<Value> args = EvalArgs(target.Args);
            if (base.Type != Value::Object || !base.Obj) Raise(ErrObjectRequired, "Object required");
            if (!base.Obj->Let(target.Written, args, value))
                Raise(ErrNoMember, "Object doesn't support this property or method: " + target.Written);
            return;
        }
        if (target.K != Expr::Name) Raise(ErrSyntax, "Expected variable");
        if (!target.HasArgs) {
            // The function's own name is its result.
            Value* v = LValueVariable(target);
            // A plain variable that holds an array with dimensions cannot take a non-array: after
            // 'Dim a(3)', 'a = 5' raises, while after 'Dim a()' it is allowed.
            if (v->Type == Value::Array && value.Type != Value::Array && !isSet &&
                v->Arr && !v->Arr->Lower.empty())
                Raise(ErrTypeMismatch, "Type mismatch: cannot assign to an array");
            *v = CopyOf(value);
            return;
        }
        // An element assignment needs an existing array; it creates nothing.
        Value* v = Lookup(target.Id);
        if (!v || v->Type != Value::Array || !v->Arr)
            Raise(ErrTypeMismatch, "Not an array: " + target.Written);
        Value& slot = Element(*v->Arr, EvalArgs(target.Args));
        const size_t before = Cost(*v);
        const size_t oldCost = Cost(slot), newCost = Cost(value);
        // Only growth is checked against MaxArrayBytes, so shrinking an element never fails here.
        if (newCost > oldCost && before + (newCost - oldCost) > MaxArrayBytes) OutOfMemory();
        slot = CopyOf(value);
    }

    Value& Element(ArrayData& arr, const std::vector<Value>& idx) {
        // A wrong number of indexes, or an array without items, is out of range. Offsets are
        // row-major: with bounds (0 To 2, 1 To 4), element (1, 3) is at 1 * 4 + (3 - 1) = 6.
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

    std::vector<Value> EvalArgs(std::vector<ExprP>& args) {
        std::vector<Value> out;
        out.reserve(args.size());
        // An omitted argument is Empty.
        for (ExprP& a : args) out.push_back(a ? Eval(*a) : Value());
        return out;
    }

    // ---- expressions

  public:
    Value Eval(Expr& e) {
        switch (e.K) {
        case Expr::Const:
            return e.C;
        case Expr::Unary: {
            const Value a = Eval(*e.A);
            if (e.O == Op::Not) {
                // Not is logical on a Boolean and bitwise otherwise: Not 5 is -6.
                if (a.Type == Value::Boolean) return Value::FromBool(a.Num == 0);
                return Value::FromLong(~static_cast<int64_t>(ToLong(a)));
            }
            // Negation keeps whole values Long and dates Date.
            if (IsWhole(a)) return Value::FromLong(-static_cast<int64_t>(ToNumber(a)));
            if (a.Type == Value::Date) return Value::FromDate(-a.Num);
            return Number(-ToNumber(a));
        }
        case Expr::Binary: {
            if (e.O == Op::Is) {
                const Value a = Eval(*e.A), b = Eval(*e.B);
                // Is compares the object pointers; the operands are not converted.
                return Value::FromBool(a.Obj == b.Obj);
            }
            const Value a = Eval(*e.A);
            const Value b = Eval(*e.B);
            return Binary(e.O, a, b);
        }
        case Expr::Name:
        case Expr::Member:
            return EvalCall(e, false);
        }
        return Value();
    }

  private:
    Value Binary(Op o, const Value& a, const Value& b) {
        switch (o) {
        case Op::Concat: {
            // Empty joins as the empty text and numbers by their printed form, so 1 & 2 is '12'.
            if (a.Type == Value::Array || b.Type == Value::Array) TypeMismatch();
            std::string s = ToText(a);
            const std::string t = ToText(b);
            CheckLength(s.size() + t.size());
            s += t;
            Value r;
            r.Type = Value::String;
            r.Str = std::move(s);
            return r;
        }
        case Op::Add:
            // + joins texts only when both operands are Strings, so '1' + 2 is the number 3.
            if (a.Type == Value::String && b.Type == Value::String) return Binary(Op::Concat, a, b);
            [[fallthrough]];
        case Op::Sub:
        case Op::Mul: {
            const double x = ToNumber(a), y = ToNumber(b);
            const double r = o == Op::Add ? x + y : o == Op::Sub ? x - y : x * y;
            // Two whole operands give a Long, so 2147483647 + 1 raises Overflow rather than
            // becoming a Double.
            if (IsWhole(a) && IsWhole(b)) return Value::FromLong(static_cast<int64_t>(r));
            // With a Date on either side, + and - give a Date, except that a Date minus a Date
            // gives a Double count of days.
            if ((a.Type == Value::Date || b.Type == Value::Date) && o != Op::Mul)
                return o == Op::Sub && a.Type == Value::Date && b.Type == Value::Date
                           ? Value::FromDouble(r)
                           : Value::FromDate(r);
            return Value::FromDouble(r);
        }
        case Op::Div: {
            // / always gives a Double: 6 / 3 is the Double 2.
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
            // A negative base needs a whole exponent, and 0 to a negative power is a division by
            // zero. The result is always a Double.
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
                // The remaining operator is Imp.
                default: r = !x || y; break;
                }
                return Value::FromBool(r);
            }
            // A Boolean mixed with a number takes the bitwise path: True And 3 is -1 And 3, which
            // is 3.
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

    Value EvalMemberBase(Expr& base) {
        // An unqualified name that is not a variable may be an extension object or Err; a variable
        // of that name takes precedence over both.
        if (base.K == Expr::Name && !base.HasArgs) {
            if (!Lookup(base.Id)) {
                auto it = E.extensions_.find(base.Id);
                if (it != E.extensions_.end()) return Value::FromObject(it->second);
                if (base.Id == "err") return Value::FromObject(ErrObj());
            }
        }
        return Eval(base);
    }

    std::shared_ptr<Object> ErrObj();

    // A name or member: variable, array element, constant, procedure, built-in or object
    // member. asStatement: the value is not wanted (a Sub may be called).
    Value EvalCall(Expr& e, bool asStatement) {
        // A name is tried as a variable or array element, then as a constant, a procedure, a
        // built-in, an extension and Err. As a value, an unknown bare name is Empty; as a
        // statement, or with arguments, it is an error.
        if (e.K == Expr::Member) {
            const Value base = EvalMemberBase(*e.A);
            if (base.Type != Value::Object || !base.Obj) Raise(ErrObjectRequired, "Object required: " + e.A->Written);
            // The base is evaluated, then the arguments, and then the object's Get is asked for
            // the member as written.
            std::vector<Value> args = EvalArgs(e.Args);
            Value r;
            if (!base.Obj->Get(e.Written, args, r))
                Raise(ErrNoMember, "Object doesn't support this property or method: " + e.Written);
            return r;
        }
        if (Value* v = LookupName(e)) {
            if (!e.HasArgs) return *v;
            // A variable with arguments is an array element. A non-array variable with arguments
            // is allowed only when a procedure has its name, which makes it a call.
            if (v->Type == Value::Array && v->Arr) return Element(*v->Arr, EvalArgs(e.Args));
            // A function's own name inside it, with arguments, is a recursive call.
            if (!P.Procs.count(e.Id)) Raise(ErrTypeMismatch, "Not an array: " + e.Written);
        }
        auto c = consts_.find(e.Id);
        // A constant followed by arguments is not used as a constant and falls through to the
        // later lookups.
        if (c != consts_.end() && !e.HasArgs) return c->second;
        auto pr = P.Procs.find(e.Id);
        if (pr != P.Procs.end()) {
            if (!asStatement && !pr->second->IsFunction)
                Raise(ErrTypeMismatch, "Sub used as a value: " + e.Written);
            return CallProc(*pr->second, e.Args);
        }
        if (IsBuiltin(e.Id)) {
            std::vector<Value> args = EvalArgs(e.Args);
            return Builtin(e, args);
        }
        if (!e.HasArgs) {
            auto it = E.extensions_.find(e.Id);
            if (it != E.extensions_.end()) return Value::FromObject(it->second);
            if (e.Id == "err") return Value::FromObject(ErrObj());
            if (asStatement) Raise(ErrNotDefined, "Sub or Function not defined: " + e.Written);
            return Value();  // a variable never assigned
        }
        Raise(ErrNotDefined, "Sub or Function not defined: " + e.Written);
    }

    Value CallProc(const Proc& proc, std::vector<ExprP>& argExprs) {
        // More arguments than parameters is an error; fewer is allowed for optional parameters,
        // which are checked below.
        if (argExprs.size() > proc.Params.size())
            Raise(ErrWrongArgs, "Wrong number of arguments: " + proc.Written);
        // Depth is limited both by the frame count and by the distance from the frame address Run
        // recorded, which StackBudget caps.
        if (frames_.size() > static_cast<size_t>(MaxCallDepth) ||
            stackBase_ - reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > StackBudget)
            Raise(ErrStack, "Out of stack space");
        // Arguments are taken in the caller's frame; a plain variable goes by reference.
        Frame callee;
        callee.P = &proc;
        callee.Serial = ++serials_;
        // Parameters are bound while the caller's frame is still current, so defaults and argument
        // expressions see the caller's names.
        for (size_t i = 0; i < proc.Params.size(); ++i) {
            const Param& pm = proc.Params[i];
            Expr* a = i < argExprs.size() ? argExprs[i].get() : nullptr;
            if (!a) {
                if (!pm.Optional) Raise(ErrWrongArgs, "Argument not optional: " + pm.Id);
                *callee.Create(pm.Id) = pm.Default ? Eval(*pm.Default) : Value();
                continue;
            }
            // A plain variable name passed to a parameter not marked ByVal is bound by reference:
            // the callee's name points at the caller's cell, which is created in the caller when
            // missing. With Sub Inc(n): n = n + 1, 'Inc x' adds 1 to x. Any other expression,
            // elements and constants included, is passed as a copy.
            if (!pm.ByVal && a->K == Expr::Name && !a->HasArgs && !consts_.count(a->Id) &&
                !P.Procs.count(a->Id)) {
                Value* ref = Lookup(a->Id);
                if (!ref) ref = Cur().Create(a->Id);
                callee.Names[pm.Id] = ref;
                continue;
            }
            *callee.Create(pm.Id) = CopyOf(Eval(*a));
        }
        Value* result = nullptr;
        // A function's result lives in a variable named like the function, Empty until assigned,
        // unless a parameter already has that name.
        if (proc.IsFunction && !callee.Find(proc.Id)) result = callee.Create(proc.Id);
        frames_.push_back(std::move(callee));
        // The deque keeps each frame's cells in place; the names the frame map keeps point
        // into them, so moving the frame in moved only the containers' handles.
        const bool savedHidden = InHidden;
        InHidden = proc.Hidden;
        // Pop restores the frame stack and InHidden on every way out, errors included.
        struct Pop {
            Machine& M;
            bool Hidden;
            ~Pop() {
                M.frames_.pop_back();
                M.InHidden = Hidden;
            }
        } pop{*this, savedHidden};
        try {
            ExecProcBody(const_cast<Block&>(proc.Body));
        } catch (ExitSignal& x) {
            // An Exit For or Exit Do that reaches the procedure's edge has no loop to leave and
            // becomes an error.
            if (x.Kind != "sub" && x.Kind != "function")
                Raise(ErrIllegalCall, "Exit " + x.Kind + " outside a loop");
        }
        if (!result) return Value();
        // The result is read while the callee frame is still current; Pop runs only after the
        // return value is made.
        return *Cur().Find(proc.Id);
    }

    // The byte distance CallProc allows between Run's frame and a call's frame.
    static constexpr uintptr_t StackBudget = 384 * 1024;

    // ---- built-ins (Builtins below)
    static bool IsBuiltin(const std::string& id);
    Value Builtin(Expr& e, std::vector<Value>& a);
    Value Rnd() {
        // Each call advances the 64-bit state by three xor-shift steps. The high bits become the
        // Double returned, which is also kept in lastRnd_ for Rnd(0).
        rnd_ ^= rnd_ << 13;
        rnd_ ^= rnd_ >> 7;
        rnd_ ^= rnd_ << 17;
        lastRnd_ = static_cast<double>(rnd_ >> 11) / 9007199254740992.0;
        return Value::FromDouble(lastRnd_);
    }

    // Made once, on first use, by ErrObj.
    std::shared_ptr<Object> errObj_;
};

namespace {

class ErrObject : public Object {
public:
    explicit ErrObject(Machine& m) : M(m) {}
    // Members match in any case. Clear resets the number and description. Raise throws an Error
    // whose number must be 1 to 65535, with the third argument as its text when present. Unknown
    // members, or known ones with the wrong arguments, return false, and the caller raises the
    // error.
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
            const int n = static_cast<int>(ToNumber(args[0]));
            if (n <= 0 || n > 65535) IllegalCall("Err.Raise number");
            Raise(n, args.size() > 2 && args[2].Type != Value::Empty ? ToText(args[2])
                                                                     : "Application-defined error");
        }
        return false;
    }
    bool Let(const std::string& member, const std::vector<Value>& args, const Value& v) override {
        // Number and Description may be assigned; Number takes the value truncated to an int.
        const std::string m = Lower(member);
        if (m == "number") M.ErrNumber = static_cast<int>(ToNumber(v));
        else if (m == "description") M.ErrDescription = ToText(v);
        else return false;
        return true;
    }
    std::string TypeName() const override { return "ErrObject"; }

private:
    Machine& M;
};

}  // namespace

// One ErrObject per machine, created on first use, so every Err reference sees the machine's error
// state.
std::shared_ptr<Object> Machine::ErrObj() {
    if (!errObj_) errObj_ = std::make_shared<ErrObject>(*this);
    return errObj_;
}

// ---------------------------------------------------------------- built-ins

namespace {

// IsBuiltin admits only these names, so each name Builtin handles must be listed here. A listed
// name that Builtin does not handle ends in Sub or Function not defined.
const char* const BuiltinNames[] = {
    "len", "left", "right", "mid", "instr", "instrrev", "ucase", "lcase", "trim", "ltrim",
    "rtrim", "space", "string", "chr", "asc", "str", "val", "cstr", "cint", "clng", "cdbl",
    "csng", "cbool", "cdate", "int", "fix", "abs", "sgn", "sqr", "sin", "cos", "tan", "atn",
    "exp", "log", "rnd", "round", "hex", "oct", "now", "date", "time", "timer", "year", "month",
    "day", "hour", "minute", "second", "weekday", "dateserial", "timeserial", "dateadd",
    "datediff", "datevalue", "timevalue", "isdate", "isnumeric", "isempty", "isarray",
    "isobject", "ubound", "lbound", "split", "join", "replace", "strcomp", "strreverse",
    "array", "typename", "eof", "freefile", "msgbox", "inputbox", "sendkeys", "shell",
    "appactivate", "wait", "doevents", "format", "lof", "iif",
};

// Truncates toward zero, so the date part of -1.25 is -1.
double DateOnly(double d) { return d >= 0 ? std::floor(d) : std::ceil(d); }

// Splits a serial into calendar and clock parts through TDateTime; milliseconds are dropped.
void Parts(double d, int& y, int& mo, int& da, int& h, int& mi, int& s) {
    const TDateTime dt(d);
    DecodeDate(dt, y, mo, da);
    int ms;
    DecodeTime(dt, h, mi, s, ms);
}

// "m/d/yyyy", "m/d/yyyy h:nn[:ss] [AM|PM]", "h:nn[:ss] [AM|PM]", "yyyy-mm-dd [...]".
bool ParseDate(const std::string& text, double& out) {
    // Accepts an optional date part followed by an optional time part, with blanks trimmed at both
    // ends; any text left after them fails the parse.
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    auto number = [&](int& v) {
        // Reads one to four digits; a fifth digit fails the number.
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        v = 0;
        int digits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            if (++digits > 4) return false;
            v = v * 10 + (s[i++] - '0');
        }
        return true;
    };
    double date = 0, time = 0;
    bool haveDate = false, haveTime = false;
    const size_t start = i;
    int a, b, c;
    // With '/' the three numbers are month, day and year; with '-' they are year, month and day.
    // Both separators must be the same.
    if (number(a) && i < s.size() && (s[i] == '/' || s[i] == '-')) {
        const char sep = s[i++];
        if (!number(b) || i >= s.size() || s[i] != sep) return false;
        ++i;
        if (!number(c)) return false;
        int y = c, m = a, d = b;
        if (sep == '-') {
            y = a;
            m = b;
            d = c;
        }
        TDateTime dt;
        if (!TryEncodeDate(y, m, d, dt)) return false;
        date = static_cast<double>(dt);
        haveDate = true;
        while (i < s.size() && s[i] == ' ') ++i;
    } else {
        // Without a date part, the text is read again from its start as a time.
        i = start;
    }
    if (i < s.size()) {
        int h, mi, se = 0;
        if (!number(h) || i >= s.size() || s[i] != ':') return false;
        ++i;
        if (!number(mi)) return false;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!number(se)) return false;
        }
        while (i < s.size() && s[i] == ' ') ++i;
        const std::string rest = Upper(s.substr(i));
        if (rest == "AM" || rest == "PM") {
            // AM and PM need hours 1 to 12: 12 AM is hour 0, 12 PM is hour 12, and 1 PM is hour
            // 13.
            if (h < 1 || h > 12) return false;
            h = h % 12 + (rest == "PM" ? 12 : 0);
        } else if (!rest.empty()) {
            return false;
        }
        TDateTime t;
        if (!TryEncodeTime(h, mi, se, 0, t)) return false;
        time = static_cast<double>(t);
        haveTime = true;
    }
    if (!haveDate && !haveTime) return false;
    // For a negative date the time is subtracted, since the fraction counts away from zero there.
    out = date + (date < 0 ? -time : time);
    return true;
}

double ToDate(const Value& v) {
    // Texts must parse as dates; everything else converts as a number serial.
    if (v.Type == Value::String) {
        double d;
        if (!ParseDate(v.Str, d)) TypeMismatch();
        return d;
    }
    return ToNumber(v);
}

std::string Replace(const std::string& s, const std::string& find, const std::string& with) {
    // An empty search text returns the input unchanged. The scan resumes after each replaced
    // match, so replacing 'aa' by 'a' in 'aaaa' gives 'aa'.
    if (find.empty()) return s;
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t hit = s.find(find, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out += with;
        CheckLength(out.size());
        pos = hit + find.size();
    }
    out.append(s, pos, std::string::npos);
    CheckLength(out.size());
    return out;
}

// Format for numbers: "0", "0.00", "#,##0.00" and the like; named "Fixed", "Standard",
// "Percent"; dates through the date formats ("yyyy-mm-dd hh:nn:ss").
std::string FormatNumber(double d, const std::string& fmt) {
    // Decimals are the 0 and # signs right after the first dot, grouping is on when a comma
    // appears anywhere, and % multiplies by 100: 0.125 with '0.0%' gives '12.5%'.
    const std::string l = Lower(fmt);
    int decimals = 0;
    bool group = false, percent = false;
    if (l == "fixed") decimals = 2;
    else if (l == "standard") {
        decimals = 2;
        group = true;
    } else if (l == "percent") {
        decimals = 2;
        percent = true;
    } else {
        const size_t dot = fmt.find('.');
        if (dot != std::string::npos)
            for (size_t k = dot + 1; k < fmt.size() && (fmt[k] == '0' || fmt[k] == '#'); ++k) ++decimals;
        group = fmt.find(',') != std::string::npos;
        percent = fmt.find('%') != std::string::npos;
    }
    if (percent) d *= 100;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
    std::string s = buf;
    if (group) {
        const size_t start = s[0] == '-' ? 1 : 0;
        size_t end = s.find('.');
        if (end == std::string::npos) end = s.size();
        // Commas go in every three digits leftward from the dot: 1234567.5 with '#,##0.00' becomes
        // '1234567.50' and then '1,234,567.50'.
        for (size_t k = end; k > start + 3; k -= 3) s.insert(k - 3, ",");
    }
    if (percent) s += "%";
    return s;
}

}  // namespace

bool Machine::IsBuiltin(const std::string& id) {
    // The name set is built once, on the first call.
    static const std::unordered_map<std::string, int> names = [] {
        std::unordered_map<std::string, int> m;
        for (const char* n : BuiltinNames) m[n] = 1;
        return m;
    }();
    return names.count(id) != 0;
}

Value Machine::Builtin(Expr& e, std::vector<Value>& a) {
    const std::string& f = e.Id;
    // need checks the argument count, has treats an Empty argument as omitted, and str, num and
    // lng convert argument i.
    auto need = [&](size_t lo, size_t hi) {
        if (a.size() < lo || a.size() > hi) Raise(ErrWrongArgs, "Wrong number of arguments: " + e.Written);
    };
    auto str = [&](size_t i) { return ToText(a[i]); };
    auto num = [&](size_t i) { return ToNumber(a[i]); };
    auto lng = [&](size_t i) { return ToLong(a[i]); };
    auto has = [&](size_t i) { return a.size() > i && a[i].Type != Value::Empty; };
    auto S = [](std::string s) { return Value::FromString(std::move(s)); };

    // -- texts
    if (f == "len") {
        // The length of the argument's text in bytes: Len(123) is 3.
        need(1, 1);
        return Value::FromLong(static_cast<int64_t>(str(0).size()));
    }
    if (f == "left" || f == "right") {
        need(2, 2);
        const std::string s = str(0);
        // A negative count is illegal; a count past the end takes the whole text.
        const int n = lng(1);
        if (n < 0) IllegalCall(e.Written);
        const size_t k = std::min(static_cast<size_t>(n), s.size());
        return S(f == "left" ? s.substr(0, k) : s.substr(s.size() - k));
    }
    if (f == "mid") {
        need(2, 3);
        const std::string s = str(0);
        const int start = lng(1);
        // start counts from 1. Past the end the result is empty, and an omitted length takes the
        // rest: Mid of 'abcdef' from 2 for 3 is 'bcd'.
        if (start < 1) IllegalCall(e.Written);
        int len = has(2) ? lng(2) : INT32_MAX;
        if (len < 0) IllegalCall(e.Written);
        if (static_cast<size_t>(start) > s.size()) return S("");
        return S(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len)));
    }
    if (f == "instr") {
        need(2, 4);
        size_t k = 0;
        int start = 1;
        // A first argument is a start position only when there are three or more arguments and it
        // is number-like. A last argument of 1 after the two texts compares case-insensitively.
        // InStr of 'hello' for 'l' is 3; from position 4 it is 4.
        if (a.size() >= 3 && IsNumberLike(a[0])) {
            start = lng(0);
            k = 1;
        }
        if (start < 1) IllegalCall(e.Written);
        std::string s = str(k), find = str(k + 1);
        if (a.size() == k + 3 && lng(k + 2) == 1) {
            s = Lower(s);
            find = Lower(find);
        }
        // A start more than one past the end gives 0.
        if (static_cast<size_t>(start) > s.size() + 1) return Value::FromLong(0);
        const size_t hit = s.find(find, static_cast<size_t>(start - 1));
        return Value::FromLong(hit == std::string::npos ? 0 : static_cast<int64_t>(hit) + 1);
    }
    if (f == "instrrev") {
        need(2, 3);
        const std::string s = str(0), find = str(1);
        size_t from = std::string::npos;
        // An omitted start, or -1, searches from the end: InStrRev of 'a.b.c' for '.' is 4.
        if (has(2) && lng(2) != -1) {
            if (lng(2) < 1) IllegalCall(e.Written);
            from = static_cast<size_t>(lng(2) - 1);
        }
        const size_t hit = s.rfind(find, from);
        return Value::FromLong(hit == std::string::npos ? 0 : static_cast<int64_t>(hit) + 1);
    }
    if (f == "ucase") {
        need(1, 1);
        return S(Upper(str(0)));
    }
    if (f == "lcase") {
        need(1, 1);
        return S(Lower(str(0)));
    }
    if (f == "trim" || f == "ltrim" || f == "rtrim") {
        need(1, 1);
        std::string s = str(0);
        // Only blanks are trimmed, not tabs.
        if (f != "rtrim") s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
        if (f != "ltrim") s.erase(s.find_last_not_of(' ') + 1);
        return S(s);
    }
    if (f == "space" || f == "string") {
        // String repeats either the first character of a text or the character with a code from 0
        // to 255; both functions check the length first.
        need(f == "space" ? 1 : 2, f == "space" ? 1 : 2);
        const int n = lng(0);
        if (n < 0) IllegalCall(e.Written);
        CheckLength(static_cast<size_t>(n));
        char c = ' ';
        if (f == "string") {
            if (a[1].Type == Value::String) {
                if (a[1].Str.empty()) IllegalCall(e.Written);
                c = a[1].Str[0];
            } else {
                const int code = lng(1);
                if (code < 0 || code > 255) IllegalCall(e.Written);
                c = static_cast<char>(code);
            }
        }
        return S(std::string(static_cast<size_t>(n), c));
    }
    if (f == "chr") {
        need(1, 1);
        const int c = lng(0);
        // Codes outside 0 to 255 are illegal; the character is one byte.
        if (c < 0 || c > 255) IllegalCall(e.Written);
        return S(std::string(1, static_cast<char>(c)));
    }
    if (f == "asc") {
        need(1, 1);
        const std::string s = str(0);
        if (s.empty()) IllegalCall(e.Written);
        // The first byte, as 0 to 255.
        return Value::FromLong(static_cast<unsigned char>(s[0]));
    }
    if (f == "strreverse") {
        need(1, 1);
        std::string s = str(0);
        std::reverse(s.begin(), s.end());
        return S(s);
    }
    if (f == "replace") {
        need(3, 3);
        return S(Replace(str(0), str(1), str(2)));
    }
    if (f == "strcomp") {
        need(2, 3);
        std::string x = str(0), y = str(1);
        // A third argument of 1 compares lower-cased copies; the result is -1, 0 or 1.
        if (has(2) && lng(2) == 1) {
            x = Lower(x);
            y = Lower(y);
        }
        const int c = x.compare(y);
        return Value::FromLong(c < 0 ? -1 : c > 0 ? 1 : 0);
    }
    if (f == "split") {
        need(1, 2);
        const std::string s = str(0);
        // The default separator is a blank. An empty text gives an empty array with UBound -1, and
        // an empty separator gives the whole text as one item. 'a,,b' split at ',' gives 'a', ''
        // and 'b'.
        const std::string sep = has(1) ? str(1) : " ";
        auto arr = std::make_shared<ArrayData>();
        if (!s.empty()) {
            size_t pos = 0;
            for (;;) {
                const size_t hit = sep.empty() ? std::string::npos : s.find(sep, pos);
                if (arr->Items.size() >= MaxArrayItems) OutOfMemory();
                arr->Items.push_back(Value::FromString(s.substr(pos, hit == std::string::npos ? std::string::npos : hit - pos)));
                if (hit == std::string::npos) break;
                pos = hit + sep.size();
            }
        }
        arr->Lower = {0};
        arr->Upper = {static_cast<int>(arr->Items.size()) - 1};
        Value r;
        r.Type = Value::Array;
        r.Arr = arr;
        return r;
    }
    if (f == "join") {
        need(1, 2);
        if (a[0].Type != Value::Array || !a[0].Arr) TypeMismatch();
        // The default separator is a blank. Each item joins through ToText, so an array inside the
        // array raises Type mismatch.
        const std::string sep = has(1) ? str(1) : " ";
        std::string out;
        bool first = true;
        for (const Value& v : a[0].Arr->Items) {
            if (!first) out += sep;
            first = false;
            out += ToText(v);
            CheckLength(out.size());
        }
        return S(out);
    }
    if (f == "array") {
        auto arr = std::make_shared<ArrayData>();
        // The items are copied and indexed from 0; Array() gives UBound -1.
        for (Value& v : a) arr->Items.push_back(CopyOf(v));
        arr->Lower = {0};
        arr->Upper = {static_cast<int>(a.size()) - 1};
        Value r;
        r.Type = Value::Array;
        r.Arr = arr;
        return r;
    }
    if (f == "ubound" || f == "lbound") {
        need(1, 2);
        if (a[0].Type != Value::Array || !a[0].Arr) TypeMismatch();
        const ArrayData& arr = *a[0].Arr;
        // The dimension defaults to 1 and counts from 1.
        const int dim = has(1) ? lng(1) : 1;
        if (dim < 1 || static_cast<size_t>(dim) > arr.Lower.size())
            Raise(ErrSubscript, "Subscript out of range");
        return Value::FromLong(f == "ubound" ? arr.Upper[dim - 1] : arr.Lower[dim - 1]);
    }
    // -- conversions
    if (f == "str") {
        // A leading blank stands for a plus sign: Str(5) is ' 5' and Str(-5) is '-5'.
        need(1, 1);
        const double d = num(0);
        return S((d >= 0 ? " " : "") + ToText(Number(d)));
    }
    if (f == "val") {
        need(1, 1);
        const std::string s = str(0);
        // The leading number, blanks ignored; 0 when there is none.
        std::string digits;
        // Every blank and tab is dropped first, so '1 2 3' gives 123. Then an optional sign,
        // digits and one fraction are taken: '12abc' gives 12 and 'abc' gives 0.
        for (char c : s)
            if (c != ' ' && c != '\t') digits += c;
        size_t k = 0;
        if (k < digits.size() && (digits[k] == '-' || digits[k] == '+')) ++k;
        while (k < digits.size() && std::isdigit(static_cast<unsigned char>(digits[k]))) ++k;
        if (k < digits.size() && digits[k] == '.') {
            ++k;
            while (k < digits.size() && std::isdigit(static_cast<unsigned char>(digits[k]))) ++k;
        }
        double d = 0;
        IsNumericText(digits.substr(0, k), &d);
        return Number(d);
    }
    if (f == "cstr") {
        need(1, 1);
        return S(str(0));
    }
    if (f == "cint" || f == "clng") {
        need(1, 1);
        const int32_t v = lng(0);
        // Both round half to even first, and CInt also needs -32768 to 32767, so CInt(2.5) is 2.
        if (f == "cint" && (v < -32768 || v > 32767)) Raise(ErrOverflow, "Overflow");
        return Value::FromLong(v);
    }
    if (f == "cdbl" || f == "csng") {
        need(1, 1);
        return Value::FromDouble(a[0].Type == Value::String ? num(0) : ToNumber(a[0]));
    }
    if (f == "cbool") {
        need(1, 1);
        return Value::FromBool(ToBool(a[0]));
    }
    if (f == "cdate" || f == "datevalue" || f == "timevalue") {
        need(1, 1);
        double d = ToDate(a[0]);
        if (f == "datevalue") d = DateOnly(d);
        // TimeValue keeps only the fraction, made positive.
        if (f == "timevalue") d = std::fabs(d - DateOnly(d));
        return Value::FromDate(d);
    }
    if (f == "isdate") {
        need(1, 1);
        double d;
        return Value::FromBool(a[0].Type == Value::Date ||
                               (a[0].Type == Value::String && ParseDate(a[0].Str, d)));
    }
    if (f == "isnumeric") {
        need(1, 1);
        // Texts are tested as numeric texts. Other values count when they are number-like, so
        // IsNumeric(Empty) is True.
        return Value::FromBool(a[0].Type == Value::String ? IsNumericText(a[0].Str, nullptr)
                                                          : IsNumberLike(a[0]));
    }
    if (f == "isempty") {
        need(1, 1);
        return Value::FromBool(a[0].Type == Value::Empty);
    }
    if (f == "isarray") {
        need(1, 1);
        return Value::FromBool(a[0].Type == Value::Array);
    }
    if (f == "isobject") {
        need(1, 1);
        return Value::FromBool(a[0].Type == Value::Object);
    }
    if (f == "typename") {
        need(1, 1);
        // Indexed by the Type value, so this list follows the order of Value's type enumerators;
        // objects report their own type name.
        static const char* const names[] = {"Empty", "Boolean", "Long", "Double", "String",
                                            "Date", "Variant()", "Object"};
        if (a[0].Type == Value::Object && a[0].Obj) return S(a[0].Obj->TypeName());
        return S(names[a[0].Type]);
    }
    if (f == "hex" || f == "oct") {
        need(1, 1);
        char buf[16];
        // Formats the 32-bit pattern, so Hex(-1) is FFFFFFFF and Hex(255) is FF.
        std::snprintf(buf, sizeof buf, f == "hex" ? "%X" : "%o", static_cast<uint32_t>(lng(0)));
        return S(buf);
    }
    if (f == "iif") {
        need(3, 3);
        // Both branches have already been evaluated; IIf only picks one.
        return ToBool(a[0]) ? a[1] : a[2];
    }
    // -- maths
    if (f == "int" || f == "fix" || f == "abs" || f == "sgn") {
        need(1, 1);
        const double d = num(0);
        // Int floors and Fix truncates: Int(-2.5) is -3 and Fix(-2.5) is -2. A whole argument
        // keeps the result whole, and Sgn is always whole.
        double r = f == "int" ? std::floor(d) : f == "fix" ? std::trunc(d) : f == "abs" ? std::fabs(d)
                                                                                        : (d > 0) - (d < 0);
        return IsWhole(a[0]) || f == "sgn" ? Number(r) : Value::FromDouble(r);
    }
    if (f == "sqr" || f == "sin" || f == "cos" || f == "tan" || f == "atn" || f == "exp" || f == "log") {
        need(1, 1);
        const double d = num(0);
        // Sqr needs 0 or more and Log more than 0. Results that overflow, such as Exp(1000), raise
        // Overflow in FromDouble.
        if (f == "sqr") {
            if (d < 0) IllegalCall(e.Written);
            return Value::FromDouble(std::sqrt(d));
        }
        if (f == "log") {
            if (d <= 0) IllegalCall(e.Written);
            return Value::FromDouble(std::log(d));
        }
        if (f == "sin") return Value::FromDouble(std::sin(d));
        if (f == "cos") return Value::FromDouble(std::cos(d));
        if (f == "tan") return Value::FromDouble(std::tan(d));
        if (f == "atn") return Value::FromDouble(std::atan(d));
        return Value::FromDouble(std::exp(d));
    }
    if (f == "round") {
        need(1, 2);
        // Places run from 0 to 15, and the scaled value rounds half to even, so Round(2.5) is 2.
        // With zero places a whole result comes back as a Long.
        const int places = has(1) ? lng(1) : 0;
        if (places < 0 || places > 15) IllegalCall(e.Written);
        const double scale = std::pow(10.0, places);
        const double r = RoundEven(num(0) * scale) / scale;
        return places == 0 ? Number(r) : Value::FromDouble(r);
    }
    if (f == "rnd") {
        need(0, 1);
        // Rnd(0) repeats the last number; anything else draws a new one.
        if (has(0) && num(0) == 0) return Value::FromDouble(lastRnd_);
        return Rnd();
    }
    // -- dates
    if (f == "now" || f == "date" || f == "time" || f == "timer") {
        // Timer gives the seconds since midnight, to the millisecond.
        need(0, 0);
        const double now = static_cast<double>(Now());
        if (f == "now") return Value::FromDate(now);
        if (f == "date") return Value::FromDate(DateOnly(now));
        if (f == "time") return Value::FromDate(now - DateOnly(now));
        return Value::FromDouble(std::round((now - DateOnly(now)) * 86400000.0) / 1000.0);
    }
    if (f == "year" || f == "month" || f == "day" || f == "hour" || f == "minute" || f == "second") {
        need(1, 1);
        int y, mo, d, h, mi, s;
        // The date text or serial is split into its parts through DecodeDate and DecodeTime.
        Parts(ToDate(a[0]), y, mo, d, h, mi, s);
        const int r = f == "year" ? y : f == "month" ? mo : f == "day" ? d : f == "hour" ? h
                                                                      : f == "minute" ? mi : s;
        return Value::FromLong(r);
    }
    if (f == "weekday") {
        need(1, 1);
        // The weekday number is the one DayOfWeek gives.
        return Value::FromLong(DayOfWeek(TDateTime(ToDate(a[0]))));
    }
    if (f == "dateserial") {
        need(3, 3);
        // Months and days outside their range carry over, as they always have.
        int64_t y = lng(0), m = lng(1), d = lng(2);
        y += FloorDiv(m - 1, 12);
        m = FloorMod(m - 1, 12) + 1;
        // Two-digit years 0 to 29 become 20xx, and 30 to 99 become 19xx. The day is an offset from
        // the first of the month, so day 0 is the day before it.
        if (y < 100 && y >= 0) y += y < 30 ? 2000 : 1900;
        if (y < 1 || y > 9999) IllegalCall(e.Written);
        const double base = static_cast<double>(EncodeDate(static_cast<int>(y), static_cast<int>(m), 1));
        return Value::FromDate(base + static_cast<double>(d - 1));
    }
    if (f == "timeserial") {
        need(3, 3);
        // Hours, minutes and seconds become a fraction of a day: TimeSerial(12, 0, 0) is 0.5.
        const double secs = static_cast<double>(lng(0)) * 3600 + lng(1) * 60.0 + lng(2);
        return Value::FromDate(secs / 86400.0);
    }
    if (f == "dateadd" || f == "datediff") {
        need(3, 3);
        const std::string unit = Lower(str(0));
        if (f == "dateadd") {
            const int n = lng(1);
            const double d = ToDate(a[2]);
            // Years, quarters and months add whole months through IncMonth, at most 120000 either
            // way. The day units d, y and w all add days, ww adds weeks, and h, n and s add
            // fractions of a day.
            if (unit == "yyyy" || unit == "q" || unit == "m") {
                const int64_t months = static_cast<int64_t>(n) * (unit == "yyyy" ? 12 : unit == "q" ? 3 : 1);
                if (months > 120000 || months < -120000) IllegalCall(e.Written);
                return Value::FromDate(static_cast<double>(IncMonth(TDateTime(d), static_cast<int>(months))));
            }
            double days;
            if (unit == "d" || unit == "y" || unit == "w") days = n;
            else if (unit == "ww") days = 7.0 * n;
            else if (unit == "h") days = n / 24.0;
            else if (unit == "n") days = n / 1440.0;
            else if (unit == "s") days = n / 86400.0;
            else IllegalCall(e.Written + " interval \"" + unit + "\"");
            return Value::FromDate(d + days);
        }
        const double d1 = ToDate(a[1]), d2 = ToDate(a[2]);
        int y1, m1, dd1, h1, mi1, s1, y2, m2, dd2, h2, mi2, s2;
        Parts(d1, y1, m1, dd1, h1, mi1, s1);
        Parts(d2, y2, m2, dd2, h2, mi2, s2);
        // DateDiff counts the boundaries crossed, not the time elapsed: years and months come from
        // the calendar parts, and hours and minutes from floored whole seconds, so 0:59:59 to
        // 1:00:00 is 1 hour.
        const double secs1 = std::round(d1 * 86400.0), secs2 = std::round(d2 * 86400.0);
        double r;
        if (unit == "yyyy") r = y2 - y1;
        else if (unit == "q") r = (y2 * 4 + (m2 - 1) / 3) - (y1 * 4 + (m1 - 1) / 3);
        else if (unit == "m") r = (y2 * 12 + m2) - (y1 * 12 + m1);
        else if (unit == "d" || unit == "y") r = DateOnly(d2) - DateOnly(d1);
        else if (unit == "ww" || unit == "w") r = std::floor((DateOnly(d2) - DateOnly(d1)) / 7.0);
        else if (unit == "h") r = std::floor(secs2 / 3600.0) - std::floor(secs1 / 3600.0);
        else if (unit == "n") r = std::floor(secs2 / 60.0) - std::floor(secs1 / 60.0);
        else if (unit == "s") r = secs2 - secs1;
        else IllegalCall(e.Written + " interval \"" + unit + "\"");
        return Number(r);
    }
    if (f == "format") {
        need(1, 2);
        // Without a format the text is returned. A Date goes through FormatDateTime, a non-numeric
        // text comes back unchanged, and numbers go through FormatNumber.
        if (!has(1)) return S(str(0));
        const std::string fmt = str(1);
        if (a[0].Type == Value::Date) return S(FormatDateTime(fmt, TDateTime(a[0].Num)).c_str());
        double d;
        if (a[0].Type == Value::String && !IsNumericText(a[0].Str, &d)) return S(a[0].Str);
        return S(FormatNumber(num(0), fmt));
    }
    // -- files
    if (f == "eof") {
        need(1, 1);
        OpenFile& file = File(a[0], "input");
        // Peeks one byte and pushes it back, so EOF does not move the read position.
        const int c = std::fgetc(file.F);
        if (c == EOF) return Value::FromBool(true);
        std::ungetc(c, file.F);
        return Value::FromBool(false);
    }
    if (f == "lof") {
        need(1, 1);
        OpenFile& file = File(a[0], nullptr);
        // Seeks to the end for the size, then back to where reading stood.
        const long pos = std::ftell(file.F);
        std::fseek(file.F, 0, SEEK_END);
        const long size = std::ftell(file.F);
        std::fseek(file.F, pos, SEEK_SET);
        return Value::FromLong(size);
    }
    if (f == "freefile") {
        need(0, 0);
        // The lowest free number; when all are taken, error 67.
        for (int n = 1; n <= MaxOpenFiles; ++n)
            if (!files_[n].F) return Value::FromLong(n);
        Raise(67, "Too many files");
    }
    // -- the desktop, through the host
    Host& host = *E.host_;
    try {
        if (f == "msgbox") {
            need(1, 3);
            // The title defaults to the engine's Caption; the result is the host's answer code.
            return Value::FromLong(host.MsgBox(str(0), has(1) ? lng(1) : 0,
                                               has(2) ? str(2) : E.Caption));
        }
        if (f == "inputbox") {
            need(1, 3);
            std::string answer;
            // A cancelled box gives the empty text.
            if (!host.InputBox(str(0), has(1) ? str(1) : E.Caption, has(2) ? str(2) : "", answer))
                answer.clear();
            return S(answer);
        }
        if (f == "sendkeys") {
            need(1, 2);
            host.SendKeys(str(0), has(1) && ToBool(a[1]));
            return Value();
        }
        if (f == "shell") {
            need(1, 2);
            const double pid = host.Shell(str(0), has(1) ? lng(1) : 1);
            // The window style defaults to 1; a returned 0 counts as a failed start.
            if (pid == 0) Raise(ErrFileNotFound, "File not found: " + str(0));
            return Number(pid);
        }
        if (f == "appactivate") {
            need(1, 2);
            if (!host.AppActivate(str(0))) IllegalCall("no window \"" + str(0) + "\"");
            return Value();
        }
        if (f == "wait") {
            need(1, 1);
            const double secs = num(0);
            // Takes 0 to 86400 seconds and passes them in milliseconds; a stop asked for in the
            // meantime ends the run at once.
            if (secs < 0 || secs > 86400) IllegalCall(e.Written);
            host.Wait(static_cast<int>(secs * 1000));
            if (E.stop_.load()) throw StopSignal{};
            return Value();
        }
        if (f == "doevents") {
            need(0, 0);
            DoEvents();
            return Value();
        }
    } catch (Error&) {
        throw;
    } catch (StopSignal&) {
        throw;
    } catch (std::exception& x) {
        Raise(ErrIllegalCall, e.Written + ": " + x.what());
    }
    Raise(ErrNotDefined, "Sub or Function not defined: " + e.Written);
}

// ---------------------------------------------------------------- engine

Engine::Engine(Host* host) : host_(host ? host : &defaultHost_) {}
Engine::~Engine() = default;

void Engine::AddExtension(const std::string& prefix, std::shared_ptr<Object> object) {
    // Prefixes are matched in lower case without a trailing dot, so 'Tools.' and 'tools' name the
    // same extension; adding a second object under a name replaces the first.
    std::string name = Lower(prefix);
    if (!name.empty() && name.back() == '.') name.pop_back();
    extensions_[name] = std::move(object);
}

bool Engine::RemoveExtensions(const std::string* prefix) {
    // A null prefix removes every extension; the result is always true.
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

bool Engine::RunText(const std::string& source) {
    // exchange makes the check and the claim one step, so a second RunText while one runs fails at
    // once.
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
    lastError_ = {0, ""};
    errorLine_ = 0;
    Program program;
    // Tracks which of the two parses a syntax error came from.
    bool inHidden = true;
    try {
        if (!HiddenCode.empty()) {
            Parser hidden(Lex(HiddenCode), true);
            hidden.ParseModule(program.HiddenTop, program.Procs);
        }
        inHidden = false;
        // The script's own length is checked only after the hidden code has parsed.
        if (source.size() > MaxSourceLength) {
            lastError_ = {ErrOutOfMemory, "Script too long"};
            return false;
        }
        Parser parser(Lex(source), false);
        parser.ParseModule(program.Top, program.Procs);
    } catch (SyntaxError& s) {
        lastError_ = {ErrSyntax, "Syntax error: " + s.Text + (inHidden ? " (in the hidden code)" : "")};
        errorLine_ = inHidden ? 0 : s.Line;
        return false;
    } catch (Error& err) {  // an overflowing number constant
        lastError_ = {err.Number, err.Text};
        return false;
    }
    // A stop asked for before the run returns true with nothing run.
    if (stop_.load()) return true;  // stopped before it began
    Machine m(*this, program);
    try {
        m.Run(true);
    } catch (StopSignal&) {
    } catch (ExitSignal& x) {
        // An Exit For or Exit Do outside any loop at top level escapes Run and is reported as an
        // error.
        lastError_ = {ErrIllegalCall, "Exit " + x.Kind + " outside a loop"};
        errorLine_ = m.InHidden ? 0 : m.Line;
    } catch (Error& err) {
        // An error numbered 0 is reported as Invalid procedure call, so the success test below
        // still sees a failure.
        lastError_ = err.Number ? err : Error{ErrIllegalCall, err.Text};
        // The line is that of the innermost statement that raised, from errLine_, or else that of
        // the statement running when the error escaped.
        const int line = m.errLine_ ? m.errLine_ : m.Line;
        const bool hidden = m.errLine_ ? m.errHidden_ : m.InHidden;
        if (hidden) lastError_.Text += " (in the hidden code, line " + std::to_string(line) + ")";
        errorLine_ = hidden ? 0 : line;
    } catch (std::bad_alloc&) {
        lastError_ = {ErrOutOfMemory, "Out of memory"};
        errorLine_ = m.InHidden ? 0 : m.Line;
    }
    // A stopped run counts as success.
    return lastError_.Number == 0;
}

}  // namespace basic
