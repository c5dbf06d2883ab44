// The parser (Parser.h): recursive descent over the tokens, one function per statement
// form and per level of operator precedence.
#include "basic/Parser.h"

#include "basic/Lexer.h"
#include "basic/Values.h"

#include <algorithm>

namespace basic {

namespace {

// Reads one module's tokens by recursive descent. The reading place p_ moves only through Next and
// the rewinds in ParseModule and ParseSimple. depth_ counts the nested blocks and expressions now
// being read, against MaxNesting. proc_ and inDefault_ decide how Bind numbers each name, so they
// must be set before a procedure's names are read and cleared after.
class Parser {
public:
    // The tokens are moved in and owned by the parser. hidden_ is copied onto each procedure read.
    Parser(std::vector<Token> toks, bool hidden, Program& program)
        : t_(std::move(toks)), hidden_(hidden), program_(program) {}

    // Splits the module into procedures, which go into procs, and top-level statements, which are
    // appended to top in source order. Blank lines and colons between them are skipped first.
    void ParseModule(Block& top, std::map<std::string, std::unique_ptr<Proc>>& procs) {
        for (;;) {
            SkipEnds();
            if (Peek().K == Token::Eof) break;
            if (IsWord("public") || IsWord("private")) {
                // The place of "Public"/"Private" is kept so the word can be looked past for Sub
                // or Function and then given back.
                const size_t save = p_;
                Next();
                // Not a procedure, so p_ is restored. The Next below then steps over the same word
                // and reads the rest as a declaration on its own statement.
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
    // Reads past the end return the last token, so look-ahead never leaves the vector. t_ must
    // hold at least one token.
    const Token& Peek(size_t k = 0) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    // p_ still grows past the end. Peek clamps it, so every later read sees the last token.
    const Token& Next() { return t_[std::min(p_++, t_.size() - 1)]; }
    // Compares with the token's Low text, so callers pass w in that form (every call here passes
    // lowercase).
    bool IsWord(const char* w, size_t k = 0) const {
        return Peek(k).K == Token::Ident && Peek(k).Low == w;
    }
    bool IsOp(const char* o, size_t k = 0) const { return Peek(k).K == Token::Op && Peek(k).Text == o; }
    // A simple statement's items stop at an End token (a line break or a colon), at Eof, or at
    // Else. This lets the Then part of a one-line If end just before its Else.
    bool AtEnd() const {
        return Peek().K == Token::End || Peek().K == Token::Eof || IsWord("else");
    }
    // The error carries the line of the token at the reading place, not of the statement's first
    // word.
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
    // Takes exactly one line break or colon. Eof is accepted but not taken, so the module loop can
    // still see it and stop.
    void EndOfStatement() {
        if (Peek().K == Token::End) {
            Next();
            return;
        }
        if (Peek().K == Token::Eof) return;
        Fail("Expected end of statement");
    }
    // Returns the lowercase form. Callers that need the spelling as written read Peek().Text
    // before calling.
    std::string Ident() {
        if (Peek().K != Token::Ident) Fail("Expected identifier");
        return Next().Low;
    }

    // A scope guard over depth_. Each Block, one-line statement list, parenthesis, sign, Not and
    // argument list raises it, and it comes down again when the guard leaves scope.
    struct Nest {
        Parser& P;
        explicit Nest(Parser& p) : P(p) {
            if (++P.depth_ > MaxNesting) P.Fail("Nesting too deep");
        }
        ~Nest() { --P.depth_; }
    };

    // A node made over its operands, members or arguments is one level above the deepest of
    // them. Working an expression out, and freeing it, walks its tree by recursion; a chain
    // ("a.b.b.b...", "1 + 1 + 1...") read by a loop still makes a tree as deep as the chain is
    // long, so the depth is counted here, like nesting, and a tree too deep to walk on the
    // script's stack is refused.
    Expr& Over(Expr& e) {
        // Height is one more than the tallest child among A, B and the arguments. Left-out
        // arguments (null) are skipped. For example, children of heights 3 and 5 give 6.
        int below = 0;
        if (e.A) below = e.A->Height;
        if (e.B) below = std::max(below, e.B->Height);
        for (const ExprP& a : e.Args)
            if (a) below = std::max(below, a->Height);
        e.Height = below + 1;
        // Refused here so that evaluating or freeing the tree later cannot recurse deeper than
        // MaxExprDepth.
        if (e.Height > MaxExprDepth) Fail("Nesting too deep");
        return e;
    }

    // Numbers a name where it is written: among the procedure's slots inside one, among the
    // top level's outside; a parameter's default is worked out in whatever frame calls.
    NameRef Bind(const std::string& id) {
        // Global is always the interned number. Local is set only inside a default (CallerFrame)
        // or inside a procedure (its slot). At the top level Local keeps NameRef's own default.
        NameRef r;
        r.Global = program_.Intern(id);
        if (inDefault_) r.Local = NameRef::CallerFrame;
        else if (proc_) r.Local = proc_->Slot(r.Global);
        return r;
    }

    // Reads "Sub"/"Function" name, an optional parameter list, an optional As type, the body and
    // "End Sub"/"End Function". It then files the procedure by its lowercase name.
    void ParseProc(std::map<std::string, std::unique_ptr<Proc>>& procs) {
        auto proc = std::make_unique<Proc>();
        // The guard clears proc_ on every way out, including a Fail, so names read after the
        // procedure bind to the top level again.
        struct Inside {
            Proc*& Cur;
            ~Inside() { Cur = nullptr; }
        } inside{proc_};
        proc_ = proc.get();
        // Decided before Next steps over the keyword. The same flag picks the closing word at the
        // end.
        proc->IsFunction = IsWord("function");
        proc->Line = Peek().Line;
        proc->Hidden = hidden_;
        Next();
        if (Peek().K != Token::Ident) Fail("Expected procedure name");
        proc->Written = Peek().Text;
        proc->Id = Next().Low;
        // Each parameter is [Optional] [ByVal|ByRef] name [()] [As type] [= default]. The loop
        // leaves at the first parameter not followed by a comma, and "()" gives no parameters.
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
                // The parameter's slot is numbered here, before any name in the body is bound.
                pm.Local = proc->Slot(program_.Intern(pm.Id));
                // Only the brackets are taken: nothing records that the parameter is an array.
                if (IsOp("(")) {  // "a()" : an array parameter
                    Next();
                    Expect(")");
                }
                if (IsWord("as")) {
                    Next();
                    Ident();
                }
                // While the default is read, its names bind to CallerFrame (see Bind). Having a
                // default also makes the parameter optional, even without the word Optional.
                if (IsOp("=")) {
                    Next();
                    inDefault_ = true;
                    pm.Default = ParseExpr();
                    inDefault_ = false;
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
        // A Function's own name gets a slot, so that writes to the name in the body go to that
        // slot (ResultLocal).
        if (proc->IsFunction) proc->ResultLocal = proc->Slot(program_.Intern(proc->Id));
        const char* kind = proc->IsFunction ? "function" : "sub";
        proc->Body = ParseBlock({kind});
        ExpectWord("end");
        ExpectWord(kind);
        EndOfStatement();
        // Checked only after the whole body is read, and reported at the line of the Sub/Function
        // word. procs is shared with other modules read into the same Program, so a name defined
        // in both collides as well.
        if (procs.count(proc->Id))
            throw SyntaxError{proc->Line, "Name redefined: " + proc->Written};
        procs[proc->Id] = std::move(proc);
    }

    // Statements until one of the closing words at statement start ("end" followed by the
    // word, or the word alone: "next", "loop", "wend", "else", "elseif", "case").
    Block ParseBlock(std::initializer_list<const char*> closers) {
        // Closers "sub", "function", "if" and "select" end the block only as the second word after
        // "End". The others end it alone. With {"elseif","else","if"} the block stops at "ElseIf",
        // "Else" or "End If", while "End Sub" there falls to ParseSimple and fails as an
        // unexpected End.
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
            // A procedure can begin only at the module level (ParseModule), never inside another
            // procedure or a block.
            if (IsWord("sub") || IsWord("function")) Fail("Procedure inside a procedure or block");
            b.push_back(ParseStatement());
        }
    }

    // The statement takes the line of the token at the reading place. Callers that have already
    // stepped over words save the line first and set it afterwards, as On and For do.
    StmtP Make(Stmt::Kind k) {
        auto s = std::make_unique<Stmt>();
        s->K = k;
        s->Line = Peek().Line;
        return s;
    }

    StmtP ParseStatement() {
        StmtP s = ParseSimpleOrBlock();
        return s;
    }

    // Block statements (If, Select, For, Do, While) read their own ends. A simple statement must
    // be followed by a line break, a colon or Eof.
    StmtP ParseSimpleOrBlock() {
        const Token& tk = Peek();
        if (tk.K != Token::Ident) Fail("Expected statement");
        // "name:" at the start of a line is a label.
        if (tk.LineStart && Peek(1).K == Token::End && Peek(1).Text == ":" &&
            !IsKeyword(tk.Low)) {
            auto s = Make(Stmt::Label);
            s->Text = Next().Low;
            Next();
            return s;
        }
        const std::string w = tk.Low;
        if (w == "if") return ParseIf();
        if (w == "select") return ParseSelect();
        if (w == "for") return ParseFor();
        if (w == "do") return ParseDo();
        if (w == "while") return ParseWhile();
        StmtP s = ParseSimple();
        EndOfStatement();
        return s;
    }

    // Words that may not begin an assignment or call and may not stand as an operand. Static,
    // Const, Let, Randomize, Erase and the rest are not here, so they reach their own branches.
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
        // Dim or Static is read into a one-statement holder block and taken out again, because
        // ParseDimInto appends. The end of the statement is left to the caller.
        const std::string w = Peek().Low;
        if (w == "dim" || w == "static") {
            Next();
            auto holder = Block();
            ParseDimInto(holder, Stmt::Dim);
            return std::move(holder.front());
        }
        if (w == "public" || w == "private") {
            Next();
            // For "Public Const", only the access word is dropped, and the Const branch reads the
            // rest.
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
            // Flag is set when Preserve was written.
            holder.front()->Flag = preserve;
            return std::move(holder.front());
        }
        if (w == "const") {
            // Each name is read as "name [As type] = expression". Dims[i] and Exprs[i] belong
            // together.
            auto s = Make(Stmt::ConstS);
            Next();
            for (;;) {
                DimItem d;
                d.Written = Peek().Text;
                d.Id = Ident();
                d.Ref = Bind(d.Id);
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
        // The words that follow are skipped, and the statement becomes a Label with empty Text.
        if (w == "option") {  // "Option Explicit" and the like change nothing here
            auto s = Make(Stmt::Label);
            while (!AtEnd()) Next();
            return s;
        }
        if (w == "exit") {
            auto s = Make(Stmt::Exit);
            Next();
            const std::string k = Ident();
            // The word is checked against the four allowed ones and kept lowercase in Text.
            if (k != "sub" && k != "function" && k != "for" && k != "do")
                Fail("Expected Sub, Function, For or Do after Exit");
            s->Text = k;
            return s;
        }
        if (w == "end") {
            auto s = Make(Stmt::EndS);
            Next();
            // "End" alone is the End statement. Any other word after it, except Else, means a
            // block closer the enclosing block does not take, so it is reported here.
            if (Peek().K == Token::Ident && !IsWord("else"))
                Fail("Unexpected 'End " + Peek().Text + "'");
            return s;
        }
        if (w == "on") {
            // The line is saved before Error, GoTo and the label are taken (see Make).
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
            // Only the literal token text "0" turns handling off. Any other target must be an
            // identifier, which is kept as the label in Text.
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
            // Names separated by commas, each read with its arguments and members. Only the node's
            // kind is checked.
            for (;;) {
                s->Exprs.push_back(ParsePostfix());
                // Erase empties a variable: what a member or a call gives is none.
                if (s->Exprs.back()->K != Expr::Name) Fail("Expected the name of an array");
                if (!IsOp(",")) break;
                Next();
            }
            return s;
        }
        if (w == "open") return ParseOpen();
        if (w == "close") {
            auto s = Make(Stmt::Close);
            Next();
            // With nothing after Close, Exprs stays empty. Each number may have "#" in front.
            while (!AtEnd()) {
                if (IsOp("#")) Next();
                s->Exprs.push_back(ParseExpr());
                if (!IsOp(",")) break;
                Next();
            }
            return s;
        }
        if (w == "print" || w == "write") {
            auto s = Make(w == "print" ? Stmt::Print : Stmt::Write);
            Next();
            // "Print #n, ..." keeps the file number in Value1. The comma after it is required
            // unless the statement ends there.
            if (IsOp("#")) {
                Next();
                s->Value1 = ParseExpr();
                if (!AtEnd()) Expect(",");
            }
            // Each item is an optional expression and an optional ";" or "," after it. The loop
            // ends after an item with no separator. For example "Print a; b," gives (a,';') and
            // (b,','), and the trailing separator stays on the last item.
            while (!AtEnd()) {
                PrintItem item;
                if (!IsOp(";") && !IsOp(",")) item.E = ParseExpr();
                if (IsOp(";") || IsOp(",")) item.Sep = Next().Text[0];
                s->Items.push_back(std::move(item));
                if (s->Items.back().Sep == 0) break;
            }
            return s;
        }
        // "Line Input #n, target": both the "#" and the comma are required, and the target is read
        // like the left side of an assignment.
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
        // Recognised only when "#" directly follows Input. The file number is followed by at least
        // one comma-separated target.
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
            // Only an assignment written with Let can turn into a Mid replacement. Set never does.
            if (s->K == Stmt::Assign) MidStatement(*s);
            return s;
        }
        if (w == "call") {
            auto s = Make(Stmt::CallS);
            Next();
            s->Target = ParsePostfix();
            return s;
        }
        if (IsKeyword(w) && w != "print") Fail("Unexpected '" + Peek().Text + "'");
        // Assignment or call.
        auto s = Make(Stmt::Assign);
        // Saved so the line can be read again as "Name arg, arg" when no "=" follows and the
        // statement does not end.
        const size_t save = p_;
        ExprP target = ParsePostfix();
        // An Index node is a subscript applied to what a call gives, as in "f(1)(2)", and it
        // cannot be assigned.
        if (target->K == Expr::Index)
            Fail(IsOp("=") ? "Only an element of an array variable can be assigned"
                           : "Expected '='");
        if (IsOp("=")) {
            Next();
            s->Target = std::move(target);
            s->Value1 = ParseExpr();
            MidStatement(*s);
            return s;
        }
        s->K = Stmt::CallS;
        // The whole statement was the callee with its brackets, as in "Foo(a)" or "obj.Run".
        if (AtEnd()) {
            // "Name(a)" without Call: the brackets are the argument's own, so it goes as a
            // value, as "Name (a)" does; "Call Name(a)" passes a itself.
            if (target->K == Expr::Name && target->Args.size() == 1 && target->Args[0])
                target->Args[0]->Paren = true;
            s->Target = std::move(target);
            return s;
        }
        // "Name arg, arg": the arguments follow without parentheses.
        p_ = save;
        ExprP callee = ParseName(false);
        callee->HasArgs = true;
        for (;;) {
            // A comma with nothing before it leaves a null argument. For example "Foo a,,c" gives
            // a, null, c.
            if (IsOp(",")) callee->Args.push_back(nullptr);
            else callee->Args.push_back(ParseExpr());
            if (!IsOp(",")) break;
            Next();
        }
        // Called again because arguments were added after the name's node was first measured.
        Over(*callee);
        s->Target = std::move(callee);
        return s;
    }

    // "Mid(v, start[, length]) = text" (or "Mid$") replaces characters of v. Whether it does,
    // or writes an element of an array the script named Mid, is seen when it runs.
    static void MidStatement(Stmt& s) {
        // Matches a Name "mid" with two or three arguments, none of them left out. Anything else
        // stays an ordinary assignment.
        const Expr& t = *s.Target;
        if (t.K == Expr::Name && t.Id == "mid" && (t.Args.size() == 2 || t.Args.size() == 3) &&
            std::all_of(t.Args.begin(), t.Args.end(), [](const ExprP& a) { return a != nullptr; }))
            s.K = Stmt::MidAssign;
    }

    void ParseDim(Block& into, Stmt::Kind k) {
        ParseDimInto(into, k);
        EndOfStatement();
    }

    // Reads "name[(bounds)] [As type]" items separated by commas into one statement of kind k.
    // "a(5)" gives the bound pair (null, 5), "a(1 To 5)" gives (1, 5), and "a()" marks a dynamic
    // array with no bounds.
    void ParseDimInto(Block& into, Stmt::Kind k) {
        auto s = Make(k);
        for (;;) {
            DimItem d;
            d.Written = Peek().Text;
            d.Id = Ident();
            d.Ref = Bind(d.Id);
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
            // The type word is read and dropped. Only "As New" is refused.
            if (IsWord("as")) {
                Next();
                if (IsWord("new")) Fail("'New' is not supported");
                Ident();
            }
            s->Dims.push_back(std::move(d));
            if (!IsOp(",")) break;
            Next();
        }
        into.push_back(std::move(s));
    }

    // "Open file For mode As [#]n": the file name goes to Value1, the lowercase mode to Text and
    // the number to Value2.
    StmtP ParseOpen() {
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

    // Exprs holds the conditions and Blocks the branches in order, with one more block when there
    // is an Else. "If c1 ... ElseIf c2 ... Else ... End If" gives Exprs [c1, c2] and Blocks [b1,
    // b2, b3].
    StmtP ParseIf() {
        auto s = Make(Stmt::If);
        Next();
        s->Exprs.push_back(ParseExpr());
        ExpectWord("then");
        // Anything after Then other than a line break (a statement or a colon) selects the
        // one-line form.
        if (Peek().K != Token::End || Peek().Text == ":") {
            if (Peek().K == Token::End) Next();  // "If x Then: a" is the one-line form too
            // One-line If: statements separated by colons, then an optional Else part.
            s->Blocks.push_back(ParseLineStatements());
            if (IsWord("else")) {
                Next();
                s->Blocks.push_back(ParseLineStatements());
            }
            // A trailing "End If" after a one-line If is taken if it is written there.
            if (IsWord("end") && IsWord("if", 1)) {
                Next();
                Next();
            }
            EndOfStatement();
            return s;
        }
        // Steps over the line break after Then.
        Next();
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
                // "Else If" is refused here. A nested If has to be written on a line of its own.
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

    // Stops at a line break, Eof, Else or "End If". Colons between statements are skipped. Each
    // statement goes through ParseSimple, so block forms such as If or For are refused inside a
    // one-line If.
    Block ParseLineStatements() {
        Nest nest(*this);
        Block b;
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

    // Cases[i] holds the tests of the branch whose statements are Blocks[i]. A Case Else has an
    // empty test list, and a plain Case after it is refused.
    StmtP ParseSelect() {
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
                    // "Is <op> x" gives a Compare test. "a To b" gives a Range test. A single
                    // value gives a test with K left as CaseTest sets it by default.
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
        static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                         {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
        for (const auto& o : ops)
            if (Peek().Text == o.first) {
                r = o.second;
                return true;
            }
        return false;
    }

    Op CompareOp() {
        Op r;
        if (!PeekCompareOp(r)) Fail("Expected comparison");
        Next();
        return r;
    }

    // The line of the For word is saved, since Make runs after it is taken. The loop variable is
    // read without brackets, and Step is optional.
    StmtP ParseFor() {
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
        EndOfStatement();
        s.Blocks.push_back(ParseBlock({"next"}));
        ExpectWord("next");
        // A variable name after Next is taken without being checked against the loop's.
        if (Peek().K == Token::Ident) Next();
        EndOfStatement();
    }

    // A test may be written after Do (Flag false) or after Loop (Flag true), but not both. Until
    // is set when the word was Until, and no test at all leaves Value1 null.
    StmtP ParseDo() {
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

    // While ... Wend gives the same Do node as "Do While", with the test at the top.
    StmtP ParseWhile() {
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
        Over(*e);
        return e;
    }

  public:
    // Each expression read counts as one nesting level, including each argument and subscript.
    ExprP ParseExpr() {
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
    // From lowest to highest: Imp, Eqv, Xor, Or, And, then Not, then comparisons. The arithmetic
    // table continues from & up to * and /, followed by unary sign and then ^.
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

    template <size_t N>
    ExprP ParseLevels(const Level (&levels)[N], size_t i, ExprP (Parser::*operand)()) {
        // Past the last level the operand function is called. For the logic levels this is
        // ParseNot, and for the arithmetic levels it is ParseUnary.
        if (i == N) return (this->*operand)();
        ExprP a = ParseLevels(levels, i + 1, operand);
        // Operators on one level group to the left. For example "a - b + c" first makes Sub(a, b)
        // and then Add(that, c).
        for (;;) {
            const Level& l = levels[i];
            int hit = -1;
            // Words are matched with IsWord and signs with IsOp, depending on the level's Words
            // flag.
            for (int k = 0; k < 2 && l.Tokens[k]; ++k)
                if (l.Words ? IsWord(l.Tokens[k]) : IsOp(l.Tokens[k])) hit = k;
            if (hit < 0) return a;
            const int line = Next().Line;
            a = Bin(l.Ops[hit], std::move(a), ParseLevels(levels, i + 1, operand), line);
        }
    }

    ExprP ParseImp() { return ParseLevels(LogicLevels, 0, &Parser::ParseNot); }
    ExprP ParseConcat() { return ParseLevels(ArithmeticLevels, 0, &Parser::ParseUnary); }
    // Not takes another Not or a comparison. Each Not raises the nesting count, so "Not Not x"
    // nests twice.
    ExprP ParseNot() {
        if (IsWord("not")) {
            Nest nest(*this);
            const int line = Next().Line;
            auto e = std::make_unique<Expr>();
            e->K = Expr::Unary;
            e->O = Op::Not;
            e->A = ParseNot();
            e->Line = line;
            Over(*e);
            return e;
        }
        return ParseCompare();
    }
    // The comparisons, Is and Like share one level and group to the left. For example "a = b = c"
    // gives Eq(Eq(a, b), c).
    ExprP ParseCompare() {
        ExprP a = ParseConcat();
        for (;;) {
            Op r;
            // Like and Is stand among the comparisons, worked out left to right.
            if (IsWord("is")) r = Op::Is;
            else if (IsWord("like")) r = Op::Like;
            else if (!PeekCompareOp(r)) return a;
            const int line = Next().Line;
            a = Bin(r, std::move(a), ParseConcat(), line);
        }
    }
    // A leading "+" is dropped. A "-" wraps whatever follows, including ^, so "-2 ^ 2" is
    // Neg(Pow(2, 2)).
    ExprP ParseUnary() {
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
            Over(*e);
            return e;
        }
        return ParsePow();
    }
    // ^ groups to the left, so "2 ^ 3 ^ 2" is Pow(Pow(2, 3), 2). The exponent is one primary,
    // optionally after one minus sign.
    ExprP ParsePow() {
        ExprP a = ParsePrimary();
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
                Over(*e);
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
        // A number token carries its value in Num. A string token's text becomes a string value.
        if (tk.K == Token::Number || tk.K == Token::Str) {
            auto e = std::make_unique<Expr>();
            e->K = Expr::Const;
            e->Line = tk.Line;
            e->C = tk.K == Token::Number ? tk.Num : Value::FromString(tk.Text);
            Next();
            return e;
        }
        if (IsOp("(")) {
            Nest nest(*this);
            Next();
            ExprP e = ParseExpr();
            Expect(")");
            // Paren marks the inner expression itself. The statement reader and the machine use
            // this mark to pass a bracketed argument as a value.
            e->Paren = true;
            return e;
        }
        if (tk.K == Token::Ident) {
            // True and False become nodes whose C holds the boolean. K is left as a new Expr has
            // it.
            if (tk.Low == "true" || tk.Low == "false") {
                auto e = std::make_unique<Expr>();
                e->C = Value::FromBool(tk.Low == "true");
                e->Line = tk.Line;
                Next();
                return e;
            }
            // Nothing, Empty and Null all give the same node, with K and C left as a new Expr has
            // them. The three words are not told apart here.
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

    // Reads a name and then any chain of brackets and ".member". The first bracket after a node
    // gives that node its arguments. A further bracket wraps it in an Index node, so "f(1)(2)"
    // becomes Index(A = f(1), Args [2]). When withArgs is false, brackets are left unread.
    ExprP ParseName(bool withArgs) {
        if (Peek().K != Token::Ident) Fail("Expected identifier");
        auto e = std::make_unique<Expr>();
        e->K = Expr::Name;
        e->Line = Peek().Line;
        e->Written = Peek().Text;
        e->Id = Next().Low;
        // Only the leading name is bound. Member names are kept as text in Id.
        e->Ref = Bind(e->Id);
        for (;;) {
            if (withArgs && IsOp("(") && e->HasArgs) {
                // Subscripts of what a call (or an element) gives.
                Nest nest(*this);
                Next();
                auto x = std::make_unique<Expr>();
                x->K = Expr::Index;
                x->Line = e->Line;
                x->Written = e->Written;
                x->HasArgs = true;
                for (;;) {
                    // Subscripts of an Index may not be left out: each one is a full expression.
                    x->Args.push_back(ParseExpr());
                    if (!IsOp(",")) break;
                    Next();
                }
                Expect(")");
                x->A = std::move(e);
                e = std::move(x);
                Over(*e);
                continue;
            }
            if (withArgs && IsOp("(")) {
                Nest nest(*this);
                Next();
                e->HasArgs = true;
                if (!IsOp(")")) {
                    for (;;) {
                        // A left-out argument is kept as null, so "f(1,,3)" keeps its three
                        // positions. "f()" sets HasArgs with no arguments.
                        if (IsOp(",")) e->Args.push_back(nullptr);
                        else e->Args.push_back(ParseExpr());
                        if (!IsOp(",")) break;
                        Next();
                    }
                }
                Expect(")");
                Over(*e);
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
                // The node built so far becomes the member's base, so "a.b.c" is Member(c) over
                // Member(b) over the name a.
                m->A = std::move(e);
                e = std::move(m);
                Over(*e);
                continue;
            }
            break;
        }
        return e;
    }

    std::vector<Token> t_;
    // The reading place. It may run past the last token, and Peek and Next clamp it.
    size_t p_ = 0;
    int depth_ = 0;
    bool hidden_;
    Program& program_;
    Proc* proc_ = nullptr;    // the procedure being read
    bool inDefault_ = false;  // reading a parameter's default
};

}  // namespace

// Reads one source into the hidden or the script top-level block. Procedures from both go into the
// one Procs map, so a name defined in both is refused as redefined.
void ParseModule(const std::string& source, bool hidden, Program& program) {
    Parser parser(Lex(source), hidden, program);
    parser.ParseModule(hidden ? program.HiddenTop : program.Top, program.Procs);
}

}  // namespace basic
