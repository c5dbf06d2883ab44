// The lexer: script text in, tokens out.
//
// Takes the source as one text (lines ended by CR, LF or CRLF). Gives its tokens: names
// (with their lower-case form), numbers (already values), texts, operators, one end mark per
// line or colon (a colon's mark says so, for labels) and a last end-of-source mark. Comments,
// "Rem" lines and line continuations are gone; a fault in the text is a SyntaxError with its
// line.
#pragma once

#include "basic/Basic.h"
#include "basic/Values.h"

#include <string>
#include <vector>

namespace basic {

struct Token {
    enum Kind { Ident, Number, Str, Op, End, Eof } K = Eof;
    std::string Text;  // Ident: as written; Op: the operator; Str: the text
    std::string Low;   // Ident lower-cased
    Value Num;
    int Line = 0;
    bool LineStart = false;  // first token of its line
};

struct SyntaxError {
    int Line;
    std::string Text;
    int Number = ErrSyntax;  // what scripts see: a syntax error, or Overflow for a constant
};

std::vector<Token> Lex(const std::string& src);

}  // namespace basic
