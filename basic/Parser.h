// The parser: tokens in, syntax tree out.
//
// Takes a script's text (through the lexer). Gives its top-level statements and adds its Subs
// and Functions to the program's table; hidden marks the procedures of the hidden code. A
// fault is a SyntaxError with its line: a statement it does not know, a block left open,
// a name defined twice, nesting past MaxNesting.
#pragma once

#include "basic/Syntax.h"

#include <string>

namespace basic {

void ParseModule(const std::string& source, bool hidden, Block& top,
                 std::map<std::string, std::unique_ptr<Proc>>& procs);

}  // namespace basic
