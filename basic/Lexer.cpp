// The lexer (Lexer.h): one pass over the source text, one token at a time.
#include "basic/Lexer.h"

#include "basic/Values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace basic {

// Walks the text once, index i moving forward, keeping the current line number and whether the
// next token is the first of its line. Each branch takes one token, or skips blanks, a comment or
// a line break, then goes round again.
std::vector<Token> Lex(const std::string& src) {
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    const size_t n = src.size();
    bool lineStart = true;
    // Stamps each token with the current line. An End mark never counts as a line's first token,
    // and any other token clears lineStart, so only the first token after a line break carries it.
    auto push = [&](Token::Kind k, std::string text) {
        Token t;
        t.K = k;
        t.Text = std::move(text);
        t.Line = line;
        t.LineStart = lineStart && k != Token::End;
        if (k != Token::End) lineStart = false;
        out.push_back(std::move(t));
    };
    // Adds an End mark only when the last token is not one already, so blank lines, comment-only
    // lines and a colon before a line break give one End, not several.
    auto endLine = [&] {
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
            // CRLF is one line break: its LF is skipped here so line counts up once.
            if (c == '\r' && i + 1 < n && src[i + 1] == '\n') ++i;
            ++i;
            ++line;
            lineStart = true;
            continue;
        }
        // The line break is left for the branch above, so a commented line still gets its End
        // mark.
        if (c == '\'') {
            while (i < n && src[i] != '\r' && src[i] != '\n') ++i;
            continue;
        }
        // If anything but blanks follows the underscore on its line, this falls through and '_'
        // starts a name instead.
        if (c == '_' && (i + 1 >= n || src[i + 1] == '\r' || src[i + 1] == '\n' ||
                         src[i + 1] == ' ' || src[i + 1] == '\t')) {
            // Line continuation: the rest of the line must be blank.
            size_t j = i + 1;
            while (j < n && (src[j] == ' ' || src[j] == '\t')) ++j;
            if (j >= n || src[j] == '\r' || src[j] == '\n') {
                if (j < n && src[j] == '\r' && j + 1 < n && src[j + 1] == '\n') ++j;
                // i moves past the line break without an End mark, so the next line's tokens join
                // this statement; line still counts up so later errors name the right line.
                i = j + 1;
                ++line;
                continue;
            }
        }
        if (c == ':') {
            // endLine leaves an End mark at the back, the one just added or one already there, so
            // back() always exists. lineStart stays false: a statement after a colon is not marked
            // as starting a line.
            endLine();
            // A label is "name:" at the start of a line; the parser tells it by this mark.
            out.back().Text = ":";
            ++i;
            continue;
        }
        if (c == '"') {
            std::string s;
            ++i;
            for (;;) {
                if (i >= n || src[i] == '\r' || src[i] == '\n')
                    throw SyntaxError{line, "Unterminated string constant"};
                if (src[i] == '"') {
                    // Two quotes in a row are one quote in the text: "a""b" gives a"b.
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
        // A dot counts only before a digit, so ".5" is a number while a lone "." stays an
        // operator.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(src[i + 1])))) {
            size_t j = i;
            bool real = false;
            while (j < n && std::isdigit(static_cast<unsigned char>(src[j]))) ++j;
            if (j < n && src[j] == '.') {
                real = true;
                ++j;
                while (j < n && std::isdigit(static_cast<unsigned char>(src[j]))) ++j;
            }
            // An exponent counts only with a digit after the e and its optional sign; in "1e" the
            // number stops before the e, which is then read as a name.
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
            // Past every number (a Double holds up to about 1.8E308): Overflow, at its line.
            if (std::isinf(d)) throw SyntaxError{line, "Overflow", ErrOverflow};
            push(Token::Number, text);
            // Digits with no dot or exponent, up to 2147483647, give a whole number; "2147483648"
            // and "1.0" give doubles. No sign is ever part of the digits here.
            out.back().Num = (!real && d <= 2147483647.0) ? Value::FromLong(static_cast<int64_t>(d))
                                                          : Value::FromDouble(d);
            // A suffix is taken: '#' or '!' make the value a double ("3#" is 3.0); '&' and '%'
            // keep it as chosen above.
            if (j < n && (src[j] == '#' || src[j] == '!' || src[j] == '&' || src[j] == '%')) {
                if (src[j] == '#' || src[j] == '!') out.back().Num = Value::FromDouble(d);
                ++j;
            }
            i = j;
            continue;
        }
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
                // For &O the digits 8 and 9 and any letter end the number.
                if (d >= base) break;
                v = v * base + d;
                // Checked after each digit, so &HFFFFFFFF passes, leading zeros cost nothing, and
                // &H100000000 is an error.
                if (v > 0xFFFFFFFFull) throw SyntaxError{line, "Overflow"};
                ++j;
                ++digits;
            }
            if (digits == 0) throw SyntaxError{line, "Expected number after &" + src.substr(i + 1, 1)};
            if (j < n && src[j] == '&') ++j;
            push(Token::Number, src.substr(i, j - i));
            // Eight hex digits are a 32-bit pattern: &HFFFFFFFF is -1.
            out.back().Num = Value::FromLong(static_cast<int32_t>(static_cast<uint32_t>(v)));
            i = j;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(src[j])) || src[j] == '_')) ++j;
            // Type characters of old code ("Left$", "count%") are accepted and dropped.
            std::string word = src.substr(i, j - i);
            // '&' after a name is taken as a suffix only before a blank, line break, bracket,
            // comma or the text's end, so "a&b" stays a concatenation.
            if (j < n && (src[j] == '$' || src[j] == '%' || src[j] == '&' || src[j] == '!') &&
                !(src[j] == '&' && j + 1 < n && src[j + 1] != ' ' && src[j + 1] != '\t' &&
                  src[j + 1] != '\r' && src[j + 1] != '\n' && src[j + 1] != '(' &&
                  src[j + 1] != ')' && src[j + 1] != ','))
                ++j;
            const std::string low = Lower(word);
            // Matched on the whole word, so "Remark" stays a name.
            if (low == "rem") {
                while (j < n && src[j] != '\r' && src[j] != '\n') ++j;
                i = j;
                continue;
            }
            // Text keeps the name without its dropped suffix; Low is what lookups use.
            push(Token::Ident, word);
            out.back().Low = low;
            i = j;
            continue;
        }
        // Tried first, so "<=" is not read as "<" and then "=".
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
        throw SyntaxError{line, std::string("Invalid character '") + c + "'"};
    }
    // A text not ending in a line break still gets an End mark for its last line.
    endLine();
    push(Token::Eof, "");
    return out;
}

}  // namespace basic
