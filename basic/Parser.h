// The parser: tokens in, syntax tree out.
//
// Takes a script's text (through the lexer). Gives its top-level statements (the program's
// Top, or HiddenTop for the hidden code) and adds its Subs and Functions to the program's
// table; every name is numbered in the program and given its slot in the procedure it stands
// in (NameRef). A fault is a SyntaxError with its line: a statement it does not know, a block
// left open, a name defined twice, nesting past MaxNesting.
#pragma once

#include "basic/Syntax.h"

#include <string>

namespace basic {

void ParseModule(const std::string& source, bool hidden, Program& program);

}  // namespace basic
