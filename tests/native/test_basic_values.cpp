// The BASIC engine's values as they are held: a short text in the value itself, a longer one
// in a block of its own, a Long's number also as a whole number. Texts that cross between the
// two keep every character, whole numbers keep their value at the edges of the range, and the
// engine's loops take no block from the heap per pass: under Wine a small block costs several
// times what it does natively, and a loop of short texts, built-ins, elements and calls that
// took one per pass ran at a fraction of its native speed. Blocks are counted through the
// program's own operator new (this test program alone replaces it), never timed.
#include "basic/Basic.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <new>
#include <string>

namespace {
bool counting = false;
long blocks = 0;
}  // namespace

// The replacement pair takes its blocks from malloc and gives them back to free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (counting) ++blocks;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Loop {
    const char* Name;
    // The script, with {N} where the number of passes goes.
    const char* Script;
};

std::string WithPasses(std::string script, int passes) {
    const std::string n = std::to_string(passes);
    for (size_t at; (at = script.find("{N}")) != std::string::npos;) script.replace(at, 3, n);
    return script;
}

// Blocks a whole run of the script takes, parse included, with that many passes.
long BlocksOfRun(const std::string& script, int passes) {
    basic::Engine engine;
    const std::string text = WithPasses(script, passes);
    blocks = 0;
    counting = true;
    const bool ok = engine.RunText(text);
    counting = false;
    EXPECT_TRUE(ok) << engine.LastError().Text;
    return blocks;
}

class PrintHost : public basic::Host {
public:
    std::string Out;
    void Print(const std::string& text) override { Out += text + "\n"; }
};

// What a script prints, a line each.
std::string Printed(const char* script) {
    PrintHost host;
    basic::Engine engine(&host);
    EXPECT_TRUE(engine.RunText(script)) << engine.LastError().Text;
    return host.Out;
}

TEST(EngineTexts, TextsGrowingAndShrinkingAcrossTheHeldSizeKeepEveryCharacter) {
    // Around 12 and 16 characters (what a value holds itself on 32 and 64 bits), appends of a
    // text to itself, pieces of a long text, texts in arrays copied and changed.
    const char* script =
        "t = \"abcdefghijk\"\r\nt = t & \"l\"\r\nPrint t\r\nt = t & \"m\"\r\nu = t & t\r\n"
        "t = t & t\r\nPrint t\r\nPrint u = t\r\nPrint Right(t, 5)\r\n"
        "w = Left(t, 16) & \"0123\"\r\nPrint w\r\nt = Mid(t, 2, 3)\r\nPrint t\r\n"
        "s = \"\"\r\nFor i = 1 To 40\r\n    s = s & Chr(64 + i Mod 26)\r\n"
        "    If Len(s) Mod 7 = 0 Then s = s & s\r\nNext\r\nPrint Len(s); Right(s, 9)\r\n"
        "Print StrComp(\"abcdefghijklmnopq\", \"abcdefghijklmnopr\"); "
        "\"abcdefghijklmnopq\" < \"abcdefghijklmnop\"\r\n"
        "a = Split(\"one two three-four-five-six-seven eight\")\r\nPrint UBound(a); a(2)\r\n"
        "a(0) = a(2) & a(2)\r\na(2) = \"x\"\r\nPrint a(0); a(2)\r\nb = a\r\nb(0) = \"y\"\r\n"
        "Print a(0); b(0); Join(b, \"+\")\r\nPrint UCase(String(30, \"q\")) & LCase(Space(3))\r\n";
    EXPECT_EQ(Printed(script),
              "abcdefghijkl\n"
              "abcdefghijklmabcdefghijklm\n"
              "True\n"
              "ijklm\n"
              "abcdefghijklmabc0123\n"
              "bcd\n"
              " 439 FGHIJKLMN\n"
              "-1 False\n"
              " 3 three-four-five-six-seven\n"
              "three-four-five-six-seventhree-four-five-six-sevenx\n"
              "three-four-five-six-seventhree-four-five-six-sevenyy+two+x+eight\n"
              "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ   \n");
}

TEST(EngineNumbers, WholeNumbersKeepTheirValueAtTheEdgesOfTheRange) {
    // Whole-number arithmetic, counters and subscripts read a Long's number as a whole number:
    // quotients and remainders by -1, products past the range, a counter at the top of the
    // range and one the loop's body made fractional, subscripts that are not Longs.
    const char* script =
        "Print 7 \\ -1; -7 Mod -1; 7 Mod -3; -7 \\ 2; 46341 * 46341; -46341 * 46341; 46340 * 46340\r\n"
        "For i = 2147483645 To 2147483647\r\n    s = s + 1\r\nNext\r\nPrint s; i\r\n"
        "For i = 1 To 3\r\n    i = i + 0.5\r\n    n = n & i & \",\"\r\nNext\r\nPrint n; i\r\n"
        "Dim a(3)\r\na(1.5) = \"x\"\r\nPrint a(2) & a(True + 2) & \"|\"\r\n"
        "k = -2147483647 - 1\r\nPrint k; TypeName(k); k \\ 1; k Mod -1\r\n"
        "On Error Resume Next\r\nq = k \\ -1\r\nPrint Err.Number; q\r\n";
    EXPECT_EQ(Printed(script),
              "-7  0  1 -3  2147488281 -2147488281  2147395600 \n"
              " 3  2147483647 \n"
              "1.5,2.5,3.5, 4 \n"
              "x|\n"
              "-2147483648 Long-2147483648  0 \n"
              " 6 \n");
}

class NoBlockPerPass : public testing::TestWithParam<Loop> {};

TEST_P(NoBlockPerPass, RunsOfAFewAndOfManyPassesTakeTheSameBlocks) {
    // Same digits in both counts: the script's text, and so its parse, is the same size. A
    // first run makes what the engine makes once per program (its table of built-ins).
    BlocksOfRun(GetParam().Script, 1000);
    const long few = BlocksOfRun(GetParam().Script, 1000);
    const long many = BlocksOfRun(GetParam().Script, 9000);
    EXPECT_EQ(few, many) << GetParam().Name << ": " << few << " blocks for 1000 passes, " << many
                         << " for 9000";
}

const Loop Loops[] = {
    {"sums and a short text",
     "s = 0\r\nt = \"\"\r\nFor i = 1 To {N}\r\n    s = s + (i Mod 7) * 3\r\n"
     "    t = t & Chr(65 + i Mod 26)\r\n    If Len(t) > 10 Then t = Right(t, 10)\r\nNext\r\n"},
    {"a text of a counter", "For i = 1 To {N}\r\n    t = \"n\" & (i Mod 10)\r\nNext\r\n"},
    {"recursive calls",  // {N} passes of the loop, each a few calls deep
     "Function Fib(n)\r\n    If n < 2 Then\r\n        Fib = n\r\n    Else\r\n"
     "        Fib = Fib(n - 1) + Fib(n - 2)\r\n    End If\r\nEnd Function\r\n"
     "For i = 1 To {N}\r\n    s = s + Fib(i Mod 6)\r\nNext\r\n"},
    {"calls with short texts in and out",
     "Function Tag(s, n)\r\n    Tag = Left(s & n, 8)\r\nEnd Function\r\n"
     "Sub Bump(ByRef x, ByVal y)\r\n    x = x + Len(y)\r\nEnd Sub\r\n"
     "For i = 1 To {N}\r\n    t = Tag(\"k\", i Mod 100)\r\n    Bump s, t\r\nNext\r\n"},
    {"elements of an array",
     "Dim a({N})\r\nFor i = 1 To {N}\r\n    a(i) = i Mod 1000\r\nNext\r\n"
     "For i = 1 To {N}\r\n    s = s + a(i)\r\nNext\r\n"},
    {"elements of a grid of texts",
     "Dim g(3, 3)\r\nFor i = 1 To {N}\r\n    g(i Mod 3, 1) = Mid(\"abcdef\", 1 + i Mod 5, 2)\r\n"
     "    u = UCase(g(i Mod 3, 1)) & Trim(\" x \")\r\nNext\r\n"},
    // A Mid statement changes a long text where it stands, Like reads both texts where they
    // stand, and an element of an element is read in place.
    {"a long text changed by Mid and matched by Like",
     "s = Space(200)\r\nFor i = 1 To {N}\r\n    Mid(s, 1 + i Mod 199, 2) = \"xy\"\r\n"
     "    If s Like \"*xy*\" Then n = n + 1\r\nNext\r\n"},
    {"elements of an array's arrays",
     "m = Array(Array(1, 2), Array(3, 4))\r\nFor i = 1 To {N}\r\n    s = s + m(i Mod 2)(1)\r\nNext\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Engine, NoBlockPerPass, testing::ValuesIn(Loops),
                         [](const testing::TestParamInfo<Loop>& info) {
                             std::string name;
                             for (const char* c = info.param.Name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
